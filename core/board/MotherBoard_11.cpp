#include "board/MotherBoard_11.h"

namespace
{
const char* const kRomKeys11[6] = {"QX11 Basic2",      "QX11 Basic3",      "QX11 Basic1",
                                   "QX11 Monitor EXT", "QX11 Monitor BOS", "QX11 MSTD"};
} // namespace

CMotherBoard_11::CMotherBoard_11()
{
    m_nModel = 11;
    // The screen page: bit 2 of the page register.
    m_pScreenPageRegister = &CMotherBoard_11::m_PageRegister;
    m_nScreenPageBit = 04;
}

const char* const* CMotherBoard_11::ModelRomKeys() const
{
    return kRomKeys11;
}

bool CMotherBoard_11::SetSystemRegister(uint16_t address, uint16_t value, bool bByte)
{
    switch (address & 0177776)
    {
    case 0177662:
        SetCommonRegister(address, value, bByte);
        m_bStopBlocked = (m_Reg177662Out & 0100000) != 0;
        return true;
    case 0177716:
    {
        // Only a write that loads the page register reaches the speaker and
        // tape bits (5-7); the others leave the output as it was.
        const uint16_t v = RegisterValue(address, value, bByte);
        if (v & 04000)
        {
            m_Reg177716Out = static_cast<uint16_t>((m_Reg177716Out & ~0340) | (v & 0340));
            m_PageRegister = v;
            BuildMemoryMap();
        }
        m_Reg177716In |= 04;
        return true;
    }
    default:
        return SetCommonRegister(address, value, bByte);
    }
}

void CMotherBoard_11::ApplyState(BOARD_STATE& state)
{
    CMotherBoard_11M::ApplyState(state);
    // Here the STOP block is bit 15 of 0177662.
    m_bStopBlocked = (m_Reg177662Out & 0100000) != 0;
}
