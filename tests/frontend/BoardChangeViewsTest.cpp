// The debugger's panes and the viewers after each kind of board change, as a
// user meets them: the machine is stopped (or running), the listing, dump,
// register, memory-map and oscilloscope panes are open, and the board is
// switched, restarted, replaced by a loaded or a dropped state file. Every
// pane shows the board that runs at once, without a click.
#include "FrontendTestSupport.h"
#include "board/MotherBoard.h"
#include "commands/CommandTable.h"
#include "debugger/DebugCtrl.h"
#include "debugger/MemoryDumpCtrl.h"
#include "debugger/MultiEditListCtrl.h"
#include "qxdebug/ListingPage.h"
#include "session/UiMessageBoxHost.h"
#include "support/RecordingMessageBoxHost.h"
#include "support/VariantRoms.h"
#include "viewers/16KPageView.h"
#include "viewers/BoardViewers.h"
#include "viewers/QXMEMView.h"
#include "viewers/QXOSCDlg.h"

#include <QAction>
#include <QDockWidget>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

using namespace qxtest;

namespace
{
// The QX-0010 monitor: on its first start it marks 01000 with 01234 and
// clicks the speaker for ever; started again (the mark is there) it waits
// quietly.
//   100000 MOV #1000,SP; CMP #1234,@#1000; BEQ 100036; MOV #1234,@#1000
//   100022 MOV #100,@#177716; CLR @#177716; BR 100022
//   100036 BR .
std::vector<uint16_t> ClickingMonitor()
{
    return {012706, 001000, 022737, 001234,  001000, 001411,  012737, 001234,
            001000, 012737, 000100, 0177716, 005037, 0177716, 000772, 000777};
}

constexpr uint16_t kNoisyLoopStart = 0100022;
constexpr uint16_t kNoisyLoopEnd = 0100034;
constexpr int kQx11Row = 6; // "QX-0011"

enum CHANGE
{
    CHANGE_SWITCH,
    CHANGE_RESTART,
    CHANGE_LONG_RESTART,
    CHANGE_RESTART_PAUSED, // "Pause CPU after start" on
    CHANGE_STATE_LOAD,
    CHANGE_STATE_DROP,
};

const char* ChangeName(CHANGE change)
{
    switch (change)
    {
    case CHANGE_SWITCH:
        return "Switch";
    case CHANGE_RESTART:
        return "Restart";
    case CHANGE_LONG_RESTART:
        return "LongRestart";
    case CHANGE_RESTART_PAUSED:
        return "RestartPaused";
    case CHANGE_STATE_LOAD:
        return "StateLoad";
    case CHANGE_STATE_DROP:
        return "StateDrop";
    }
    return "?";
}

class BoardChangeViewsTest : public CMainWindowTest<::testing::TestWithParam<CHANGE>>
{
protected:
    void SetUp() override
    {
        CMainWindowTest::SetUp();
        m_bSpeaker = g_Config.m_bSpeaker.load();
        g_Config.m_bSpeaker = true;
        AddAllMarkedRoms(m_Roms);
        UseMonitor(ClickingMonitor());
        g_Config.m_strMemoryDir = FolderName(m_Dir).toStdString();
        ASSERT_TRUE(Frame().Create());
        m_pFrame->resize(1400, 1000);
        m_pFrame->show();
        for (int pane : {ID_VIEW_DEBUG_PANE, ID_VIEW_DUMP_PANE, ID_VIEW_OSC_PANE})
            m_pFrame->Pane(pane)->show();
        WaitUntil([] { return false; }, 50);
    }
    void TearDown() override
    {
        CMainWindowTest::TearDown();
        g_Config.m_bSpeaker = m_bSpeaker;
    }

