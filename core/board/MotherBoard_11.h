#pragma once
// The QX-0011: the QX-0011M's memory and registers with its own ROM set, the
// STOP block in bit 15 of 0177662, the screen page in bit 2 of the page
// register, and 0177716 written only together with the page register.
#include "board/MotherBoard_11M.h"

class CMotherBoard_11 : public CMotherBoard_11M
{
public:
    CMotherBoard_11();

    bool SetSystemRegister(uint16_t address, uint16_t value, bool bByte) override;
    BOARD_TYPE GetBoardType() override { return BOARD_11; }
    void ApplyState(BOARD_STATE& state) override;

protected:
    const char* const* ModelRomKeys() const override;
};
