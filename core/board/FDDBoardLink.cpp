/*
 * Joins a board to an optional disk controller by working directly on the board's map, memory
 * array and processor registers. The board offers its register accesses here and gets false for an
 * address that is not claimed. A write that changes the memory mode makes the board rebuild its
 * map, and the windows are then laid over the new map. The PC is compared with a hook address
 * chosen from the mapped disk ROM, and on a match the host runs the request instead of the ROM
 * code.
 */
#include "board/FDDBoardLink.h"

#include "board/MotherBoard.h"
#include "common/MessageBox.h"
#include "common/StringTable.h"
#include "settings/Config.h"

const char* CFDDBoardLink::DiskRomKey(FDD_TYPE fddType)
{
    switch (fddType)
    {
    case FDD_A16M:
        return "FDD A16M";
    case FDD_SMK512:
        return "FDD SMK512";
    default:
        return "FDD KNGMD";
    }
}

bool CFDDBoardLink::LoadDiskRom(CMotherBoard& board, int page)
{
    bool loaded = board.LoadRomModule(page, DiskRomKey(board.m_nFDDType));
    // Entry 14 must point at the ROM before the hook is chosen, because that choice reads 0160016
    // through the map. Page 50, for example, gives 50 / 4 = 12 and offset 204800. This is done
    // even when loading failed.
    board.m_MemoryMap[14] = {1, 0, page, page / 4, page * 4096};
    board.UpdateDirectPages();
    ChooseDiskHook(board);
    return loaded;
}

void CFDDBoardLink::ClearDiskHook()
{
    m_nHookAddress = kNoHook;
    m_nHookReturn = kNoHook;
}

// Reads whatever entry 14 maps at the moment, so the disk ROM has to be there during the call. Any
// word other than 0167 selects the older addresses.
void CFDDBoardLink::ChooseDiskHook(CMotherBoard& board)
{
    // The two releases of the disk ROM keep the sector routine at different
    // places; the word at 0160016 tells them apart.
    if (board.GetWordIndirect(0160016) == 0167)
    {
        m_nHookAddress = kNewerRomHook;
        m_nHookReturn = 0161564;
    }
    else
    {
        m_nHookAddress = kOlderRomHook;
        m_nHookReturn = 0161540;
    }
}

bool CFDDBoardLink::InterceptDiskHook(CMotherBoard& board)
{
    // The PC is compared with bit 0 cleared, so the odd kNoHook (0177777) can't match and a
    // cleared hook stays off.
    if (!m_pController || (board.m_CPU.m_R[7] & 0177776) != m_nHookAddress ||
        !g_Config.m_bEmulateFDDIO.load())
        return false;
    EmulateRomDiskCall(board);
    board.m_CPU.m_R[7] = m_nHookReturn;
    return true;
}

void CFDDBoardLink::EmulateRomDiskCall(CMotherBoard& board)
{
    if (!m_pController)
        return;
    uint8_t block[ROMDISK_BLOCK_SIZE];
    const uint16_t r3 = board.m_CPU.m_R[3];
    for (int i = 0; i < ROMDISK_BLOCK_SIZE / 2; i++)
    {
        // The block is copied low byte first: the word 0x1234 is stored as 0x34, 0x12. Addresses
        // wrap at 16 bits. All the reads come before the request, so a failing one throws before
        // the controller is asked for anything.
        const uint16_t w = board.GetWordIndirect(static_cast<uint16_t>(r3 + 2 * i));
        block[2 * i] = static_cast<uint8_t>(w);
        block[2 * i + 1] = static_cast<uint8_t>(w >> 8);
    }
    // The newer release of the disk ROM (0167 at 0160016) takes the sectors
    // per track from the block.
    const bool newerRom = board.GetWordIndirect(0160016) == 0167;
    const ROMDISK_RESULT code = m_pController->RunRomDiskRequest(block, newerRom, board);
    // Bit 0 of the PSW is C: set for any result but ROMDISK_OK, cleared for that one, with the
    // other bits kept.
    board.m_CPU.m_nPSW = static_cast<uint16_t>((board.m_CPU.m_nPSW & ~1) | (code != ROMDISK_OK ? 1 : 0));
    board.SetWordIndirect(052, code);
}

