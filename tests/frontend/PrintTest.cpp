// Printing: which instructions a listing's pages hold, the print dialog's
// options and page count, and printed PDF files read back with poppler's
// pdftotext and pdftoppm.
#include "FrontendTestSupport.h"
#include "base/FrontendStrings.h"
#include "commands/CommandTable.h"
#include "dialogs/PrintDlg.h"
#include "print/ListingPages.h"
#include "print/MemorySnapshot.h"
#include "print/PagePrinter.h"
#include "session/UiMessageBoxHost.h"
#include "support/OutsideTools.h"
#include "support/RecordingMessageBoxHost.h"
#include "view/ScreenWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrinter>
#include <QRadioButton>
#include <QTimer>
#include <QValidator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>

using namespace qxtest;

namespace
{
// A NOP fills one word, so in memory made of these each step of 2 in the address is one printed
// row, and the tests can write a range as 2 * rows.
constexpr uint16_t kNop = 0240;

// Memory filled with NOPs, and instructions of two and three words at addresses.
CMemorySnapshot NopMemory()
{
    CMemorySnapshot memory;
    // The counter is 32 bits wide because it has to reach 0200000: a 16-bit one would go from
    // 0177776 back to 0 and the loop would not end. The cast below is exact, as the body sees
    // addresses up to 0177776.
    for (uint32_t a = 0; a < 0200000; a += 2)
        memory.SetWord(static_cast<uint16_t>(a), kNop);
    return memory;
}

bool HavePoppler()
{
    // All three tools are asked for together although only the screen test uses pdfimages, so a
    // machine lacking one of them skips every test that calls this.
    return HaveTools("pdftotext pdftoppm pdfimages");
}

// Sends the printer's output to a PDF file with a fixed A4 portrait page, so that page geometry
// does not depend on the defaults of the machine. The resolution is not set here: it comes from
// how the caller constructed the printer.
void PdfPrinter(QPrinter& printer, const std::filesystem::path& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path.string()));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
}

// Reads the PDF back as plain text. With -layout the columns of a listing row stay on one text
// line, which lets a test cut a row out up to the next '\n'; pdftotext also ends each page with a
// form feed, which the tests count and search for to tell pages apart.
std::string PdfText(const std::filesystem::path& path)
{
    return RunTool("pdftotext -layout " + ShellQuote(path.string()) + " - 2>/dev/null").output;
}

// "Page %3i of %3i": the text tool keeps the words and numbers, not the blanks.
bool HasFooter(const std::string& text, int page, int last)
{
    return std::regex_search(text,
                             std::regex("Page +" + std::to_string(page) + " +of +" + std::to_string(last)));
}

// Colours as the PDF renderer gives them back: within a step or two.
bool Near(QRgb a, QRgb b)
{
    // The three channels are compared one by one and alpha is left out, so a colour masked to 24
    // bits matches the same colour with full alpha. A difference of 3 in a channel still passes, 4
    // does not.
    return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 &&
           std::abs(qBlue(a) - qBlue(b)) <= 3;
}

// Formats colours for failure messages, each with a blank before it, so 0x0000FF gives " 0000FF".
std::string Hex(const std::vector<QRgb>& colours)
{
    std::string text;
    for (QRgb c : colours)
        text += QString::asprintf(" %06X", c & 0xFFFFFF).toStdString();
    return text;
}
// The distinct colours met going down the middle of the page, runs of at least
// a few dots, white and black (the paper, the rules and the footer) left out.
std::vector<QRgb> ColoursDownTheMiddle(const QImage& page)
{
    std::vector<QRgb> colours;
    // One column is enough because the printed picture is centred on the page and its bands run
    // across its whole width.
    const int x = page.width() / 2;
    QRgb run = 0;
    int length = 0;
    for (int y = 0; y < page.height(); y++)
    {
        const QRgb c = page.pixel(x, y) & 0xFFFFFF;
        // Each dot is compared with the one just above it, not with the start of the run, so the
        // small differences of rendering do not break a run.
        length = Near(c, run) ? length + 1 : 1;
        run = c;
        // Testing for exactly 4 records a run once, at its fourth dot: a run of 10 dots gives one
        // entry, and one of 3, such as a blended edge, gives none. The comparison with the last
        // entry joins runs of the same colour that something skipped lies between, so a colour may
        // come again only after a different one.
        if (length == 4 && !Near(c, 0xFFFFFF) && !Near(c, 0) && (colours.empty() || !Near(colours.back(), c)))
            colours.push_back(c);
    }
    return colours;
}

