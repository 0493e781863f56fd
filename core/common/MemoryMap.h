#pragma once
// The board's page map and the A16M/SMK512 memory control record. Both are
// saved with the machine state as five and four int32 fields.
#include <cstdint>

struct MEMORY_MAP_ENTRY
{
    int32_t readable; // 1: reads come from the array
    int32_t writable; // 1: writes go to the array
    int32_t page;     // 4 KB page index into the memory array
    int32_t bank;     // 16 KB bank index, page / 4
    int32_t offset;   // byte offset of the page in the memory array, page * 4096
};

// The A16M/SMK512 memory modes: bits 4-6 of the value applied through
// 0177130, or MEMORY_MODE_020000 for a value with bit 13 set or 0.
enum MEMORY_MODE : int32_t
{
    MEMORY_MODE_NONE = 0, // no windows: the board's own map
    MEMORY_MODE_020 = 020,
    MEMORY_MODE_040 = 040,
    MEMORY_MODE_060 = 060,
    MEMORY_MODE_0100 = 0100,
    MEMORY_MODE_0120 = 0120,
    MEMORY_MODE_0140 = 0140,
    MEMORY_MODE_0160 = 0160,
    MEMORY_MODE_020000 = 020000,
};

struct MEMORY_CONTROL
{
    int32_t row;      // configuration-table row (filled in when the state is saved)
    int32_t flags;    // page code: written value & 02015
    int32_t lastBits; // written value & 014, updated on every write
    // A MEMORY_MODE as the state file holds it; a value that is none of them
    // (a damaged file's) lays no windows.
    int32_t mode;
};
