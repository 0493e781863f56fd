#pragma once
// Creates the board class a configuration's BOARD_TYPE names.
#include "Configurations.h"

#include <memory>

class CMotherBoard;

// nullptr for a type outside 1-8.
std::unique_ptr<CMotherBoard> CreateMotherBoard(BOARD_TYPE type);
