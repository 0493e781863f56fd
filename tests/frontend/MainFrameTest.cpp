// The main window offscreen: what it is built of, boards and configurations,
// the UI timer, the screen widget and the shut-down.
#include "FrontendTestSupport.h"
#include "base/FrontendStrings.h"
#include "board/BoardFactory.h"
#include "commands/CommandTable.h"
#include "dialogs/AboutDlg.h"
#include "platform/SdlLibrary.h"
#include "program/LookStyle.h"
#include "session/UiMessageBoxHost.h"
#include "sound/QxSound.h"
#include "support/BoardInside.h"
#include "view/QXView.h"
#include "view/ScreenWidget.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QStyleFactory>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

using namespace qxtest;

namespace
{
class MainFrameTest : public CMainWindowTest<>
{
};

std::vector<QString> ActionTexts(const QWidget* w)
{
    std::vector<QString> texts;
    for (QAction* a : w->actions())
        texts.push_back(a->isSeparator() ? QString("-") : a->objectName());
    return texts;
}

TEST_F(MainFrameTest, WindowHasEveryMenuToolbarStatusPaneAndDock)
{
    CMainFrame& frame = CreatedFrame();
    std::vector<QString> menus;
    for (QAction* a : frame.menuBar()->actions())
        menus.push_back(a->text());
    const std::vector<QString> expected = {"&Файл", "&Конфигурация", "&Опции",  "От&ладка",
                                           "&Вид",  "&Инструменты",  "&Справка"};
    EXPECT_EQ(menus, expected);

    // Every command of the table is an action with a valid key.
    for (const COMMAND_INFO& c : GetCommandTable())
    {
        QAction* a = frame.Action(c.nId);
        ASSERT_NE(a, nullptr) << c.nId;
        if (*c.strShortcut)
        {
            EXPECT_FALSE(a->shortcut().isEmpty()) << c.nId << " " << c.strShortcut;
        }
    }
    EXPECT_EQ(frame.Action(ID_CPU_ACCELERATE)->shortcut(), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus));

    // Toolbars in the order of their resources, each ending in the customise
    // button, the debug bar hidden at first.
    const std::vector<QString> mainBar = {
        "ID_32778", "ID_32780", "ID_32779", "-", "ID_32781", "ID_32791", "ID_32790", "ID_32792", "-",
        "ID_32822", "ID_32819", "ID_32818", "-", "ID_32842", "ID_32844", "-",        "ID_57664", "ID_126"};
    EXPECT_EQ(ActionTexts(frame.MainToolBar()), mainBar);
    EXPECT_EQ(frame.SoundToolBar()->actions().size(), 10);
    EXPECT_EQ(frame.DebugToolBar()->actions().size(), 10);
    EXPECT_EQ(frame.MainToolBar()->windowTitle(), "Стандартная");
    EXPECT_EQ(frame.SoundToolBar()->windowTitle(), "Звук");
    EXPECT_EQ(frame.DebugToolBar()->windowTitle(), "Отладка");
    EXPECT_FALSE(frame.DebugToolBar()->isVisibleTo(&frame));
    EXPECT_TRUE(frame.MainToolBar()->isVisibleTo(&frame));
    ASSERT_NE(frame.VolumeSlider(), nullptr);
    EXPECT_EQ(frame.VolumeSlider()->maximum(), 65535);
    EXPECT_EQ(frame.VolumeSlider()->value(), 19660);

    // Nine status panes; 1-5 with their widths.
    const int widths[] = {20, 28, 20, 20, 352};
    for (int i = 0; i < CMainFrame::kStatusPaneCount; i++)
        ASSERT_NE(frame.StatusPane(i), nullptr);
    for (int i = 1; i <= 5; i++)
        EXPECT_EQ(frame.StatusPane(i)->minimumWidth(), widths[i - 1]);
    EXPECT_EQ(frame.StatusPane(6)->text(), "CAP");
    EXPECT_EQ(frame.StatusPane(8)->text(), "SCRL");