// Gives the colours from top to bottom, the order in which ColoursDownTheMiddle meets them. They
// are masked to 24 bits, and the frame must have at least 209 rows for the lowest sample.
std::vector<QRgb> BandColours(const QImage& frame)
{
    // The bands monitor's three bands, in the middle of each.
    return {frame.pixel(frame.width() / 2, 40) & 0xFFFFFF, frame.pixel(frame.width() / 2, 120) & 0xFFFFFF,
            frame.pixel(frame.width() / 2, 208) & 0xFFFFFF};
}
} // namespace

TEST(ListingPages, PageCountsFollowTheInstructionsOfTheRange)
{
    CMemorySnapshot memory = NopMemory();
    // 0177774: MOV #n,@#a (three words) reaches past the top of memory.
    memory.SetWord(0177774, 012737);
    // The cases below treat the end as exclusive and count an instruction when its first word is
    // below the end. Pages are the rows divided by 60, rounded up, but at least one. For all
    // memory, 32766 NOPs lie below 0177774 and the MOV there makes 32767 rows; 546 full pages hold
    // 32760 of them, so the last 7 need page 547.
    CListingPages pages(memory);
    struct CASE
    {
        // With 16 bits the highest end is 0177777, not 0200000. The last word, at 0177776, is
        // still below it, so a range can cover all of memory.
        uint16_t start, end;
        int rows, pages;
    };
    const CASE cases[] = {
        {01000, 01000 + 2 * 60, 60, 1}, // exactly one page
        {01000, 01000 + 2 * 61, 61, 2}, // one row more
        {01000, 01000, 0, 1},           // empty range: one page
        {02000, 01000, 0, 1},           // end below start
        {01000, 01001, 1, 1},           // an end inside the instruction
        {0177700, 0177777, 31, 1},      // 0177700-0177772, then the one that wraps
        {0, 0177777, 32767, 547},       // all memory: ends at the top instead of going round
        {0177776, 0177777, 1, 1},       // the last word
        {0177774, 0177777, 1, 1},       // one instruction reaching past 0177777
        {0177774, 0, 0, 1},             // nothing is below 0
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::oct << c.start << "-" << c.end);
        EXPECT_EQ(pages.CountRows(c.start, c.end), c.rows);
        EXPECT_EQ(pages.CountPages(c.start, c.end), c.pages);
    }
}

