#pragma once
// The helpers that turn catalogue names into PC names and back. Names travel
// through the library as UTF-8; the machine's character set itself is the
// emulator's (text/MachineCharset.h).
#include "text/MachineCharset.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A namespace of its own: the emulator links this library for detection, and its
// StringToMachineBytes keeps TAB and line feed, which a catalogue name does not.
namespace qxd
{
// Writes the text into a machine field of exactly width bytes, padded with blanks;
// every control character, TAB and line feed included, becomes a blank.
void StringToMachineBytes(const std::string& text, uint8_t* buffer, size_t width);

// > < : | ? * and control characters become "_" (slashes stay).
void ReplaceUnsafeChars(std::string& name);
// ReplaceUnsafeChars, then "/" and "\" become ".".
void MakeHostFileName(std::string& name);

// Russian plural form for a count: 0 (1, 21), 1 (2-4, 22) or 2 (0, 5-20, 25).
int SelectPluralForm(int64_t count);

// Endings after "запис" and after "блок", "кластер", "байт", by plural form.
const char* RecordPluralEnding(int64_t count);
const char* CountPluralEnding(int64_t count);

// Blanks (0x20) removed at both ends.
std::string TrimBlanks(const std::string& text);
// ASCII letters upper-cased; other bytes unchanged.
std::string AsciiUpper(std::string text);
} // namespace qxd
