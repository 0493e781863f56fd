#include "MotherBoard_11M_FDD.h"

CMotherBoard_11M_FDD::CMotherBoard_11M_FDD()
{
    m_nIOStart = 0177000;
    m_FDD.ClearDiskHook();
    // The board's own controller; a test may put a stand-in in its place.
    m_FDD.Attach(&m_FDDController);
    m_FDD.AttachHardDisks();
}

void CMotherBoard_11M_FDD::OnReset()
{
    CMotherBoard_11M::OnReset();
    m_FDD.MountDrives();
}

void CMotherBoard_11M_FDD::ResetDevices()
{
    CMotherBoard_11M::ResetDevices();
    m_FDD.ResetController();
}

bool CMotherBoard_11M_FDD::InitMemoryModules()
{
    // The model's whole set (MSTD included), then the disk ROM over MSTD.
    return CMotherBoard_11M::InitMemoryModules() && m_FDD.LoadDiskRom(*this, 50);
}

void CMotherBoard_11M_FDD::BuildMemoryMap()
{
    CMotherBoard_11M::BuildMemoryMap();
    // The controller's windows may have covered 0140000-0157777; the monitor
    // comes back before they are laid again.
    m_MemoryMap[12] = {1, 0, 48, 12, 48 * 4096};
    m_MemoryMap[13] = {1, 0, 49, 12, 49 * 4096};
    UpdateDirectPages();
    m_FDD.LayWindows11(*this);
}

bool CMotherBoard_11M_FDD::SetSystemRegister(uint16_t address, uint16_t value, bool bByte)
{
    return CMotherBoard_11M::SetSystemRegister(address, value, bByte) ||
           m_FDD.WriteRegister(*this, address, value, bByte);
}

bool CMotherBoard_11M_FDD::GetSystemRegister(uint16_t address, uint16_t* pValue, bool bByte)
{
    return CMotherBoard_11M::GetSystemRegister(address, pValue, bByte) ||
           m_FDD.ReadRegister(*this, address, pValue, bByte);
}

uint16_t CMotherBoard_11M_FDD::PeekWord(uint16_t address)
{
    address &= 0177776;
    uint16_t value = 0;
    if (!m_FDD.PeekRegister(*this, address, &value))
        return CMotherBoard_11M::PeekWord(address);
    if (m_MemoryControl.mode == 112)
        value |= ReadArrayWord(ArrayOffset(address));
    return value;
}

void CMotherBoard_11M_FDD::InterceptRomCalls()
{
    m_FDD.InterceptDiskHook(*this);
}

void CMotherBoard_11M_FDD::SetFDDType(int32_t type, bool bReset)
{
    CMotherBoard_11M::SetFDDType(type, bReset);
    m_FDD.SetControllerType(static_cast<FDD_TYPE>(type));
    if (bReset)
        m_MemoryControl = {0, 0, 0, type == FDD_KNGMD ? 0 : 112};
    // The SMK512's 512 KB follow the disk ROM and the first controller pages.
    if (type == FDD_SMK512 && GetMemorySize() != 0xB4000)
        CFDDBoardLink::ReplaceMemory(*this, 0xB4000);
}

bool CMotherBoard_11M_FDD::SerializeMemory(CMSFManager& msf, BOARD_STATE& state)
{
    if (!CMotherBoard_11M::SerializeMemory(msf, state))
        return false;
    if (state.fddType != FDD_SMK512)
        return true;
    uint8_t* smk = StateMemory(state, 0x38000, MSF_MEMORY_SMK512_SIZE);
    return smk != nullptr &&
           (msf.IsReading() ? msf.GetBlockMemorySMK512(smk) : msf.SetBlockMemorySMK512(smk));
}

size_t CMotherBoard_11M_FDD::StateMemorySize(int32_t fddType) const
{
    // As SetFDDType: the SMK512 enlarges the array, nothing shrinks it.
    return fddType == FDD_SMK512 ? 0xB4000 : GetMemorySize();
}

void CMotherBoard_11M_FDD::ApplyState(BOARD_STATE& state)
{
    CMotherBoard_11M::ApplyState(state);
    // The sector routine's entry follows the disk ROM the file brought.
    const MEMORY_MAP_ENTRY entry14 = m_MemoryMap[14];
    m_MemoryMap[14] = {1, 0, 50, 12, 50 * 4096};
    m_FDD.ChooseDiskHook(*this);
    m_MemoryMap[14] = entry14;
}
