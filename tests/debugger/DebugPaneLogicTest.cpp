// The plain logic under the debugger's panes: the editable cells' rules, the
// PSW and dump texts, one page of the listing, and the panes' edits of a real
// board.
#include "board/MotherBoard_11M.h"
#include "common/TextHelpers.h"
#include "qxdebug/Debugger.h"
#include "qxdebug/DumpText.h"
#include "qxdebug/ListingPage.h"
#include "qxdebug/MultiEditCells.h"
#include "screen/Screen.h"
#include "support/BoardFixture.h"
#include "support/BoardInside.h"

#include <gtest/gtest.h>

using namespace qxtest;

namespace
{
constexpr int32_t kNever = static_cast<int32_t>(0xFFFF0000);
} // namespace

TEST(EditCells, ValueRules)
{
    // {stored value (kNever: nothing shown yet), was red, new value, mark
    // changes, editing} -> {text, red, changed, redraw}
    const struct
    {
        int32_t stored;
        bool wasChanged;
        uint16_t value;
        bool mark;
        bool editing;
        const char* text;
        bool red;
        bool redraw;
    } cases[] = {
        {kNever, false, 0, true, false, "000000", true, true},     // the first value is always a change
        {kNever, false, 012, false, false, "000012", false, true}, // unmarked: normal colour
        {012, false, 012, true, false, "000012", false, false},    // same, not red: nothing
        {012, true, 012, true, false, "000012", false, true},      // same, red: back to normal
        {012, false, 013, true, false, "000013", true, true},      // changed: red
        {012, true, 013, true, false, "000013", true, true},       // changed again: stays red
        {012, true, 012, false, false, "000012", true, false},     // unmarked and same: untouched
        {012, true, 013, false, false, "000013", false, true},     // unmarked new value clears red
        {012, false, 0177777, true, true, "000012", false, false}, // editing: left alone
        {012, true, 012, true, true, "000012", true, false},       // editing: the mark stays too
    };
    for (const auto& c : cases)
    {
        CMultiEditCells cells;
        cells.Reset(2, 3);
        if (c.stored != kNever)
        {
            cells.SetCellValue(static_cast<uint16_t>(c.stored), 1, 2, c.wasChanged);
            if (c.wasChanged)
                ASSERT_TRUE(cells.Cell(1, 2)->changed);
            else
                cells.SetCellValue(static_cast<uint16_t>(c.stored), 1, 2, true);
        }
        if (c.editing)
        {
            ASSERT_TRUE(cells.BeginEdit(1, 2));
        }
        const std::string where = "stored " + std::to_string(c.stored) + " new " + std::to_string(c.value) +
                                  (c.mark ? " marked" : "") + (c.editing ? " editing" : "");
        EXPECT_EQ(cells.SetCellValue(c.value, 1, 2, c.mark), c.redraw) << where;
        const EDIT_CELL& cell = *cells.Cell(1, 2);
        EXPECT_EQ(cell.text, c.text) << where;
        EXPECT_EQ(cell.changed, c.red) << where;
        EXPECT_EQ(cell.textColour, c.red ? CELL_COLOUR_CHANGED : CELL_COLOUR_TEXT) << where;
    }
}

TEST(EditCells, TextRulesReadOnlyCellsAndTheGrid)
{
    CMultiEditCells cells;
    cells.Reset(2, 2);
    // Texts always mark changes: new red, the same again normal.
    EXPECT_TRUE(cells.SetCellText(0, 1, "7T  V "));
    EXPECT_TRUE(cells.Cell(0, 1)->changed);
    EXPECT_TRUE(cells.SetCellText(0, 1, "7T  V "));
    EXPECT_FALSE(cells.Cell(0, 1)->changed);
    EXPECT_FALSE(cells.SetCellText(0, 1, "7T  V "));
    ASSERT_TRUE(cells.BeginEdit(0, 1));
    EXPECT_FALSE(cells.SetCellText(0, 1, "0     "));
    cells.ClearEditing(0, 1);
    EXPECT_TRUE(cells.SetCellText(0, 1, "0     "));
    EXPECT_EQ(cells.Cell(0, 1)->text, "0     ");

    // Read-only cells open no editor; cells outside the grid are ignored.
    cells.SetColumnReadOnly(0);
    cells.SetColumnBackground(CELL_COLOUR_FACE, 0);
    EXPECT_FALSE(cells.BeginEdit(1, 0));
    EXPECT_EQ(cells.Cell(1, 0)->backColour, CELL_COLOUR_FACE);
    EXPECT_EQ(cells.Cell(1, 1)->backColour, CELL_COLOUR_BASE);
    EXPECT_FALSE(cells.SetCellValue(1, 2, 0, true));
    EXPECT_FALSE(cells.BeginEdit(0, 2));
    EXPECT_EQ(cells.Cell(2, 0), nullptr);
    EXPECT_EQ(cells.Cell(0, -1), nullptr);
}

