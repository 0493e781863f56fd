// The debugger's panes in the main window on fixture ROMs: the listing follows
// the processor when it stops (also into panes first shown after the stop), breakpoints set in the listing
// stop a run, the register pane's edits reach the machine between frames (also while it runs, and while the
// emulation thread waits on a box), the dump interval refreshes the registers of a running machine (and shows
// a new board's memory), and the address dialog sets both panes.
#include "FrontendTestSupport.h"
#include "board/MotherBoard.h"
#include "commands/CommandTable.h"
#include "debugger/DebugAddressDlg.h"
#include "debugger/DebugCtrl.h"
#include "debugger/MemoryDumpCtrl.h"
#include "debugger/MultiEditListCtrl.h"
#include "session/UiMessageBoxHost.h"
#include "support/RecordingMessageBoxHost.h"

#include <QAction>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace qxtest;

namespace
{
// 0100000: MOV #1000,SP; CLR R0; CALL SUB; MOV R0,@#2000; BR .
// SUB (0100020): INC R0; CALL SUB2; INC R0; RETURN
// SUB2 (0100040): ADD #10,R0; RETURN
std::vector<uint16_t> CallingMonitor()
{
    std::vector<uint16_t> w = {
        012706, 001000,          // 100000 MOV #1000, SP
        005000,                  // 100004 CLR R0
        004737, 0100020,         // 100006 CALL SUB
        010037, 002000,          // 100012 MOV R0, @#2000
        000777,                  // 100016 BR .
        005200,                  // 100020 SUB: INC R0
        004737, 0100040,         // 100022 CALL SUB2
        005200,                  // 100026 INC R0
        000207,                  // 100030 RETURN
        0,      0,       0,      //
        062700, 010,     000207, // 100040 SUB2: ADD #10, R0; RETURN
    };
    return w;
}

// 0100000: MOV #1000,SP; CLR @#2000; BR .   0100012: INC @#2000; INC R2; BR 0100012
std::vector<uint16_t> CountingMonitor()
{
    return {012706, 001000, 005037, 002000, 000777, 005237, 002000, 005202, 000774};
}

void Key(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

class DebuggerFrameTest : public CMainWindowTest<>
{
protected:
    using CMainWindowTest::Frame;
    CMainFrame& Frame(const std::vector<uint16_t>& monitor)
    {
        UseMonitor(monitor);
        EXPECT_TRUE(Frame().Create());
        m_pFrame->resize(1100, 900);
        m_pFrame->show();
        m_pFrame->Pane(ID_VIEW_DEBUG_PANE)->show();
        m_pFrame->Pane(ID_VIEW_DUMP_PANE)->show();
        WaitUntil([] { return false; }, 50);
        return *m_pFrame;
    }
    CMotherBoard& Board() { return *m_pFrame->Board(); }
    CDebugCtrl& Listing() { return *m_pFrame->DebugListing(); }
    CMemoryDumpCtrl& Dump() { return *m_pFrame->DumpView(); }
    // Stopped there, the listing moved, and every report of the stop handled
    // (the frame that stopped has ended).
    bool StoppedAt(uint16_t pc)
    {
        const bool stopped = WaitUntil(
            [&]
            {
                return !Board().IsRunning() && Register(7) == pc &&
                       m_pFrame->Session().Debugger().m_wTopAddress == pc &&
                       Listing().Model().Row(0).address == pc;
            });
        m_pFrame->Session().EmulationThread().RunAtFrameBoundary([] {});
        QApplication::processEvents();
        return stopped;
    }
    bool Type(CMultiEditListCtrl* list, int row, int column, const QString& text)
    {
        list->setFocus();
        list->edit(list->Model().index(row, column));
        QApplication::processEvents();
        QLineEdit* editor = list->Editor();
        if (!editor)
            return false;
        editor->setFocus();
        editor->setText(text);
        Key(editor, Qt::Key_Return);
        QApplication::processEvents();
        return true;
    }
    std::string Cell(CMultiEditListCtrl* list, int row, int column)
    {
        return list->Model().Cell(row, column)->text;
    }
};
} // namespace

TEST_F(DebuggerFrameTest, BreakpointRunStepOverStepOutEditAndContinue)
{
    g_Config.m_bPauseCPUAfterStart = true;
    CMainFrame& frame = Frame(CallingMonitor());
    ASSERT_TRUE(StoppedAt(0100000));
    ASSERT_GE(Listing().RowCount(), 8);
    EXPECT_TRUE(Listing().Model().Row(0).current);

    // Without a selected row the toggle and run to cursor do nothing.
    frame.Action(ID_DEBUG_BREAKPOINT)->trigger();
    EXPECT_TRUE(frame.Session().Debugger().GetBreakpoints().empty());
    frame.Action(ID_DEBUG_RUN_TO_CURSOR)->trigger();
    EXPECT_FALSE(Board().IsRunning());
    // A board without an A16M or SMK512 has no memory mode to set.
    EXPECT_FALSE(Type(Dump().ControllerList(), 0, 1, "20"));
    // The seventh row is the CALL SUB2 inside SUB.
    Listing().SelectRow(6);
    ASSERT_EQ(Listing().Model().Row(6).address, 0100022);
    EXPECT_EQ(Listing().Model().Row(6).mnemonic, "CALL");
    frame.Action(ID_DEBUG_BREAKPOINT)->trigger();
    EXPECT_EQ(frame.Session().Debugger().GetBreakpoints(), (std::vector<uint16_t>{0100022}));
    EXPECT_TRUE(Listing().Model().Row(6).breakpoint);

    Board().RunCPU();
    ASSERT_TRUE(StoppedAt(0100022));
    EXPECT_TRUE(Listing().Model().Row(0).breakpoint && Listing().Model().Row(0).current);
    CMultiEditListCtrl* cpu = Dump().CpuList();
    EXPECT_EQ(Cell(cpu, 0, 1), "000001");
    EXPECT_EQ(Cell(cpu, 7, 1), "100022");
    EXPECT_TRUE(cpu->Model().Cell(7, 1)->changed);

    Board().StepOver();
    ASSERT_TRUE(StoppedAt(0100026));
    EXPECT_EQ(Cell(cpu, 0, 1), "000011");
    EXPECT_TRUE(cpu->Model().Cell(0, 1)->changed); // red after the second stop report too

    Board().StepOut();
    ASSERT_TRUE(StoppedAt(0100012));
    EXPECT_EQ(Cell(cpu, 0, 1), "000012");

    // R0 edited: the listing stays; the machine takes it.
    ASSERT_TRUE(Type(cpu, 0, 1, "100"));
    EXPECT_EQ(Board().Cpu().m_R[0], 0100);
    EXPECT_EQ(frame.Session().Debugger().m_wTopAddress, 0100012);
    EXPECT_EQ(Cell(cpu, 0, 1), "000100");

    Board().RunCPU();
    ASSERT_TRUE(WaitUntil([&] { return Word(02000) == 0100; }));
    // Stopped by hand, shown from 02000 by the address dialog.
    m_pFrame->Session().Stop();
    ASSERT_TRUE(StoppedAt(0100016));
    QTimer::singleShot(0,
                       [&]
                       {
                           auto* dialog = qobject_cast<CDebugAddressDlg*>(QApplication::activeModalWidget());
                           ASSERT_NE(dialog, nullptr);
                           EXPECT_EQ(dialog->ListingField()->text(), "100016");
                           EXPECT_EQ(dialog->DumpField()->text(), "1000");
                           dialog->ListingField()->setText("100020");
                           dialog->DumpField()->setText("2000");
                           dialog->accept();
                       });
    frame.Action(ID_DEBUG_ADDRESS)->trigger();
    EXPECT_EQ(frame.Session().Debugger().m_wTopAddress, 0100020);
    EXPECT_EQ(Listing().Model().Row(0).mnemonic, "INC");
    EXPECT_EQ(Dump().DumpAddress(), 02000);
    EXPECT_EQ(Cell(Dump().MemoryList(), 0, 0), "002000");
    EXPECT_EQ(Cell(Dump().MemoryList(), 0, 1), "000100");

    // Run to cursor: to the row selected, the RETURN of SUB2 is never reached
    // again, so pick the loop's own row.
    frame.Session().Debugger().m_wTopAddress = 0100016;
    Listing().Refresh();
    Listing().SelectRow(0);
    frame.Action(ID_DEBUG_RUN_TO_CURSOR)->trigger();
    ASSERT_TRUE(StoppedAt(0100016));
}

TEST_F(DebuggerFrameTest, PanesFirstShownAfterAStopShowWhereItStopped)
{
    // The views are made when a pane first shows: a stop before that still
    // moves the listing, and the registers are the machine's as it stands.
    UseMonitor(CallingMonitor());
    ASSERT_TRUE(Frame().Create());
    m_pFrame->show();
    ASSERT_TRUE(WaitUntil([&] { return Word(02000) == 012; }));
    m_pFrame->Session().Stop();
    ASSERT_TRUE(WaitUntil([&] { return !Board().IsRunning(); }));
    const uint16_t pc = Register(7);
    ASSERT_EQ(pc, 0100016);
    m_pFrame->Pane(ID_VIEW_DEBUG_PANE)->show();
    m_pFrame->Pane(ID_VIEW_DUMP_PANE)->show();
    ASSERT_TRUE(WaitUntil([&] { return Listing().Model().rowCount() > 0; }));
    EXPECT_EQ(Listing().Model().Row(0).address, pc);
    EXPECT_TRUE(Listing().Model().Row(0).current);
    EXPECT_EQ(Cell(Dump().CpuList(), 0, 1), "000012");
}

TEST_F(DebuggerFrameTest, AnEditWhileRunningLandsBetweenFrames)
{
    CMainFrame& frame = Frame(CountingMonitor());
    ASSERT_TRUE(WaitUntil([&] { return frame.Session().EmulationThread().GetFrameCount() > 3; }));
    ASSERT_TRUE(Board().IsRunning());
    EXPECT_EQ(Word(02000), 0);
    EXPECT_EQ(Register(7), 0100010);

    // The running machine is sent from its idle loop into the counting one,
    // and the listing follows the new PC.
    ASSERT_TRUE(Type(Dump().CpuList(), 7, 1, "100012"));
    EXPECT_EQ(frame.Session().Debugger().m_wTopAddress, 0100012);
    ASSERT_TRUE(WaitUntil([&] { return Word(02000) > 1000; }));
    EXPECT_FALSE(Type(Dump().MemoryList(), 0, 0, "0")); // the address column takes nothing
    // A word of memory beside the counter.
    Dump().ShowMemory(02000);
    ASSERT_TRUE(Type(Dump().MemoryList(), 0, 2, "12345"));
    EXPECT_EQ(Word(02002), 012345);
    EXPECT_EQ(Cell(Dump().MemoryList(), 0, 2), "012345");
    EXPECT_GT(Word(02000), 1000);
    EXPECT_TRUE(Board().IsRunning());
}

TEST_F(DebuggerFrameTest, AnEditWhileTheThreadWaitsOnABoxIsMadeAtOnce)
{
    Watchdog dog("edit with the access question open", kHangLimit);
    g_Config.m_bShowAccessViolationDialog = true;
    m_Boxes.reset();
    m_Host.Install();

    // The question comes on the first frame, possibly while the frame is
    // still settling, so the poll runs from before the machine starts.
    bool edited = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout,
                     [&]
                     {
                         if (!m_pFrame || !m_pFrame->DumpView() || m_Host.OpenBoxCount() != 1 || edited)
                             return;
                         edited = true;
                         EXPECT_TRUE(Type(Dump().CpuList(), 0, 1, "1234"));
                         EXPECT_EQ(Cell(Dump().CpuList(), 0, 1), "001234");
                         for (QWidget* w : QApplication::topLevelWidgets())
                             if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                                 box->done(-1);
                     });
    poll.start();
    CMainFrame& frame = Frame(RomWriterMonitor());
    ASSERT_TRUE(WaitUntil([&] { return edited && m_Host.OpenBoxCount() == 0; }));
    poll.stop();
    frame.Session().StopEmulationThread();
    EXPECT_EQ(Board().Cpu().m_R[0], 01234);
}

