#include "BoardFactory.h"

#include "MotherBoard.h"

std::unique_ptr<CMotherBoard> CreateMotherBoard(BOARD_TYPE type)
{
    switch (type)
    {
    case BOARD_10:
        return std::make_unique<CMotherBoard>();
    default:
        // The other board classes are added with the board variants.
        return nullptr;
    }
}
