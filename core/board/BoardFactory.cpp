/*
 * Turns a board type, a row of the configuration table or the settings into a new board object.
 * The three functions form a chain: the settings give a row, the row gives a board type and a
 * controller type, and the board type selects the class. A null result for an unknown type or row
 * passes up the chain to the caller.
 */
#include "board/BoardFactory.h"

#include "board/MotherBoard.h"
#include "board/MotherBoard_11.h"
#include "board/MotherBoard_11M.h"
#include "board/MotherBoard_11M_FDD.h"
#include "board/MotherBoard_11_FDD.h"
#include "board/MotherBoard_EXT32.h"
#include "board/MotherBoard_FDD.h"
#include "board/MotherBoard_MSTD.h"
#include "settings/Config.h"

std::unique_ptr<CMotherBoard> CreateMotherBoard(BOARD_TYPE type)
{
    switch (type)
    {
    case BOARD_10:
        return std::make_unique<CMotherBoard>();
    case BOARD_10_MSTD:
        return std::make_unique<CMotherBoard_MSTD>();
    case BOARD_10_EXT32:
        return std::make_unique<CMotherBoard_EXT32>();
    case BOARD_10_FDD:
        return std::make_unique<CMotherBoard_FDD>();
    case BOARD_11M:
        return std::make_unique<CMotherBoard_11M>();
    case BOARD_11M_FDD:
        return std::make_unique<CMotherBoard_11M_FDD>();
    case BOARD_11:
        return std::make_unique<CMotherBoard_11>();
    case BOARD_11_FDD:
        return std::make_unique<CMotherBoard_11_FDD>();
    default:
        return nullptr;
    }
}

std::unique_ptr<CMotherBoard> CreateConfigurationBoard(int row)
{
    if (row < 0 || row >= CONFIGURATION_COUNT)
        return nullptr;
    const CONFIGURATION_INFO& info = g_Configurations[row];
    std::unique_ptr<CMotherBoard> board = CreateMotherBoard(info.nBoardType);
    // The controller type decides the floppy boards' memory modes and array
    // size, so it is set before the ROMs are loaded.
    if (board && IsFddBoard(info.nBoardType))
        board->SetFDDType(info.nFDDType, true);
    return board;
}

std::unique_ptr<CMotherBoard> CreateConfiguredBoard(int* pRow)
{
    int row = 0;
    // A model that names no row is the first row's machine.
    (void)g_Config.FindConfiguration(row);
    // The shared setting takes the row's controller type for boards without a floppy too, and
    // before it is known whether a board can be created.
    g_Config.m_nFDDType = g_Configurations[row].nFDDType;
    // Written before the board is created, so the caller learns the row even when the result is
    // null.
    if (pRow)
        *pRow = row;
    return CreateConfigurationBoard(row);
}
