#include "settings/Configurations.h"

// The row order is stored in state files and bound to the menu commands: append only.
const CONFIGURATION_INFO g_Configurations[CONFIGURATION_COUNT] = {
    {"QX-0010-01", BOARD_10, FDD_NONE},
    {"QX-0010-01_MSTD", BOARD_10_MSTD, FDD_NONE},
    {"QX-0010-01_EXT32RAM", BOARD_10_EXT32, FDD_NONE},
    {"QX-0010-01_FDD", BOARD_10_FDD, FDD_KNGMD},
    {"QX-0010-01_A16M", BOARD_10_FDD, FDD_A16M},
    {"QX-0010-01_SMK512", BOARD_10_FDD, FDD_SMK512},
    {"QX-0011", BOARD_11, FDD_NONE},
    {"QX-0011_FDD", BOARD_11_FDD, FDD_KNGMD},
    {"QX-0011_SMK512", BOARD_11_FDD, FDD_SMK512},
    {"QX-0011M", BOARD_11M, FDD_NONE},
    {"QX-0011M_FDD", BOARD_11M_FDD, FDD_KNGMD},
    {"QX-0011M_A16M", BOARD_11M_FDD, FDD_A16M},
    {"QX-0011M_SMK512", BOARD_11M_FDD, FDD_SMK512},
};

const char* const g_DriveNames[DRIVE_NAME_COUNT] = {"A:", "B:", "C:", "D:", "<empty>"};
