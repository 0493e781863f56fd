#pragma once
// What the three floppy boards share: the I/O addresses that no system register
// claims go to the disk controller (0177130/0177132, the memory-control latch,
// the IDE port), the disk ROM is loaded and mapped at 0160000, and the disk
// ROM's sector routine is run by the host when the processor reaches it.
//
// Without an attached controller the controller's addresses are absent (an
// access raises the memory-access exception), the controller's page windows
// are not laid and the disk ROM's routine runs as ROM code.
#include "disk/FDDControllerInterface.h"
#include "settings/Configurations.h"

#include <cstddef>
#include <cstdint>

class CMotherBoard;

class CFDDBoardLink
{
public:
    static constexpr uint16_t kNoHook = 0177777;
    // The sector routine's entry in the newer release of the disk ROM and in the older one.
    static constexpr uint16_t kNewerRomHook = 0160372;
    static constexpr uint16_t kOlderRomHook = 0160422;

    void Attach(CFDDControllerInterface* pController) { m_pController = pController; }
    CFDDControllerInterface* GetController() const { return m_pController; }

    // The settings key of the disk ROM for the controller type.
    static const char* DiskRomKey(FDD_TYPE fddType);
    // Loads the disk ROM at page, points entry 14 (0160000-0167777) at it,
    // read-only, and picks the sector routine's entry from the ROM's version
    // word at 0160016. False when the ROM file could not be loaded.
    [[nodiscard]] bool LoadDiskRom(CMotherBoard& board, int page);
    void ClearDiskHook();
    void ChooseDiskHook(CMotherBoard& board);
    uint16_t GetHookAddress() const { return m_nHookAddress; }
    uint16_t GetHookReturn() const { return m_nHookReturn; }
    // After an instruction: at the routine's entry, with "Emulate FDD IO" on,
    // the host does the sector operation and the processor goes on at the
    // routine's exit. True when it did.
    bool InterceptDiskHook(CMotherBoard& board);
    // The sector routine as the host does it: the parameter block from R3,
    // the request on the controller's drives, the result in the C bit and
    // the word at 052 (not when a memory access fails, which throws).
    void EmulateRomDiskCall(CMotherBoard& board);

    // The controller's share of the register area; a write of 0177130 that
    // changes the memory mode rebuilds the board's map.
    bool WriteRegister(CMotherBoard& board, uint16_t address, uint16_t value, bool bByte);
    bool ReadRegister(CMotherBoard& board, uint16_t address, uint16_t* pValue, bool bByte);
    bool PeekRegister(CMotherBoard& board, uint16_t address, uint16_t* pValue);

    // The controller's windows over a map the board has just laid.
    void LayWindows10(CMotherBoard& board);
    void LayWindows11(CMotherBoard& board);

    void SetControllerType(FDD_TYPE type);
    void ResetController();
    void MountDrives();
    // Opens the IDE disks the settings name; on the SMK512 a named disk that
    // cannot be used is reported (one box, each disk's file and why), and the
    // machine goes on without it.
    void AttachHardDisks(CMotherBoard& board);

    // A new zeroed memory array of size bytes with the board's power-on
    // pattern; the page map stays as it is (its offsets are below size).
    static void ReplaceMemory(CMotherBoard& board, size_t size);

private:
    static bool IsControllerPort(uint16_t address) { return (address & 0177774) == 0177130; }

    CFDDControllerInterface* m_pController = nullptr;
    uint16_t m_nHookAddress = kNoHook; // entry of the disk ROM's sector routine
    uint16_t m_nHookReturn = kNoHook;  // where the processor goes on after it
};
