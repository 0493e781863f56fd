// The explorer's main window and catalogue browser, offscreen: messages, the command
// line, the rows' order and look, the walk through directories and logical disks, marks,
// extraction, the status bar, the keys and the text window.
#include "app/CatalogueModel.h"
#include "app/DlgStatusBar.h"
#include "app/DlgToolBar.h"
#include "app/QXDEAboutDlg.h"
#include "qxfs/ExplorerStrings.h"
#include "qxfs/QXDImage.h"
#include "sharedwidgets/SprView.h"
#include "sharedwidgets/SprWnd.h"
#include "support/ExplorerWindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qxtest;
namespace fs = std::filesystem;

namespace
{
// Expected texts are taken from the program's own string table by number, so rewording a string
// there does not break these tests.
QString Text(int id)
{
    return QString::fromStdString(LoadQxdString(id));
}

// Runs fn on the modal window that opens next, from inside its own event loop; the window
// is closed afterwards should fn leave it open.
template <class WINDOW>
void OnNextModal(std::function<void(WINDOW*)> fn)
{
    // The timer fires only when an event loop runs, so this has to be called before the code that
    // opens the window. fn is copied into the lambda because it runs after this function has
    // returned; whatever fn refers to must live until the window closes.
    QTimer::singleShot(0,
                       [fn]
                       {
                           QWidget* pModal = nullptr;
                           // The timer may fire before the window is up, hence the wait. A failed
                           // assertion here leaves the lambda only, not the test that called.
                           ASSERT_TRUE(WaitFor([&] { return (pModal = QApplication::activeModalWidget()); }));
                           auto* pWindow = qobject_cast<WINDOW*>(pModal);
                           ASSERT_NE(pWindow, nullptr);
                           fn(pWindow);
                           // Without this the caller would stay blocked in the window's event loop
                           // whenever fn returns early, for example after a failed assertion.
                           if (pWindow->isVisible())
                               pWindow->reject();
                       });
}

// Records of the MKDOS catalogue have 24 bytes and begin at 0x140, so record 2 is at 0x170.
size_t RecAt(int i)
{
    return 0x140 + static_cast<size_t>(i) * 24;
}

// An MKDOS disk without records. count is the number of records the test then puts in, without the
// closing one that EndRecord writes: MkdosDisk(2) goes with records 0 and 1 and EndRecord(d, 2,
// ...).
CImageBuilder MkdosDisk(uint16_t count, size_t size = 819200)
{
    CImageBuilder d(size);
    d.PutWord(0x100, 0123456).PutWord(0x102, 051414).PutWord(0x18, count);
    // The disk's length in blocks follows from size: 1600 for the default and 100 for the 51200
    // bytes of the nested disk.
    d.PutWord(0x136, static_cast<uint16_t>(size / 512)).PutWord(0x138, 20);
    return d;
}

// Closes the catalogue with a nameless record for the area behind the last file. In the nested
// disks start + blocks is the disk's length: 21 + 79 = 100 and 310 + 1290 = 1600.
void EndRecord(CImageBuilder& d, int index, uint16_t start, uint16_t blocks)
{
    d.PutRecord(RecAt(index), 0, 0, "", start, blocks, 0, 0);
    d.PutBytes(RecAt(index) + 2, {0, 0});
}

// The root holds DIR and ROOT.TXT; DIR holds the logical disk A: (a MKDOS disk of 100
// blocks whose root holds SUB with DEEP.TXT), the unreadable logical disk B: and IN.DIR.
CImageBuilder NestedMkdos()
{
    // In these records the first number is a directory's own number, or 2 for a logical disk, and
    // the second is the number of the directory it lies in. SUB is directory 3, so DEEP.TXT
    // carries 3 in second place.
    CImageBuilder inner = MkdosDisk(2, 100 * 512);
    inner.PutRecord(RecAt(0), 3, 0, "\x7FSUB", 0, 0, 0, 0);
    inner.PutRecord(RecAt(1), 0, 3, "DEEP.TXT", 20, 1, 0, 4);
    EndRecord(inner, 2, 21, 79);
    inner.PutText(20 * 512, "deep");
    CImageBuilder outer = MkdosDisk(5);
    // The name is split into two literals because D is a hex digit: written as one, the escape
    // would swallow it. SUB above needs no split, as S is not a hex digit.
    outer.PutRecord(RecAt(0), 7, 0,
                    "\x7F"
                    "DIR",
                    0, 0, 0, 0);
    outer.PutRecord(RecAt(1), 0, 0, "ROOT.TXT", 20, 1, 01000, 5);
    outer.PutRecord(RecAt(2), 2, 7, "A:", 200, 100, 0, 0);
    outer.PutRecord(RecAt(3), 0, 7, "IN.DIR", 21, 1, 01000, 6);
    // Nothing is ever written to blocks 300 to 309, so no file system can be found there and
    // opening B: must fail.
    outer.PutRecord(RecAt(4), 2, 7, "B:", 300, 10, 0, 0);
    EndRecord(outer, 5, 310, 1290);
    outer.PutText(20 * 512, "root\n").PutText(21 * 512, "in dir");
    // Block 200 is where the record of A: points, and the inner disk fills its 100 blocks exactly.
    outer.Nest(200 * 512, inner);
    return outer;
}

// A catalogue item for the model tests without any image behind it. A load address on a directory
// is what turns it into a link.
CATALOGUE_ITEM Entry(const std::string& name, int32_t kind, int32_t attributes, int32_t load = 0)
{
    CATALOGUE_ITEM item;
    item.name = name;
    item.kind = kind;
    item.attributes = attributes;
    item.loadAddress = load;
    return item;
}
} // namespace

TEST(ExplorerMessages, AddResultsToTheirTexts)
{
    // clang-format off
    const struct { int code; int id; } cases[] = {
        {1, 157}, {2, 162}, {3, 158}, {4, 159}, {5, 160}, {6, 163}, {7, 161}, {8, 167}, {-1, 156},
        {9, 159}, // a catalogue that does not agree with itself: "check the file system"
    };
    // clang-format on
    for (const auto& c : cases)
    {
        // Codes 4 and 9 share text 159; the other codes in the table have texts of their own.
        EXPECT_EQ(CQXDEDlg::AddErrorText(c.code), Text(c.id)) << c.code;
        EXPECT_FALSE(Text(c.id).isEmpty()) << c.id;
    }
    // These codes have no message. An empty text tells the caller to show nothing.
    for (int silent : {0, 10, -2, 100})
        EXPECT_TRUE(CQXDEDlg::AddErrorText(silent).isEmpty()) << silent;

    ExplorerWindow w;
    // Code 0 must not reach the message hook, so the single message expected below comes from code
    // 7.
    w.Dialog().ShowAddError(0);
    w.Dialog().ShowAddError(7);
    EXPECT_EQ(w.m_Messages, QStringList{QString::fromUtf8("На диске образа недостаточно свободного места.")});
}

