#pragma once
// Everything a machine-state file holds for a board, between the file and the
// board. A save captures the board into one and writes its blocks; a load reads
// every block into one, checks it whole against the board, and only then
// applies it, so a file that fails anywhere leaves the board and the settings
// as they were.
#include "common/MemoryMap.h"
#include "settings/Configurations.h"
#include "state/MSFManager.h"

#include <cstdint>
#include <vector>

struct BOARD_STATE
{
    MSF_CONFIG_SNAPSHOT config;
    uint16_t cpuRegisters[MSF_CPU_REGISTER_COUNT] = {};       // R0-R7, PSW
    uint16_t systemRegisters[MSF_SYSTEM_REGISTER_COUNT] = {}; // in the order of the block
    MEMORY_MAP_ENTRY map[16] = {};
    MEMORY_CONTROL control = {};
    // The controller of the saved configuration row; on a load it decides the
    // size of the array (the SMK512's memory follows the board's own).
    FDD_TYPE fddType = FDD_NONE;
    // The whole memory array as the board will have it.
    std::vector<uint8_t> memory;
    uint32_t ext32Bank = 0; // EXT32 only
};

// Indices into BOARD_STATE::systemRegisters.
enum STATE_SYSTEM_REGISTER : int
{
    STATE_REG_177660 = 0,
    STATE_REG_177662_IN,
    STATE_REG_177662_OUT,
    STATE_REG_177664,
    STATE_REG_177700, // the processor's six, 0177700-0177712
    STATE_REG_177714_IN = STATE_REG_177700 + 6,
    STATE_REG_177714_OUT,
    STATE_REG_177716_IN,
    STATE_REG_177716_OUT,
    STATE_REG_PAGE,
};
static_assert(STATE_REG_PAGE + 1 == MSF_SYSTEM_REGISTER_COUNT);