    // Four panes, none shown at first, each with its key.
    const struct
    {
        int id;
        const char* title;
        const char* key;
    } panes[] = {{171, "Окно дампа памяти", "Alt+M"},
                 {142, "Окно отладки", "Alt+D"},
                 {220, "Управление лентами", "Alt+C"},
                 {222, "Осциллограф", "Alt+O"}};
    for (const auto& p : panes)
    {
        QDockWidget* dock = frame.Pane(p.id);
        ASSERT_NE(dock, nullptr) << p.id;
        EXPECT_EQ(dock->windowTitle(), QString::fromUtf8(p.title));
        EXPECT_FALSE(dock->isVisibleTo(&frame));
        EXPECT_EQ(dock->toggleViewAction()->shortcut(), QKeySequence(p.key));
    }
}

TEST_F(MainFrameTest, TheLookDrawsTheBarsExtensionButtonsAndIsReplacedOnlyWhenItsStyleChanges)
{
    CMainFrame& frame = CreatedFrame();
    const auto* pLook = qobject_cast<const CLookStyle*>(QApplication::style());
    ASSERT_NE(pLook, nullptr);
    EXPECT_EQ(pLook->BaseName().toLower(), "fusion");

    // The bars' extension buttons show the look's own pictures, a horizontal
    // bar's pointing right and a vertical one's down; every other picture is
    // the toolkit style's.
    const auto opaque = [](const QIcon& icon)
    { return OpaquePixels(icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32)); };
    const QIcon right = pLook->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    const QIcon down = pLook->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton);
    EXPECT_GT(opaque(right), 10);
    EXPECT_GT(opaque(down), 10);
    EXPECT_NE(right.pixmap(16, 16).toImage(), down.pixmap(16, 16).toImage());
    std::unique_ptr<QStyle> pFusion(QStyleFactory::create("Fusion"));
    EXPECT_EQ(pLook->standardIcon(QStyle::SP_TitleBarCloseButton).pixmap(16, 16).toImage(),
              pFusion->standardIcon(QStyle::SP_TitleBarCloseButton).pixmap(16, 16).toImage());
    auto* pExtension = frame.MainToolBar()->findChild<QToolButton*>("qt_toolbar_ext_button");
    ASSERT_NE(pExtension, nullptr);
    EXPECT_EQ(pExtension->icon().pixmap(16, 16).toImage(), right.pixmap(16, 16).toImage());

    // A look of the same style changes the colours, not the style.
    frame.OnApplicationLook(216);
    EXPECT_EQ(QApplication::style(), pLook);
    if (QStyleFactory::keys().contains("Windows", Qt::CaseInsensitive))
    {
        frame.OnApplicationLook(205);
        pLook = qobject_cast<const CLookStyle*>(QApplication::style());
        ASSERT_NE(pLook, nullptr);
        EXPECT_EQ(pLook->BaseName().toLower(), "windows");
    }
    frame.OnApplicationLook(210);
    pLook = qobject_cast<const CLookStyle*>(QApplication::style());
    ASSERT_NE(pLook, nullptr);
    EXPECT_EQ(pLook->BaseName().toLower(), "fusion");
}

TEST_F(MainFrameTest, OnlyCommandsThatExistAreEnabled)
{
    CMainFrame& frame = CreatedFrame();
    for (int id : std::initializer_list<int>{ID_APP_EXIT,
                                             ID_APP_ABOUT,
                                             32782,
                                             32789,
                                             205,
                                             210,
                                             218,
                                             ID_VIEW_STATUS_BAR,
                                             ID_FILE_LOAD_STATE,
                                             ID_FILE_SAVE_STATE,
                                             ID_CPU_RESTART,
                                             32802,
                                             ID_DEBUG_RUN_STOP,
                                             ID_DEBUG_BREAKPOINT,
                                             ID_DEBUG_ADDRESS,
                                             ID_VIEW_FULL_SCREEN,
                                             32831,
                                             ID_FILE_SCREENSHOT,
                                             ID_FILE_PRINT,
                                             ID_OPTIONS_DISK_MANAGER})
        EXPECT_TRUE(frame.Action(id)->isEnabled()) << id;
    // The one without a handler, and run to cursor on a running machine.
    for (int id : std::initializer_list<int>{ID_DEBUG_RUN_TO_CURSOR, ID_DEBUG_BREAKPOINT_CONDITION})
        EXPECT_FALSE(frame.Action(id)->isEnabled()) << id;
    // The run/stop item names what it would do.
    EXPECT_EQ(frame.Action(ID_DEBUG_RUN_STOP)->text(), "Стоп");
    EXPECT_TRUE(frame.Action(32782)->isChecked());
    EXPECT_TRUE(frame.Action(210)->isChecked());
}