TEST_F(DebuggerFrameTest, TheDumpIntervalRefreshesTheRegistersOfARunningMachine)
{
    g_Config.m_nRegistersDumpInterval = 1;
    CMainFrame& frame = Frame(CountingMonitor());
    ASSERT_TRUE(Type(Dump().CpuList(), 7, 1, "100012"));
    CMultiEditListCtrl* cpu = Dump().CpuList();
    const int refreshes = frame.DebugViewRefreshCount();
    const std::string first = Cell(cpu, 2, 1);
    ASSERT_TRUE(WaitUntil([&] { return frame.DebugViewRefreshCount() >= refreshes + 3; }));
    const std::string later = Cell(cpu, 2, 1);
    EXPECT_NE(later, first);
    EXPECT_TRUE(cpu->Model().Cell(2, 1)->changed);
    ASSERT_TRUE(WaitUntil([&] { return Cell(cpu, 2, 1) != later; }));

    // The dump started as zeros, before there was a machine; the refreshes
    // show the board's own memory (its fill pattern) from the first on.
    CMultiEditListCtrl* memory = Dump().MemoryList();
    ASSERT_EQ(Word(01000), 0177777);
    EXPECT_EQ(Cell(memory, 0, 1), "177777");
    // A new board of the same model: its memory, not the old board's edit.
    ASSERT_TRUE(Type(memory, 0, 1, "12345"));
    ASSERT_EQ(Cell(memory, 0, 1), "012345");
    ASSERT_TRUE(frame.SelectConfiguration(0));
    ASSERT_EQ(Word(01000), 0177777);
    EXPECT_TRUE(WaitUntil([&] { return Cell(memory, 0, 1) == "177777"; }));

    // "Нет": no more refreshes, over frames that would each have brought one
    // (the refresh is made on the UI thread at a frame's tick, so none is
    // under way once the interval is set).
    g_Config.m_nRegistersDumpInterval = 0;
    const int refreshesAtNo = frame.DebugViewRefreshCount();
    const std::string shown = Cell(cpu, 2, 1);
    const uint64_t frames = frame.Session().EmulationThread().GetFrameCount();
    ASSERT_TRUE(WaitUntil([&] { return frame.Session().EmulationThread().GetFrameCount() >= frames + 10; }));
    QApplication::processEvents();
    EXPECT_EQ(frame.DebugViewRefreshCount(), refreshesAtNo);
    EXPECT_EQ(Cell(cpu, 2, 1), shown);
}

