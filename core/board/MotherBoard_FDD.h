#pragma once
// The QX-0010-01 with a floppy controller (standard, A16M or SMK512): the
// disk ROM at 0160000, the controller's memory and windows, its registers in
// the I/O area from 0177000, and the host's run of the disk ROM's sector
// routine beside the monitor's tape hook.
#include "board/FDDBoardLink.h"
#include "board/MotherBoard.h"

class CMotherBoard_FDD : public CMotherBoard
{
public:
    CMotherBoard_FDD();

    void OnReset() override;
    [[nodiscard]] bool InitMemoryModules() override;
    void BuildMemoryMap() override;
    bool SetSystemRegister(uint16_t address, uint16_t value, bool bByte) override;
    bool GetSystemRegister(uint16_t address, uint16_t* pValue, bool bByte) override;
    void InterceptRomCalls() override;
    BOARD_TYPE GetBoardType() override { return BOARD_10_FDD; }
    void ResetDevices() override;
    void SetFDDType(FDD_TYPE type, bool bReset) override;
    void RemountDrives() override { m_FDD.MountDrives(); }
    uint8_t* GetAddMemory() override { return m_Memory.data() + 0x12000; }
    uint16_t PeekWord(uint16_t address) override;
    // Block 0, then the disk ROM and controller memory (block 3), then with
    // the SMK512 its memory (block 9).
    [[nodiscard]] bool SerializeMemory(CMSFManager& msf, BOARD_STATE& state) override;
    size_t StateMemorySize(FDD_TYPE fddType) const override;
    void ApplyState(BOARD_STATE& state) override;

    // The controller the board's registers and windows go to (non-owning;
    // nullptr leaves them absent).
    void AttachFDDController(CFDDControllerInterface* pController) { m_FDD.Attach(pController); }
    CFDDBoardLink& GetFDDLink() { return m_FDD; }
    bool IsRomOverlayOn() const { return m_bRomOverlay; }

private:
    // A16M: bit 3 of the last control bits shows the board's own ROM pages at
    // 0120000-0177777 in place of the windows of the memory mode; clearing it
    // puts back the entries the last map build recorded.
    void UpdateRomOverlay();
    // After the map has been laid anew: its entries 10-15 become the ones the
    // overlay gives back, and the overlay goes over them while bit 3 is set.
    void NoteMapLaid();

    CFDDBoardLink m_FDD;
    bool m_bRomOverlay = false;
    MEMORY_MAP_ENTRY m_SavedEntries[6] = {}; // entries 10-15 of the last build, under the overlay
};