TEST(ExplorerCommandLine, BlanksThenQuotesAreTrimmed)
{
    // clang-format off
    const struct { const char* line; const char* trimmed; } cases[] = {
        {"\"\"", ""},                       // the emulator's Tools menu passes an empty quoted argument
        {"   ", ""},
        {"", ""},
        {"  \"/a b/disk.img\"  ", "/a b/disk.img"},
        {"disk.img", "disk.img"},
        {"\" disk.img \"", " disk.img "},   // blanks inside the quotes stay
        {"\"\"disk.img\"", "disk.img"},
        {"\t\"x\"\n", "x"},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(CQXDEDlg::TrimCommandLine(QString::fromUtf8(c.line)), QString::fromUtf8(c.trimmed))
            << c.line;
    // The program's name is left out, and a blank inside the argument survives without quotes.
    EXPECT_EQ(CQXDEDlg::CommandLineOf({"qxde", ""}), "");
    EXPECT_EQ(CQXDEDlg::CommandLineOf({"qxde", "a b.img"}), "a b.img");

    ExplorerWindow w;
    MakeAndosImage().WriteTo(w / "a b.img");
    // Both lines are empty after trimming. They must count as no image given and not as a file
    // that could not be read.
    w.Dialog().OnOpenCommandLine("\"\"");
    w.Dialog().OnOpenCommandLine("   ");
    EXPECT_TRUE(w.m_Messages.isEmpty());
    EXPECT_EQ(w.List().CurrentImage(), nullptr);
    // Blanks around the quotes, quotes around the path and a blank within it: the path shown
    // afterwards must have lost the first two and kept the third.
    w.Dialog().OnOpenCommandLine("  \"" + ExplorerWindow::Q(w / "a b.img") + "\" ");
    ASSERT_NE(w.List().CurrentImage(), nullptr);
    EXPECT_EQ(w.Dialog().ImagePath(), ExplorerWindow::Q(w / "a b.img"));
    EXPECT_TRUE(w.m_Messages.isEmpty());
}

TEST(CatalogueModel, OrdersByKindThenCodeUnits)
{
    // The rows go in unsorted, with files first and the way up last, so the order checked below is
    // the work of SetRows.
    CCatalogueModel model;
    std::vector<CCatalogueModel::ROW> rows;
    for (const CATALOGUE_ITEM& item :
         {Entry("b", ITEM_KIND_FILE, 0), Entry("B", ITEM_KIND_FILE, 0), Entry("BB", ITEM_KIND_FILE, 0),
          Entry("A:", ITEM_KIND_LOGDISK, ITEM_ATTR_LOGDISK),
          Entry("LNK", ITEM_KIND_DIR, ITEM_ATTR_DIR, 01000), Entry("a", ITEM_KIND_DIR, ITEM_ATTR_DIR),
          Entry("Z", ITEM_KIND_DIR, ITEM_ATTR_DIR), Entry("Я", ITEM_KIND_FILE, 0),
          Entry("..", ITEM_KIND_UP, ITEM_ATTR_DIR)})
        rows.push_back({CCatalogueModel::MakeRowItem(item), QString()});
    model.SetRows(std::move(rows), QString());
    std::vector<std::string> names;
    for (int r = 0; r < model.rowCount(); r++)
        names.push_back(model.Item(r).name);
    // The kinds come in the order up, directory, link, logical disk, file. Within a kind plain
    // code values decide: capital Z (0x5A) stands before small a (0x61), B before BB before b, and
    // the Cyrillic letter after all Latin ones.
    EXPECT_EQ(names, (std::vector<std::string>{"..", "Z", "a", "LNK", "A:", "B", "BB", "b", "Я"}));
    // The directory with a load address became a link: in its row data and its type text.
    const CATALOGUE_ITEM& link = model.Item(3);
    EXPECT_EQ(link.kind, ITEM_KIND_LINK);
    EXPECT_TRUE(link.attributes & ITEM_ATTR_LINK);
    EXPECT_EQ(model.data(model.index(3, 1)).toString(), "LINK");
    // Column 5 shows the attribute letters. A link has no letter of its own and keeps the D of the
    // directory it came from.
    EXPECT_EQ(model.data(model.index(3, 5)).toString(), "D");
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "UP");
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "DIR");
    EXPECT_EQ(model.data(model.index(4, 1)).toString(), "LOG");
    EXPECT_EQ(model.data(model.index(5, 1)).toString(), "");
    // The model was given an empty title for the extra column, so there are six columns and no
    // seventh.
    EXPECT_EQ(model.columnCount(), 6);
}

TEST(CatalogueModel, CellsColoursAndBoldFromTheAttributes)
{
    // clang-format off
    const struct { int32_t attributes; QColor colour; bool bold; const char* letters; } cases[] = {
        {0, QColor(), false, ""},
        {ITEM_ATTR_PROTECTED, QColor(0, 0, 160), false, "P"},
        {ITEM_ATTR_HIDDEN, QColor(102, 102, 102), false, "H"},
        {ITEM_ATTR_PROTECTED | ITEM_ATTR_BAD, QColor(204, 0, 0), false, "BP"},
        {ITEM_ATTR_HIDDEN | ITEM_ATTR_DELETED, QColor(204, 204, 204), false, "xH"},
        {ITEM_ATTR_LOGDISK, QColor(0, 160, 0), true, "L"},
        {ITEM_ATTR_DIR, QColor(), true, "D"},
        {ITEM_ATTR_DIR | ITEM_ATTR_LINK, QColor(), true, "D"},
        {0xFF, QColor(204, 0, 0), true, "xBDLPHT"},
        {ITEM_ATTR_TEMPORARY, QColor(), false, "T"},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        // The table pins which colour wins when several attributes are set: bad beats protected
        // and, with all bits set, also deleted, while deleted beats hidden. Bold comes from the
        // directory and logical disk bits alone and goes with any colour.
        CCatalogueModel model;
        CATALOGUE_ITEM item = Entry("F", ITEM_KIND_FILE, c.attributes);
        item.blocks = 12;
        item.loadAddress = 01000;
        // One more than 16 bits can hold: 65536, which the length column shows in octal as 200000.
        item.length = 0177777 + 1;
        model.SetRows({{item, "14.03.1989"}}, "Дата создания");
        const QModelIndex name = model.index(0, 0);
        const QVariant colour = model.data(name, Qt::ForegroundRole);
        // An item without a special colour gives an invalid variant, which leaves the choice to
        // the view; here it is compared as a default QColor.
        EXPECT_EQ(colour.isValid() ? colour.value<QColor>() : QColor(), c.colour) << c.attributes;
        EXPECT_EQ(model.data(name, Qt::FontRole).value<QFont>().bold(), c.bold) << c.attributes;
        EXPECT_EQ(model.data(model.index(0, 5)).toString(), c.letters) << c.attributes;
        // Block count, load address and length are shown for items without the directory bit. For
        // directories the length cell is checked to be empty.
        if (!(c.attributes & ITEM_ATTR_DIR))
        {
            EXPECT_EQ(model.data(model.index(0, 2)).toString(), "12");
            EXPECT_EQ(model.data(model.index(0, 3)).toString(), "1000");
            EXPECT_EQ(model.data(model.index(0, 4)).toString(), "200000");
        }
        else
            EXPECT_EQ(model.data(model.index(0, 4)).toString(), "");
        // A title for the extra column adds the seventh column, and the text stored with the row
        // fills it.
        EXPECT_EQ(model.columnCount(), 7);
        EXPECT_EQ(model.headerData(6, Qt::Horizontal).toString(), QString::fromUtf8("Дата создания"));
        EXPECT_EQ(model.data(model.index(0, 6)).toString(), "14.03.1989");
    }
}

// Every test here starts at the root of the nested MKDOS image with the window shown, since keys
// and mouse clicks are sent to real widgets. The rows are then "..", DIR and ROOT.TXT.
class ExplorerBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NestedMkdos().WriteTo(w / "nested.img");
        w.Dialog().show();
        ASSERT_TRUE(w.Dialog().OpenImage(ExplorerWindow::Q(w / "nested.img")));
    }
    QString Pane(int i) { return w.Dialog().StatusBar()->PaneText(i); }
    std::vector<int> Selected() { return w.List().SelectedRows(); }

    ExplorerWindow w;
};