    CMotherBoard& Board() { return *m_pFrame->Board(); }
    CDebugCtrl& Listing() { return *m_pFrame->DebugListing(); }
    CMemoryDumpCtrl& Dump() { return *m_pFrame->DumpView(); }
    CQXOSCDlg& Scope() { return *m_pFrame->Viewers().Oscilloscope(); }
    CQXMEMView* Map() { return m_pFrame->Viewers().MemoryMap(); }
    void Command(int id) { m_pFrame->Action(id)->trigger(); }
    std::string Cell(CMultiEditListCtrl* list, int row, int column)
    {
        return list->Model().Cell(row, column)->text;
    }
    uint16_t ShownPc() { return static_cast<uint16_t>(std::stoi(Cell(Dump().CpuList(), 7, 1), nullptr, 8)); }
    // F5 on a running machine, until the stop is shown.
    void StopByHand()
    {
        ASSERT_TRUE(Board().IsRunning());
        Command(ID_DEBUG_RUN_STOP);
        ASSERT_TRUE(WaitUntil(
            [&] { return !Board().IsRunning() && m_nStops < m_pFrame->Session().CpuStoppedCount(); }));
        m_nStops = m_pFrame->Session().CpuStoppedCount();
        QApplication::processEvents();
    }
    static std::vector<double> Heights(const std::vector<SCOPE_POINT>& trace)
    {
        std::vector<double> y;
        for (const SCOPE_POINT& p : trace)
            y.push_back(p.y);
        return y;
    }
    static bool Flat(const std::vector<SCOPE_POINT>& trace)
    {
        for (const SCOPE_POINT& p : trace)
            if (p.y != trace.front().y)
                return false;
        return true;
    }
    // A state of the QX-0011, paused in its idle loop, written to the memory folder.
    QString Qx11State(uint16_t& pc)
    {
        EXPECT_TRUE(m_pFrame->SelectConfiguration(kQx11Row));
        EXPECT_TRUE(WaitUntil([&] { return m_pFrame->Session().EmulationThread().GetFrameCount() > 3; }));
        StopByHand();
        pc = Register(7);
        const QString path = QString::fromStdString((m_Dir / "qx11.msf").string());
        EXPECT_TRUE(m_pFrame->Session().SaveStateFile(path));
        return path;
    }
    void Drop(const QString& path)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = m_pFrame->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_pFrame.get(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_pFrame.get(), &drop);
    }

    // The listing and the dump as the board holds them now, the PC marker on
    // the row of the PC the register list shows; the map on the board's memory.
    void ExpectThePanesShowTheBoard()
    {
        CListingPage page;
        CDebugger& debugger = m_pFrame->Session().Debugger();
        debugger.ReadBoard([&] { page.Build(debugger, Listing().RowCount()); });
        ASSERT_GT(Listing().RowCount(), 4);
        const uint16_t pc = ShownPc();
        for (int r = 0; r < Listing().RowCount(); r++)
        {
            const LISTING_ROW& shown = Listing().Model().Row(r);
            EXPECT_EQ(shown.address, page.Row(r).address) << "row " << r;
            EXPECT_EQ(shown.mnemonic, page.Row(r).mnemonic) << "row " << r;
            EXPECT_EQ(shown.words, page.Row(r).words) << "row " << r;
            EXPECT_EQ(shown.current, shown.address == pc) << "row " << r;
        }
        CMultiEditListCtrl* memory = Dump().MemoryList();
        for (int r = 0; r < 64; r++)
            for (int c = 1; c <= 4; c++)
            {
                const uint16_t address = static_cast<uint16_t>(Dump().DumpAddress() + 8 * r + 2 * (c - 1));
                char want[8];
                std::snprintf(want, sizeof want, "%06o", Word(address));
                ASSERT_EQ(Cell(memory, r, c), want) << "dump at " << std::oct << address;
            }
        ASSERT_NE(Map(), nullptr);
        ASSERT_FALSE(Map()->ShownPages().empty());
        size_t size = 0;
        EXPECT_EQ(Map()->PageMemory(Map()->ShownPages()[0]->Page(), size), Board().GetMainMemory());
    }

    bool m_bSpeaker = true;
    int m_nStops = 0;
};
} // namespace

