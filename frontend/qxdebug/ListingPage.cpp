/*
 * Fills a page of disassembly by walking forward from the debugger's top address, and places
 * coloured runs side by side in a column. Each row needs the address and compare state left by the
 * row above, so rows must be filled from the top. Row only reads what Build stored.
 */
#include "qxdebug/ListingPage.h"

#include "common/TextHelpers.h"
#include "qxdebug/Debugger.h"

void CListingPage::Build(CDebugger& debugger, int rows)
{
    m_Rows.assign(rows > 0 ? static_cast<size_t>(rows) : 0, LISTING_ROW{});
    if (!debugger.GetBoard())
        return;
    const uint16_t pc = debugger.GetRegister(7);
    // The walk wraps at 16 bits: a two-byte instruction at 0177776 is followed by address 0.
    uint16_t address = debugger.m_wTopAddress;
    bool afterCompare = false;
    for (LISTING_ROW& row : m_Rows)
    {
        uint16_t words[3] = {};
        const int n = debugger.Disassemble(address, afterCompare, row.mnemonic, row.arguments, words);
        row.valid = true;
        row.address = address;
        row.breakpoint = debugger.IsBreakpoint(address);
        row.current = address == pc;
        row.addressText = FormatOctalWord(address);
        for (int i = 0; i < n; i++)
            row.words += " " + FormatOctalWord(words[i]);
        afterCompare = CDisassembler::IsCompare(words[0]);
        // The walk of GetRowAddress: the length the opcode table gives the
        // first word, which is what the row has just shown.
        address = static_cast<uint16_t>(address + debugger.GetInstructionLength(words[0]));
    }
}

const LISTING_ROW& CListingPage::Row(int row) const
{
    static const LISTING_ROW empty;
    if (row < 0 || row >= RowCount())
        return empty;
    return m_Rows[static_cast<size_t>(row)];
}

std::vector<PLACED_RUN> CListingPage::PlaceRuns(const std::string& tagged, int left, int right,
                                                const std::function<int(const std::string&)>& measure)
{
    std::vector<PLACED_RUN> placed;
    int x = left;
    for (HLC_RUN& run : SplitColourRuns(tagged))
    {
        if (x >= right)
            break;
        if (run.text.empty())
            continue;
        // Measured before the text is moved out. With left 0, right 100 and widths 60, 60, 10,
        // runs land at 0 and 60; the third would start at 120 and is dropped.
        const int width = measure(run.text);
        placed.push_back({run.colour, std::move(run.text), x, width});
        x += width;
    }
    return placed;
}
