// The debugger's panes offscreen, on a bare board: the editable list (commit
// with a veto, each way an edit ends, one editor at a time), the listing (rows that fit, the
// walk at its edges, one painted row as coloured runs, the markers), the
// address dialog's fields, and the register and memory pane's edits and reads.
#include "board/MotherBoard.h"
#include "debugger/DebugAddressDlg.h"
#include "debugger/DebugCtrl.h"
#include "debugger/MemoryDumpCtrl.h"
#include "debugger/MultiEditListCtrl.h"
#include "qxdebug/Debugger.h"
#include "qxdebug/DumpEditTarget.h"
#include "support/BoardFixture.h"
#include "support/BoardInside.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QTextItem>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qxtest;

namespace
{
// Lets queued focus, layout and editor-closing events run, then deletes what was marked for
// deletion. Five rounds are used because handling one event can post further ones.
void Settle()
{
    for (int i = 0; i < 5; i++)
        QApplication::processEvents();
    // processEvents, called without a running event loop, does not deliver deferred deletes.
    // Without this line a closed editor would stay a child of its list, and a count of the list's
    // line edits would include it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Sends the press and the release directly, so both are handled before the call returns. The
// events carry no text, so a key sent this way works as a command and types nothing; the tests use
// setText for typing. The widget must outlive the press, because the release goes to the same
// pointer.
void Key(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// A base board with RAM mapped and the words at 01000, the PC at 01000.
struct Machine
{
    // The board is filled before the debugger is attached, and the top address is set last so that
    // a listing starts at the first of the given words.
    explicit Machine(const std::vector<uint16_t>& words = {})
    {
        SetUpProgramBoard(board, words);
        debugger.AttachBoard(&board);
        debugger.m_wTopAddress = 01000;
    }
    // Declared before the debugger, which holds a pointer to it, so the board is destroyed after
    // the debugger.
    CMotherBoard board;
    CDebugger debugger;
};

// ---------------------------------------------------------------------------
// The editable list

struct EditList
{
    // Builds a list of three rows and two columns, with column 0 read-only, and a plain line edit
    // below it to take the focus away. The handlers record what the list reports and write no cell
    // text.
    EditList()
    {
        list.Model().Reset(3, 2);
        list.Model().SetColumnReadOnly(0);
        // The first handler is the veto: its result decides whether the second one is called. Both
        // capture this, so a test can change accept between two edits of the same list.
        list.SetCommitHandlers(
            [this](int row, int column, const QString& text)
            {
                asked.push_back({row, column, text});
                return accept;
            },
            [this](int row, int column, const QString& text)
            {
                // As the register pane does: the cell is no longer edited.
                list.Model().ClearEditing(row, column);
                changed.push_back({row, column, text});
            });
        list.resize(300, 200);
        // Both widgets join the window before it is shown, so that show() makes them visible too
        // and they can take the focus.
        other.setParent(&window);
        list.setParent(&window);
        other.move(0, 220);
        window.resize(300, 300);
        window.show();
        window.activateWindow();
        Settle();
    }
    // Opens the editor of a cell and returns it, or null if the list opened none. Focusing the
    // list first takes the focus from an editor still open elsewhere, which ends that edit as
    // leaving it would. The new editor is then focused explicitly so that a later move away from
    // it is a real loss of focus.
    QLineEdit* Open(int row, int column)
    {
        list.setFocus();
        list.edit(list.Model().index(row, column));
        Settle();
        if (list.Editor())
            list.Editor()->setFocus();
        Settle();
        return list.Editor();
    }
    // Reads the model's own flag. While it is set, SetCellValue leaves the cell alone and returns
    // false.
    bool Editing(int row, int column) const { return list.Model().Cell(row, column)->editing; }

    // One call of a commit handler, comparable as a whole so that a test can match the exact list
    // of calls.
    struct COMMIT
    {
        int row, column;
        QString text;
        bool operator==(const COMMIT&) const = default;
    };
    // Declared first and so destroyed last: the two child widgets are gone by then and have left
    // their parent, which would otherwise try to delete members it does not own.
    QWidget window;
    CMultiEditListCtrl list;
    QLineEdit other;
    bool accept = true;
    // asked gets an entry whenever the veto handler runs, changed only after an accepted commit. A
    // text the validator stops shows up in neither.
    std::vector<COMMIT> asked, changed;
};
} // namespace

TEST(MultiEditList, EnterOffersTheTextAndTheOwnerMayRefuseIt)
{
    EditList e;
    // The arguments are the value, then the row, then the column. The value 5 is shown as six
    // octal digits, 000005.
    e.list.Model().SetCellValue(5, 1, 1, true);
    QLineEdit* editor = e.Open(1, 1);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "000005");
    EXPECT_TRUE(e.Editing(1, 1));

    // Refused: nothing handed over, the editor closes and the cell takes
    // updates again.
    e.accept = false;
    editor->setText("17");
    Key(editor, Qt::Key_Return);
    Settle();
    EXPECT_EQ(e.asked, (std::vector<EditList::COMMIT>{{1, 1, "17"}}));
    EXPECT_TRUE(e.changed.empty());
    EXPECT_EQ(e.list.Editor(), nullptr);
    // The fixture clears the flag in its second handler, which a refusal does not reach, so here
    // the list itself has to free the cell.
    EXPECT_FALSE(e.Editing(1, 1));
    EXPECT_TRUE(e.list.Model().SetCellValue(6, 1, 1, true));

    // Accepted: asked, then told, with the row, column and typed text.
    e.accept = true;
    editor = e.Open(2, 1);
    ASSERT_NE(editor, nullptr);
    editor->setText("0 nz");
    // Key_Enter is the keypad's key and Key_Return the main one; this edit uses the former and the
    // one before it the latter, so both are covered.
    Key(editor, Qt::Key_Enter);
    Settle();
    // asked still holds the refused 17 from before, hence the look at its last entry; changed has
    // the accepted edit alone.
    EXPECT_EQ(e.asked.back(), (EditList::COMMIT{2, 1, "0 nz"}));
    EXPECT_EQ(e.changed, (std::vector<EditList::COMMIT>{{2, 1, "0 nz"}}));
    EXPECT_EQ(e.list.Editor(), nullptr);
    EXPECT_FALSE(e.Editing(2, 1));
}

TEST(MultiEditList, RefreshesLeaveTheTypedTextAloneAndEscapeFreesTheCell)
{
    EditList e;
    e.list.Model().SetCellValue(1, 0, 1, true);
    QLineEdit* editor = e.Open(0, 1);
    ASSERT_NE(editor, nullptr);
    editor->setText("777");
    // While the editor is open the owner's refreshes leave the typed text
    // and the cell alone.
    for (uint16_t v = 2; v < 6; v++)
        EXPECT_FALSE(e.list.Model().SetCellValue(v, 0, 1, true));
    EXPECT_EQ(editor->text(), "777");
    // The cell keeps the value from before the edit, not the last of the refused refreshes 2 to 5.
    EXPECT_EQ(e.list.Model().Cell(0, 1)->text, "000001");
    Key(editor, Qt::Key_Escape);
    Settle();
    EXPECT_EQ(e.list.Editor(), nullptr);
    EXPECT_FALSE(e.Editing(0, 1));
    EXPECT_TRUE(e.asked.empty());
    // The first refresh after Escape gets through, which shows that cancelling cleared the flag
    // without help from a handler.
    EXPECT_TRUE(e.list.Model().SetCellValue(7, 0, 1, true));
    EXPECT_EQ(e.list.Model().Cell(0, 1)->text, "000007");
}

namespace
{
enum EDIT_END
{
    END_ENTER,
    END_ESCAPE,
    END_TAB,
    END_CLICK_ELSEWHERE, // the focus goes to another widget of the window
    END_OTHER_WINDOW,    // another window takes the focus for a while
};

// One row of the table below: the text put into an editor that showed 000005, how the edit ends,
// and the state expected afterwards. An open editor need not mean a refusal, since switching
// windows leaves it open without one.
struct EDIT_CASE
{
    const char* what;
    const char* typed;
    EDIT_END end;
    bool applied; // the owner is offered the typed text
    bool open;    // the editor is still open afterwards
    bool refused; // and says why the text was not taken
};

// Ends the edit in the given way and lets the consequences run. If the edit closed, the caller's
// editor pointer is no longer usable after this.
void EndEdit(EditList& e, QLineEdit* editor, EDIT_END end)
{
    switch (end)
    {
    case END_ENTER:
        Key(editor, Qt::Key_Return);
        break;
    case END_ESCAPE:
        Key(editor, Qt::Key_Escape);
        break;
    case END_TAB:
        Key(editor, Qt::Key_Tab);
        break;
    case END_CLICK_ELSEWHERE:
        // Moving the focus gives the editor a genuine FocusOut with the mouse as its reason.
        e.other.setFocus(Qt::MouseFocusReason);
        break;
    case END_OTHER_WINDOW:
    {
        // Only the event is sent and no window is really switched, so the case does not depend on
        // a window manager. The reason in the event is what tells it from a click elsewhere.
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(editor, &out);
        break;
    }
    }
    Settle();
}
} // namespace

TEST(MultiEditList, EnterAndLeavingApplyEscapeCancelsAndARefusedTextIsNeverWritten)
{
    // The validator below wants one to six octal digits, so 9, 19 and the empty text fail it.
    // Enter commits even the unchanged 000005, while leaving the cell with that text offers
    // nothing to the owner.
    const EDIT_CASE cases[] = {
        {"Enter", "17", END_ENTER, true, false, false},
        {"Enter on the shown text", "000005", END_ENTER, true, false, false},
        {"Esc", "17", END_ESCAPE, false, false, false},
        {"a click elsewhere", "17", END_CLICK_ELSEWHERE, true, false, false},
        {"a click elsewhere, nothing changed", "000005", END_CLICK_ELSEWHERE, false, false, false},
        {"Tab", "17", END_TAB, true, false, false},
        {"another window for a while", "17", END_OTHER_WINDOW, false, true, false},
        {"Enter on a refused text", "9", END_ENTER, false, true, true},
        {"a click elsewhere on a refused text", "9", END_CLICK_ELSEWHERE, false, true, true},
        {"a click elsewhere on an empty text", "", END_CLICK_ELSEWHERE, false, true, true},
        {"Tab on a refused text", "19", END_TAB, false, true, true},
    };
    for (const EDIT_CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        EditList e;
        // The validator is created with the parent it is handed, which then owns and deletes it.
        e.list.SetValidatorFactory(
            [](int, int, QObject* parent)
            { return new QRegularExpressionValidator(QRegularExpression("[0-7]{1,6}"), parent); });
        e.list.Model().SetCellValue(5, 1, 1, true);
        QLineEdit* editor = e.Open(1, 1);
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor->text(), "000005");
        // setText is not held back by the validator as typing is, so a bad text such as 19 can be
        // put in whole and met when the edit ends.
        editor->setText(QString::fromUtf8(c.typed));
        EndEdit(e, editor, c.end);

        if (c.applied)
            EXPECT_EQ(e.changed, (std::vector<EditList::COMMIT>{{1, 1, QString::fromUtf8(c.typed)}}));
        else
            EXPECT_TRUE(e.asked.empty());
        // Editor and flag have to agree: a cell flagged without an editor would stay deaf to
        // refreshes, and an editor without the flag would have its cell changed underneath it.
        EXPECT_EQ(e.list.Editor() != nullptr, c.open);
        EXPECT_EQ(e.Editing(1, 1), c.open);
        EXPECT_EQ(e.list.Model().Cell(1, 1)->text, "000005") << "the owner, not the list, writes the cell";
        if (!c.open)
            continue;
        // It must be the same editor, not a new one opened on the cell, or the typed text and the
        // cursor position would be lost.
        ASSERT_EQ(e.list.Editor(), editor);
        EXPECT_EQ(editor->text(), QString::fromUtf8(c.typed)) << "nothing typed is lost";
        EXPECT_EQ(!e.list.Refusal().isEmpty(), c.refused);
        if (c.refused)
        {
            // The message quotes the offending text. For the empty one this looks for a bare pair
            // of guillemets.
            EXPECT_TRUE(e.list.Refusal().contains(QString::fromUtf8("«%1»").arg(c.typed)));
            EXPECT_EQ(editor->toolTip(), e.list.Refusal());
            EXPECT_FALSE(editor->styleSheet().isEmpty()) << "the editor turns red";
        }
        // Mended, then Enter: the mark goes and the text is taken.
        editor->setFocus();
        editor->setText("12");
        // The mark goes as soon as the text changes, before Enter is pressed.
        EXPECT_TRUE(e.list.Refusal().isEmpty());
        EXPECT_TRUE(editor->styleSheet().isEmpty());
        Key(editor, Qt::Key_Return);
        Settle();
        // Exactly one entry: the earlier text of these cases was not handed over at any point.
        EXPECT_EQ(e.changed, (std::vector<EditList::COMMIT>{{1, 1, "12"}}));
        EXPECT_EQ(e.list.Editor(), nullptr);
    }
}

