#pragma once
// The explorer's own copy of the machine character set, and the helpers that turn
// catalogue names into PC names. Names travel through the library as UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>

// A namespace of its own: the emulator's core has functions of the same names, and the
// emulator links this library for detection.
namespace qxd
{
// One machine byte as a UTF-16 character: 0 stays 0, 1-31 become a blank,
// 127 a filled square, 128-255 come from the machine's KOI-8 based table.
char16_t MachineCharToUnicode(uint8_t ch);

// At most count bytes, stopping before the first 0 byte, as UTF-8 text.
std::string MachineNameToString(const uint8_t* bytes, size_t count);

// Writes the text into a machine field of exactly width bytes, padded with blanks.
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

// UTF-8 helpers shared by the file systems.
void AppendUtf8(std::string& out, char32_t cp);
// Decodes one code point at pos and advances pos; malformed bytes give U+FFFD.
char32_t DecodeUtf8(const std::string& text, size_t& pos);
// Blanks (0x20) removed at both ends.
std::string TrimBlanks(const std::string& text);
// ASCII letters upper-cased; other bytes unchanged.
std::string AsciiUpper(std::string text);
} // namespace qxd