TEST(ListingPages, PagesHoldSixtyRowsAndTheLastOneTheRest)
{
    CMemorySnapshot memory = NopMemory();
    memory.SetWord(01000, 012700); // MOV #1234, R0
    memory.SetWord(01002, 01234);
    memory.SetWord(01004, 012737); // MOV #5, @#177716
    memory.SetWord(01006, 5);
    memory.SetWord(01010, 0177716);
    CListingPages pages(memory);

    CListingPages::CURSOR cursor;
    // The cursor is what joins the pages: NextPage moves it past the rows it returns, so the pages
    // have to be taken in order with the same cursor and the same end.
    cursor.address = 01000;
    const uint16_t end = 01012 + 2 * 60; // 2 + 60 instructions
    // The two MOVs take 2 + 3 words, 01000 to 01011, and 60 NOPs follow, making 62 rows: the first
    // page takes the MOVs and 58 NOPs, the second the last two NOPs.
    ASSERT_EQ(pages.CountPages(01000, end), 2);
    const std::vector<PRINTED_ROW> first = pages.NextPage(cursor, end);
    ASSERT_EQ(first.size(), 60u);
    EXPECT_EQ(first[0].mnemonic, "MOV");
    EXPECT_EQ(first[0].arguments, "#1234,R0") << "colour tags removed";
    EXPECT_EQ(first[0].count, 2);
    EXPECT_EQ(first[1].address, 01004);
    EXPECT_EQ(first[1].arguments, "#5,@#177716");
    // Only the words that belong to the instruction are printed, which is why the count is passed
    // along with them.
    EXPECT_EQ(CListingPages::FormatWords(first[1].words, first[1].count), "  |012737   000005   177716");
    EXPECT_EQ(first[2].address, 01012);
    EXPECT_EQ(CListingPages::FormatAddress(first[2].address), "0001012  |");
    EXPECT_EQ(CListingPages::FormatWords(first[2].words, first[2].count), "  |000240");
    EXPECT_FALSE(cursor.done);
    const std::vector<PRINTED_ROW> second = pages.NextPage(cursor, end);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second.back().address, end - 2);
    EXPECT_TRUE(cursor.done);
    // Once done is set, a further call returns no rows, so a caller may also stop at the empty
    // page.
    EXPECT_TRUE(pages.NextPage(cursor, end).empty());

    // An empty range still prints the row at its start.
    CListingPages::CURSOR single;
    single.address = 01004;
    // CountRows gives 0 for such a range while NextPage gives one row here, which fits CountPages
    // answering 1 for an empty range.
    const std::vector<PRINTED_ROW> one = pages.NextPage(single, 01004);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].address, 01004);
}

TEST(ListingPages, BranchAfterACompareReadsAsAnUnsignedTest)
{
    CMemorySnapshot memory = NopMemory();
    memory.SetWord(01000, 020001);  // CMP R0, R1
    memory.SetWord(01002, 0103001); // BCC .+4
    memory.SetWord(01004, 0103001); // BCC .+4
    CListingPages pages(memory);
    CListingPages::CURSOR cursor;
    cursor.address = 01000;
    const std::vector<PRINTED_ROW> rows = pages.NextPage(cursor, 01006);
    ASSERT_EQ(rows.size(), 3u);
    // BHIS and BCC are two names of one opcode, 0103000 plus the offset, so only the instruction
    // before can decide. The branch at 01002 follows the CMP; the same word at 01004 follows a
    // branch and keeps the plain name. The listing therefore has to remember the previous row.
    EXPECT_EQ(rows[1].mnemonic, "BHIS");
    EXPECT_EQ(rows[2].mnemonic, "BCC");
}

// Gives each test clean settings, a temporary folder and ROMs with the bands monitor. The frame is
// made only by tests that call CreatedFrame; it holds a pointer to m_Host, so it must be destroyed
// before it.
class PrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetFrontendSettings();
        AddBaseRomsWith(m_Roms, BandsMonitor());
    }
    void TearDown() override
    {
        // The frame goes first, so that no live frame is left while the settings are reset under
        // it.
        m_pFrame.reset();
        ResetFrontendSettings();
    }
    CMainFrame& CreatedFrame()
    {
        m_pFrame = MakeFrame(&m_Host, m_Dir);
        EXPECT_TRUE(m_pFrame->Create());
        m_pFrame->show();
        // The bands are drawn once the monitor waits in its last loop, and shown
        // from the frame after.
        const uint16_t loop = static_cast<uint16_t>(0100000 + 2 * (BandsMonitor().size() - 1));
        // Register 7 is the program counter. The monitor is a list of words loaded at 0100000, so
        // its last word, the loop, is at 0100000 + 2 * (size - 1): ten words would put it at
        // 0100022.
        EXPECT_TRUE(WaitUntil([&] { return m_pFrame->Debugger().GetRegister(7) == loop; }));
        const uint64_t frames = m_pFrame->EmulationThread().GetFrameCount();
        // The count is read only after the loop is reached and must then grow by at least 3, as
        // the first frame to finish may have begun before the bands were complete.
        EXPECT_TRUE(WaitUntil([&] { return m_pFrame->EmulationThread().GetFrameCount() > frames + 2; }));
        return *m_pFrame;
    }

    CTempFolder m_Dir;
    CFixtureRoms m_Roms;
    std::optional<CRecordingMessageBoxHost> m_Boxes{std::in_place};
    CUiMessageBoxHost m_Host;
    std::unique_ptr<CMainFrame> m_pFrame;
};