bool CFDDBoardLink::WriteRegister(CMotherBoard& board, uint16_t address, uint16_t value, bool bByte)
{
    if (!m_pController)
        return false;
    if (IsControllerPort(address))
    {
        // Every write of the control register also reaches the memory-control
        // latch; a byte write carries only its byte there.
        if (address == 0177130 &&
            m_pController->SetMemoryMode(bByte ? static_cast<uint16_t>(value & 0377) : value,
                                         board.m_MemoryControl))
            board.BuildMemoryMap();
        // The port is written after any map rebuild. Unlike reads, writes are not stopped by the
        // hiding bit, so the mode can still be changed while the registers are hidden.
        m_pController->WritePort(address, value, bByte);
        return true;
    }
    // The IDE port sees the complement of what the processor writes.
    return m_pController->WriteIdePort(address, static_cast<uint16_t>(~value));
}

bool CFDDBoardLink::ReadRegister(CMotherBoard& board, uint16_t address, uint16_t* pValue, bool bByte)
{
    if (!m_pController)
        return false;
    if (IsControllerPort(address))
    {
        // Bit 2 of the last control bits hides the floppy registers on the
        // controllers with their own memory, so the memory below shows.
        if ((board.m_nFDDType == FDD_A16M || board.m_nFDDType == FDD_SMK512) &&
            (board.m_MemoryControl.lastBits & 04))
            return false;
        *pValue = m_pController->ReadPort(address, bByte);
        return true;
    }
    return m_pController->ReadIdePort(address, pValue);
}

bool CFDDBoardLink::PeekRegister(CMotherBoard& board, uint16_t address, uint16_t* pValue)
{
    if (!m_pController)
        return false;
    // The same hiding test as in ReadRegister, so a peek shows the memory below exactly when a
    // real read would.
    if (IsControllerPort(address) && (board.m_nFDDType == FDD_A16M || board.m_nFDDType == FDD_SMK512) &&
        (board.m_MemoryControl.lastBits & 04))
        return false;
    return m_pController->PeekPort(address, pValue);
}

void CFDDBoardLink::LayWindows10(CMotherBoard& board)
{
    if (!m_pController)
        return;
    if (board.m_nFDDType == FDD_SMK512)
        m_pController->MapSMK512_10(board.m_MemoryControl, board.m_MemoryMap);
    else if (board.m_nFDDType == FDD_KNGMD || board.m_nFDDType == FDD_A16M)
        m_pController->MapA16M_10(board.m_MemoryControl, board.m_MemoryMap);
    // The processor reads through the direct page pointers, so without this it would go on using
    // the pages mapped before the windows were laid.
    board.UpdateDirectPages();
}

void CFDDBoardLink::LayWindows11(CMotherBoard& board)
{
    // FDD_KNGMD has no branch below, so the board's own map stands for it here, while LayWindows10
    // gives it the A16M windows.
    if (!m_pController)
        return;
    if (board.m_nFDDType == FDD_A16M)
        m_pController->MapA16M_11M(board.m_MemoryControl, board.m_MemoryMap);
    else if (board.m_nFDDType == FDD_SMK512)
        m_pController->MapSMK512_11M(board.m_MemoryControl, board.m_MemoryMap);
    board.UpdateDirectPages();
}

void CFDDBoardLink::SetControllerType(FDD_TYPE type)
{
    if (m_pController)
        m_pController->SetControllerType(type);
}

void CFDDBoardLink::ResetController()
{
    if (m_pController)
        m_pController->ResetController();
}

void CFDDBoardLink::MountDrives()
{
    if (m_pController)
        m_pController->MountDrivesFromConfig();
}

void CFDDBoardLink::AttachHardDisks(CMotherBoard& board)
{
    if (!m_pController)
        return;
    // The disks are attached for every controller type; the type only decides whether failures are
    // shown.
    const std::vector<std::string> failures = m_pController->AttachHardDisks();
    // Only the SMK512 reaches the disks; the other controllers never show them.
    if (failures.empty() || board.m_nFDDType != FDD_SMK512)
        return;
    std::string text = LoadQxString(IDS_HDD_NOT_ATTACHED);
    for (const std::string& failure : failures)
        text += "\n" + failure;
    QxMessageBox(text, MB_OK | MB_ICONWARNING);
}

void CFDDBoardLink::ReplaceMemory(CMotherBoard& board, size_t size)
{
    // Everything in the old array is lost, loaded ROM pages included, so this belongs before ROM
    // loading. The assignment may also move the array, which leaves the direct page pointers stale
    // until they are updated below.
    board.m_Memory.assign(size, 0);
    board.FillRamPattern();
    board.UpdateDirectPages();
}