TEST_F(MainFrameTest, NewBoardRunsWithTheConfiguredClockOrPausesWhenAsked)
{
    struct CASE
    {
        int32_t cpuFrequency;
        double cpuSpeed;
        bool pause;
        int32_t expectedHz;
    };
    const CASE cases[] = {{0, 1.0, false, 3000000}, {0, 2.0, false, 6000000}, {5000000, 1.0, true, 5000000}};
    for (const CASE& c : cases)
    {
        ResetFrontendSettings();
        g_Config.m_nCpuFrequency = c.cpuFrequency;
        g_Config.m_dCpuSpeed = c.cpuSpeed;
        g_Config.m_bPauseCPUAfterStart = c.pause;
        m_pFrame.reset();
        CMainFrame& frame = CreatedFrame();
        ASSERT_NE(frame.Board(), nullptr);
        EXPECT_EQ(frame.Board()->GetBoardType(), BOARD_10);
        EXPECT_EQ(frame.Board()->GetFrequency(), c.expectedHz);
        EXPECT_TRUE(frame.Session().EmulationThread().IsRunning());
        EXPECT_TRUE(frame.IsUiTimerActive());
        EXPECT_EQ(frame.Board()->IsRunning(), !c.pause);
        // The pause reports the stop, so the debugger can show where it is.
        EXPECT_EQ(frame.Session().CpuStoppedCount() > 0, c.pause);
        EXPECT_EQ(Inside(*frame.Board()).m_pScreen, frame.Screen());
        EXPECT_NE(Inside(*frame.Board()).m_pSound, nullptr);
        EXPECT_NE(Inside(*frame.Board()).m_pAY, nullptr);
    }
}

TEST_F(MainFrameTest, ConfigurationSwitchReplacesTheBoardAndRunsOrPausesByTheOption)
{
    CMainFrame& frame = CreatedFrame();
    for (bool pause : {false, true})
    {
        g_Config.m_bPauseCPUAfterStart = pause;
        CMotherBoard* before = frame.Board();
        frame.Action(32782)->trigger(); // row 0 again: a new board all the same
        ASSERT_NE(frame.Board(), nullptr);
        EXPECT_NE(frame.Board(), before);
        EXPECT_EQ(frame.Board()->IsRunning(), !pause);
        EXPECT_TRUE(frame.Session().EmulationThread().IsRunning());
        EXPECT_EQ(g_Config.m_strModel, g_Configurations[0].strName);
        // The new board really runs (or stays put).
        const uint64_t frames = frame.Session().EmulationThread().GetFrameCount();
        ASSERT_TRUE(WaitUntil([&] { return frame.Session().EmulationThread().GetPassCount() >= 3; }));
        EXPECT_EQ(frame.Session().EmulationThread().GetFrameCount() > frames, !pause);
    }
}