// The PDF files, read back with poppler's tools.
class PrintOracleTest : public PrintTest
{
};

TEST_F(PrintTest, DialogCountsPagesAsTheRangeChangesAndGivesItsOptions)
{
    QPrinter printer;
    PRINT_OPTIONS options;
    options.strTitle = "Title";
    options.bPrintScreen = false;
    options.bInverse = false;
    options.wStart = 01000;
    options.wEnd = 01000 + 2 * 60;
    CMemorySnapshot memory = NopMemory();
    CListingPages pages(memory);
    // The dialog does not count pages itself: it calls this function with the current range, so
    // the label follows the same rules as the listing.
    CPrintDlg dialog(&printer, options, [&](uint16_t s, uint16_t e) { return pages.CountPages(s, e); });

    EXPECT_EQ(dialog.StartEdit()->text(), "001000");
    EXPECT_EQ(dialog.EndEdit()->text(), "001170");
    EXPECT_EQ(dialog.PagesLabel()->text(), "1");
    // The range fields and the inverse box exclude each other: the range belongs to the listing
    // and inverting to the screen. Choosing the screen further down swaps them.
    EXPECT_TRUE(dialog.StartEdit()->isEnabled());
    EXPECT_FALSE(dialog.InverseBox()->isEnabled());

    dialog.EndEdit()->setText("1172"); // 61 instructions
    EXPECT_EQ(dialog.PagesLabel()->text(), "2");
    dialog.EndEdit()->setText("177777");
    // From 01000 to the top there are 65024 bytes, or 32512 NOPs; 541 full pages and a part of one
    // make 542. Adding 1 is right here because 32512 is not a multiple of 60.
    EXPECT_EQ(dialog.PagesLabel()->text(), QString::number((0177777 - 01000 + 1) / 2 / 60 + 1));
    dialog.StartEdit()->setText("177777"); // start above end: one page
    EXPECT_EQ(dialog.PagesLabel()->text(), "1");

    // Only octal digits, and nothing above 0177777.
    int pos = 0;
    QString nine = "19";
    QString big = "277777";
    // The validator is asked directly because setText does not go through it. Invalid, unlike
    // Intermediate, makes the line edit refuse the keystroke, so such text cannot be typed even
    // for a moment.
    EXPECT_EQ(dialog.StartEdit()->validator()->validate(nine, pos), QValidator::Invalid);
    EXPECT_EQ(dialog.StartEdit()->validator()->validate(big, pos), QValidator::Invalid);

    dialog.ScreenButton()->setChecked(true);
    EXPECT_EQ(dialog.PagesLabel()->text(), "1") << "the screen is one page";
    EXPECT_TRUE(dialog.InverseBox()->isEnabled());
    EXPECT_FALSE(dialog.StartEdit()->isEnabled());
    EXPECT_FALSE(dialog.EndEdit()->isEnabled());
    dialog.InverseBox()->setChecked(true);
    dialog.TitleEdit()->setText(QString::fromUtf8("Игра"));
    const PRINT_OPTIONS got = dialog.Options();
    EXPECT_EQ(got.strTitle, QString::fromUtf8("Игра"));
    EXPECT_TRUE(got.bPrintScreen);
    EXPECT_TRUE(got.bInverse);
    // The range comes back as last entered although the screen is chosen and its fields are
    // disabled.
    EXPECT_EQ(got.wStart, 0177777);
    EXPECT_EQ(got.wEnd, 0177777);
}

