#pragma once
// The QX-0011M: 128 KB of RAM in eight 16 KB banks, two of which the page
// register (written through 0177716 with bit 11 set) places at 040000 and
// 0100000, or a ROM bank in the second window; the monitor ("Monitor BOS") at
// 0140000, the MSTD ROM at 0160000; palette, frame interrupt and screen page
// in 0177662; the AY chip on the parallel port.
#include "board/MotherBoard.h"

class CMotherBoard_11M : public CMotherBoard
{
public:
    CMotherBoard_11M();

    void OnReset() override;
    [[nodiscard]] bool InitMemoryModules() override;
    void BuildMemoryMap() override;
    void FillRamPattern() override;
    bool SetSystemRegister(uint16_t address, uint16_t value, bool bByte) override;
    void InterceptRomCalls() override {}
    BOARD_TYPE GetBoardType() override { return BOARD_11M; }
    void UpdatePalette() override;
    // Block 8: the whole array up to the SMK512 part.
    [[nodiscard]] bool SerializeMemory(CMSFManager& msf, BOARD_STATE& state) override;
    // Also the page selections, the STOP block and the palette the restored
    // registers give.
    void ApplyState(BOARD_STATE& state) override;

    // The selections of the last map build: the RAM banks of the two windows
    // (page numbers 0-7 of the page register) and the ROM bank (8-11, or 0 for
    // none).
    int32_t GetWindow1Page() const { return m_nWindow1Page; }
    int32_t GetWindow2Page() const { return m_nWindow2Page; }
    int32_t GetRomBank() const { return m_nRomBank; }

    // The RAM bank that page number n of the page register selects.
    static int32_t RamBankOfPage(int32_t n);

protected:
    // The six modules of the model in load order: Basic2, Basic3, Basic1,
    // Monitor EXT, Monitor BOS, MSTD.
    virtual const char* const* ModelRomKeys() const;
    // 0177660-0177717 without 0177716, which differs between the models.
    bool SetCommonRegister(uint16_t address, uint16_t value, bool bByte);
    // A byte write: the even address gives the byte, the odd one the byte
    // shifted into the high half.
    static uint16_t RegisterValue(uint16_t address, uint16_t value, bool bByte)
    {
        if (!bByte)
            return value;
        value &= 0377;
        return (address & 1) ? static_cast<uint16_t>(value << 8) : value;
    }

    // The selections of the page register, without laying the map.
    void SelectPages();

    int32_t m_nWindow1Page = 0;
    int32_t m_nWindow2Page = 0;
    int32_t m_nRomBank = 0;
};