TEST_F(MainFrameTest, SwitchToAConfigurationWithMissingRomsKeepsThePreviousMachine)
{
    CMainFrame& frame = CreatedFrame();
    // The board is touched between two frames of its thread, which goes on.
    const auto onBoard = [&](const std::function<void(CMotherBoard&)>& fn)
    { ASSERT_TRUE(frame.Session().EmulationThread().RunAtFrameBoundary([&] { fn(*frame.Board()); })); };
    for (bool running : {true, false})
    {
        onBoard([&](CMotherBoard& board) { running ? board.RunCPU() : board.BreakCPU(); });
        CMotherBoard* before = frame.Board();
        // A mark in the running machine's memory: its state is what is kept, not
        // only the object.
        onBoard([](CMotherBoard& board) { board.SetWordIndirect(03000, 0123456); });
        for (const auto& [row, present, missing] :
             std::vector<std::tuple<int, std::vector<std::string>, std::vector<std::string>>>{
                 // The fixture folder has the base machine's images only.
                 {1, {"QX10 Monitor"}, {"QX10 Focal", "QX10 MSTD"}},
                 {7,
                  {"QX10 Monitor"},
                  {"QX11 Basic1", "QX11 Basic2", "QX11 Basic3", "QX11 Monitor EXT", "QX11 Monitor BOS",
                   "QX11 MSTD", "FDD KNGMD"}},
                 {3, {"QX10 Monitor", "QX10 Basic1", "QX10 Basic2", "QX10 Basic3"}, {"FDD KNGMD"}},
             })
        {
            m_Boxes->m_texts.clear();
            EXPECT_FALSE(frame.SelectConfiguration(row));
            // Refused before anything was touched: the machine and its thread go on.
            EXPECT_EQ(frame.Board(), before);
            onBoard([](CMotherBoard& board) { EXPECT_EQ(board.GetWordIndirect(03000), 0123456); });
            EXPECT_EQ(g_Config.m_strModel, g_Configurations[0].strName);
            EXPECT_EQ(g_Config.m_nFDDType, FDD_NONE);
            EXPECT_TRUE(frame.Session().EmulationThread().IsRunning());
            EXPECT_TRUE(frame.IsUiTimerActive());
            onBoard([&](CMotherBoard& board) { EXPECT_EQ(board.IsRunning(), running); });
            // One box names every missing image with the folder, and none that is there.
            ASSERT_EQ(m_Boxes->m_texts.size(), 1u) << row;
            const std::string& text = m_Boxes->m_texts[0];
            EXPECT_NE(text.find(g_Configurations[row].strName), std::string::npos) << text;
            for (const std::string& key : missing)
                EXPECT_NE(text.find("Невозможно открыть файл. '" + m_Roms.GetRomFolder() + key + "'"),
                          std::string::npos)
                    << text;
            for (const std::string& key : present)
                EXPECT_EQ(text.find(m_Roms.GetRomFileName(key)), std::string::npos) << text;
            EXPECT_NE(text.find("'" + m_Roms.GetRomFolder() + "'"), std::string::npos) << text;
            // The previous machine is wired as it was.
            EXPECT_EQ(Inside(*before).m_pMainFrame, &frame.Session());
            EXPECT_EQ(Inside(*before).m_pScreen, frame.Screen());
        }
    }
    // Its own monitor still draws.
    const uint64_t frames = frame.Session().EmulationThread().GetFrameCount();
    onBoard([](CMotherBoard& board) { board.RunCPU(); });
    ASSERT_TRUE(WaitUntil([&] { return frame.Session().EmulationThread().GetFrameCount() > frames + 2; }));
}

