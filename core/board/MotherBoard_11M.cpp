#include "board/MotherBoard_11M.h"

#include "screen/Screen.h"
#include "sound/EMU2149.h"

#include <algorithm>

namespace
{
const char* const kRomKeys11M[6] = {"QX11M Basic2",      "QX11M Basic3",      "QX11M Basic1",
                                    "QX11M Monitor EXT", "QX11M Monitor BOS", "QX11M MSTD"};
const int kRomPages[6] = {32, 34, 36, 38, 48, 50};
} // namespace

CMotherBoard_11M::CMotherBoard_11M()
{
    m_nModel = 12;
    m_nFrequency = 4000000;
    m_nBaseFrequency = 4000000;
    m_nStartAddress = 0140000;
    // The screen page: bit 15 of 0177662.
    m_pScreenPageRegister = &CMotherBoard_11M::m_Reg177662Out;
    m_nScreenPageBit = 0100000;
    m_nScreenPageIfSet = 6;
    m_nScreenPageIfClear = 5;
    // No controller memory on the plain boards: nothing is paged by it.
    m_MemoryControl.mode = MEMORY_MODE_NONE;
    AllocateMemory(0x38000);
}

int32_t CMotherBoard_11M::RamBankOfPage(int32_t n)
{
    static const int32_t kBanks[8] = {1, 5, 2, 3, 4, 7, 0, 6};
    return kBanks[n & 7];
}

const char* const* CMotherBoard_11M::ModelRomKeys() const
{
    return kRomKeys11M;
}

void CMotherBoard_11M::OnReset()
{
    CMotherBoard::OnReset();
    // The palette the power-on value of 0177662 selects.
    if (m_pScreen)
        m_pScreen->m_nPalette = 15;
}

void CMotherBoard_11M::FillRamPattern()
{
    // The base board's pattern over all eight RAM banks.
    const size_t words = std::min<size_t>(65536, m_Memory.size() / 2);
    uint16_t value = 0;
    for (size_t i = 0; i < words; i++)
    {
        WriteArrayWord(static_cast<int32_t>(i * 2), value);
        if (i == 0 || i % 64 != 0)
            value = static_cast<uint16_t>(~value);
    }
}

bool CMotherBoard_11M::InitMemoryModules()
{
    const char* const* keys = ModelRomKeys();
    bool loaded = true;
    for (int i = 0; i < 5 && loaded; i++)
        loaded = LoadRomModule(kRomPages[i], keys[i]);

    // The fixed part of the map, whatever the outcome: bank 0 at 0-037777,
    // the monitor at 0140000, the MSTD (or disk) ROM at 0160000.
    for (int n = 0; n < 16; n++)
        m_MemoryMap[n] = {1, 1, n, n / 4, n * 4096};
    m_MemoryMap[12] = {1, 0, 48, 12, 48 * 4096};
    m_MemoryMap[13] = {1, 0, 49, 12, 49 * 4096};
    m_MemoryMap[14] = {1, 0, 50, 12, 50 * 4096};
    m_MemoryMap[15] = {1, 0, 51, 12, 51 * 4096};
    UpdateDirectPages();

    if (!loaded || !LoadRomModule(kRomPages[5], keys[5]))
        return false;
    BuildMemoryMap();
    return true;
}

void CMotherBoard_11M::SelectPages()
{
    const uint16_t p = m_PageRegister;
    m_nWindow1Page = (p >> 12) & 7;
    m_nWindow2Page = (p >> 8) & 7;
    if (p & 01)
        m_nRomBank = 8;
    else if (p & 02)
        m_nRomBank = 9;
    else if (p & 010)
        m_nRomBank = 10;
    else if (p & 020)
        m_nRomBank = 11;
    else
        m_nRomBank = 0;
}

void CMotherBoard_11M::BuildMemoryMap()
{
    SelectPages();
    const int32_t bank1 = RamBankOfPage(m_nWindow1Page);
    for (int k = 0; k < 4; k++)
    {
        const int32_t page = bank1 * 4 + k;
        m_MemoryMap[4 + k] = {1, 1, page, bank1, page * 4096};
    }

    for (int k = 0; k < 4; k++)
    {
        if (m_nRomBank)
        {
            // Banks 10 and 11 have no ROM fitted: the window is absent.
            const int32_t page = m_nRomBank * 4 + k;
            m_MemoryMap[8 + k] = {m_nRomBank <= 9 ? 1 : 0, 0, page, m_nRomBank, page * 4096};
        }
        else
        {
            const int32_t bank2 = RamBankOfPage(m_nWindow2Page);
            const int32_t page = bank2 * 4 + k;
            m_MemoryMap[8 + k] = {1, 1, page, bank2, page * 4096};
        }
    }
    UpdateDirectPages();
}

void CMotherBoard_11M::UpdatePalette()
{
    if (m_pScreen)
        m_pScreen->m_nPalette = (m_Reg177662Out >> 8) & 15;
}

bool CMotherBoard_11M::SetCommonRegister(uint16_t address, uint16_t value, bool bByte)
{
    switch (address & 0177776)
    {
    case 0177660:
    case 0177664:
        return CMotherBoard::SetSystemRegister(address, value, bByte);
    case 0177662:
    {
        // Bits 8-11 palette, 14 no frame interrupt, 15 screen page (or STOP
        // block on the QX-0011); the rest of the register stays.
        const uint16_t v = RegisterValue(address, value, bByte);
        m_Reg177662Out = static_cast<uint16_t>((m_Reg177662Out & ~0147400) | (v & 0147400));
        UpdatePalette();
        return true;
    }
    case 0177714:
    {
        // The AY chip sits on the parallel port's inverted lines: a byte
        // writes the latched register, a word latches the register number.
        const uint16_t v = RegisterValue(address, value, bByte);
        if (m_pAY)
        {
            if (bByte)
                m_pAY->WriteData(static_cast<uint8_t>(~v & 0377));
            else
                m_pAY->SetAddressLatch(static_cast<uint8_t>(~v & 017));
        }
        m_Reg177714Out = v;
        return true;
    }
    default:
        return false;
    }
}

bool CMotherBoard_11M::SetSystemRegister(uint16_t address, uint16_t value, bool bByte)
{
    if ((address & 0177776) != 0177716)
        return SetCommonRegister(address, value, bByte);
    const uint16_t v = RegisterValue(address, value, bByte);
    if (v & 04000)
    {
        m_PageRegister = v;
        BuildMemoryMap();
    }
    else
    {
        m_bStopBlocked = (v & 010000) != 0;
        m_Reg177716Out = v;
    }
    m_Reg177716In |= 04;
    return true;
}

bool CMotherBoard_11M::SerializeMemory(CMSFManager& msf, BOARD_STATE& state)
{
    uint8_t* p = StateMemory(state, 0, MSF_MEMORY_11M_SIZE);
    if (p == nullptr)
        return false;
    return msf.SerializeBlockMemory11M(p);
}

void CMotherBoard_11M::ApplyState(BOARD_STATE& state)
{
    CMotherBoard::ApplyState(state);
    // The map came with the file; the selections are what the restored page
    // register says, as after the build that made it.
    SelectPages();
    // The last write of 0177716 without the page bit set both.
    m_bStopBlocked = (m_Reg177716Out & 010000) != 0;
    UpdatePalette();
}
