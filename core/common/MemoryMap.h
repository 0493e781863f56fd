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

struct MEMORY_CONTROL
{
    int32_t row;      // configuration-table row (filled in when the state is saved)
    int32_t flags;    // page code: written value & 02015
    int32_t lastBits; // written value & 014, updated on every write
    int32_t mode;     // 16, 32, 48, 64, 80, 96, 112, 8192, or 0 for none
};
