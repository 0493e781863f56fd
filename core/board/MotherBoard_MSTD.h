#pragma once
// The QX-0010-01 with the Focal and MSTD ROMs in place of Basic: Focal at
// 0120000, MSTD at 0160000, and nothing at 0140000-0157777.
#include "board/MotherBoard.h"

class CMotherBoard_MSTD : public CMotherBoard
{
public:
    [[nodiscard]] bool InitMemoryModules() override;
    void BuildMemoryMap() override;
    BOARD_TYPE GetBoardType() override { return BOARD_10_MSTD; }
};