TEST(MultiEditList, CtrlEOpensTheSelectedRowsEditableCellAndF2IsLeftToTheWindow)
{
    EditList e;
    e.list.setFocus();
    e.list.setCurrentIndex(e.list.Model().index(2, 0)); // the row's read-only name
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    // F2 is the usual edit key of Qt's item views, so the list has to pass it up deliberately for
    // the window to get it.
    QApplication::sendEvent(&e.list, &f2);
    Settle();
    EXPECT_EQ(e.list.Editor(), nullptr);
    QKeyEvent ctrlE(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier);
    QApplication::sendEvent(&e.list, &ctrlE);
    Settle();
    ASSERT_NE(e.list.Editor(), nullptr);
    // The current cell was column 0 of row 2; the shortcut kept the row and moved to its editable
    // column.
    EXPECT_EQ(e.list.EditIndex(), e.list.Model().index(2, 1));
    EXPECT_TRUE(e.Editing(2, 1));
}

TEST(MultiEditList, OneEditorAtATimeAndNoneOnReadOnlyCells)
{
    EditList e;
    QLineEdit* first = e.Open(0, 1);
    ASSERT_NE(first, nullptr);
    // Opening the second cell takes the focus from the first, whose text is unchanged. That edit
    // therefore closes without a commit, which is why asked is still empty at the end.
    QLineEdit* second = e.Open(2, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(e.Editing(0, 1));
    EXPECT_TRUE(e.Editing(2, 1));
    // Counts the real child widgets, so an old editor that was hidden but not deleted would fail
    // here.
    EXPECT_EQ(e.list.findChildren<QLineEdit*>().size(), 1);
    Key(second, Qt::Key_Escape);
    Settle();

    EXPECT_EQ(e.Open(1, 0), nullptr);
    EXPECT_FALSE(e.Editing(1, 0));

    // Enter or Esc outside an editor changes nothing.
    e.list.setFocus();
    Key(&e.list, Qt::Key_Return);
    Key(&e.list, Qt::Key_Escape);
    Settle();
    EXPECT_EQ(e.list.Editor(), nullptr);
    EXPECT_TRUE(e.asked.empty());
}

TEST(MultiEditList, TextTheValidatorRefusesKeepsTheEditorOpen)
{
    EditList e;
    e.list.SetValidatorFactory(
        [](int, int, QObject* parent)
        { return new QRegularExpressionValidator(QRegularExpression("[0-7]{1,6}"), parent); });
    QLineEdit* editor = e.Open(0, 1);
    ASSERT_NE(editor, nullptr);
    editor->clear();
    Key(editor, Qt::Key_Return);
    Settle();
    EXPECT_EQ(e.list.Editor(), editor);
    // The validator is consulted before the owner: a text it turns down does not reach the veto
    // handler.
    EXPECT_TRUE(e.asked.empty());
    EXPECT_FALSE(e.list.Refusal().isEmpty());
    editor->setText("12");
    Key(editor, Qt::Key_Return);
    Settle();
    EXPECT_EQ(e.changed, (std::vector<EditList::COMMIT>{{0, 1, "12"}}));
}

// ---------------------------------------------------------------------------
// The listing

namespace
{
// A listing pane on its own machine. ShowRows sets the pane's height in rows, so the tests do not
// depend on the font or the style.
struct Listing
{
    explicit Listing(const std::vector<uint16_t>& words) : m(words)
    {
        listing.SetDebugger(&m.debugger);
        listing.resize(500, 300);
        listing.show();
        Settle();
    }
    int RowHeight() const { return listing.verticalHeader()->defaultSectionSize(); }
    // A pane height that shows exactly n rows.
    void ShowRows(int n)
    {
        // What the pane needs besides its rows, such as the frame and a header. The extra half row
        // keeps the count stable: with rows of 20 pixels and n = 4 the viewport is 90 high, and 90
        // / 20 is 4.
        const int chrome = listing.height() - listing.viewport()->height();
        listing.resize(500, chrome + n * RowHeight() + RowHeight() / 2);
        Settle();
    }
    // Declared before the pane so that the debugger it points to outlives it.
    Machine m;
    CDebugCtrl listing;
};

// 01000: twelve NOPs, then MOV #1,R0 (4), MOV 16(R1),@#177560 (6), NOPs.
std::vector<uint16_t> ListingWords()
{
    // Twelve words take 24 bytes, 030 in octal, so the first MOV is at 01030, the second at 01034
    // and the NOPs go on from 01042. The tests below rely on these addresses.
    std::vector<uint16_t> w(12, 000240);
    for (uint16_t x : {012700, 1, 016137, 016, 0177560})
        w.push_back(x);
    w.resize(64, 000240);
    return w;
}
} // namespace

TEST(Listing, ResizeKeepsTheTopAndTheSelection)
{
    Listing l(ListingWords());
    l.ShowRows(10);
    EXPECT_EQ(l.listing.RowCount(), 10);
    EXPECT_EQ(l.listing.viewport()->height() / l.RowHeight(), 10);
    l.listing.SelectRow(6);
    // Six one-word instructions lie above row 6, so it is at 01000 + 014.
    EXPECT_EQ(l.m.debugger.GetCursorAddress(), 01014);

    l.ShowRows(15);
    EXPECT_EQ(l.listing.RowCount(), 15);
    EXPECT_EQ(l.m.debugger.m_wTopAddress, 01000);
    EXPECT_EQ(l.listing.CursorRow(), 6);
    // Fifteen rows are twelve NOPs, both MOVs and one more NOP: 24 + 4 + 6 + 2 = 36 bytes, which
    // ends the page at 01044.
    EXPECT_EQ(l.m.debugger.GetPageEndAddress(), 01000 + 12 * 2 + 4 + 6 + 2);

    // Too small for the selected row: no cursor; larger again: it is back.
    l.ShowRows(4);
    EXPECT_EQ(l.listing.RowCount(), 4);
    EXPECT_EQ(l.listing.CursorRow(), -1);
    EXPECT_FALSE(l.m.debugger.HasCursor());
    l.ShowRows(8);
    // The row was remembered while it did not fit. Eight rows are enough to show row 6 again, with
    // no new selection made.
    EXPECT_EQ(l.listing.CursorRow(), 6);
    EXPECT_EQ(l.m.debugger.m_wTopAddress, 01000);
    EXPECT_TRUE(l.m.debugger.HasCursor());
}

TEST(Listing, UpAndDownMoveTheTopOnlyAtTheEdges)
{
    Listing l(ListingWords());
    l.ShowRows(6);
    // At the first row Up moves the top back by a fixed two bytes; at the last row Down moves it
    // on by the length of the instruction at the top. The case of 01014 shows which length counts:
    // the six rows end at 01030, where a four-byte MOV comes next, yet the top moves by two
    // because it is a NOP itself.
    const struct
    {
        uint16_t top;
        int row;
        int key;
        uint16_t newTop;
        int newRow;
    } cases[] = {
        {01000, 0, Qt::Key_Up, 00776, 0},   // back two bytes
        {01026, 0, Qt::Key_Up, 01024, 0},   // into the middle of MOV #1,R0
        {01000, 3, Qt::Key_Up, 01000, 2},   // only the selection moves
        {01000, 2, Qt::Key_Down, 01000, 3}, //
        {01012, 5, Qt::Key_Down, 01014, 5}, // one NOP on
        {01014, 5, Qt::Key_Down, 01016, 5}, // the top is a NOP too
        {01030, 5, Qt::Key_Down, 01034, 5}, // MOV #1,R0: four bytes
        {01034, 5, Qt::Key_Down, 01042, 5}, // MOV 16(R1),@#177560: six
    };
    for (const auto& c : cases)
    {
        // The top is set behind the pane's back, so Refresh has to rebuild the rows before one of
        // them is selected.
        l.m.debugger.m_wTopAddress = c.top;
        l.listing.Refresh();
        l.listing.SelectRow(c.row);
        l.listing.setFocus();
        Key(&l.listing, c.key);
        EXPECT_EQ(l.m.debugger.m_wTopAddress, c.newTop) << std::oct << c.top << " row " << c.row;
        EXPECT_EQ(l.listing.CursorRow(), c.newRow) << std::oct << c.top << " row " << c.row;
        EXPECT_EQ(l.listing.Model().Row(0).address, c.newTop);
    }

    // Page Down starts the page where the last one ended; Page Up goes back
    // two bytes a row; the wheel moves three rows a notch.
    l.m.debugger.m_wTopAddress = 01020;
    // Six rows from 01020 are four NOPs and the two MOVs, 18 bytes, so the page ends at 01042.
    const uint16_t end = l.m.debugger.GetPageEndAddress();
    Key(&l.listing, Qt::Key_PageDown);
    EXPECT_EQ(l.m.debugger.m_wTopAddress, end);
    Key(&l.listing, Qt::Key_PageUp);
    // Six rows at two bytes are 12, which gives 01026 and not the 01020 the page came from: going
    // back does not measure the instructions.
    EXPECT_EQ(l.m.debugger.m_wTopAddress, end - 12);
    l.m.debugger.m_wTopAddress = 01000;
    // An angle of 120 is one notch, and negative means down. The three rows passed are NOPs, so
    // the top moves by six bytes. The event goes to the viewport, where a scrolling view receives
    // its wheel events.
    QWheelEvent down(QPointF(10, 10), QPointF(10, 10), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(l.listing.viewport(), &down);
    EXPECT_EQ(l.m.debugger.m_wTopAddress, 01006);
}

namespace
{
// Records what a paint draws: each text with the pen it was drawn with, and
// where the pictures go.
class RecordingEngine : public QPaintEngine
{
public:
    struct TEXT
    {
        QString text;
        QColor colour;
        QPointF at;
    };
    // By claiming all features the engine gets the painter's calls as they are, without emulation.
    // In return it has to apply the transform itself.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // A state update carries just the parts that changed, so the pen and the transform are kept
    // here until the next text is drawn.
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyPen)
            m_Pen = state.pen();
        if (state.state() & DirtyTransform)
            m_Transform = state.transform();
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        // The point is the start of the baseline in the painter's coordinates. Mapping it gives
        // device positions that can be compared with the rows' rectangles.
        texts.push_back({item.text(), m_Pen.color(), m_Transform.map(p)});
    }
    // Pictures and shapes are swallowed, since the test reads texts alone.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLineF*, int) override {}
    Type type() const override { return QPaintEngine::User; }

    std::vector<TEXT> texts;

private:
    QPen m_Pen;
    QTransform m_Transform;
};

// A paint device of a given size whose engine keeps the texts in place of pixels. Its metrics are
// fixed, so the screen does not influence the recording.
class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(QSize size) : m_Size(size) {}
    QPaintEngine* paintEngine() const override { return &m_Engine; }
    RecordingEngine& Engine() { return m_Engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m)
        {
        case PdmWidth:
            return m_Size.width();
        case PdmHeight:
            return m_Size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0x7FFFFFFF;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt passes this ratio as an integer multiplied by a fixed scale, so a ratio of one is
            // the scale itself.
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(m);
        }
    }

