/*
 * Instantiates the shared floppy board template over the QX-0011 model.
 */
#include "board/MotherBoard_11_FDD.h"

template class CQx11FloppyBoard<CMotherBoard_11, BOARD_11_FDD>;
