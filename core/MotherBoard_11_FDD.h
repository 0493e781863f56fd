#pragma once
// The QX-0011 with a floppy controller (standard, A16M or SMK512): the disk ROM
// in place of MSTD at 0160000, the controller's memory and windows, its
// registers in the I/O area from 0177000, and the host's run of the disk ROM's
// sector routine.
#include "FDDBoardLink.h"
#include "MotherBoard_11.h"

class CMotherBoard_11_FDD : public CMotherBoard_11
{
public:
    CMotherBoard_11_FDD();

    void OnReset() override;
    bool InitMemoryModules() override;
    void BuildMemoryMap() override;
    bool SetSystemRegister(uint16_t address, uint16_t value, bool bByte) override;
    bool GetSystemRegister(uint16_t address, uint16_t* pValue, bool bByte) override;
    void InterceptRomCalls() override;
    int GetBoardType() override { return BOARD_11_FDD; }
    void ResetDevices() override;
    void SetFDDType(int32_t type, bool bReset) override;
    uint8_t* GetAddMemory() override { return m_pMemory.data() + 0x34000; }
    uint16_t PeekWord(uint16_t address) override;
    // The model's block 8, then with the SMK512 its memory (block 9).
    bool SerializeMemory(CMSFManager& msf, BOARD_STATE& state) override;
    size_t StateMemorySize(int32_t fddType) const override;
    void ApplyState(BOARD_STATE& state) override;

    // The controller the board's registers and windows go to (non-owning;
    // nullptr leaves them absent).
    void AttachFDDController(CFDDControllerInterface* pController) { m_FDD.Attach(pController); }
    CFDDBoardLink& GetFDDLink() { return m_FDD; }

private:
    CFDDBoardLink m_FDD;
};
