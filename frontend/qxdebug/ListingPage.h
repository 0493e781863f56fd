#pragma once
// One page of the disassembly listing as the listing pane shows it: row 0 at
// the debugger's top address, each further row after the whole instruction of
// the row above; per row its markers, address, mnemonic, coloured arguments
// and instruction words. Also where the coloured runs of an argument text go
// in a column of a given width.
#include "qxdebug/Disassembler.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDebugger;

struct LISTING_ROW
{
    bool valid = false; // false without a board: the row shows nothing
    uint16_t address = 0;
    bool breakpoint = false;
    bool current = false;    // the processor's PC is here
    std::string addressText; // six octal digits
    std::string mnemonic;
    std::string arguments; // with its colour tags
    std::string words;     // " %06o" for each word of the instruction
};

// A run of text placed in a column: left edge and width in the measure's units.
struct PLACED_RUN
{
    int colour;
    std::string text;
    int x;
    int width;
};

class CListingPage
{
public:
    // Reads the page's rows from the debugger's board (UI thread). A branch
    // after a compare reads as its unsigned form when the row above is that
    // compare; row 0 is read on its own.
    void Build(CDebugger& debugger, int rows);
    int RowCount() const { return static_cast<int>(m_Rows.size()); }
    // An empty row outside the page.
    const LISTING_ROW& Row(int row) const;

    // The runs of a tagged text from x = left, one after the other, each as
    // wide as measure says; the run that reaches the right edge is the last
    // (the painter clips it there). Empty runs take no place.
    static std::vector<PLACED_RUN> PlaceRuns(const std::string& tagged, int left, int right,
                                             const std::function<int(const std::string&)>& measure);

private:
    std::vector<LISTING_ROW> m_Rows;
};
