#pragma once
// The QX-0010-01 with 32 KB of extra RAM: four banks of 8 KB, one of which is
// seen at 0120000-0137777. A write to the monitor ROM (0100000-0117777) picks
// the bank instead of storing; 0140000 up to the register area is absent.
#include "board/MotherBoard.h"

class CMotherBoard_EXT32 : public CMotherBoard
{
public:
    CMotherBoard_EXT32();

    void SetByte(uint16_t address, uint8_t value) override;
    void SetWord(uint16_t address, uint16_t value) override;
    [[nodiscard]] bool InitMemoryModules() override;
    void BuildMemoryMap() override;
    BOARD_TYPE GetBoardType() override { return BOARD_10_EXT32; }
    // The base blocks, then the bank and the extra RAM (block 4).
    [[nodiscard]] bool SerializeState(CMSFManager& msf, BOARD_STATE& state, const uint32_t* pBitmap,
                                      int width, int height) override;
    void CaptureState(BOARD_STATE& state) override;
    [[nodiscard]] bool CheckState(const BOARD_STATE& state) override;
    void ApplyState(BOARD_STATE& state) override;

    int32_t GetExtBank() const { return m_nExtBank; }
    // Bank 0-3 (other values are taken modulo 4), and the map rebuilt.
    void SelectExtBank(int32_t bank);

private:
    static bool IsBankSelect(uint16_t address) { return address >= 0100000 && address < 0120000; }

    int32_t m_nExtBank = 0;
};
