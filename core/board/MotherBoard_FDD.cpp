#include "board/MotherBoard_FDD.h"

#include <algorithm>
#include <iterator>

CMotherBoard_FDD::CMotherBoard_FDD()
{
    m_nIOStart = 0177000;
    // Disk ROM and controller memory follow the 64 KB of the machine; this
    // board starts from a zeroed array without the power-on pattern.
    AllocateMemory(0x16000);
    std::fill(m_Memory.begin(), m_Memory.end(), 0);
    m_FDD.ClearDiskHook();
    // The board's own controller; a test may put a stand-in in its place.
    m_FDD.Attach(&m_FDDController);
}

void CMotherBoard_FDD::OnReset()
{
    CMotherBoard::OnReset();
    m_FDD.MountDrives();
}

void CMotherBoard_FDD::ResetDevices()
{
    CMotherBoard::ResetDevices();
    m_FDD.ResetController();
}

bool CMotherBoard_FDD::InitMemoryModules()
{
    // Without the monitor and Basic nothing would be mapped and the machine
    // could not run at all, so a missing module fails the board here too.
    if (!CMotherBoard::InitMemoryModules())
        return false;
    // A missing disk ROM leaves a machine that runs without its disks; the
    // user has been told of the file.
    (void)m_FDD.LoadDiskRom(*this, 16);
    NoteMapLaid();
    // The hard disks once the controller's type is known; a missing one is
    // reported and the machine runs without it.
    m_FDD.AttachHardDisks(*this);
    return true;
}

void CMotherBoard_FDD::BuildMemoryMap()
{
    CMotherBoard::BuildMemoryMap();
    m_FDD.LayWindows10(*this);
    NoteMapLaid();
}

void CMotherBoard_FDD::NoteMapLaid()
{
    // Every map laid records what the overlay covers, so that taking it away
    // always gives back the windows of the memory mode in force, whoever laid
    // them (power-on, a mode write, the debugger, a restart). While bit 3
    // stays set the ROM goes back over them.
    std::copy(std::begin(m_MemoryMap) + 10, std::end(m_MemoryMap), std::begin(m_SavedEntries));
    m_bRomOverlay = false;
    UpdateRomOverlay();
}

bool CMotherBoard_FDD::SetSystemRegister(uint16_t address, uint16_t value, bool bByte)
{
    if (CMotherBoard::SetSystemRegister(address, value, bByte))
        return true;
    if (!m_FDD.WriteRegister(*this, address, value, bByte))
        return false;
    // A write that changed the memory mode has rebuilt the map, overlay
    // included; any other write of the control bits may turn it on or off.
    if (address == 0177130)
        UpdateRomOverlay();
    return true;
}

void CMotherBoard_FDD::UpdateRomOverlay()
{
    const bool on = m_nFDDType == FDD_A16M && (m_MemoryControl.lastBits & 010);
    if (on && !m_bRomOverlay)
    {
        for (int n = 10; n < 16; n++)
            m_MemoryMap[n] = {1, 0, n, n / 4, n * 4096};
        m_bRomOverlay = true;
        UpdateDirectPages();
    }
    else if (!on && m_bRomOverlay)
    {
        std::copy(std::begin(m_SavedEntries), std::end(m_SavedEntries), std::begin(m_MemoryMap) + 10);
        m_bRomOverlay = false;
        UpdateDirectPages();
    }
}

bool CMotherBoard_FDD::GetSystemRegister(uint16_t address, uint16_t* pValue, bool bByte)
{
    return CMotherBoard::GetSystemRegister(address, pValue, bByte) ||
           m_FDD.ReadRegister(*this, address, pValue, bByte);
}

uint16_t CMotherBoard_FDD::PeekWord(uint16_t address)
{
    address &= 0177776;
    uint16_t value = 0;
    if (!m_FDD.PeekRegister(*this, address, &value))
        return CMotherBoard::PeekWord(address);
    if (m_MemoryControl.mode == MEMORY_MODE_0160)
        value |= ReadArrayWord(ArrayOffset(address));
    return value;
}

void CMotherBoard_FDD::InterceptRomCalls()
{
    if ((m_CPU.m_R[7] & 0177776) == kTapeRoutineAddress)
        CMotherBoard::InterceptRomCalls();
    else
        m_FDD.InterceptDiskHook(*this);
}

void CMotherBoard_FDD::SetFDDType(FDD_TYPE type, bool bReset)
{
    CMotherBoard::SetFDDType(type, bReset);
    m_FDD.SetControllerType(type);
    if (bReset)
    {
        if (type == FDD_KNGMD)
            m_MemoryControl = {0, 0, 0, MEMORY_MODE_060};
        else if (type == FDD_A16M || type == FDD_SMK512)
            m_MemoryControl = {0, 0, 0, MEMORY_MODE_0160};
    }
    // The SMK512's 512 KB follow the disk ROM and the first controller pages.
    if (type == FDD_SMK512 && GetMemorySize() != 0x92000)
        CFDDBoardLink::ReplaceMemory(*this, 0x92000);
}

bool CMotherBoard_FDD::SerializeMemory(CMSFManager& msf, BOARD_STATE& state)
{
    if (!CMotherBoard::SerializeMemory(msf, state))
        return false;
    uint8_t* disk = StateMemory(state, 0x10000, MSF_DISK_MEMORY_SIZE);
    if (disk == nullptr || !msf.SerializeBlockDiskMemory(disk))
        return false;
    if (state.fddType != FDD_SMK512)
        return true;
    uint8_t* smk = StateMemory(state, 0x16000, MSF_MEMORY_SMK512_SIZE);
    return smk != nullptr && msf.SerializeBlockMemorySMK512(smk);
}

size_t CMotherBoard_FDD::StateMemorySize(FDD_TYPE fddType) const
{
    // As SetFDDType: the SMK512 enlarges the array, nothing shrinks it.
    return fddType == FDD_SMK512 ? 0x92000 : GetMemorySize();
}

void CMotherBoard_FDD::ApplyState(BOARD_STATE& state)
{
    CMotherBoard::ApplyState(state);
    // The file keeps the map, not the overlay's note: the build notes the
    // overlay on when the control bits say so, and what it covers is what the
    // memory mode lays.
    const MEMORY_MAP_ENTRY* loaded = state.map;
    BuildMemoryMap();
    // The sector routine's entry follows the disk ROM the file brought.
    std::copy(loaded, loaded + 16, std::begin(m_MemoryMap));
    m_MemoryMap[14] = {1, 0, 16, 4, 16 * 4096};
    m_FDD.ChooseDiskHook(*this);
    std::copy(loaded, loaded + 16, std::begin(m_MemoryMap));
    UpdateDirectPages();
}
