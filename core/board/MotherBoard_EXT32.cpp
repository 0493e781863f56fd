/*
 * Keeps four 8 KB banks behind the machine's 64 KB and shows one of them through map entries 10
 * and 11. Writes to the monitor's range go to SelectExtBank, which rebuilds the whole map; other
 * writes take the base path. A saved state carries the bank number and the extra RAM after the
 * base blocks.
 */
#include "board/MotherBoard_EXT32.h"

#include <algorithm>

CMotherBoard_EXT32::CMotherBoard_EXT32()
{
    m_nIOStart = 0177000;
    // The extra RAM is on the board's own array; this board starts from a
    // zeroed array without the power-on pattern.
    AllocateMemory(0x18000);
    std::fill(m_Memory.begin(), m_Memory.end(), 0);
}

void CMotherBoard_EXT32::SelectExtBank(int32_t bank)
{
    m_nExtBank = bank & 3;
    BuildMemoryMap();
}

void CMotherBoard_EXT32::SetByte(uint16_t address, uint8_t value)
{
    if (IsBankSelect(address))
        SelectExtBank(value);
    else
        CMotherBoard::SetByte(address, value);
}

void CMotherBoard_EXT32::SetWord(uint16_t address, uint16_t value)
{
    if (IsBankSelect(address))
        SelectExtBank(value);
    else
        CMotherBoard::SetWord(address, value);
}

bool CMotherBoard_EXT32::InitMemoryModules()
{
    if (!LoadRomModule(8, "QX10 Monitor"))
        return false;
    // Set before the build, which reads it: the board starts with the last bank, pages 22 and 23.
    m_nExtBank = 3;
    BuildMemoryMap();
    return true;
}

void CMotherBoard_EXT32::BuildMemoryMap()
{
    // Every entry starts as plain RAM; the steps below override the ROM, the absent range and the
    // bank window.
    for (int n = 0; n < 16; n++)
        m_MemoryMap[n] = {1, 1, n, n / 4, n * 4096};
    m_MemoryMap[8].writable = 0;
    m_MemoryMap[9].writable = 0;
    for (int n = 12; n < 16; n++)
    {
        m_MemoryMap[n].readable = 0;
        m_MemoryMap[n].writable = 0;
    }
    // Extra RAM begins at page 16, two pages to a bank: bank 2 gives pages 20 and 21, from offset
    // 0x14000.
    const int32_t first = 16 + 2 * (m_nExtBank & 3);
    for (int k = 0; k < 2; k++)
    {
        const int32_t page = first + k;
        m_MemoryMap[10 + k] = {1, 1, page, page / 4, page * 4096};
    }
    UpdateDirectPages();
}

bool CMotherBoard_EXT32::SerializeState(CMSFManager& msf, BOARD_STATE& state, const uint32_t* pBitmap,
                                        int width, int height)
{
    if (!CMotherBoard::SerializeState(msf, state, pBitmap, width, height))
        return false;
    uint8_t* p = StateMemory(state, 0x10000, MSF_EXT32_MEMORY_SIZE);
    if (p == nullptr)
        return false;
    return msf.SerializeBlockExt32Memory(state.ext32Bank, p);
}

void CMotherBoard_EXT32::CaptureState(BOARD_STATE& state)
{
    CMotherBoard::CaptureState(state);
    state.ext32Bank = static_cast<uint32_t>(m_nExtBank);
}

bool CMotherBoard_EXT32::CheckState(const BOARD_STATE& state)
{
    // An out-of-range bank is refused here because ApplyState stores the number unmasked.
    return state.ext32Bank < MSF_EXT32_BANK_COUNT && CMotherBoard::CheckState(state);
}

void CMotherBoard_EXT32::ApplyState(BOARD_STATE& state)
{
    CMotherBoard::ApplyState(state);
    // The saved map already shows the bank; the next bank write rebuilds it.
    m_nExtBank = static_cast<int32_t>(state.ext32Bank);
}