TEST_F(DebuggerFrameTest, ATypedRegisterIsAppliedWhenTheUserClicksAwayAndARefusedOneIsNot)
{
    g_Config.m_bPauseCPUAfterStart = true;
    CMainFrame& frame = Frame(CallingMonitor());
    ASSERT_TRUE(StoppedAt(0100000));
    CMultiEditListCtrl* cpu = Dump().CpuList();
    auto open = [&](const QString& text)
    {
        cpu->setFocus();
        cpu->edit(cpu->Model().index(4, 1));
        QApplication::processEvents();
        QLineEdit* editor = cpu->Editor();
        if (editor)
        {
            editor->setFocus();
            editor->setText(text);
        }
        return editor;
    };
    // R4 := 55, then a click on the picture (the main window takes the focus).
    ASSERT_NE(open("55"), nullptr);
    frame.setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(Board().Cpu().m_R[4], 055);
    EXPECT_EQ(Cell(cpu, 4, 1), "000055");
    EXPECT_EQ(cpu->Editor(), nullptr);

    // 9 is no octal digit: nothing is written, the editor stays and says why.
    QLineEdit* editor = open("9");
    ASSERT_NE(editor, nullptr);
    frame.setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(Board().Cpu().m_R[4], 055);
    EXPECT_EQ(cpu->Editor(), editor);
    EXPECT_EQ(editor->text(), "9");
    EXPECT_FALSE(cpu->Refusal().isEmpty());
    Key(editor, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(cpu->Editor(), nullptr);
    EXPECT_EQ(Cell(cpu, 4, 1), "000055");
}