TEST_F(ExplorerBrowser, WalksIntoDirectoryLogicalDiskAndSubdirectoryAndBack)
{
    EXPECT_EQ(w.Names(), (std::vector<std::string>{"..", "DIR", "ROOT.TXT"}));
    EXPECT_EQ(w.Dialog().PathText(), "/");
    // Pane 2 shows the size of the disk being browsed: 819200 / 1024 = 800, and later 100 * 512 /
    // 1024 = 50 for the logical disk.
    EXPECT_EQ(Pane(2), QString::fromUtf8("800кб"));
    w.Activate("DIR");
    EXPECT_EQ(w.Dialog().PathText(), "/DIR");
    EXPECT_EQ(w.Names(), (std::vector<std::string>{"..", "A:", "B:", "IN.DIR"}));
    w.Activate("A:");
    EXPECT_EQ(w.Dialog().PathText(), "/DIR/A:");
    // Entering a logical disk puts the image that holds it on the list of parents. Entering a
    // directory does not: DIR was opened before and the count is still only one.
    EXPECT_EQ(w.List().ParentCount(), 1u);
    EXPECT_EQ(Pane(2), QString::fromUtf8("50кб"));
    EXPECT_EQ(w.Names(), (std::vector<std::string>{"..", "SUB"}));
    w.Activate("SUB");
    EXPECT_EQ(w.Dialog().PathText(), "/DIR/A:/SUB");
    EXPECT_EQ(w.Names(), (std::vector<std::string>{"..", "DEEP.TXT"}));

    w.Activate("..");
    EXPECT_EQ(w.Dialog().PathText(), "/DIR/A:");
    // Going up selects the row one came from, so the walk can go on from there.
    EXPECT_EQ(Selected(), std::vector<int>{w.RowOf("SUB")});
    w.Activate(".."); // the logical disk's root: back to the directory that lists it
    EXPECT_EQ(w.Dialog().PathText(), "/DIR");
    // The parent is taken off the list and becomes the current image again, in the directory where
    // it was left.
    EXPECT_EQ(w.List().ParentCount(), 0u);
    EXPECT_EQ(Pane(2), QString::fromUtf8("800кб"));
    EXPECT_EQ(Selected(), std::vector<int>{w.RowOf("A:")});
    // Focus has to move along with the selection, as the keys act from the focused row.
    EXPECT_EQ(w.List().FocusedRow(), w.RowOf("A:"));
    // The parent opened its file again: what it lists still reads.
    EXPECT_EQ(Pane(4), "RW");
    w.Activate("..");
    EXPECT_EQ(w.Dialog().PathText(), "/");
    EXPECT_EQ(Selected(), std::vector<int>{w.RowOf("DIR")});
    EXPECT_TRUE(w.m_Messages.isEmpty());

    // ".." at the root of the image itself unloads it; the folders and path are kept.
    w.Activate("..");
    // From here on there is no image object at all, so the panes, the information text and the
    // buttons must not rely on one.
    EXPECT_EQ(w.List().CurrentImage(), nullptr);
    EXPECT_EQ(w.List().Model()->rowCount(), 0);
    for (int i = 0; i < CDlgStatusBar::kPaneCount; i++)
        EXPECT_EQ(Pane(i), "") << i;
    EXPECT_EQ(w.Dialog().InfoText(), Text(IDS_QXD_NO_IMAGE));
    for (int id :
         {CQXDEDlg::ID_ADD_FILES, CQXDEDlg::ID_EXTRACT, CQXDEDlg::ID_VIEW_TEXT, CQXDEDlg::ID_VIEW_SPRITE})
        EXPECT_FALSE(w.Dialog().Action(id)->isEnabled()) << id;
    EXPECT_EQ(w.Dialog().ImagePath(), ExplorerWindow::Q(w / "nested.img"));
}

TEST_F(ExplorerBrowser, ALogicalDiskThatDoesNotLoadLeavesThePathAndTheWayUp)
{
    w.Activate("DIR");
    w.Activate("B:");
    // Exactly one message, about the disk that failed; returning to the parent adds none.
    EXPECT_EQ(w.m_Messages, QStringList{Text(IDS_QXD_UNKNOWN_FS)});
    EXPECT_EQ(w.Dialog().PathText(), "/DIR");
    // The parent was not left behind on the list. Otherwise the next ".." would lead back into the
    // same image.
    EXPECT_EQ(w.List().ParentCount(), 0u);
    // Zero is the offset of the outer image; an offset of 300 * 512 would show that the data of B:
    // had been kept.
    EXPECT_EQ(w.Dialog().ImageInfo().baseOffset, 0);
    // The image that lists it is still fully usable.
    w.Activate("IN.DIR");
    // Viewing reads the file's data, so this shows that the outer image can be read again and not
    // merely that its rows are still listed.
    ASSERT_EQ(w.Dialog().TextWindows().size(), 1);
    EXPECT_EQ(w.Dialog().TextWindows().front()->findChild<QPlainTextEdit*>()->toPlainText(), "in dir");
    w.Activate("..");
    EXPECT_EQ(w.Dialog().PathText(), "/");
    ASSERT_NE(w.List().CurrentImage(), nullptr);
    EXPECT_EQ(w.Names(), (std::vector<std::string>{"..", "DIR", "ROOT.TXT"}));
}

