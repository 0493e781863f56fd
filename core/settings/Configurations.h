#pragma once
// The thirteen machine configurations, the board classes and floppy controllers
// they combine, and the drive names of the settings file.
#include <cstddef>
#include <cstdint>

// The value of CMotherBoard::GetBoardType: which board class a configuration builds.
enum BOARD_TYPE : int32_t
{
    BOARD_10 = 1,       // CMotherBoard
    BOARD_10_MSTD = 2,  // CMotherBoard_MSTD
    BOARD_10_EXT32 = 3, // CMotherBoard_EXT32
    BOARD_10_FDD = 4,   // CMotherBoard_FDD
    BOARD_11M = 5,      // CMotherBoard_11M
    BOARD_11M_FDD = 6,  // CMotherBoard_11M_FDD
    BOARD_11 = 7,       // CMotherBoard_11
    BOARD_11_FDD = 8,   // CMotherBoard_11_FDD
};

// Floppy controller of a configuration.
enum FDD_TYPE : int32_t
{
    FDD_NONE = -1,  // no floppy controller
    FDD_KNGMD = 0,  // the standard controller
    FDD_A16M = 1,   // A16M, with its own memory
    FDD_SMK512 = 2, // SMK512, with its own memory and the two IDE disks
};

struct CONFIGURATION_INFO
{
    const char* strName; // the "QX Model" value that selects the row
    BOARD_TYPE nBoardType;
    FDD_TYPE nFDDType;
};

// The row index is the configuration number of the menu commands and the state files.
constexpr int CONFIGURATION_COUNT = 13;
extern const CONFIGURATION_INFO g_Configurations[CONFIGURATION_COUNT];

// "A:" to "D:", then "<empty>", the value of a drive or disk key that names no image.
constexpr int DRIVE_NAME_COUNT = 5;
constexpr int DRIVE_NAME_EMPTY = 4;
extern const char* const g_DriveNames[DRIVE_NAME_COUNT];

// True for the floppy boards (4, 6, 8).
constexpr bool IsFddBoard(BOARD_TYPE type)
{
    return type == BOARD_10_FDD || type == BOARD_11M_FDD || type == BOARD_11_FDD;
}
