#pragma once
// What the QX-0011 and QX-0011M floppy boards add to their models, written once
// for both: the disk ROM in place of MSTD at 0160000, the controller's memory
// and windows, its registers in the I/O area from 0177000, and the host's run of
// the disk ROM's sector routine.
#include "board/FDDBoardLink.h"
#include "state/MSFManager.h"

template <class TModel, BOARD_TYPE kBoardType>
class CQx11FloppyBoard : public TModel
{
public:
    CQx11FloppyBoard()
    {
        this->m_nIOStart = 0177000;
        m_FDD.ClearDiskHook();
        // The board's own controller; a test may put a stand-in in its place.
        m_FDD.Attach(&this->m_FDDController);
    }

    void OnReset() override
    {
        TModel::OnReset();
        m_FDD.MountDrives();
    }

    void ResetDevices() override
    {
        TModel::ResetDevices();
        m_FDD.ResetController();
    }

    void RemountDrives() override { m_FDD.MountDrives(); }

    [[nodiscard]] bool InitMemoryModules() override
    {
        // The model's whole set (MSTD included), then the disk ROM over MSTD;
        // then the hard disks, once the controller's type is known.
        if (!TModel::InitMemoryModules() || !m_FDD.LoadDiskRom(*this, 50))
            return false;
        m_FDD.AttachHardDisks(*this);
        return true;
    }

    void BuildMemoryMap() override
    {
        TModel::BuildMemoryMap();
        // The controller's windows may have covered 0140000-0157777; the monitor
        // comes back before they are laid again.
        this->m_MemoryMap[12] = {1, 0, 48, 12, 48 * 4096};
        this->m_MemoryMap[13] = {1, 0, 49, 12, 49 * 4096};
        this->UpdateDirectPages();
        m_FDD.LayWindows11(*this);
    }

    bool SetSystemRegister(uint16_t address, uint16_t value, bool bByte) override
    {
        return TModel::SetSystemRegister(address, value, bByte) ||
               m_FDD.WriteRegister(*this, address, value, bByte);
    }

    bool GetSystemRegister(uint16_t address, uint16_t* pValue, bool bByte) override
    {
        return TModel::GetSystemRegister(address, pValue, bByte) ||
               m_FDD.ReadRegister(*this, address, pValue, bByte);
    }

    void InterceptRomCalls() override { m_FDD.InterceptDiskHook(*this); }
    BOARD_TYPE GetBoardType() override { return kBoardType; }
    uint8_t* GetAddMemory() override { return this->m_Memory.data() + 0x34000; }

    uint16_t PeekWord(uint16_t address) override
    {
        address &= 0177776;
        uint16_t value = 0;
        if (!m_FDD.PeekRegister(*this, address, &value))
            return TModel::PeekWord(address);
        if (this->m_MemoryControl.mode == MEMORY_MODE_0160)
            value |= this->ReadArrayWord(this->ArrayOffset(address));
        return value;
    }

    void SetFDDType(FDD_TYPE type, bool bReset) override
    {
        TModel::SetFDDType(type, bReset);
        m_FDD.SetControllerType(type);
        if (bReset)
            this->m_MemoryControl = {0, 0, 0, type == FDD_KNGMD ? MEMORY_MODE_NONE : MEMORY_MODE_0160};
        // The SMK512's 512 KB follow the disk ROM and the first controller pages.
        if (type == FDD_SMK512 && this->GetMemorySize() != 0xB4000)
            CFDDBoardLink::ReplaceMemory(*this, 0xB4000);
    }

    // The model's block 8, then with the SMK512 its memory (block 9).
    [[nodiscard]] bool SerializeMemory(CMSFManager& msf, BOARD_STATE& state) override
    {
        if (!TModel::SerializeMemory(msf, state))
            return false;
        if (state.fddType != FDD_SMK512)
            return true;
        uint8_t* smk = this->StateMemory(state, 0x38000, MSF_MEMORY_SMK512_SIZE);
        return smk != nullptr && msf.SerializeBlockMemorySMK512(smk);
    }

    size_t StateMemorySize(FDD_TYPE fddType) const override
    {
        // As SetFDDType: the SMK512 enlarges the array, nothing shrinks it.
        return fddType == FDD_SMK512 ? 0xB4000 : this->GetMemorySize();
    }

    void ApplyState(BOARD_STATE& state) override
    {
        TModel::ApplyState(state);
        // The sector routine's entry follows the disk ROM the file brought.
        const MEMORY_MAP_ENTRY entry14 = this->m_MemoryMap[14];
        this->m_MemoryMap[14] = {1, 0, 50, 12, 50 * 4096};
        m_FDD.ChooseDiskHook(*this);
        this->m_MemoryMap[14] = entry14;
    }

    // The controller the board's registers and windows go to (non-owning;
    // nullptr leaves them absent).
    void AttachFDDController(CFDDControllerInterface* pController) { m_FDD.Attach(pController); }
    CFDDBoardLink& GetFDDLink() { return m_FDD; }

private:
    CFDDBoardLink m_FDD;
};