TEST(DumpText, PswFormatAndParse)
{
    const struct
    {
        uint16_t psw;
        const char* text;
    } shown[] = {{0362, "7T  V "}, {0, "0     "}, {037, "0TNZVC"}, {0177400, "0     "}, {0140, "3     "}};
    for (const auto& s : shown)
        EXPECT_EQ(FormatPSW(s.psw), s.text) << std::oct << s.psw;

    const struct
    {
        const char* text;
        uint16_t psw;
    } parsed[] = {
        {"0 nz", 014},  {"7T  V ", 0362}, {"", 0},  {"   ", 0}, {"  4 c  ", 0201},
        {"cvznt", 037}, {"9Z", 04},       {"8", 0}, {"Z7", 04}, {"xyz", 04},
    };
    for (const auto& p : parsed)
        EXPECT_EQ(ParsePSW(p.text), p.psw) << '"' << p.text << '"';

    // An edit sets bits 0-7 and keeps the HALT-mode bits 8-15.
    EXPECT_EQ(EditedPSW(0006340, ParsePSW("0 nz")), 0006014);
}

TEST(DumpText, RowsWrapAndCharacters)
{
    // A dump at 0177600: 16 rows up to 0177770, then 000000 on.
    EXPECT_EQ(DumpRowAddress(0177600, 15), 0177770);
    EXPECT_EQ(DumpRowAddress(0177600, 16), 0);
    EXPECT_EQ(DumpRowAddress(0177600, 63), 0570);
    EXPECT_EQ(DumpWordAddress(0177600, 16, 3), 4);
    EXPECT_EQ(DumpWordAddress(0177776, 0, 1), 0177776);
    EXPECT_EQ(DumpWordAddress(0177776, 0, 2), 0);
    EXPECT_EQ(DumpWordAddress(0177776, 1, 4), 014);

    EXPECT_EQ(DumpWordCharacters(012), "  ");
    EXPECT_EQ(DumpWordCharacters(0), "  ");
    EXPECT_EQ(DumpWordCharacters(0x4241), "AB");
    EXPECT_EQ(DumpWordCharacters(0x207F), "\u25A0 ");
    const uint16_t words[4] = {0x4948, 0x2021, 0x0101, 0x3130};
    EXPECT_EQ(DumpRowCharacters(words), "HI!   01");
    // The upper half is the machine's own character set, not Latin-1.
    EXPECT_NE(DumpWordCharacters(0xC1C1), "\u00C1\u00C1");
    EXPECT_EQ(DumpWordCharacters(0xC1C1).size(), 4u);
}

namespace
{
// A base board with RAM mapped, the words at 01000 and PC there.
struct PaneMachine
{
    explicit PaneMachine(const std::vector<uint16_t>& words)
    {
        SetUpProgramBoard(board, words);
        debugger.AttachBoard(&board);
        debugger.m_wTopAddress = 01000;
    }
    CMotherBoard board;
    CDebugger debugger;
};
} // namespace