TEST_P(BoardChangeViewsTest, EveryPaneShowsTheBoardThatRunsAtOnce)
{
    const CHANGE change = GetParam();
    uint16_t statePc = 0;
    QString state;
    if (change == CHANGE_STATE_LOAD || change == CHANGE_STATE_DROP)
    {
        state = Qx11State(statePc);
        ASSERT_TRUE(m_pFrame->SelectConfiguration(0));
    }

    // The clicking machine, stopped by hand: the listing at its PC, the
    // oscilloscope on its last frame.
    ASSERT_TRUE(WaitUntil([&] { return m_pFrame->Session().EmulationThread().GetFrameCount() > 5; }));
    ASSERT_TRUE(WaitUntil([&] { return Scope().LeftTrace().size() == 882 && !Flat(Scope().LeftTrace()); }));
    StopByHand();
    const uint16_t top = m_pFrame->Session().Debugger().m_wTopAddress;
    ASSERT_GE(top, kNoisyLoopStart);
    ASSERT_LE(top, kNoisyLoopEnd);
    ASSERT_TRUE(Listing().Model().Row(0).current);
    const std::string oldWords = Listing().Model().Row(0).words;
    ASSERT_EQ(Cell(Dump().MemoryList(), 0, 1), "001234"); // the start count
    m_pFrame->OnMemoryMap();
    ASSERT_NE(Map(), nullptr);
    const QPointer<CQXMEMView> oldMap = Map();
    QApplication::processEvents();
    const std::vector<SCOPE_POINT> oldTrace = Scope().LeftTrace();
    const std::vector<double> oldHeights = Heights(oldTrace);
    ASSERT_FALSE(Flat(oldTrace));
    const uint64_t paints = Scope().PaintCount();

    switch (change)
    {
    case CHANGE_SWITCH:
        ASSERT_TRUE(m_pFrame->SelectConfiguration(kQx11Row));
        break;
    case CHANGE_RESTART:
        Command(ID_CPU_RESTART);
        break;
    case CHANGE_LONG_RESTART:
        Command(ID_CPU_LONG_RESTART);
        break;
    case CHANGE_RESTART_PAUSED:
        g_Config.m_bPauseCPUAfterStart = true;
        Command(ID_CPU_RESTART);
        break;
    case CHANGE_STATE_LOAD:
        // The machine runs again (the listing stays where it is) and the
        // state replaces it: the loaded one runs on.
        Command(ID_DEBUG_RUN_STOP);
        ASSERT_TRUE(m_pFrame->Session().LoadStateFile(state));
        break;
    case CHANGE_STATE_DROP:
        Command(ID_DEBUG_RUN_STOP);
        Drop(state);
        ASSERT_TRUE(WaitUntil([&] { return Board().GetBoardType() == BOARD_11; }));
        break;
    }

    // Nothing has been clicked and no dump interval refreshes anything.
    ExpectThePanesShowTheBoard();
    switch (change)
    {
    case CHANGE_SWITCH:
        EXPECT_NE(Listing().Model().Row(0).words, oldWords) << "the new board's memory";
        EXPECT_NE(Cell(Dump().MemoryList(), 0, 1), "001234");
        EXPECT_GE(ShownPc(), 0140000);
        EXPECT_TRUE(oldMap.isNull());
        break;
    case CHANGE_RESTART:
    case CHANGE_LONG_RESTART:
        // The same board from its start address: the old PC marker is gone,
        // the mark in memory stays.
        EXPECT_EQ(m_pFrame->Session().Debugger().m_wTopAddress, top);
        EXPECT_EQ(ShownPc(), 0100000);
        EXPECT_FALSE(Listing().Model().Row(0).current);
        EXPECT_EQ(Cell(Dump().MemoryList(), 0, 1), "001234");
        EXPECT_EQ(Map(), oldMap.data()) << "the same board: the map stays";
        break;
    case CHANGE_RESTART_PAUSED:
        ASSERT_TRUE(WaitUntil([&] { return !Board().IsRunning(); }));
        EXPECT_EQ(m_pFrame->Session().Debugger().m_wTopAddress, 0100000);
        EXPECT_TRUE(Listing().Model().Row(0).current);
        EXPECT_EQ(ShownPc(), 0100000);
        break;
    case CHANGE_STATE_LOAD:
    case CHANGE_STATE_DROP:
        EXPECT_EQ(m_pFrame->Session().Debugger().m_wTopAddress, top);
        EXPECT_NE(Listing().Model().Row(0).words, oldWords);
        EXPECT_EQ(ShownPc(), statePc);
        EXPECT_TRUE(oldMap.isNull());
        break;
    }

    // The oscilloscope drops the old board's last frame: what it paints next
    // is the new board's sound, or nothing while the machine stands.
    ASSERT_TRUE(WaitUntil([&] { return Scope().PaintCount() > paints; }));
    EXPECT_NE(Heights(Scope().LeftTrace()), oldHeights);
    if (change == CHANGE_RESTART_PAUSED)
    {
        EXPECT_TRUE(Scope().LeftTrace().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, BoardChangeViewsTest,
                         ::testing::Values(CHANGE_SWITCH, CHANGE_RESTART, CHANGE_LONG_RESTART,
                                           CHANGE_RESTART_PAUSED, CHANGE_STATE_LOAD, CHANGE_STATE_DROP),
                         [](const ::testing::TestParamInfo<CHANGE>& info) { return ChangeName(info.param); });
