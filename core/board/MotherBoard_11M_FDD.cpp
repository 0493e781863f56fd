/*
 * Instantiates the shared floppy board template over the QX-0011M model.
 */
#include "board/MotherBoard_11M_FDD.h"

template class CQx11FloppyBoard<CMotherBoard_11M, BOARD_11M_FDD>;