TEST_F(MainFrameTest, UiTimerShowsPerformanceAndRefreshesRegistersByInterval)
{
    CMainFrame& frame = CreatedFrame();
    frame.Session().StopEmulation(); // the test drives the timer itself
    // The new board was shown once when it came; the ticks' refreshes follow.
    const int shown = frame.DebugViewRefreshCount();
    frame.Session().Run();
    g_Config.m_nRegistersDumpInterval = 2;
    Inside(*frame.Board()).m_nFrequency = 4500000;
    frame.OnUiTimer(); // the first tick after a start updates at once
    const QString text = frame.StatusPane(5)->text();
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("Экран "))) << text.toStdString();
    EXPECT_TRUE(text.contains("MClock 1 sec., CPU speed 4500000, FPS ")) << text.toStdString();
    EXPECT_DOUBLE_EQ(g_Config.m_dCpuSpeed, 1.5);
    EXPECT_EQ(frame.DebugViewRefreshCount(), shown + 1);
    for (int i = 0; i < 31; i++)
        frame.OnUiTimer();
    EXPECT_EQ(frame.StatusPane(5)->text(), text); // every 32 ticks only
    EXPECT_EQ(frame.DebugViewRefreshCount(), shown + 16);
    frame.OnUiTimer();
    EXPECT_NE(frame.StatusPane(5)->text(), text); // MClock 2

    // No refresh with interval 0; nothing at all while paused.
    g_Config.m_nRegistersDumpInterval = 0;
    for (int i = 0; i < 10; i++)
        frame.OnUiTimer();
    EXPECT_EQ(frame.DebugViewRefreshCount(), shown + 17);
    frame.Board()->BreakCPU();
    g_Config.m_nRegistersDumpInterval = 1;
    g_Config.m_dCpuSpeed = 1.0;
    const QString paused = frame.StatusPane(5)->text();
    for (int i = 0; i < 64; i++)
        frame.OnUiTimer();
    EXPECT_EQ(frame.StatusPane(5)->text(), paused);
    EXPECT_DOUBLE_EQ(g_Config.m_dCpuSpeed, 1.0);
    EXPECT_EQ(frame.DebugViewRefreshCount(), shown + 17);
}

TEST_F(MainFrameTest, TicksTakenTogetherCountAsSingleTicksWouldWithTheWorkDoneOnce)
{
    // While the picture stands still the timer sleeps until the next tick with
    // work and then takes all the ticks since; the counts must come out as if
    // every tick had come alone.
    CMainFrame& frame = CreatedFrame();
    frame.Session().StopEmulation();
    frame.Session().Run();
    g_Config.m_nRegistersDumpInterval = 5;
    auto mclock = [&]
    {
        const QString text = frame.StatusPane(5)->text();
        const int at = text.indexOf("MClock ");
        return at < 0 ? -1 : text.mid(at + 7).section(' ', 0, 0).toInt();
    };
    // The single ticks, counted aside: both counters run out at the first.
    int perf = 0, regs = 0, expectedClock = 0, expectedRefreshes = frame.DebugViewRefreshCount();
    for (int n : {1, 4, 5, 31, 32, 33, 100, 7, 3, 64, 1, 1})
    {
        bool refreshed = false;
        for (int i = 0; i < n; i++)
        {
            if (--perf <= 0)
            {
                perf = 32;
                expectedClock++;
            }
            if (--regs <= 0)
            {
                regs = 5;
                refreshed = true;
            }
        }
        expectedRefreshes += refreshed ? 1 : 0;
        frame.OnUiTicks(n);
        EXPECT_EQ(mclock(), expectedClock) << n;
        EXPECT_EQ(frame.DebugViewRefreshCount(), expectedRefreshes) << n;
    }
}