TEST_F(ExplorerBrowser, MarksWithKeysAndClicks)
{
    w.Activate("DIR"); // "..", "A:", "B:", "IN.DIR"
    CMyListCtrl& list = w.List();
    // Entering a directory puts focus and selection on its first row, the way up.
    EXPECT_EQ(Selected(), std::vector<int>{0});
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2, 3}));
    // This is a state of its own: with every row marked, the next plain arrow key drops all marks.
    // With only some marked, as further down, an arrow key leaves them.
    EXPECT_TRUE(list.AllMarked());
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(Selected(), std::vector<int>{1});
    EXPECT_FALSE(list.Model()->IsMarked(0));

    // Insert marks and moves on without selecting; an unmarked row loses its selection
    // when the focus leaves it, a marked one keeps it.
    QTest::keyClick(&list, Qt::Key_Insert); // marks 1, focus on 2
    EXPECT_EQ(list.FocusedRow(), 2);
    EXPECT_EQ(Selected(), std::vector<int>{1});
    QTest::keyClick(&list, Qt::Key_Down); // 2 was never selected; 3 is
    EXPECT_EQ(Selected(), (std::vector<int>{1, 3}));
    QTest::keyClick(&list, Qt::Key_Insert); // the last row: marked, the focus stays
    EXPECT_EQ(list.FocusedRow(), 3);
    EXPECT_TRUE(list.Model()->IsMarked(3));
    // Focus goes from 3 to 2. Row 3 stays selected because it was marked, row 2 is selected by the
    // move, and row 1 keeps its mark from before.
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3}));

    auto click = [&](int row, Qt::KeyboardModifiers mods)
    {
        // A negative row stands for a click near the lower edge of the list, below its four rows.
        QPoint at = row >= 0 ? list.visualRect(list.Model()->index(row, 0)).center()
                             : QPoint(5, list.viewport()->height() - 3);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, mods, at);
    };
    click(2, Qt::NoModifier); // a plain click clears every mark
    EXPECT_EQ(Selected(), std::vector<int>{2});
    click(-1, Qt::NoModifier); // outside the rows: the anchor goes before the first row
    EXPECT_TRUE(Selected().empty());
    // With the anchor before the first row the range runs from 0 to 2. After an ordinary click on
    // row 2 it would have been that row alone.
    click(2, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
    // A click with Shift marks the rows and does not just select them, so they outlast a later
    // move of the focus.
    EXPECT_TRUE(list.Model()->IsMarked(0) && list.Model()->IsMarked(2));
    click(1, Qt::ControlModifier); // takes row 1 out again
    EXPECT_EQ(Selected(), (std::vector<int>{0, 2}));
    click(3, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(list.FocusedRow(), 3);
}

TEST_F(ExplorerBrowser, ExtractsTheSelectedRowsButNeverTheUpRow)
{
    const fs::path out = w / "out";
    fs::create_directory(out);
    w.m_strFolderAnswer = ExplorerWindow::Q(out);
    w.Activate("DIR");
    // Only ".." is selected: nothing to extract, said before a folder is asked for (the
    // letter E acts though the button is disabled).
    EXPECT_FALSE(w.Dialog().Action(CQXDEDlg::ID_EXTRACT)->isEnabled());
    // Called directly, as the key would do, because the disabled button could not be clicked.
    w.Dialog().OnExtract();
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_EQ(w.m_Messages, QStringList{Text(IDS_QXD_NOTHING_SELECTED)});
    EXPECT_NE(w.Dialog().StoresPath(), ExplorerWindow::Q(out)) << "no folder was asked for";
    w.m_Messages.clear();
    // ".." among the rows chosen is left out; the others are extracted.
    QTest::keyClick(&w.List(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(w.Dialog().Action(CQXDEDlg::ID_EXTRACT)->isEnabled());
    w.Dialog().OnExtract();
    EXPECT_EQ(w.Dialog().StoresPath(), ExplorerWindow::Q(out));
    // The contents do not matter here, only that something came out; the folder is then emptied so
    // that the counts below start from nothing.
    EXPECT_FALSE(fs::is_empty(out));
    fs::remove_all(out);
    fs::create_directory(out);

    w.Activate("A:");
    w.Activate("SUB");
    QTest::keyClick(&w.List(), Qt::Key_A, Qt::ControlModifier);
    w.Dialog().OnExtract();
    EXPECT_EQ(ReadFile(out / "DEEP.TXT"), (std::vector<uint8_t>{'d', 'e', 'e', 'p'}));
    // One file and nothing else: the way up was marked as well but left no trace.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);

    // With the header and the log: the program file and its log line.
    w.Dialog().HeaderCheckBox()->setChecked(true);
    w.Dialog().LogCheckBox()->setChecked(true);
    w.Dialog().OnExtract();
    // The header is two words, low byte first: load address 0 and length 4. The file gets .bin
    // added to its name, so the plain DEEP.TXT from before is not overwritten.
    EXPECT_EQ(ReadFile(out / "DEEP.TXT.bin"), (std::vector<uint8_t>{0, 0, 4, 0, 'd', 'e', 'e', 'p'}));
    EXPECT_TRUE(fs::exists(out / "extractlog.txt"));
    // Cancelling the chooser extracts nothing and keeps the folder.
    w.m_strFolderAnswer.clear();
    // The copy from the first extraction has to go first, or its presence would say nothing about
    // the cancelled one.
    fs::remove(out / "DEEP.TXT");
    w.Dialog().OnExtract();
    EXPECT_FALSE(fs::exists(out / "DEEP.TXT"));
    EXPECT_EQ(w.Dialog().StoresPath(), ExplorerWindow::Q(out));
}

TEST_F(ExplorerBrowser, ButtonsFollowTheSelectedRow)
{
    EXPECT_TRUE(w.Dialog().Action(CQXDEDlg::ID_ADD_FILES)->isEnabled());
    EXPECT_FALSE(w.Dialog().Action(CQXDEDlg::ID_EXTRACT)->isEnabled()) << "only \"..\" is selected";
    EXPECT_FALSE(w.Dialog().Action(CQXDEDlg::ID_VIEW_TEXT)->isEnabled()); // ".." is a directory
    // Two steps down from "..": the first reaches DIR and the second ROOT.TXT, the first row that
    // can be viewed.
    QTest::keyClick(&w.List(), Qt::Key_Down);
    QTest::keyClick(&w.List(), Qt::Key_Down);
    EXPECT_EQ(w.List().Model()->Item(w.List().FocusedRow()).name, "ROOT.TXT");
    EXPECT_TRUE(w.Dialog().Action(CQXDEDlg::ID_VIEW_TEXT)->isEnabled());
    EXPECT_TRUE(w.Dialog().Action(CQXDEDlg::ID_VIEW_SPRITE)->isEnabled());

    // Enter from the Close button activates the list's row instead of closing.
    QWidget* pClose = w.Dialog().findChild<QWidget*>("c1006");
    // The key goes to the button itself, which is where an ordinary dialog would take Enter as a
    // press and close.
    pClose->setFocus();
    QTest::keyClick(pClose, Qt::Key_Return);
    EXPECT_TRUE(w.Dialog().isVisible());
    ASSERT_EQ(w.Dialog().TextWindows().size(), 1);
    EXPECT_EQ(w.Dialog().TextWindows().front()->windowTitle(), "ROOT.TXT");
    // Five characters, as long as the catalogue says, although the file's block has 512 bytes.
    EXPECT_EQ(w.Dialog().TextWindows().front()->findChild<QPlainTextEdit*>()->toPlainText(), "root\n");
}

TEST_F(ExplorerBrowser, ViewsFilesAsPicturesEachInAWindowOfItsOwn)
{
    w.Activate("DIR");
    QTest::keyClick(&w.List(), Qt::Key_A, Qt::ControlModifier); // "..", two logical disks, IN.DIR
    w.Dialog().OnViewSprite();
    // Directories and logical disks are not pictures.
    ASSERT_EQ(w.Dialog().SpriteWindows().size(), 1);
    auto* pWindow = qobject_cast<CSprWnd*>(w.Dialog().SpriteWindows().front());
    ASSERT_NE(pWindow, nullptr);
    EXPECT_EQ(pWindow->windowTitle(), "SpriteView: IN.DIR");
    EXPECT_EQ(pWindow->View()->Data(), (std::vector<uint8_t>{'i', 'n', ' ', 'd', 'i', 'r'}));
    EXPECT_TRUE(pWindow->isVisible());
    w.Dialog().OnViewSprite();
    // Viewing the same file again opens a second window instead of bringing the first to the
    // front.
    EXPECT_EQ(w.Dialog().SpriteWindows().size(), 2);
    // Closing a window lets it go; the main window does not hold on to it.
    pWindow->close();
    // The list may shrink only after events have been handled, so this waits for it. pWindow must
    // not be used from here on.
    EXPECT_TRUE(WaitFor([&] { return w.Dialog().SpriteWindows().size() == 1; }));
}

TEST(ExplorerWindow, AnImageThatCannotBeOpenedKeepsTheCurrentOne)
{
    ExplorerWindow w;
    MakeAndosImage().WriteTo(w / "andos.img");
    // 4096 bytes of one value can be read but belong to no file system. That is another failure
    // than the missing file further down and has a message of its own.
    WriteFile(w / "unknown.img", std::vector<uint8_t>(4096, 0x55));
    ASSERT_TRUE(w.Dialog().OpenImage(ExplorerWindow::Q(w / "andos.img")));
    // The panes are recorded before the two failures so that they can be compared one by one
    // afterwards.
    QStringList panes;
    for (int i = 0; i < CDlgStatusBar::kPaneCount; i++)
        panes << w.Dialog().StatusBar()->PaneText(i);
    EXPECT_EQ(panes, (QStringList{ExplorerWindow::Q(w / "andos.img"), "ANDOS", QString::fromUtf8("800кб"), "",
                                  "RW"}));
    EXPECT_TRUE(w.Dialog().Action(CQXDEDlg::ID_ADD_FILES)->isEnabled());

    EXPECT_FALSE(w.Dialog().OpenImage(ExplorerWindow::Q(w / "unknown.img")));
    EXPECT_FALSE(w.Dialog().OpenImage(ExplorerWindow::Q(w / "missing.img")));
    EXPECT_EQ(w.m_Messages, (QStringList{Text(IDS_QXD_UNKNOWN_FS), Text(IDS_QXD_IMAGE_READ_ERROR)}));
    EXPECT_EQ(w.Dialog().ImagePath(), ExplorerWindow::Q(w / "andos.img"));
    for (int i = 0; i < CDlgStatusBar::kPaneCount; i++)
        EXPECT_EQ(w.Dialog().StatusBar()->PaneText(i), panes[i]) << i;
    ASSERT_NE(w.List().CurrentImage(), nullptr);
    // The path in the window and the image behind the list are separate things, so both are
    // checked against the old file.
    EXPECT_EQ(w.List().CurrentImage()->GetImageInfo().path, (w / "andos.img").string());

    // The open dialog remembers the folder even when the open then fails.
    fs::create_directory(w / "sub");
    WriteFile(w / "sub" / "x.img", std::vector<uint8_t>(4096, 0x55));
    w.m_strOpenAnswer = ExplorerWindow::Q(w / "sub" / "x.img");
    w.Dialog().OnOpenImage();
    // Only the folder is remembered; the file in it cannot be opened.
    EXPECT_EQ(w.Dialog().ImagesPath(), ExplorerWindow::Q(w / "sub"));
}

TEST(ExplorerWindow, TheSeventhColumnFollowsTheFileSystem)
{
    ExplorerWindow w;
    CImageBuilder rt11;
    // The boot text alone is enough for the image to be taken for RT-11; no directory segment is
    // written.
    rt11.PutText(100, "?BOOT-U-");
    rt11.WriteTo(w / "rt11.img");
    NestedMkdos().WriteTo(w / "mkdos.img");
    MakeAndosImage().WriteTo(w / "andos.img");
    CImageBuilder csidos;
    csidos.PutWord(1024 + 2, 1600)
        .PutWord(1024 + 4, 0123123)
        .PutWord(1024 + 6, 0123123)
        .PutWord(1024 + 8, 0123123);
    csidos.WriteTo(w / "csidos.img");
    // clang-format off
    const struct { const char* image; int titleId; bool canAdd; } cases[] = {
        {"rt11.img", IDS_QXD_COL_RT11, false}, {"mkdos.img", 0, true},
        {"andos.img", IDS_QXD_COL_DATE, true}, {"csidos.img", IDS_QXD_COL_MACHINE, true},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        // One window opens all four images in turn, so the column has to go away for MKDOS, come
        // back for ANDOS and change its title for CSIDOS3.
        ASSERT_TRUE(w.Dialog().OpenImage(ExplorerWindow::Q(w / c.image))) << c.image;
        const CCatalogueModel* pModel = w.List().Model();
        EXPECT_EQ(pModel->columnCount(), c.titleId ? 7 : 6) << c.image;
        if (c.titleId)
        {
            EXPECT_EQ(pModel->headerData(6, Qt::Horizontal).toString(), Text(c.titleId)) << c.image;
        }
        // RT-11 images are read only here, so the button must be off even though an image is open.
        EXPECT_EQ(w.Dialog().Action(CQXDEDlg::ID_ADD_FILES)->isEnabled(), c.canAdd) << c.image;
    }
}

TEST(ExplorerWindow, AddingGoesOnPastARefusalAndNamesItThenRefreshes)
{
    ExplorerWindow w;
    MakeAndosImage().WriteTo(w / "andos.img");
    ASSERT_TRUE(w.Dialog().OpenImage(ExplorerWindow::Q(w / "andos.img")));
    fs::create_directory(w / "in");
    WriteFile(w / "in" / "ONE.TXT", PatternBytes(100, 1));
    WriteFile(w / "in" / "TWO.TXT", PatternBytes(3000, 2));
    WriteFile(w / "in" / "a.b.c.txt", PatternBytes(3, 3));
    // ONE.TXT is given twice on purpose: the second time its name is already on the disk. The
    // refusal sits between good files, which shows that the rest is still added.
    w.m_AddAnswer = {ExplorerWindow::Q(w / "in" / "ONE.TXT"), ExplorerWindow::Q(w / "in" / "ONE.TXT"),
                     ExplorerWindow::Q(w / "in" / "TWO.TXT"), ExplorerWindow::Q(w / "in" / "a.b.c.txt")};
    w.Dialog().AddFiles();
    // One message: how many went in, the refused one by name and why, the name FAT gave.
    ASSERT_EQ(w.m_Messages.size(), 1);
    const QString& message = w.m_Messages.front();
    EXPECT_TRUE(message.startsWith(QString::fromUtf8("Добавлено файлов: 3 из 4."))) << message.toStdString();
    EXPECT_TRUE(message.contains("ONE.TXT — " + Text(IDS_QXD_ADD_DUPLICATE))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8("a.b.c.txt → ABC~1.TXT"))) << message.toStdString();
    // Files that went in under their own name are counted but not mentioned.
    EXPECT_FALSE(message.contains("TWO.TXT")) << message.toStdString();
    EXPECT_EQ(w.Names(), (std::vector<std::string>{"..", "ABC~1.TXT", "ONE.TXT", "TWO.TXT"}));
    // The folder the files came from is remembered for the next time something is added.
    EXPECT_EQ(w.Dialog().LoadPath(), ExplorerWindow::Q(w / "in"));

    // One file refused alone: its message as ever.
    w.m_Messages.clear();
    // TWO.TXT is on the disk by now. A single refused file gets the bare text without a count or a
    // list.
    w.Dialog().OnAddDroppedFiles({ExplorerWindow::Q(w / "in" / "TWO.TXT")});
    EXPECT_EQ(w.m_Messages, QStringList{Text(IDS_QXD_ADD_DUPLICATE)});

    // A file system that cannot add, and no image at all.
    CImageBuilder mikrodos;
    mikrodos.PutWord(0x100, 0123456).PutWord(0x136, 1600);
    mikrodos.WriteTo(w / "mikrodos.img");
    ASSERT_TRUE(w.Dialog().OpenImage(ExplorerWindow::Q(w / "mikrodos.img")));
    w.m_Messages.clear();
    w.Dialog().OnAddDroppedFiles({ExplorerWindow::Q(w / "in" / "TWO.TXT")});
    // The way up at the root unloads the image, so the same drop is refused for another reason the
    // second time.
    w.Activate("..");
    w.Dialog().OnAddDroppedFiles({ExplorerWindow::Q(w / "in" / "TWO.TXT")});
    EXPECT_EQ(w.m_Messages, (QStringList{Text(IDS_QXD_ADD_IO_ERROR), Text(IDS_QXD_ADD_NO_IMAGE)}));
}

TEST(ExplorerWindow, CsidosBlockPaddingIsASectionOfItsOwnNotARenaming)
{
    ExplorerWindow w;
    CImageBuilder csidos; // an empty CSIDOS3 catalogue
    csidos.PutWord(1024 + 2, 1600)
        .PutWord(1024 + 4, 0123123)
        .PutWord(1024 + 6, 0123123)
        .PutWord(1024 + 8, 0123123);
    csidos.WriteTo(w / "csidos.img");
    ASSERT_TRUE(w.Dialog().OpenImage(ExplorerWindow::Q(w / "csidos.img")));
    fs::create_directory(w / "in");
    // 70000 is above the 65535 bytes a 16-bit size can hold, so the file takes 137 whole blocks,
    // 70144 bytes.
    WriteFile(w / "in" / "BIG.DAT", PatternBytes(70000, 1));       // kept in blocks: padded
    WriteFile(w / "in" / "longfilename.txt", PatternBytes(10, 2)); // a name cut to eight
    w.Dialog().AddPaths(
        {ExplorerWindow::Q(w / "in" / "BIG.DAT"), ExplorerWindow::Q(w / "in" / "longfilename.txt")}, false);
    ASSERT_EQ(w.m_Messages.size(), 1);
    // Blank lines part the sections: the count, the renamed files and the padded files. BIG.DAT
    // kept its name and must appear in the last one only.
    const QStringList sections = w.m_Messages.front().split("\n\n");
    ASSERT_EQ(sections.size(), 3) << w.m_Messages.front().toStdString();
    EXPECT_EQ(sections[0], QString::fromUtf8("Добавлено файлов: 2 из 2."));
    EXPECT_TRUE(sections[1].startsWith(Text(IDS_QXD_ADD_RENAMED))) << sections[1].toStdString();
    EXPECT_TRUE(sections[1].contains("longfilename.txt → ")) << sections[1].toStdString();
    EXPECT_FALSE(sections[1].contains("BIG.DAT")) << sections[1].toStdString();
    EXPECT_EQ(sections[2], Text(IDS_QXD_ADD_PADDED) +
                               "\n    BIG.DAT → BIG.DAT: " + Text(IDS_QXD_ADD_BLOCKS_NOTE).arg(137 * 512));
}

TEST(ExplorerWindow, ExtractAndAddWithoutAnImageSaySoBeforeAnyChooser)
{
    ExplorerWindow w;
    int chosen = 0;
    // Both choosers are replaced by ones that count their calls, so opening one too early shows up
    // as a number and does not block the test.
    w.Dialog().m_FolderChooser = [&](const QString&)
    {
        chosen++;
        return ExplorerWindow::Q(w.Dir().Path());
    };
    w.Dialog().m_AddChooser = [&](const QString&)
    {
        chosen++;
        return QStringList{};
    };
    w.Dialog().OnExtract();
    w.Dialog().AddFiles();
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(w.m_Messages, (QStringList{Text(IDS_QXD_NO_IMAGE), Text(IDS_QXD_ADD_NO_IMAGE)}));
}

TEST(ExplorerWindow, ManyViewsAreAskedForFirst)
{
    ExplorerWindow w;
    // Twelve files of one block each fill blocks 20 to 31, so the closing record starts at 32.
    CImageBuilder d = MkdosDisk(12);
    for (int i = 0; i < 12; i++)
        d.PutRecord(RecAt(i), 0, 0, "F" + std::to_string(i) + ".TXT", static_cast<uint16_t>(20 + i), 1, 0, 3);
    EndRecord(d, 12, 32, 1000);
    d.WriteTo(w / "many.img");
    ASSERT_TRUE(w.Dialog().OpenImage(ExplorerWindow::Q(w / "many.img")));
    QStringList questions;
    bool answer = false;
    w.Dialog().m_QuestionHook = [&](const QString& text)
    {
        questions << text;
        return answer;
    };
    QTest::keyClick(&w.List(), Qt::Key_A, Qt::ControlModifier);
    w.Dialog().OnViewText();
    EXPECT_EQ(questions,
              QStringList{QString::fromUtf8("Выбрано файлов: 12. Открыть окно просмотра для каждого?")});
    // The answer no opens nothing at all, not a first few windows.
    EXPECT_TRUE(w.Dialog().TextWindows().isEmpty());
    answer = true;
    // Pictures ask the same way as texts; this time the hook answers yes and each of the twelve
    // files gets its window. The way up is marked too but is not counted.
    w.Dialog().OnViewSprite();
    EXPECT_EQ(w.Dialog().SpriteWindows().size(), 12);
    // A few are opened without a question.
    questions.clear();
    // Rows 1 to 3 are the first three files; row 0 is the way up.
    w.List().ClearMarks();
    for (int r = 1; r <= 3; r++)
        w.List().ToggleMark(r);
    w.Dialog().OnViewText();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(w.Dialog().TextWindows().size(), 3);
}

TEST(ExplorerWindow, ColumnsAreWideEnoughForTheirValues)
{
    ExplorerWindow w;
    // A damaged catalogue: 65535 blocks, a length near 4 GB (ANDOS lengths are 32-bit).
    CImageBuilder d = MakeAndosImage();
    // A directory entry at 0xA00 with its first cluster at 0x1A and a 32-bit length at 0x1C, set
    // to the highest value it can hold.
    d.PutText(0xA00, "HUGE    DAT").PutWord(0xA00 + 0x1A, 2).PutDword(0xA00 + 0x1C, 0xFFFFFFFF);
    d.WriteTo(w / "huge.img");
    ASSERT_TRUE(w.Dialog().OpenImage(ExplorerWindow::Q(w / "huge.img")));
    const int row = w.RowOf("HUGE.DAT");
    ASSERT_GE(row, 0);
    // Columns 2 and 4 hold the block count and the length, the two numbers that become long here.
    // Each must fit its text in the list's own font with 8 pixels to spare.
    for (int column : {2, 4})
    {
        const QString text = w.List().Model()->data(w.List().Model()->index(row, column)).toString();
        EXPECT_GE(w.List().columnWidth(column), w.List().fontMetrics().horizontalAdvance(text) + 8)
            << column << " " << text.toStdString();
    }
    EXPECT_EQ(w.List().columnWidth(1), 50); // never narrower than it was
}

TEST(ExplorerWindow, QtsOwnDialogsSpeakRussian)
{
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ru.qm"))
        GTEST_SKIP() << "Qt's Russian texts are not installed";
    QObject owner;
    ASSERT_TRUE(CQXDEDlg::InstallQtTranslations(&owner));
    // translate returns the source text when it has no translation, so a different result proves
    // that the Russian one was found. The wording itself is left to Qt.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

TEST(ExplorerWindow, BareLetterKeysActButNeverInAnEditor)
{
    ExplorerWindow w;
    int opened = 0;
    w.Dialog().m_OpenChooser = [&](const QString&)
    {
        opened++;
        // An empty answer is a cancelled chooser, so nothing is opened and only the call is
        // counted.
        return QString();
    };
    w.Dialog().show();
    w.Dialog().activateWindow();
    // Keys reach the focused widget reliably only in an active window, so the test waits for that
    // before it sets the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.Dialog(), kHangLimitMs));
    w.List().setFocus();
    QTest::keyClick(&w.List(), Qt::Key_O);
    EXPECT_EQ(opened, 1);
    // Add is disabled without an image, yet its letter still acts: the message for no image.
    WriteFile(w / "F.TXT", PatternBytes(10, 1));
    w.m_AddAnswer = {ExplorerWindow::Q(w / "F.TXT")};
    QTest::keyClick(&w.List(), Qt::Key_A);
    EXPECT_EQ(w.m_Messages, QStringList{Text(IDS_QXD_ADD_NO_IMAGE)});

    // The window has no editor of its own that is always there, so one is put into the status bar.
    // Its parent deletes it.
    auto* pEditor = new QLineEdit(&w.Dialog());
    w.Dialog().statusBar()->addWidget(pEditor);
    pEditor->show();
    pEditor->setFocus();
    // The same two letters that acted above are now text: the chooser's count and the number of
    // messages stay as they were.
    QTest::keyClicks(pEditor, "oa");
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(pEditor->text(), "oa");
    EXPECT_EQ(w.m_Messages.size(), 1);

    // Esc closes the window.
    w.List().setFocus();
    QTest::keyClick(&w.List(), Qt::Key_Escape);
    EXPECT_FALSE(w.Dialog().isVisible());
}

TEST(ExplorerWindow, FoldersAreRememberedByCloseNotByEscAndTheBoxesStartUnchecked)
{
    CTempFolder dir;
    // All three dialogs use this one file, so what one of them stores is what the next one reads.
    const QString settings = ExplorerWindow::Q(dir / "qxde.ini");
    // One file F.TXT in cluster 2, so that there is something to extract.
    CImageBuilder andos = MakeAndosImage();
    andos.PutText(2560, "F       TXT").PutWord(2560 + 0x1A, 2).PutDword(2560 + 0x1C, 1);
    // Cluster 2 is entry 2 of a 12-bit table, which starts at byte 3; FF 0F makes it 0xFFF, the
    // end of the chain. It goes into both copies, at 512 and 1536. The data lies at 6144, behind
    // the root directory.
    andos.PutBytes(512 + 3, {0xFF, 0x0F}).PutBytes(1536 + 3, {0xFF, 0x0F}).PutText(6144, "f");
    andos.WriteTo(dir / "andos.img");
    fs::create_directory(dir / "first");
    fs::create_directory(dir / "second");
    for (const char* folder : {"first", "second"})
    {
        // A new dialog for each pass: the first is destroyed before the second reads the settings.
        CQXDEDlg dialog(settings);
        if (std::string(folder) == "first")
        {
            // Without stored settings the extraction folder is the user's home.
            EXPECT_EQ(dialog.StoresPath(), QDir::homePath());
        }
        // Takes the place of the message box, which would otherwise wait for a click after the
        // extraction.
        dialog.m_MessageHook = [](const QString&, const QString&) {};
        ASSERT_TRUE(dialog.OpenImage(ExplorerWindow::Q(dir / "andos.img")));
        dialog.m_FolderChooser = [&](const QString&) { return ExplorerWindow::Q(dir / folder); };
        dialog.List()->MarkAll();
        dialog.OnExtract();
        // Checked in both passes, so the check at the end shows that the boxes are not stored even
        // by the closing that stores the folders.
        dialog.HeaderCheckBox()->setChecked(true);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, kHangLimitMs));
        if (std::string(folder) == "first")
            dialog.close(); // Close keeps the folders
        else
        {
            dialog.List()->setFocus();
            QTest::keyClick(dialog.List(), Qt::Key_Escape); // Esc does not
        }
        EXPECT_FALSE(dialog.isVisible());
    }
    CQXDEDlg again(settings);
    // The second dialog had extracted to the other folder but was left with Esc, so the first
    // folder is still the stored one.
    EXPECT_EQ(again.StoresPath(), ExplorerWindow::Q(dir / "first"));
    EXPECT_FALSE(again.HeaderCheckBox()->isChecked());
    EXPECT_FALSE(again.LogCheckBox()->isChecked());
}

TEST(ExplorerWindow, ToolbarAboutBoxAndManual)
{
    ExplorerWindow w;
    // clang-format off
    const struct { int id; const char* tip; } buttons[] = {
        {32775, "Открыть образ (O)"}, {32776, "Добавить файлы (A)"}, {32777, "Извлечь файлы (E)"},
        {32778, "Просмотреть как текст (V)"}, {32779, "Просмотреть как рисунок (S)"},
        {32780, "О программе и справка"},
    };
    // clang-format on
    ASSERT_EQ(w.Dialog().ToolBar()->actions().size(), 6);
    for (const auto& b : buttons)
    {
        QAction* pAction = w.Dialog().Action(b.id);
        ASSERT_NE(pAction, nullptr) << b.id;
        EXPECT_EQ(pAction->toolTip(), QString::fromUtf8(b.tip));
        // Three images of their own: normal, hot and disabled differ.
        const QSize size(32, 32);
        const QImage normal = pAction->icon().pixmap(size, QIcon::Normal).toImage();
        const QImage hot = pAction->icon().pixmap(size, QIcon::Active).toImage();
        const QImage disabled = pAction->icon().pixmap(size, QIcon::Disabled).toImage();
        EXPECT_FALSE(normal.isNull()) << b.id;
        // Comparing the pixels finds a button whose states were all made from the same picture.
        EXPECT_NE(normal, hot) << b.id;
        EXPECT_NE(normal, disabled) << b.id;
    }
    // A tip is cut to 79 characters, and the line break at the end is not part of it.
    EXPECT_EQ(CDlgToolBar::ToolTipText(std::string(100, 'x') + "\n"), QString(79, 'x'));

    EXPECT_EQ(CQXDEAboutDlg::VersionLine("1.2.3.4"),
              "QX Disk Explorer v1.2.3.4 " + QSysInfo::buildCpuArchitecture());
    // Without a version the line is just the program's name, not a half-filled sentence.
    EXPECT_EQ(CQXDEAboutDlg::VersionLine(""), "QXDE");
    CQXDEAboutDlg about;
    EXPECT_TRUE(about.Manual()->toPlainText().contains(QString::fromUtf8("Логические диски")));
    EXPECT_TRUE(about.Manual()->toPlainText().contains("CSIDOS3"));
}

TEST(ExplorerWindow, ASpriteViewOpensOnAScreenPageWhateverTheLastWasZoomedTo)
{
    ExplorerWindow w;
    CImageBuilder d = MkdosDisk(1);
    // 32 blocks are 16384 bytes, octal 040000. At 64 bytes a row that is 256 rows, and at 8 dots a
    // byte 512 dots across.
    d.PutRecord(RecAt(0), 0, 0, "PAGE.BIN", 20, 32, 040000, 040000);
    EndRecord(d, 1, 52, 1000);
    d.WriteTo(w / "page.img");
    w.Dialog().show();
    ASSERT_TRUE(w.Dialog().OpenImage(ExplorerWindow::Q(w / "page.img")));
    QTest::keyClick(&w.List(), Qt::Key_Down);
    ASSERT_EQ(w.List().Model()->Item(w.List().FocusedRow()).name, "PAGE.BIN");

    // Zoomed to x4 and closed: the next view of the page is 512 dots wide at
    // x1, 64 bytes a row, and lies on the screen.
    for (int pass = 0; pass < 2; pass++)
    {
        w.Dialog().OnViewSprite();
        ASSERT_EQ(w.Dialog().SpriteWindows().size(), 1);
        // Closing may delete the window, and QPointer then turns null instead of pointing at freed
        // memory.
        QPointer<CSprWnd> pWindow = qobject_cast<CSprWnd*>(w.Dialog().SpriteWindows().front());
        ASSERT_NE(pWindow, nullptr);
        // Sizes are settled while events are handled, so they are read only after this. The same
        // holds after the change of zoom.
        QApplication::processEvents();
        EXPECT_EQ(pWindow->View()->Data().size(), 16384u);
        EXPECT_EQ(pWindow->View()->Zoom(), 1) << "pass " << pass;
        EXPECT_EQ(pWindow->View()->viewport()->size(), QSize(512, 256)) << "pass " << pass;
        EXPECT_EQ(pWindow->View()->Geometry().nBytesPerRow, 64) << "pass " << pass;
        EXPECT_TRUE(pWindow->screen()->availableGeometry().contains(pWindow->geometry())) << "pass " << pass;
        // x4 is larger than the screen: the window keeps to it, the rows to 64 bytes.
        pWindow->OnZoom(4);
        QApplication::processEvents();
        EXPECT_EQ(pWindow->View()->Geometry().nBytesPerRow, 64) << "pass " << pass;
        // The frame is measured and not just the inside, so the title bar must be on the screen
        // too.
        EXPECT_TRUE(pWindow->screen()->availableGeometry().contains(pWindow->frameGeometry()))
            << "pass " << pass;
        pWindow->close();
        EXPECT_TRUE(WaitFor([&] { return w.Dialog().SpriteWindows().isEmpty(); }));
    }
}

TEST(ExplorerWindow, EveryNameTypedIntoTheAddDialogIsAddedOrRefusedByName)
{
    ExplorerWindow w;
    MakeAndosImage().WriteTo(w / "andos.img");
    ASSERT_TRUE(w.Dialog().OpenImage(ExplorerWindow::Q(w / "andos.img")));
    fs::create_directory(w / "in");
    for (const char* name : {"one1.bin", "two.txt", "three.dat"})
        WriteFile(w / "in" / name, PatternBytes(100, name[1]));
    // Without a chooser the window opens Qt's file dialog, whose own treatment of typed names is
    // what matters here.
    w.Dialog().m_AddChooser = nullptr; // the real dialog
    QStringList answered;
    // Set up before AddFiles, since that call does not return until the dialog is closed.
    OnNextModal<QFileDialog>(
        [&](QFileDialog* pDialog)
        {
            EXPECT_EQ(pDialog->objectName(), "AddFilesDialog");
            pDialog->setDirectory(ExplorerWindow::Q(w / "in"));
            auto* pList = pDialog->findChild<QListView*>("listView");
            auto* pEdit = pDialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_TRUE(pList && pEdit);
            // The dialog fills its list in the background. Names typed before the three files are
            // there would not be recognised.
            ASSERT_TRUE(WaitFor([&] { return pList->model()->rowCount(pList->rootIndex()) >= 3; }));
            pEdit->setText(R"("missing.txt" "one1.bin" "two.txt" "gone.dat" "three.dat")");
            answered = pDialog->selectedFiles();
            // accept is protected in QFileDialog but public in QDialog; the call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(pDialog)->accept();
        });
    w.Dialog().AddFiles();
    // The dialog itself answers only the names its list shows...
    EXPECT_EQ(answered.size(), 3);
    // ...the window adds those and names the other two.
    ASSERT_EQ(w.m_Messages.size(), 1);
    const QString& message = w.m_Messages.front();
    // The count is out of the five typed names, not out of the three that the dialog returned.
    EXPECT_TRUE(message.startsWith(QString::fromUtf8("Добавлено файлов: 3 из 5."))) << message.toStdString();
    for (const char* missing : {"missing.txt", "gone.dat"})
        EXPECT_TRUE(message.contains(QString(missing) + " — " + Text(IDS_QXD_ADD_MISSING)))
            << message.toStdString();
    EXPECT_EQ(w.Names(), (std::vector<std::string>{"..", "ONE1.BIN", "THREE.DAT", "TWO.TXT"}));

    // A missing file alone is named too.
    w.m_Messages.clear();
    // One missing file is refused with its name in front, unlike a duplicate given alone, which
    // gets only the bare text.
    w.Dialog().OnAddDroppedFiles({ExplorerWindow::Q(w / "in" / "gone.dat")});
    EXPECT_EQ(w.m_Messages, QStringList{"gone.dat — " + Text(IDS_QXD_ADD_MISSING)});
}

TEST(ExplorerWindow, AnAddAnswerOfManyRefusalsStaysOnTheScreenWithTheWholeListUnderDetails)
{
    ExplorerWindow w;
    CImageBuilder mikrodos; // a file system that cannot add: every file is refused
    mikrodos.PutWord(0x100, 0123456).PutWord(0x136, 1600);
    mikrodos.WriteTo(w / "mikrodos.img");
    ASSERT_TRUE(w.Dialog().OpenImage(ExplorerWindow::Q(w / "mikrodos.img")));
    fs::create_directory(w / "in");
    QStringList files;
    for (int i = 0; i < 150; i++)
    {
        const fs::path file = w / "in" / ("file" + std::to_string(i) + ".txt");
        WriteFile(file, {'x'});
        files << ExplorerWindow::Q(file);
    }
    w.Dialog().AddPaths(files, false);
    ASSERT_EQ(w.m_Messages.size(), 1);
    const QString& message = w.m_Messages.front();
    EXPECT_TRUE(message.startsWith(QString::fromUtf8("Добавлено файлов: 0 из 150.")))
        << message.toStdString();
    EXPECT_EQ(message.count('\n'), 2 + 10 + 1)
        << message.toStdString(); // a blank line, a title, 10 lines, the rest
    // 150 refusals less the 10 that are listed.
    EXPECT_TRUE(message.endsWith(Text(IDS_QXD_AND_MORE).arg(140))) << message.toStdString();
    // Files 77 and 149 are beyond the ten lines of the message, so they can be found only in the
    // details.
    for (int i : {0, 77, 149})
        EXPECT_TRUE(
            w.m_Details.front().contains(QString("file%1.txt — ").arg(i) + Text(IDS_QXD_ADD_IO_ERROR)));

    // The real box: on the screen, the whole list under its details, its title whole.
    w.Dialog().m_MessageHook = nullptr;
    w.Dialog().show();
    OnNextModal<QMessageBox>(
        [&](QMessageBox* pBox)
        {
            const QRect screen = pBox->screen()->availableGeometry();
            EXPECT_LE(pBox->frameGeometry().height(), screen.height());
            // A title line and 150 files: 151 lines with 150 line breaks between them.
            EXPECT_EQ(pBox->detailedText().count('\n'), 150);
            EXPECT_GE(pBox->width(), pBox->fontMetrics().horizontalAdvance(pBox->windowTitle()));
            pBox->accept();
        });
    w.Dialog().AddPaths(files, false);
}

TEST(ExplorerWindow, AViewThatShowsNothingIsSaidWithTheFileAndTheReason)
{
    ExplorerWindow w;
    // The image has 40 blocks. GONE.BIN claims blocks 60 and 61, so not even its first byte can be
    // read.
    CImageBuilder d = MkdosDisk(2, 40 * 512);
    d.PutRecord(RecAt(0), 0, 0, "TEXT.TXT", 20, 1, 0, 5).PutText(20 * 512, "hello");
    d.PutRecord(RecAt(1), 0, 0, "GONE.BIN", 60, 2, 0, 1000); // wholly past the image's end
    EndRecord(d, 2, 62, 0);
    d.WriteTo(w / "disk.img");
    ASSERT_TRUE(w.Dialog().OpenImage(ExplorerWindow::Q(w / "disk.img")));
    w.List().MarkAll();

    // No picture of a file of which not a byte is in the image.
    w.Dialog().OnViewSprite();
    // A file that fails does not keep the others from being shown.
    EXPECT_EQ(w.Dialog().SpriteWindows().size(), 1) << "TEXT.TXT is shown";
    EXPECT_EQ(w.m_Messages,
              QStringList{Text(IDS_QXD_VIEW_FAILED) + "\n    GONE.BIN — " + Text(IDS_QXD_REASON_BEYOND)});

    // A temporary folder that cannot be made: no text window, the folder and the reason.
    w.m_Messages.clear();
    // The variable belongs to the whole process, so its value is kept to be put back for the tests
    // that follow.
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(ExplorerWindow::Q(w / "no such folder")));
    w.List().ClearMarks();
    w.List().ToggleMark(w.RowOf("TEXT.TXT"));
    w.Dialog().OnViewText();
    // Put back before the checks, because a failed ASSERT would leave the test at once. A null
    // value means that the variable was not set, which differs from set but empty.
    if (saved.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
    EXPECT_TRUE(w.Dialog().TextWindows().isEmpty());
    ASSERT_EQ(w.m_Messages.size(), 1);
    // The line names the file, the folder that was tried and the system's reason, here that the
    // folder does not exist.
    EXPECT_TRUE(
        w.m_Messages.front().contains("TEXT.TXT — " + Text(IDS_QXD_REASON_TEMP)
                                                          .arg(ExplorerWindow::Q(w / "no such folder"))
                                                          .arg(Text(IDS_QXD_ERRNO_NO_FOLDER))))
        << w.m_Messages.front().toStdString();
}

TEST(ExplorerWindow, HomeAndEndMoveToTheFirstAndTheLastRow)
{
    ExplorerWindow w;
    CImageBuilder d = MkdosDisk(3);
    for (int i = 0; i < 3; i++)
        d.PutRecord(RecAt(i), 0, 0, "F" + std::to_string(i), static_cast<uint16_t>(20 + i), 1, 0, 3);
    EndRecord(d, 3, 23, 1000);
    d.WriteTo(w / "disk.img");
    ASSERT_TRUE(w.Dialog().OpenImage(ExplorerWindow::Q(w / "disk.img")));
    QTest::keyClick(&w.List(), Qt::Key_End);
    // Three files and the way up give rows 0 to 3, so the last row is 3 and Home must reach "..",
    // not the first file.
    EXPECT_EQ(w.List().FocusedRow(), 3);
    EXPECT_EQ(w.List().SelectedRows(), std::vector<int>{3});
    QTest::keyClick(&w.List(), Qt::Key_Home);
    EXPECT_EQ(w.List().FocusedRow(), 0);
    EXPECT_EQ(w.List().SelectedRows(), std::vector<int>{0});
}

TEST(ExplorerWindow, AnUnknownOptionWithoutADisplayGetsTheUsageAndExitCode2)
{
    for (const char* option : {"-h", "--bogus", "-x"})
    {
        // With no display named, starting the graphical part would fail, so the option has to be
        // refused before that. The error output is joined to the normal one so that the usage text
        // is caught.
        const TOOL_RESULT run = RunTool("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                        ShellQuote(QXDE_PROGRAM_PATH) + " " + option + " 2>&1");
        EXPECT_EQ(run.exitCode, 2) << option << run.output;
        EXPECT_NE(run.output.find(std::string("неизвестный параметр «") + option + "»"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("Использование: qxde [образ]"), std::string::npos) << run.output;
    }
    // Qt's own options stay Qt's.
    const TOOL_RESULT run =
        RunTool("env -u DISPLAY " + ShellQuote(QXDE_PROGRAM_PATH) + " -platform offscreen --version");
    EXPECT_EQ(run.exitCode, 0) << run.output;
}
