/*
 * Walks an address range one instruction at a time and cuts the walk into pages. CountRows and
 * NextPage both move a cursor through Step, so the page count matches the pages as long as the
 * reader returns the same words each time. A page can begin only from the cursor the page before
 * left behind, since instruction lengths are known only by walking.
 */
#include "print/ListingPages.h"

#include <cstdio>

CListingPages::CListingPages(CMachineReader& machine) : m_Machine(machine) {}

namespace
{
// Begun at an odd byte, every row would read across two words and show its
// branch targets one byte off.
uint16_t WordOf(uint16_t address)
{
    return static_cast<uint16_t>(address & 0177776);
}
} // namespace

bool CListingPages::Step(CURSOR& cursor, uint16_t end, PRINTED_ROW& row)
{
    cursor.address = WordOf(cursor.address);
    std::string tagged;
    row.address = cursor.address;
    row.count = m_Disassembler.Disassemble(m_Machine, cursor.address, cursor.afterCompare, row.mnemonic,
                                           tagged, row.words);
    // Keeps the walk moving and the count within words[3]: a count of 0 would leave the cursor
    // where it is.
    if (row.count < 1 || row.count > 3)
        row.count = 1;
    row.arguments = StripColourTags(tagged);
    // Kept in the cursor so that it also reaches the next row across a page break.
    cursor.afterCompare = CDisassembler::IsCompare(row.words[0]);
    // Summed in 32 bits: one word at 0177776 gives 0200000, which the 16-bit cursor would show as
    // 0.
    const uint32_t next = uint32_t(cursor.address) + 2u * uint32_t(row.count);
    cursor.address = static_cast<uint16_t>(next);
    // Past the top of memory the walk would start again at 0 and, for an end
    // address above the last instruction, never stop.
    if (next > 0177777u || cursor.address >= end)
        cursor.done = true;
    return !cursor.done;
}

int CListingPages::CountRows(uint16_t start, uint16_t end)
{
    start = WordOf(start);
    if (start >= end)
        return 0;
    CURSOR cursor;
    cursor.address = start;
    PRINTED_ROW row;
    // Starts at 1 because Step returns false for the last row, which still counts. Two one-word
    // instructions from 01000 to 01004 give true, then false: 2 rows.
    int rows = 1;
    while (Step(cursor, end, row))
        rows++;
    return rows;
}

int CListingPages::CountPages(uint16_t start, uint16_t end)
{
    const int rows = CountRows(start, end);
    // Rounds up: 60 rows make 1 page, 61 make 2. An empty range counts as a page because NextPage
    // gives one row even then.
    return rows == 0 ? 1 : (rows + kRowsPerPage - 1) / kRowsPerPage;
}

std::vector<PRINTED_ROW> CListingPages::NextPage(CURSOR& cursor, uint16_t end)
{
    std::vector<PRINTED_ROW> rows;
    while (!cursor.done && static_cast<int>(rows.size()) < kRowsPerPage)
    {
        rows.emplace_back();
        Step(cursor, end, rows.back());
    }
    return rows;
}

std::string CListingPages::FormatAddress(uint16_t address)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%07o  |", static_cast<unsigned>(address));
    return text;
}

std::string CListingPages::FormatWords(const uint16_t words[3], int count)
{
    std::string text = "  |";
    for (int i = 0; i < count && i < 3; i++)
    {
        char word[16];
        std::snprintf(word, sizeof(word), i == 0 ? "%06o" : "   %06o", static_cast<unsigned>(words[i]));
        text += word;
    }
    return text;
}
