#pragma once
// The texts of the register and memory pane: the PSW as its priority digit and
// flag letters, and the memory dump's rows of four words and eight characters.
#include <cstdint>
#include <string>
#include <string_view>

// The priority digit (bits 5-7), then T, N, Z, V, C for bits 4 to 0, each a
// blank when clear: 0362 gives "7T  V ".
std::string FormatPSW(uint16_t psw);
// An edited PSW text: blanks around it and the case do not matter; a first
// character 0-7 gives the priority, and each T, N, Z, V or C sets its flag;
// anything else is ignored; empty gives 0. Only bits 0-7 are set.
uint16_t ParsePSW(std::string_view text);
// The PSW after an edit: bits 0-7 from the text, bits 8-15 (the HALT-mode
// bits) as they are.
inline uint16_t EditedPSW(uint16_t current, uint16_t edited)
{
    return static_cast<uint16_t>((current & 0177400) | (edited & 0377));
}

// The dump's rows of four words: row r starts at the dump address + 8r, and
// the address of the word in column c (1-4) is 2(c-1) further, all modulo
// 0200000.
constexpr int kDumpRows = 64;
constexpr int kDumpWords = 4 * kDumpRows;
inline uint16_t DumpRowAddress(uint16_t dumpAddress, int row)
{
    return static_cast<uint16_t>(dumpAddress + 8 * row);
}
inline uint16_t DumpWordAddress(uint16_t dumpAddress, int row, int column)
{
    return static_cast<uint16_t>(dumpAddress + 8 * row + 2 * (column - 1));
}

// The two characters of a word as the dump shows them, low byte first: a blank
// for the control codes 0-31, otherwise the machine's character, as UTF-8.
std::string DumpWordCharacters(uint16_t word);
// The eight characters of a row's four words.
std::string DumpRowCharacters(const uint16_t words[4]);
