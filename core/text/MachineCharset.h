#pragma once
// The machine's character set (KOI-8 based; 0200-0237 blank, 0240-0277
// pseudographics) and PC text, for the emulator and the disk-image explorer
// alike. PC text is UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The character the machine byte shows: 0 stays 0, 1-31 are a blank, 127 is U+25A0.
char16_t MachineCharToUnicode(uint8_t code);

// The machine byte that shows the character: 32-126 stay, U+25A0 is 127, a
// character of the table its first code there; anything else, controls
// included, a blank.
uint8_t UnicodeToMachineChar(char32_t c);

// At most count bytes (a name field is 16), stopping before the first 0, as UTF-8.
std::string MachineNameToString(const uint8_t* bytes, size_t count = 16);

// Writes exactly n bytes: the characters of the UTF-8 text in turn, then blanks.
// TAB and LF stay, other controls and characters the machine lacks become blanks.
void StringToMachineBytes(std::string_view text, uint8_t* buffer, size_t n);

// Windows-1251 letters 0xC0-0xFF to the machine's KOI-8 letters; any other byte stays.
void Cp1251ToKoi8(uint8_t& byte);