TEST(ListingPage, RowsMarkersWordsAndTheCompareBefore)
{
    // CMP R0,R1; BCS .+4; BCS .+4; MOV #100,R0; HALT
    PaneMachine m({020001, 0103401, 0103401, 012700, 0100, 0});
    m.debugger.AddBreakpoint(01002);
    m.debugger.AddBreakpoint(01006);
    m.board.SetCpuRegister(7, 01006);
    CListingPage page;
    page.Build(m.debugger, 5);
    ASSERT_EQ(page.RowCount(), 5);
    const uint16_t addresses[] = {01000, 01002, 01004, 01006, 01012};
    for (int r = 0; r < 5; r++)
    {
        EXPECT_TRUE(page.Row(r).valid);
        EXPECT_EQ(page.Row(r).address, addresses[r]);
        EXPECT_EQ(page.Row(r).addressText, FormatOctalWord(addresses[r]));
    }
    // The branch right after the compare reads unsigned; the next does not.
    EXPECT_EQ(page.Row(1).mnemonic, "BLO");
    EXPECT_EQ(page.Row(2).mnemonic, "BCS");
    EXPECT_EQ(page.Row(3).mnemonic, "MOV");
    EXPECT_EQ(page.Row(3).arguments, "<HLC>5#<HLC>4100<HLC>5,<HLC>3R0");
    EXPECT_EQ(page.Row(3).words, " 012700 000100");
    EXPECT_TRUE(page.Row(1).breakpoint && !page.Row(1).current);
    EXPECT_TRUE(page.Row(3).breakpoint && page.Row(3).current);
    EXPECT_FALSE(page.Row(0).breakpoint || page.Row(0).current);
    // The same page however it is built: the rows follow GetRowAddress.
    for (int r = 0; r < 5; r++)
        EXPECT_EQ(page.Row(r).address, m.debugger.GetRowAddress(r));
    EXPECT_FALSE(page.Row(5).valid);

    // Without a board the rows are there but show nothing.
    CDebugger alone;
    page.Build(alone, 3);
    EXPECT_EQ(page.RowCount(), 3);
    EXPECT_FALSE(page.Row(0).valid);
}

TEST(ListingPage, RunsStopAtTheColumnEdge)
{
    // Each character 10 units wide.
    auto measure = [](const std::string& s) { return static_cast<int>(s.size()) * 10; };
    const std::string text = "<HLC>416<HLC>5(<HLC>3R1<HLC>5)<HLC>5,<HLC>5@#<HLC>1177560";
    auto runs = CListingPage::PlaceRuns(text, 100, 1000, measure);
    ASSERT_EQ(runs.size(), 7u);
    EXPECT_EQ(runs[0].text, "16");
    EXPECT_EQ(runs[0].colour, HLC_NUMBER);
    EXPECT_EQ(runs[6].text, "177560");
    EXPECT_EQ(runs[6].colour, HLC_ADDRESS);
    EXPECT_EQ(runs[6].x, 100 + 10 * 9); // after "16(R1),@#"
    // A narrow column: the run that crosses the edge is the last one drawn.
    runs = CListingPage::PlaceRuns(text, 100, 135, measure);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[2].text, "R1");
    EXPECT_EQ(runs[2].x, 130);
    // Text before the first tag is not drawn; untagged text is one plain run.
    runs = CListingPage::PlaceRuns("xx<HLC>3R0", 0, 100, measure);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "R0");
    runs = CListingPage::PlaceRuns("plain", 0, 100, measure);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].colour, HLC_TEXT);
    EXPECT_TRUE(CListingPage::PlaceRuns("", 0, 100, measure).empty());
}

