#pragma once
// The printed disassembly listing: which instructions fall on which page. A
// listing runs from its start address while the address is below the end
// address (unsigned), and always holds at least one instruction; it also ends
// where the next instruction would lie past 0177777, so that a range near the
// top of memory ends instead of wrapping round to 0 for ever. Instructions lie
// on even addresses: an odd start is the word it falls in.
#include "qxdebug/Disassembler.h"
#include "qxdebug/MachineReader.h"

#include <cstdint>
#include <string>
#include <vector>

// One printed row: the instruction's address, its mnemonic, its argument text
// without colour tags, and its words.
struct PRINTED_ROW
{
    uint16_t address = 0;
    std::string mnemonic;
    std::string arguments;
    uint16_t words[3] = {};
    int count = 0;
};

class CListingPages
{
public:
    static constexpr int kRowsPerPage = 60;

    // Where the next page goes on.
    struct CURSOR
    {
        uint16_t address = 0;
        bool afterCompare = false; // the row before was a CMP or CMPB
        bool done = false;         // the listing has ended
    };

    explicit CListingPages(CMachineReader& machine);

    // The instructions of the range (0 when start's word is not below end).
    int CountRows(uint16_t start, uint16_t end);
    // Pages of 60 rows the range fills; at least 1.
    int CountPages(uint16_t start, uint16_t end);
    // The rows of the next page from the cursor (at least one unless the
    // listing has ended), and the cursor moved past them.
    std::vector<PRINTED_ROW> NextPage(CURSOR& cursor, uint16_t end);

    // The row texts as they are printed: the address column, and the words
    // column for one to three words.
    static std::string FormatAddress(uint16_t address);
    static std::string FormatWords(const uint16_t words[3], int count);

private:
    // One instruction at the cursor; false when the listing ends after it.
    bool Step(CURSOR& cursor, uint16_t end, PRINTED_ROW& row);

    CMachineReader& m_Machine;
    CDisassembler m_Disassembler;
};
