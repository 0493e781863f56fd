/*
 * Loads three ROMs, stopping at the first failure before any map is laid, then makes entries 12
 * and 13 of the base map unreadable.
 */
#include "board/MotherBoard_MSTD.h"

bool CMotherBoard_MSTD::InitMemoryModules()
{
    if (!LoadRomModule(8, "QX10 Monitor") || !LoadRomModule(10, "QX10 Focal") ||
        !LoadRomModule(14, "QX10 MSTD"))
        return false;
    BuildMemoryMap();
    return true;
}

void CMotherBoard_MSTD::BuildMemoryMap()
{
    CMotherBoard::BuildMemoryMap();
    m_MemoryMap[12].readable = 0;
    m_MemoryMap[13].readable = 0;
    UpdateDirectPages();
}