TEST_F(PrintOracleTest, ListingPdfHoldsHeaderFooterAndTheFirstInstruction)
{
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    CMemorySnapshot memory = NopMemory();
    memory.SetWord(0100000, 012706); // MOV #1000, SP
    memory.SetWord(0100002, 01000);
    PRINT_JOB job;
    job.strTitle = "Listing title";
    job.bScreen = false;
    job.wStart = 0100000;
    // The MOV takes 4 bytes and each NOP 2, so the 60th row is the NOP at 0100170 and the 61st the
    // one at 0100172; the page break checks below rest on these two addresses.
    job.wEnd = 0100000 + 4 + 2 * 60; // 61 instructions: two pages
    const auto path = m_Dir / "listing.pdf";
    QPrinter printer(QPrinter::HighResolution);
    PdfPrinter(printer, path);
    CPagePrinter pages(job, &memory);
    EXPECT_EQ(pages.PageCount(), 2);
    ASSERT_TRUE(pages.Print(printer));

    const std::string text = PdfText(path);
    EXPECT_NE(text.find("QX Emulator for Windows"), std::string::npos) << text;
    EXPECT_NE(text.find("Listing title"), std::string::npos);
    EXPECT_TRUE(HasFooter(text, 1, 2)) << text;
    EXPECT_TRUE(HasFooter(text, 2, 2));
    // The first row: address, mnemonic, arguments, words.
    const size_t first = text.find("0100000");
    ASSERT_NE(first, std::string::npos);
    // The row ends at the line break, so the checks on it cannot be met by text from other rows.
    const std::string row = text.substr(first, text.find('\n', first) - first);
    EXPECT_NE(row.find("MOV"), std::string::npos) << row;
    EXPECT_NE(row.find("#1000,SP"), std::string::npos) << row;
    EXPECT_NE(row.find("012706"), std::string::npos) << row;
    EXPECT_NE(row.find("001000"), std::string::npos) << row;
    // The disassembly carries colour tags for the screen; none may reach the paper.
    EXPECT_EQ(text.find("<HLC>"), std::string::npos);
    // 60 rows on the first page, the 61st alone on the second.
    const size_t second = text.find('\f');
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(text.find("0100170", 0), std::string::npos);
    EXPECT_GT(text.find("0100172"), second) << "the 61st row is on page 2";
    EXPECT_LT(text.find("0100170"), second);
    // One form feed ends each page, the last included, so their number is the number of pages.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 2);

    // The printer's page range, copies (a PDF makes none itself) and order.
    const auto chosen = m_Dir / "chosen.pdf";
    QPrinter ranged(QPrinter::HighResolution);
    PdfPrinter(ranged, chosen);
    ranged.setPrintRange(QPrinter::PageRange);
    ranged.setFromTo(2, 2);
    ranged.setCopyCount(2);
    ASSERT_TRUE(CPagePrinter(job, &memory).Print(ranged));
    const std::string twice = PdfText(chosen);
    // One chosen page in two copies gives two pages in the file, both of them page 2.
    EXPECT_EQ(std::count(twice.begin(), twice.end(), '\f'), 2);
    EXPECT_FALSE(HasFooter(twice, 1, 2));
    // The footer keeps the job's own numbering, 2 of 2, even when only part of the job is printed.
    EXPECT_TRUE(HasFooter(twice, 2, 2));
    EXPECT_NE(twice.find("0100172"), std::string::npos) << "page 2 starts where page 1 ended";
    EXPECT_EQ(twice.find("0100170"), std::string::npos);
    QPrinter third(QPrinter::HighResolution);
    // This replaces the file of the run before, whose text has already been read.
    PdfPrinter(third, chosen);
    third.setPageOrder(QPrinter::LastPageFirst);
    ASSERT_TRUE(CPagePrinter(job, &memory).Print(third));
    const std::string reversed = PdfText(chosen);
    // The text up to the first form feed is the sheet printed first, which has to be the last
    // page; what follows it is page 1.
    EXPECT_TRUE(HasFooter(reversed.substr(0, reversed.find('\f')), 2, 2));
    EXPECT_TRUE(HasFooter(reversed.substr(reversed.find('\f')), 1, 2));
}