private:
    QSize m_Size;
    // Mutable because paintEngine() is const but has to hand out an engine that can be written to.
    mutable RecordingEngine m_Engine;
};
} // namespace

TEST(Listing, OneRowIsPaintedAsColouredRuns)
{
    Listing l({012700, 0100, 016137, 016, 0177560});
    l.ShowRows(4);
    RecordingDevice device(l.listing.viewport()->size());
    l.listing.viewport()->render(&device);
    // The viewport is rendered at the device's origin, so this rectangle and the recorded
    // positions share one coordinate system. The filter below picks the texts whose baseline lies
    // within the row.
    const QRect row0 = l.listing.visualRect(l.listing.Model().index(0, 1));
    std::vector<RecordingEngine::TEXT> row;
    for (const auto& t : device.Engine().texts)
        if (t.at.y() > row0.top() && t.at.y() <= row0.bottom() + 1)
            row.push_back(t);
    // Runs are compared from left to right, whatever order the delegate and the view drew them in.
    std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.at.x() < b.at.x(); });
    std::vector<std::pair<QString, QColor>> runs;
    for (const auto& t : row)
        runs.push_back({t.text, t.colour});
    // Punctuation has its own colour and so its own run: #100,R0 becomes four of them. The words
    // are a single run with a leading blank.
    const std::vector<std::pair<QString, QColor>> expected = {
        {"001000", QColor(0x66, 0, 0)},      {"MOV", QColor(0, 0, 0xCC)},     {"#", QColor(0x33, 0x33, 0x33)},
        {"100", QColor(0xFF, 0x66, 0)},      {",", QColor(0x33, 0x33, 0x33)}, {"R0", QColor(0, 0x66, 0xCC)},
        {" 012700 000100", QColor(0, 0, 0)},
    };
    EXPECT_EQ(runs, expected);

    // A column too narrow for the arguments: the runs end with the one that
    // crosses its edge, the words end in an ellipsis.
    const int digit = l.listing.fontMetrics().horizontalAdvance('0');
    // In a font of equal widths, "16" covers the first two digits, "(" the third, and "R1" starts
    // in the fourth and crosses the edge. The bracket after it would begin outside.
    l.listing.setColumnWidth(CListingModel::COLUMN_ARGUMENTS, 2 * 4 + 4 * digit);
    // The words are the last column, which takes what the pane leaves it.
    int width = l.listing.width() - l.listing.viewport()->width() + 2 * 4 + 8 * digit;
    // This sum reads the narrowed arguments column, so it has to come after setColumnWidth. What
    // is left for the words is about eight digits, far less than the three words of the second MOV
    // need.
    for (int c = 0; c < CListingModel::COLUMN_WORDS; c++)
        width += l.listing.columnWidth(c);
    l.listing.resize(width, l.listing.height());
    Settle();
    RecordingDevice narrow(l.listing.viewport()->size());
    l.listing.viewport()->render(&narrow);
    const QRect row1 = l.listing.visualRect(l.listing.Model().index(1, 1));
    QStringList texts;
    for (const auto& t : narrow.Engine().texts)
        if (t.at.y() > row1.top() && t.at.y() <= row1.bottom() + 1)
            texts << t.text;
    // MOV 16(R1),@#177560: "16", "(", "R1" fill the four digits' width.
    EXPECT_TRUE(texts.contains("R1")) << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains(")")) << texts.join('|').toStdString();
    // contains() compares whole entries, so 177560 as part of the words column's longer text would
    // not match here.
    EXPECT_FALSE(texts.contains("177560")) << texts.join('|').toStdString();
    bool elided = false;
    for (const QString& t : texts)
        elided = elided || t.endsWith(QChar(0x2026));
    EXPECT_TRUE(elided) << texts.join('|').toStdString();
}

