#pragma once
// Creates the board class a configuration's BOARD_TYPE names.
#include "settings/Configurations.h"

#include <memory>

class CMotherBoard;

// nullptr for a type outside 1-8.
std::unique_ptr<CMotherBoard> CreateMotherBoard(BOARD_TYPE type);

// The board of a row of the configuration table, its floppy-controller type
// set (with the reset of the memory control) on the floppy boards; nullptr
// for a row outside the table. Not yet initialised: the caller wires it and
// calls InitBoard.
std::unique_ptr<CMotherBoard> CreateConfigurationBoard(int row);

// The configuration the settings name ("QX Model"; row 0 when it names
// none): g_Config's floppy-controller type becomes the row's, then the board
// is created as above. pRow (optional) receives the row.
std::unique_ptr<CMotherBoard> CreateConfiguredBoard(int* pRow = nullptr);