TEST_F(PrintOracleTest, ScreenPageShowsTheFramesColoursPlainAndInverted)
{
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    CMainFrame& frame = CreatedFrame();
    // A copy, so the running emulation cannot change the picture between taking the expected
    // colours and printing it twice.
    const QImage picture = frame.ScreenWidget()->CurrentImage().copy();
    const std::vector<QRgb> bands = BandColours(picture);
    // Neighbouring bands must differ, or ColoursDownTheMiddle would join them and the number of
    // colours would not match.
    ASSERT_NE(bands[0], bands[1]);
    ASSERT_NE(bands[1], bands[2]);

    for (bool inverse : {false, true})
    {
        SCOPED_TRACE(inverse ? "inverse" : "plain");
        PRINT_OPTIONS options;
        options.strTitle = "Screen";
        options.bPrintScreen = true;
        options.bInverse = inverse;
        const auto path = m_Dir / (inverse ? "inverse.pdf" : "plain.pdf");
        QPrinter printer(QPrinter::HighResolution);
        PdfPrinter(printer, path);
        CMemorySnapshot memory;
        // The memory stays unfilled because a screen job prints the picture.
        ASSERT_TRUE(frame.PrintPages(printer, options, memory, picture));
        // One dot a point.
        const std::string out = (m_Dir / "page").string();
        ASSERT_TRUE(
            RunTool("pdftoppm -r 72 -png -singlefile " + ShellQuote(path.string()) + " " + ShellQuote(out))
                .Ok());
        // With -singlefile pdftoppm adds only ".png" to the name, without a page number.
        const QImage page(QString::fromStdString(out + ".png"));
        ASSERT_FALSE(page.isNull());

        std::vector<QRgb> expected = bands;
        if (inverse)
            for (QRgb& c : expected)
                c = ~c & 0xFFFFFF;
        const std::vector<QRgb> seen = ColoursDownTheMiddle(page);
        // The sizes have to match before the loop below indexes both lists.
        ASSERT_EQ(seen.size(), expected.size()) << Hex(seen);
        for (size_t i = 0; i < seen.size(); i++)
            EXPECT_TRUE(Near(seen[i], expected[i])) << Hex(seen) << " for" << Hex(expected);
        // The box is in the middle, 4:3, half the width of the printable area.
        const QRectF paper = printer.pageLayout().paintRect(QPageLayout::Point);
        // At 72 dots an inch a position in points is also a pixel position, so the page layout's
        // rectangle can be used on the image directly. The centre of the paper falls in the middle
        // band.
        const QColor inBox = page.pixelColor(qRound(paper.center().x()), qRound(paper.center().y()));
        EXPECT_TRUE(Near(inBox.rgb(), expected[1]));
        const QColor outside =
            page.pixelColor(qRound(paper.center().x() - paper.width() * 0.3), qRound(paper.center().y()));
        // The box reaches a quarter of the printable width to each side of the centre, so a point
        // 0.3 of the width away is already bare paper.
        EXPECT_TRUE(Near(outside.rgb(), 0xFFFFFF));
        EXPECT_NE(PdfText(path).find("QX Emulator for Windows"), std::string::npos);
        // The page carries the frame dot for dot (a lossy picture would smear it).
        const std::string dots = (m_Dir / "dots").string();
        ASSERT_TRUE(RunTool("pdfimages -png " + ShellQuote(path.string()) + " " + ShellQuote(dots)).Ok());
        // pdfimages numbers what it extracts from 000, so this is the first picture in the file.
        // Both images are brought to RGB32 because the comparison below is exact, in size and in
        // each dot, and should not depend on the stored format.
        const QImage carried =
            QImage(QString::fromStdString(dots + "-000.png")).convertToFormat(QImage::Format_RGB32);
        QImage wanted = picture.convertToFormat(QImage::Format_RGB32);
        if (inverse)
            wanted.invertPixels();
        EXPECT_TRUE(carried == wanted);
    }
}