TEST(Listing, TheCurrentInstructionMarkerLiesOverTheBreakpoint)
{
    Listing l({000240, 000240, 000240});
    l.ShowRows(3);
    l.m.debugger.AddBreakpoint(01000);
    l.m.debugger.AddBreakpoint(01002);
    // Register 7 is the PC. Row 0 now has both markers, row 1 a breakpoint alone and row 2
    // neither.
    l.m.board.SetCpuRegister(7, 01000);
    l.listing.Refresh();
    QImage image(l.listing.viewport()->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    l.listing.viewport()->render(&image);
    const QRect both = l.listing.visualRect(l.listing.Model().index(0, 0));
    const QRect breakpoint = l.listing.visualRect(l.listing.Model().index(1, 0));
    const QRect none = l.listing.visualRect(l.listing.Model().index(2, 0));
    // Counts clearly red and clearly yellow pixels in a cell. The limits on green, below 90 and
    // above 180, keep a pixel from being both, and blended edge pixels between them count as
    // neither.
    auto redness = [&image](const QRect& r)
    {
        int red = 0, yellow = 0;
        for (int y = r.top(); y <= r.bottom(); y++)
            for (int x = r.left(); x <= r.right(); x++)
            {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                    red++;
                if (c.red() > 200 && c.green() > 180 && c.blue() < 60)
                    yellow++;
            }
        return std::pair{red, yellow};
    };
    const auto [bothRed, bothYellow] = redness(both);
    const auto [bpRed, bpYellow] = redness(breakpoint);
    const auto [noneRed, noneYellow] = redness(none);
    // The limits of 60 and 40 pixels ask for a marker of visible size without fixing its exact
    // shape.
    EXPECT_GT(bpRed, 60);
    EXPECT_EQ(bpYellow, 0);
    EXPECT_GT(bothYellow, 40);
    EXPECT_LT(bothRed, bpRed); // the arrow covers part of the circle
    // Some red must remain, so that a breakpoint can still be seen on the current instruction.
    EXPECT_GT(bothRed, 0);
    EXPECT_EQ(noneRed + noneYellow, 0);
}

TEST(DebugAddressDlg, FieldsTakeOctalWordsOnlyAndOkGivesBoth)
{
    CDebugAddressDlg dialog(0100000, 01000);
    EXPECT_EQ(dialog.ListingField()->text(), "100000");
    EXPECT_EQ(dialog.DumpField()->text(), "1000");
    QPushButton* ok = dialog.Buttons()->button(QDialogButtonBox::Ok);
    // 177777 is the largest 16-bit word and 200000 the first value beyond it, though both have six
    // octal digits: checking the digits alone would not be enough.
    const struct
    {
        const char* text;
        bool accepted;
    } cases[] = {{"177777", true}, {"0", true}, {"200000", false}, {"8", false},
                 {"19", false},    {"", false}, {"277777", false}, {"-1", false}};
    for (const auto& c : cases)
    {
        dialog.DumpField()->setText(c.text);
        EXPECT_EQ(dialog.DumpField()->hasAcceptableInput(), c.accepted) << c.text;
        // The listing field stays valid throughout, so the button follows the dump field here.
        EXPECT_EQ(ok->isEnabled(), c.accepted) << c.text;
    }
    dialog.ListingField()->setText("1234");
    dialog.DumpField()->setText("177600");
    // The digits are read as octal, leading zero or not: 1234 gives 01234.
    EXPECT_EQ(dialog.ListingAddress(), 01234);
    EXPECT_EQ(dialog.DumpAddress(), 0177600);
}

// ---------------------------------------------------------------------------
// The register and memory pane

namespace
{
// Makes each edit on the debugger at once and keeps a note of it.
class DirectEdits : public CDumpEditTarget
{
public:
    explicit DirectEdits(CDebugger& debugger) : m_Debugger(debugger) {}
    void SetCpuRegister(int n, uint16_t value) override
    {
        // The log has the values in decimal, so octal 12 typed in a cell is logged as 10.
        log.push_back("cpu " + std::to_string(n) + " " + std::to_string(value));
        // The expectation makes a test fail if the debugger turns the edit down, which the pane
        // could not report through this void interface.
        EXPECT_TRUE(m_Debugger.SetRegister(n, value));
    }
    void SetSystemRegister(int number, uint16_t value) override
    {
        log.push_back("port " + std::to_string(number) + " " + std::to_string(value));
        EXPECT_TRUE(m_Debugger.SetPortValue(number, value));
    }
    void SetMemoryWord(uint16_t address, uint16_t value) override
    {
        log.push_back("word " + std::to_string(address) + " " + std::to_string(value));
        EXPECT_TRUE(m_Debugger.SetMemoryWord(address, value));
    }
    void SetMemoryControl(int which, uint16_t value) override
    {
        log.push_back("control " + std::to_string(which) + " " + std::to_string(value));
        EXPECT_TRUE(m_Debugger.SetMemoryControl(which, value));
    }
    std::vector<std::string> log;

private:
    CDebugger& m_Debugger;
};

// The pane on its own machine, with edits that take effect at once. The order of the members
// matters: the edits refer to the debugger in m, and the pane, destroyed first, points to both.
struct Dump
{
    Dump() : edits(m.debugger)
    {
        pane.SetDebugger(&m.debugger);
        pane.SetEditTarget(&edits);
        pane.resize(700, 800);
        pane.show();
        pane.activateWindow();
        Settle();
    }
    // Types the text into the cell's editor and presses Enter.
    bool Type(CMultiEditListCtrl* list, int row, int column, const QString& text)
    {
        list->setFocus();
        list->edit(list->Model().index(row, column));
        Settle();
        QLineEdit* editor = list->Editor();
        if (!editor)
            return false;
        editor->setFocus();
        editor->setText(text);
        Key(editor, Qt::Key_Return);
        Settle();
        // True means that an editor opened, not that the text was taken: a refused text returns
        // true as well and leaves the editor open.
        return true;
    }
    std::string Text(CMultiEditListCtrl* list, int row, int column) const
    {
        return list->Model().Cell(row, column)->text;
    }
    // The model's mark for a changed value, not a colour read from the screen.
    bool Red(CMultiEditListCtrl* list, int row, int column) const
    {
        return list->Model().Cell(row, column)->changed;
    }
    Machine m;
    DirectEdits edits;
    CMemoryDumpCtrl pane;
};
} // namespace

TEST(MemoryDump, AnEditInAWrappedRowWritesTheWrappedAddress)
{
    Dump d;
    // Every word holds its own address with the top bit set, so a cell's text shows which address
    // it was read from.
    for (uint16_t a = 0; a < 01000; a += 2)
        d.m.board.WriteMemoryWord(a, static_cast<uint16_t>(0100000 | a));
    d.pane.ShowMemory(0177777);
    // An odd address is rounded down to the word that contains it.
    EXPECT_EQ(d.pane.DumpAddress(), 0177776);
    CMultiEditListCtrl* memory = d.pane.MemoryList();
    EXPECT_EQ(d.Text(memory, 0, 0), "177776");
    EXPECT_EQ(d.Text(memory, 0, 2), "100000");
    // A row covers four words, so the second one starts eight bytes after 0177776, which wraps to
    // 000006.
    EXPECT_EQ(d.Text(memory, 1, 0), "000006");
    EXPECT_EQ(d.Text(memory, 1, 1), "100006");

    // 12 into the word after 0177776: it goes to 0, and its characters are blanks.
    ASSERT_TRUE(d.Type(memory, 0, 2, "12"));
    EXPECT_EQ(d.edits.log, (std::vector<std::string>{"word 0 10"}));
    EXPECT_EQ(d.m.board.PeekWord(0), 012);
    EXPECT_EQ(d.Text(memory, 0, 2), "000012");
    // Column 5 has two characters for each word, so the second word's are at positions 2 and 3.
    // The bytes 012 and 0 cannot be printed.
    EXPECT_EQ(QString::fromStdString(d.Text(memory, 0, 5)).mid(2, 2), "  ");
    EXPECT_FALSE(memory->Model().Cell(0, 2)->editing);

    // A dump at 0177600: row 16 is 000000, and an edit there writes 4.
    d.pane.ShowMemory(0177600);
    EXPECT_EQ(d.Text(memory, 15, 0), "177770");
    EXPECT_EQ(d.Text(memory, 16, 0), "000000");
    // Row 63 is 63 * 8 = 504 bytes, or 0770, past the start: 0177600 + 0770 wraps to 000570.
    EXPECT_EQ(d.Text(memory, 63, 0), "000570");
    ASSERT_TRUE(d.Type(memory, 16, 3, "4444"));
    // Column 3 is the third word of the row, at 0 + 4, and octal 4444 is 2340 in decimal.
    EXPECT_EQ(d.edits.log.back(), "word 4 2340");
    EXPECT_EQ(d.m.board.PeekWord(4), 04444);
}

TEST(MemoryDump, RegisterEditsAndThePswKeepingItsHighBits)
{
    Dump d;
    d.m.board.SetPSW(0006340);
    d.pane.RefreshRegisters();
    CMultiEditListCtrl* cpu = d.pane.CpuList();
    // The low byte 0340 is priority 7 with no flags set. The digit comes first and the flags have
    // fixed places after it.
    EXPECT_EQ(d.Text(cpu, 8, 1), "7     ");
    ASSERT_TRUE(d.Type(cpu, 8, 1, "0 nz"));
    // Priority 0 with N (010) and Z (04) makes 014, or 12. The pane sends this low part alone;
    // keeping the high bits 06000 is left to the debugger, as the next check shows.
    EXPECT_EQ(d.edits.log, (std::vector<std::string>{"cpu 8 12"}));
    EXPECT_EQ(d.m.board.Cpu().m_nPSW, 0006014);
    EXPECT_EQ(d.Text(cpu, 8, 1), "0 NZ  ");
    EXPECT_TRUE(d.Red(cpu, 8, 1));

    // R0 in octal; a system register by its number; cells that are names,
    // the floppy controller's registers and the characters open no editor.
    ASSERT_TRUE(d.Type(cpu, 0, 1, "177777"));
    EXPECT_EQ(d.m.board.Cpu().m_R[0], 0177777);
    EXPECT_EQ(d.Text(cpu, 0, 1), "177777");
    EXPECT_TRUE(d.Red(cpu, 0, 1));
    ASSERT_TRUE(d.Type(d.pane.SystemList(), 4, 3, "7")); // 0177710: the timer counter, read-only on the bus
    EXPECT_EQ(d.edits.log.back(), "port 8 7");
    ASSERT_TRUE(d.Type(d.pane.SystemList(), 3, 1, "1330"));
    // Octal 1330 is 512 + 192 + 24 = 728.
    EXPECT_EQ(d.edits.log.back(), "port 3 728");
    EXPECT_EQ(d.m.debugger.GetPortValue(3), 01330);
    EXPECT_EQ(d.Text(d.pane.SystemList(), 3, 1), "001330");
    const size_t edits = d.edits.log.size();
    EXPECT_FALSE(d.Type(cpu, 0, 0, "1"));
    EXPECT_FALSE(d.Type(d.pane.SystemList(), 6, 3, "1"));
    EXPECT_FALSE(d.Type(d.pane.FddList(), 0, 1, "1"));
    EXPECT_FALSE(d.Type(d.pane.MemoryList(), 0, 5, "1"));
    EXPECT_FALSE(d.Type(d.pane.MemoryList(), 0, 0, "1"));
    EXPECT_EQ(d.edits.log.size(), edits);
    // 8 and 9 are not octal: the editor keeps them from being entered.
    EXPECT_TRUE(d.Type(cpu, 1, 1, "9"));
    // The editor opened and Enter was refused, so it is still there and has to be cancelled before
    // the test goes on.
    EXPECT_NE(cpu->Editor(), nullptr);
    cpu->CancelEdit();
    Settle();
    EXPECT_EQ(d.edits.log.size(), edits);
}

TEST(MemoryDump, ChangedValuesAreRedUntilALaterLookFindsThemSame)
{
    Dump d;
    CMultiEditListCtrl* cpu = d.pane.CpuList();
    d.pane.RefreshRegisters();
    d.pane.RefreshRegisters(); // nothing changed: the marks of the first look stay
    EXPECT_TRUE(d.Red(cpu, 2, 1));
    d.m.board.SetCpuRegister(2, 5);
    d.pane.RefreshRegisters();
    // Register 2 was marked already; register 3 losing its mark is what shows that this look,
    // having found a change, set the marks anew.
    EXPECT_TRUE(d.Red(cpu, 2, 1));
    EXPECT_FALSE(d.Red(cpu, 3, 1));
    EXPECT_EQ(d.Text(cpu, 2, 1), "000005");
    d.m.board.SetCpuRegister(3, 1);
    d.pane.RefreshRegisters();
    // A change in register 3 is enough to clear register 2, whose value is the same as at the last
    // look.
    EXPECT_FALSE(d.Red(cpu, 2, 1));
    EXPECT_TRUE(d.Red(cpu, 3, 1));

    // The same for memory: a word that changed since the last dump is red.
    d.pane.ShowMemory(01000);
    d.m.board.WriteMemoryWord(01002, 7);
    d.pane.ShowMemory(01000);
    EXPECT_TRUE(d.Red(d.pane.MemoryList(), 0, 2));
    EXPECT_FALSE(d.Red(d.pane.MemoryList(), 0, 1));
    d.pane.ShowMemory(01000);
    // A dump that finds no difference keeps the old mark; the next one, with a change at 01000,
    // moves it there.
    EXPECT_TRUE(d.Red(d.pane.MemoryList(), 0, 2));
    d.m.board.WriteMemoryWord(01000, 1);
    d.pane.ShowMemory(01000);
    EXPECT_FALSE(d.Red(d.pane.MemoryList(), 0, 2));
    EXPECT_TRUE(d.Red(d.pane.MemoryList(), 0, 1));
}

TEST(MemoryDump, LookingAtTheKeyboardRegistersStealsNoKey)
{
    Dump d;
    ASSERT_TRUE(d.m.board.PressKey(0101, 060));
    const uint16_t status = d.m.debugger.GetPortValue(0);
    // The ready bit has to be set first, or its being unchanged at the end would prove nothing.
    ASSERT_TRUE(status & 0200);
    d.pane.ShowMemory(0177600);
    d.pane.RefreshRegisters();
    // Row 6 starts at 0177600 + 060 and column 2 is the word after it, the key code. A program's
    // read of that register would clear the ready bit, so the pane has to look without the side
    // effects of a bus read.
    EXPECT_EQ(d.Text(d.pane.MemoryList(), 6, 2), "000101"); // 0177662
    EXPECT_EQ(d.Text(d.pane.SystemList(), 1, 1), "000101");
    EXPECT_EQ(d.m.debugger.GetPortValue(0), status);
    EXPECT_TRUE(d.m.board.IsKeyCodePending());
}

TEST(MemoryDump, AnAbandonedEditLeavesTheCellShowingTheMachine)
{
    Dump d;
    CMultiEditListCtrl* cpu = d.pane.CpuList();
    d.pane.RefreshRegisters();
    cpu->setFocus();
    cpu->edit(cpu->Model().index(4, 1));
    Settle();
    ASSERT_NE(cpu->Editor(), nullptr);
    // The machine moves on while the user types, then the user gives up.
    d.m.board.SetCpuRegister(4, 0444);
    d.pane.RefreshRegisters();
    EXPECT_EQ(d.Text(cpu, 4, 1), "000000");
    Key(cpu->Editor(), Qt::Key_Escape);
    Settle();
    // The test does not refresh after Escape, so the pane itself fetches the value that its
    // refresh had to skip during the edit.
    EXPECT_EQ(d.Text(cpu, 4, 1), "000444");
    EXPECT_TRUE(d.Red(cpu, 4, 1));
    EXPECT_TRUE(d.edits.log.empty());
}