TEST(DebuggerEdits, RegistersPortsMemoryAndTheMap)
{
    PaneMachine m({000777});
    CMotherBoard& b = m.board;
    CBoardInside in = Inside(b);

    EXPECT_TRUE(m.debugger.SetRegister(0, 01234));
    EXPECT_EQ(b.Cpu().m_R[0], 01234);
    EXPECT_TRUE(m.debugger.SetRegister(7, 02000));
    EXPECT_EQ(b.Cpu().m_R[7], 02000);
    EXPECT_EQ(in.m_nNextPC.load(), 02000);
    // The PSW keeps its HALT-mode bits.
    b.SetPSW(0006340);
    EXPECT_TRUE(m.debugger.SetRegister(8, 014));
    EXPECT_EQ(b.Cpu().m_nPSW, 0006014);
    EXPECT_FALSE(m.debugger.SetRegister(9, 1));
    EXPECT_FALSE(m.debugger.SetRegister(-1, 1));

    // Register images are written as they are ...
    const struct
    {
        int number;
        uint16_t& field;
    } images[] = {
        {0, in.m_Reg177660},    {1, in.m_Reg177662In},   {2, in.m_Reg177662Out},
        {3, in.m_Reg177664},    {10, in.m_Reg177714In},  {11, in.m_Reg177714Out},
        {12, in.m_Reg177716In}, {13, in.m_Reg177716Out}, {14, in.m_PageRegister},
    };
    for (const auto& i : images)
    {
        EXPECT_TRUE(m.debugger.SetPortValue(i.number, static_cast<uint16_t>(0100000 + i.number)));
        EXPECT_EQ(i.field, 0100000 + i.number) << i.number;
        EXPECT_EQ(m.debugger.GetPortValue(i.number), 0100000 + i.number) << i.number;
    }
    // ... the processor's registers through the bus, with their masks.
    EXPECT_TRUE(m.debugger.SetPortValue(4, 0177777));
    EXPECT_EQ(m.debugger.GetPortValue(4), 07);
    EXPECT_TRUE(m.debugger.SetPortValue(7, 012345));
    EXPECT_EQ(m.debugger.GetPortValue(7), 012345);
    EXPECT_FALSE(m.debugger.SetPortValue(15, 1));
    EXPECT_FALSE(m.debugger.SetPortValue(-1, 1));

    // Memory words, into ROM pages too.
    EXPECT_TRUE(m.debugger.SetMemoryWord(02000, 012));
    EXPECT_EQ(b.PeekWord(02000), 012);
    EXPECT_TRUE(m.debugger.SetMemoryWord(0100000, 0123));
    EXPECT_EQ(b.PeekWord(0100000), 0123);

    CDebugger alone;
    EXPECT_FALSE(alone.SetRegister(0, 1));
    EXPECT_FALSE(alone.SetPortValue(0, 1));
    EXPECT_FALSE(alone.SetMemoryWord(0, 1));
    EXPECT_FALSE(alone.SetMemoryControl(0, 1));
}

TEST(DebuggerEdits, PageRegisterPaletteAndMemoryControlTakeEffect)
{
    CMotherBoard_11M b;
    CScreen screen;
    b.AttachDevices({.pScreen = &screen});
    b.BuildMemoryMap();
    CDebugger d;
    d.AttachBoard(&b);
    // 0177662 written: the QX-0011M's palette (bits 8-11) changes at once.
    ASSERT_TRUE(d.SetPortValue(2, 0005400));
    EXPECT_EQ(screen.m_nPalette.load(), 013);

    // The page register picks the RAM bank of window 1 (bits 12-14): the map
    // follows an edit of it.
    ASSERT_TRUE(d.SetPortValue(14, 0));
    const int32_t before = b.GetMemoryMapEntry(4).bank;
    ASSERT_TRUE(d.SetPortValue(14, 070000));
    EXPECT_NE(b.GetMemoryMapEntry(4).bank, before);
    b.SetWordIndirect(040000, 04321);
    ASSERT_TRUE(d.SetPortValue(14, 0));
    EXPECT_NE(b.PeekWord(040000), 04321);

    EXPECT_TRUE(d.SetMemoryControl(0, 0160));
    EXPECT_EQ(b.GetMemoryControl().mode, 0160);
    EXPECT_EQ(d.GetMemoryControl(0), 0160);
    EXPECT_TRUE(d.SetMemoryControl(1, 02015));
    EXPECT_EQ(d.GetMemoryControl(1), 02015);
    EXPECT_FALSE(d.SetMemoryControl(2, 1));
    EXPECT_EQ(d.GetMemoryControl(2), 0);
    d.AttachBoard(nullptr);
}

TEST(DebuggerEdits, FloppyRegistersAreReadWithoutSideEffects)
{
    CMotherBoard b;
    CDebugger d;
    d.AttachBoard(&b);
    CFDDController& fdd = Inside(b).m_FDDController;
    fdd.SetCommand(020); // motor on, no drive
    fdd.WriteData(0123);
    EXPECT_EQ(d.GetFddRegister(1), 020);
    EXPECT_EQ(d.GetFddRegister(3), 0123);
    uint16_t status = 0;
    fdd.PeekPort(0177130, &status);
    EXPECT_EQ(d.GetFddRegister(0), status);
    // Looking twice changes nothing the machine would see.
    EXPECT_EQ(d.GetFddRegister(0), status);
    EXPECT_EQ(d.GetFddRegister(2), d.GetFddRegister(2));
    EXPECT_EQ(d.GetFddRegister(4), 0);
    d.AttachBoard(nullptr);
}
