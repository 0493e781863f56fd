// Addresses the user types into the debugger's address dialog and the print
// dialog's listing range: an odd address means the word it falls in (in the
// dialog's answer, and where a printed listing begins), and a listing's range
// runs forward or is refused with a word.
#include "debugger/DebugAddressDlg.h"
#include "dialogs/PrintDlg.h"
#include "print/ListingPages.h"
#include "print/MemorySnapshot.h"
#include "support/RecordingMessageBoxHost.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace qxtest;

TEST(DebugAddressDlg, AnOddAddressIsTheWordItFallsIn)
{
    struct CASE
    {
        const char* typed;
        uint16_t address;
    };
    const CASE cases[] = {
        {"1001", 01000}, {"1000", 01000}, {"1", 0}, {"0", 0}, {"177777", 0177776}, {"100003", 0100002},
    };
    for (const CASE& c : cases)
    {
        CDebugAddressDlg dialog(0100000, 01000);
        dialog.ListingField()->setText(c.typed);
        dialog.DumpField()->setText(c.typed);
        EXPECT_EQ(dialog.ListingAddress(), c.address) << c.typed;
        EXPECT_EQ(dialog.DumpAddress(), c.address) << c.typed;
    }
}

namespace
{
// The print dialog on a PDF file in a folder of its own (the desktop dialog
// asks nothing about a file that is not there yet), shown as the user sees it.
class PrintRange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Printer.setOutputFormat(QPrinter::PdfFormat);
        m_Printer.setOutputFileName(QString::fromStdString((m_Dir / "listing.pdf").string()));
    }
    std::unique_ptr<CPrintDlg> Open(bool bListing, const char* start, const char* end)
    {
        PRINT_OPTIONS options;
        options.bPrintScreen = !bListing;
        auto pDialog = std::make_unique<CPrintDlg>(&m_Printer, options, nullptr);
        pDialog->show();
        QApplication::processEvents();
        pDialog->StartEdit()->setText(start);
        pDialog->EndEdit()->setText(end);
        return pDialog;
    }
    static QPushButton* OkButton(const CPrintDlg& dialog)
    {
        for (auto* pBox : dialog.findChildren<QDialogButtonBox*>())
            if (QPushButton* pOk = pBox->button(QDialogButtonBox::Ok))
                return pOk;
        return nullptr;
    }

    CTempFolder m_Dir{"qx-printrange"};
    QPrinter m_Printer;
    CRecordingMessageBoxHost m_Boxes;
};
} // namespace

TEST(ListingPages, AnOddStartIsTheWordItFallsIn)
{
    CMemorySnapshot memory;
    for (uint16_t a = 01000; a < 01020; a += 2)
        memory.SetWord(a, 0240);   // NOP
    memory.SetWord(01000, 012700); // MOV #1234, R0
    memory.SetWord(01002, 01234);
    CListingPages pages(memory);
    struct CASE
    {
        uint16_t start, end;
        std::vector<uint16_t> rows; // their addresses
    };
    const CASE cases[] = {
        {01001, 01010, {01000, 01004, 01006}},
        {01000, 01010, {01000, 01004, 01006}},
        {01005, 01010, {01004, 01006}},
        {01001, 01001, {01000}}, // the start's word lies below the end
        {01001, 01000, {}},      // the start's word is the end: nothing to count
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::oct << c.start << "-" << c.end);
        EXPECT_EQ(pages.CountRows(c.start, c.end), static_cast<int>(c.rows.size()));
        if (c.rows.empty())
            continue;
        CListingPages::CURSOR cursor;
        cursor.address = c.start;
        std::vector<uint16_t> printed;
        for (const PRINTED_ROW& row : pages.NextPage(cursor, c.end))
            printed.push_back(row.address);
        EXPECT_EQ(printed, c.rows);
    }
    // Printed from the word, the MOV's operand is the word after it.
    CListingPages::CURSOR cursor;
    cursor.address = 01001;
    const std::vector<PRINTED_ROW> rows = pages.NextPage(cursor, 01004);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].count, 2);
    EXPECT_NE(rows[0].arguments.find("#1234"), std::string::npos) << rows[0].arguments;
}

TEST_F(PrintRange, OkTakesAForwardRangeAndRefusesOneGivenBackwardsSayingWhy)
{
    struct CASE
    {
        bool bListing;
        const char* start;
        const char* end;
        bool bAccepted;
    };
    // clang-format off
    const CASE cases[] = {
        {true,  "1000",   "1200", true},
        {true,  "1001",   "1200", true},
        {true,  "1000",   "1000", true},   // an empty range prints its first row
        {true,  "1003",   "1002", true},   // the start's word is the end: the same
        {true,  "2000",   "1000", false},
        {true,  "177700", "40",   false},  // a range that went round the top of memory
        {false, "2000",   "1000", true},   // the screen has no range
    };
    // clang-format on
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.bListing ? "listing " : "screen ") << c.start << "-" << c.end);
        m_Boxes.Clear();
        std::unique_ptr<CPrintDlg> pDialog = Open(c.bListing, c.start, c.end);
        QPushButton* pOk = OkButton(*pDialog);
        ASSERT_NE(pOk, nullptr);
        pOk->click();
        if (c.bAccepted)
        {
            EXPECT_TRUE(m_Boxes.m_texts.empty());
            EXPECT_EQ(pDialog->result(), QDialog::Accepted);
            EXPECT_FALSE(pDialog->isVisible());
            continue;
        }
        EXPECT_TRUE(pDialog->isVisible()) << "the dialog stays open on the range";
        EXPECT_NE(pDialog->result(), QDialog::Accepted);
        ASSERT_EQ(m_Boxes.m_texts.size(), 1u);
        const QString text = QString::fromStdString(m_Boxes.m_texts[0]);
        // Both addresses named, as the fields show them.
        EXPECT_TRUE(text.contains(QString(c.start).rightJustified(6, '0')) &&
                    text.contains(QString(c.end).rightJustified(6, '0')))
            << text.toStdString();
        EXPECT_EQ(m_Boxes.m_flags[0] & MB_ICONMASK, unsigned(MB_ICONWARNING));
        EXPECT_EQ(pDialog->focusWidget(), pDialog->EndEdit());

        // Set right, the same OK takes it.
        pDialog->EndEdit()->setText("177777");
        pOk->click();
        EXPECT_EQ(pDialog->result(), QDialog::Accepted);
        EXPECT_EQ(m_Boxes.m_texts.size(), 1u);
    }
}