TEST_F(PrintOracleTest, PrintCommandPrintsWhatTheDialogChoseAndKeepsTheOptions)
{
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    CMainFrame& frame = CreatedFrame();
    EXPECT_TRUE(frame.Action(ID_FILE_PRINT)->isEnabled());
    EXPECT_TRUE(frame.Action(ID_FILE_PRINT_SETUP)->isEnabled());
    EXPECT_EQ(frame.PrintTitle(), QxText(IDS_PRINT_TITLE));
    EXPECT_TRUE(frame.PrintsScreen());
    const auto path = m_Dir / "command.pdf";
    // The command prints through the frame's own printer, so setting its output here sends the job
    // to a file.
    frame.Printer().setOutputFormat(QPrinter::PdfFormat);
    frame.Printer().setOutputFileName(QString::fromStdString(path.string()));

    // First cancelled: nothing printed, nothing kept.
    bool seen = false;
    // The timer must be set before OnFilePrint, which does not return until the dialog closes: it
    // fires inside the dialog's own event loop and acts as the user. An ASSERT in the lambda
    // leaves only the lambda, so seen tells the test whether the dialog was reached.
    QTimer::singleShot(0,
                       [&]
                       {
                           auto* pDialog = qobject_cast<CPrintDlg*>(QApplication::activeModalWidget());
                           ASSERT_NE(pDialog, nullptr);
                           seen = true;
                           // The listing's range starts at the debugger's top address.
                           EXPECT_EQ(pDialog->StartEdit()->text(), "100000");
                           EXPECT_NE(pDialog->EndEdit()->text(), "100000");
                           pDialog->TitleEdit()->setText("Not kept");
                           pDialog->reject();
                       });
    frame.OnFilePrint();
    EXPECT_TRUE(seen);
    EXPECT_EQ(frame.PrintTitle(), QxText(IDS_PRINT_TITLE));
    EXPECT_FALSE(std::filesystem::exists(path));

    // Cleared so that the second run has to show its own dialog.
    seen = false;
    QTimer::singleShot(0,
                       [&]
                       {
                           auto* pDialog = qobject_cast<CPrintDlg*>(QApplication::activeModalWidget());
                           ASSERT_NE(pDialog, nullptr);
                           seen = true;
                           pDialog->TitleEdit()->setText("Monitor");
                           pDialog->ListingButton()->setChecked(true);
                           // The start keeps its 100000. The two MOVs take 4 bytes each, at 100000
                           // and 100004, so an end of 100010 takes in just these two and gives a
                           // single page.
                           pDialog->EndEdit()->setText("100010"); // MOV #1000,SP and MOV #40000,R0
                           pDialog->accept();
                       });
    frame.OnFilePrint();
    ASSERT_TRUE(seen);
    // Accepting, unlike the cancel above, stores the title and the choice of the listing in the
    // frame.
    EXPECT_EQ(frame.PrintTitle(), "Monitor");
    EXPECT_FALSE(frame.PrintsScreen());
    const std::string text = PdfText(path);
    EXPECT_NE(text.find("Monitor"), std::string::npos) << text;
    EXPECT_NE(text.find("#1000,SP"), std::string::npos) << text;
    EXPECT_NE(text.find("#40000,R0"), std::string::npos) << text;
    EXPECT_TRUE(HasFooter(text, 1, 1)) << text;
    EXPECT_TRUE(m_Boxes->m_texts.empty());
}

TEST_F(PrintTest, AJobThatCannotStartIsReported)
{
    CMainFrame& frame = CreatedFrame();
    QPrinter printer(QPrinter::HighResolution);
    // The folder does not exist, so the printer cannot open its output file and the job fails at
    // its start.
    PdfPrinter(printer, m_Dir / "no-such-folder" / "x.pdf");
    CMemorySnapshot memory;
    PRINT_OPTIONS options;
    options.strTitle = "Lost";
    EXPECT_FALSE(frame.PrintPages(printer, options, memory, QImage()));
    // Exactly one box for one failure; the ASSERT also guards the index below.
    ASSERT_EQ(m_Boxes->m_texts.size(), 1u);
    EXPECT_NE(m_Boxes->m_texts[0].find("x.pdf"), std::string::npos) << m_Boxes->m_texts[0];
}