TEST_F(MainFrameTest, ScreenShowsThePresentedFrameUnsmoothedInColourAndBlackAndWhite)
{
    CMainFrame& frame = CreatedFrame();
    frame.show();
    CScreenWidget* screen = frame.ScreenWidget();
    // Colour: palette 0 gives blue, green and red bands.
    auto pixel = [&](int x, int y) { return screen->CurrentImage().pixel(x, y); };
    // The monitor fills video memory within about eight frames and then only
    // loops; from then on every frame is the same picture.
    const uint64_t kSettled = 20;
    ASSERT_TRUE(WaitUntil([&] { return screen->PaintedFrame() >= kSettled; }));
    EXPECT_EQ(pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(pixel(511, 79), 0xFF0000FFu);
    EXPECT_EQ(pixel(0, 80), 0xFF00FF00u);
    EXPECT_EQ(pixel(300, 159), 0xFF00FF00u);
    EXPECT_EQ(pixel(0, 160), 0xFFFF0000u);

    // What the window paints is the picture scaled without smoothing: every
    // painted pixel is one of the picture's colours.
    QImage painted = screen->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(painted.isNull());
    for (int y = 0; y < painted.height(); y += 7)
        for (int x = 0; x < painted.width(); x += 5)
        {
            QRgb p = painted.pixel(x, y) | 0xFF000000u;
            ASSERT_TRUE(p == 0xFF0000FFu || p == 0xFF00FF00u || p == 0xFFFF0000u)
                << x << "," << y << " " << std::hex << p;
        }

    // Black and white: 01 pairs are a white pixel then a black one, 11 white.
    frame.Screen()->m_bAdaptiveGrey = false;
    frame.Screen()->m_bColorMode = false;
    const uint64_t colourFrame = frame.Screen()->GetFrameNumber();
    ASSERT_TRUE(WaitUntil([&] { return frame.Screen()->GetFrameNumber() > colourFrame + 1; }));
    EXPECT_EQ(pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(1, 0), 0xFF000000u);
    EXPECT_EQ(pixel(0, 200), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(1, 200), 0xFFFFFFFFu);
}

TEST_F(MainFrameTest, ScreenKeepsFourByThreeInsideTheView)
{
    CMainFrame& frame = CreatedFrame();
    frame.show();
    CQXView* view = frame.View();
    view->resize(1000, 500);
    EXPECT_EQ(frame.ScreenWidget()->geometry(), QRect(167, 0, 666, 500));
    view->resize(2000, 1500);
    EXPECT_EQ(frame.ScreenWidget()->geometry(), QRect(616, 462, 768, 576));

    // Full screen hides the main window and brings it back.
    frame.ScreenWidget()->EnterFullScreen();
    EXPECT_TRUE(frame.ScreenWidget()->IsFullScreen());
    EXPECT_TRUE(frame.Screen()->m_bFullScreen.load());
    EXPECT_FALSE(frame.isVisible());
    frame.ScreenWidget()->LeaveFullScreen();
    EXPECT_FALSE(frame.ScreenWidget()->IsFullScreen());
    EXPECT_TRUE(frame.isVisible());
}

TEST_F(MainFrameTest, ClosingWhileRunningStopsTheThreadAndKeepsTheWindowState)
{
    {
        CMainFrame& frame = CreatedFrame();
        frame.show();
        frame.DebugToolBar()->show();
        frame.Pane(ID_VIEW_TAPE_PANE)->show();
        frame.OnApplicationLook(216);
        ASSERT_TRUE(WaitUntil([&] { return frame.Session().EmulationThread().GetFrameCount() >= 2; }));
        frame.close();
        EXPECT_FALSE(frame.Session().EmulationThread().IsRunning());
        EXPECT_FALSE(frame.IsUiTimerActive());
        EXPECT_FALSE(frame.Board()->IsRunning());
    }
    m_pFrame.reset();
    CMainFrame& again = CreatedFrame();
    EXPECT_TRUE(again.DebugToolBar()->isVisibleTo(&again));
    EXPECT_TRUE(again.Pane(ID_VIEW_TAPE_PANE)->isVisibleTo(&again));
    EXPECT_EQ(again.CurrentLook(), 216);
    EXPECT_TRUE(again.Action(216)->isChecked());
    again.OnApplicationLook(210);
}

// The system's sound device (SDL's dummy driver here): SDL is loaded once the
// machine's first picture is painted, and the sound then joins the running
// machine; a window that paints nothing gets it all the same, and one closed
// while SDL loads is left alone by the load's end.
class MainFrameSystemSoundTest : public MainFrameTest
{
protected:
    CMainFrame& CreatedWithSystemSound()
    {
        MAIN_FRAME_OPTIONS options; // no maker: the system's device
        options.strUiStateFile = QString::fromStdString((m_Dir / "Workspace.ini").string());
        m_pFrame = std::make_unique<CMainFrame>(&m_Host, options);
        return CreatedFrame();
    }
    // Sound open, and the running board handing it its buffers.
    static bool Fed(CMainFrame& frame)
    {
        const CQxSound* pSound = frame.Session().Sound();
        return WaitUntil([&] { return (pSound = frame.Session().Sound()) != nullptr; }) && pSound->IsOpen() &&
               WaitUntil([&] { return pSound->GetQueuedBufferCount() > 0; });
    }
};

TEST_F(MainFrameSystemSoundTest, OpensAfterTheFirstPictureAndTheRunningMachineFeedsIt)
{
    CMainFrame& frame = CreatedWithSystemSound();
    EXPECT_EQ(frame.Session().Sound(), nullptr) << "opened before the window was painted";
    frame.show();
    EXPECT_TRUE(Fed(frame)) << CSdlLibrary::Error();
}

TEST_F(MainFrameSystemSoundTest, OpensInAWindowThatPaintsNothing)
{
    CMainFrame& frame = CreatedWithSystemSound();
    EXPECT_TRUE(Fed(frame)) << CSdlLibrary::Error();
}

TEST_F(MainFrameSystemSoundTest, WindowClosedWhileSdlLoadsIsLeftAlone)
{
    CMainFrame& frame = CreatedWithSystemSound();
    frame.show();
    ASSERT_TRUE(WaitUntil([&] { return frame.ScreenWidget()->PaintedFrame() > 0; }));
    QApplication::processEvents(); // the load started
    CloseFrame();
    std::atomic<bool> over{false};
    CSdlLibrary::LoadAhead([&over] { over = true; });
    ASSERT_TRUE(WaitUntil([&] { return over.load(); }));
    QApplication::processEvents(); // nothing queued to the window runs
}

TEST_F(MainFrameTest, ShutDownWithTheMemoryAccessQuestionOpenEndsAndAnswersAbort)
{
    m_Roms.Add("QX10 Monitor", MonitorImage(RomWriterMonitor()));
    g_Config.m_bShowAccessViolationDialog = true;
    m_Boxes.reset(); // the real boxes, as the program shows them
    m_Host.Install();
    CMainFrame& frame = CreatedFrame();
    frame.show();
    ASSERT_EQ(Inside(*frame.Board()).m_bAccessDialog.load(), 1);

    // The question opens in a nested event loop; the window is closed from in there.
    bool closedWithBoxOpen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout,
                     [&]
                     {
                         if (m_Host.OpenBoxCount() == 1 && frame.isVisible())
                         {
                             closedWithBoxOpen = true;
                             frame.close();
                         }
                     });
    poll.start();
    ASSERT_TRUE(WaitUntil([&] { return closedWithBoxOpen && m_Host.OpenBoxCount() == 0; }));
    poll.stop();
    EXPECT_FALSE(frame.Session().EmulationThread().IsRunning());
    // Abort: the machine stays stopped, and the stop was reported before the box.
    EXPECT_FALSE(frame.Board()->IsRunning());
    EXPECT_GE(frame.Session().CpuStoppedCount(), 1);
}

