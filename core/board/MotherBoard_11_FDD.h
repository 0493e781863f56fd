#pragma once
// The QX-0011 with a floppy controller (standard, A16M or SMK512): the disk ROM
// in place of MSTD at 0160000, the controller's memory and windows, its
// registers in the I/O area from 0177000, and the host's run of the disk ROM's
// sector routine (shared with the other QX-0011 model in CQx11FloppyBoard).
#include "board/MotherBoard_11.h"
#include "board/Qx11FloppyBoard.h"

extern template class CQx11FloppyBoard<CMotherBoard_11, BOARD_11_FDD>;

class CMotherBoard_11_FDD : public CQx11FloppyBoard<CMotherBoard_11, BOARD_11_FDD>
{
};