TEST_F(MainFrameTest, StoppingWhileTheThreadWaitsForAnUnservedRequestDoesNotHang)
{
    CMainFrame& frame = CreatedFrame();
    ASSERT_TRUE(WaitUntil([&] { return frame.Session().EmulationThread().GetFrameCount() >= 1; }));
    // The emulation thread reports a stop and waits; this thread does not serve it.
    std::atomic<bool> posted{false};
    frame.Session().EmulationThread().Post(
        [&]
        {
            posted = true;
            frame.Session().Stop();
        });
    while (frame.Session().RequestChannel().PendingCount() == 0)
        std::this_thread::yield();
    EXPECT_TRUE(posted.load());
    frame.Session().StopEmulation();
    EXPECT_FALSE(frame.Session().EmulationThread().IsRunning());
    EXPECT_EQ(frame.Session().RequestChannel().PendingCount(), 0);
    // A board change afterwards works as usual.
    EXPECT_TRUE(frame.SelectConfiguration(0));
    EXPECT_TRUE(frame.Session().EmulationThread().IsRunning());
}

TEST(AboutDlg, VersionLineJoinsTheFourPartsOrStaysEmpty)
{
    const QString line = CAboutDlg::VersionLine("1.2.3.4");
    EXPECT_TRUE(line.startsWith("QX Emulator for Windows v1.2.3.4 ")) << line.toStdString();
    EXPECT_TRUE(CAboutDlg::VersionLine("").isEmpty());
    EXPECT_TRUE(CAboutDlg::VersionLine("1.2").isEmpty());
}
} // namespace
