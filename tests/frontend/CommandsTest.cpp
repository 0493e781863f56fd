// The menu commands offscreen: each command in a machine state, with what it
// does, whether it is enabled and whether it is checked; the restart's start
// address and controller rules on the boards they concern; the keys the
// commands own, which never reach the machine; full screen; and the state
// files the File menu saves and loads.
#include "FrontendTestSupport.h"
#include "board/MotherBoard.h"
#include "commands/CommandTable.h"
#include "input/QtKeyInput.h"
#include "session/UiMessageBoxHost.h"
#include "state/MSFManager.h"
#include "support/VariantRoms.h"
#include "tapetools/TapeControlDlg.h"
#include "view/ScreenWidget.h"

#include <QAction>
#include <QDialog>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <optional>

using namespace qxtest;
namespace fs = std::filesystem;

namespace
{
// Fixture for the command tests. Each test builds its own frame with NewFrame(), after it has put
// g_Config into the state it needs, so nothing here creates one.
class CommandsTest : public CMainWindowTest<>
{
protected:
    void SetUp() override
    {
        // The base class goes first: the fields written below then hold the values these tests
        // count on, whatever the base SetUp leaves in them. The emulated tape load and save are on
        // by default here; a test that needs the real tape commands switches them off itself.
        CMainWindowTest::SetUp();
        g_Config.m_strMemoryDir = m_Dir.Path();
        g_Config.m_bEmulateLoadTape = true;
        g_Config.m_bEmulateSaveTape = true;
        g_Config.m_bUseSavesDir = false;
    }
    void TearDown() override
    {
        // g_Config outlives the fixture, so the saves-folder setting, which a command in these
        // tests can switch on, is put back for whatever test runs next.
        CMainWindowTest::TearDown();
        g_Config.m_bUseSavesDir = false;
    }
    // Stops or runs the machine the way the debugger does.
    static void SetRunning(CMainFrame& frame, bool running)
    {
        // Goes through the session and not through the Run/Stop command, so that a test can choose
        // the machine's state without relying on the command it is about to check.
        if (running)
            frame.Session().Run();
        else
            frame.Session().Stop();
        // Brings the actions in line with the new state at once; a test may read isEnabled() on
        // the very next line.
        frame.UpdateCommandStates();
    }
};

// Expected check marks in the table. They are ints and not bools because a third value is needed:
// ANY skips the comparison, for commands whose mark is of no interest.
enum : int
{
    ANY = -1,
    OFF = 0,
    ON = 1,
};

// One row of the command table. The loop uses the fields in this order: config, a new frame,
// bRunning, setup, the enabled and checked comparisons, then the trigger, done and nCheckedAfter.
// config and setup may be left empty. done may be empty only where bEnabled is false, since
// calling an empty std::function throws.
struct COMMAND_CASE
{
    const char* what;
    int id;
    bool bRunning;                          // the machine runs when the command comes
    std::function<void()> config;           // settings before the frame is made
    std::function<void(CMainFrame&)> setup; // state after
    // False also ends the row after the comparisons: the command is not triggered, so done and
    // nCheckedAfter go unused.
    bool bEnabled;
    int nCheckedBefore;
    int nCheckedAfter;                     // after the command (when enabled)
    std::function<bool(CMainFrame&)> done; // what the command did (waited for)
};

// Runs every row on a fresh frame. The table is built completely before the first row runs, so
// whatever a row changes or remembers has to sit in a function that is called when its turn comes.
TEST_F(CommandsTest, EachCommandInItsMachineStateDoesWhatItSaysWithItsEnabledAndCheckedState)
{
    // Returns a function that stores the value later, when the row runs; a direct assignment in
    // the table would let the last row win for all of them. The setting is captured by reference,
    // which holds because the settings are members of the global g_Config.
    auto cfg = [](std::atomic<bool>& setting, bool value) { return [&setting, value] { setting = value; }; };
    // Joins two setting functions into one, run in the order given. They are captured by value
    // because the parameters are gone by the time the row calls the result.
    auto both = [](std::function<void()> a, std::function<void()> b)
    {
        return [a, b]
        {
            a();
            b();
        };
    };
    // Shared by the rows through their by-reference captures: setup notes a value, done compares
    // with it. They are not reset between rows, so a row that uses stops or baseHz has to write it
    // in its own setup. asked is counted by a single row, which is why that row can expect exactly
    // 1.
    int asked = 0;
    int stops = 0;
    int32_t baseHz = 0;

    // clang-format off
    const COMMAND_CASE cases[] = {
        {"speaker off", ID_OPTIONS_SPEAKER, true, cfg(g_Config.m_bSpeaker, true), {}, true, ON, OFF,
         [](CMainFrame& f) { return !f.Session().Speaker().IsEnabled() && !g_Config.m_bSpeaker; }},
        {"speaker on, machine stopped", ID_OPTIONS_SPEAKER, false, cfg(g_Config.m_bSpeaker, false), {}, true, OFF, ON,
         [](CMainFrame& f) { return f.Session().Speaker().IsEnabled() && g_Config.m_bSpeaker; }},
        {"Covox on turns the AY off", ID_OPTIONS_COVOX, true,
         both(cfg(g_Config.m_bCovox, false), cfg(g_Config.m_bAY8910, true)), {}, true, OFF, ON,
         [](CMainFrame& f) {
             // The exclusion has to show in three places: the sound devices themselves, the
             // settings that will be kept, and the check mark of the other command, which was not
             // the one triggered.
             return f.Session().Covox().IsEnabled() && !f.Session().AY().IsEnabled() && g_Config.m_bCovox &&
                    !g_Config.m_bAY8910 && !f.Action(ID_OPTIONS_AY8910)->isChecked();
         }},
        {"AY on turns the Covox off", ID_OPTIONS_AY8910, true,
         both(cfg(g_Config.m_bCovox, true), cfg(g_Config.m_bAY8910, false)), {}, true, OFF, ON,
         [](CMainFrame& f) {
             // The mirror image of the Covox row above, with the same three places checked.
             return f.Session().AY().IsEnabled() && !f.Session().Covox().IsEnabled() && g_Config.m_bAY8910 &&
                    !g_Config.m_bCovox && !f.Action(ID_OPTIONS_COVOX)->isChecked();
         }},
        {"Covox off leaves the AY off", ID_OPTIONS_COVOX, true,
         both(cfg(g_Config.m_bCovox, true), cfg(g_Config.m_bAY8910, false)), {}, true, ON, OFF,
         [](CMainFrame& f) { return !f.Session().Covox().IsEnabled() && !f.Session().AY().IsEnabled() && !g_Config.m_bAY8910; }},
        {"AY off leaves the Covox on", ID_OPTIONS_AY8910, true,
         both(cfg(g_Config.m_bCovox, true), cfg(g_Config.m_bAY8910, true)), {}, true, ON, OFF,
         [](CMainFrame& f) { return !f.Session().AY().IsEnabled() && f.Session().Covox().IsEnabled() && g_Config.m_bCovox; }},
        {"stereo Covox", ID_OPTIONS_STEREO_COVOX, true, cfg(g_Config.m_bStereoCovox, false), {}, true, OFF, ON,
         [](CMainFrame& f) { return f.Session().Covox().IsStereo() && g_Config.m_bStereoCovox; }},
        {"speaker filter", ID_OPTIONS_SPEAKER_FILTER, true, cfg(g_Config.m_bSpeakerFilter, true), {}, true, ON, OFF,
         [](CMainFrame& f) { return !f.Session().Speaker().IsFilterEnabled() && !g_Config.m_bSpeakerFilter; }},
        {"Covox filter", ID_OPTIONS_COVOX_FILTER, true, cfg(g_Config.m_bCovoxFilter, false), {}, true, OFF, ON,
         [](CMainFrame& f) { return f.Session().Covox().IsFilterEnabled() && g_Config.m_bCovoxFilter; }},
        {"AY filter", ID_OPTIONS_AY8910_FILTER, true, cfg(g_Config.m_bAY8910Filter, true), {}, true, ON, OFF,
         [](CMainFrame& f) { return !f.Session().AY().IsFilterEnabled() && !g_Config.m_bAY8910Filter; }},
        {"keyboard emulation", ID_OPTIONS_EMULATE_KEYBOARD, true, cfg(g_Config.m_bEmulateKeyboard, true), {}, true, ON, OFF,
         [](CMainFrame&) { return !g_Config.m_bEmulateKeyboard; }},
        {"joystick", ID_OPTIONS_JOYSTICK, true, cfg(g_Config.m_bJoystick, false), {}, true, OFF, ON,
         [](CMainFrame&) { return g_Config.m_bJoystick.load(); }},
        {"floppy I/O emulation", ID_OPTIONS_EMULATE_FDD_IO, true, cfg(g_Config.m_bEmulateFDDIO, true), {}, true, ON, OFF,
         [](CMainFrame&) { return !g_Config.m_bEmulateFDDIO; }},
        {"tape-load emulation off enables the tape load", ID_OPTIONS_EMULATE_LOAD_TAPE, true,
         cfg(g_Config.m_bEmulateLoadTape, true), {}, true, ON, OFF,
         [](CMainFrame& f) { return !g_Config.m_bEmulateLoadTape && f.Action(ID_FILE_LOAD_TAPE)->isEnabled(); }},
        {"tape load while the monitor's reads are emulated", ID_FILE_LOAD_TAPE, true,
         cfg(g_Config.m_bEmulateLoadTape, true), {}, false, ANY, ANY, {}},
        {"tape load asks for a file in the tapes folder", ID_FILE_LOAD_TAPE, true, cfg(g_Config.m_bEmulateLoadTape, false),
         [&](CMainFrame& f) {
             // Takes the place of the file dialog, which would otherwise wait for a user. Only
             // calls made for the tape load are counted (the comparison adds 1 or 0), so a chooser
             // opened for another command would not satisfy the row.
             f.SetFileChooser([&](int id, const QString&) { asked += id == ID_FILE_LOAD_TAPE; return QString(); });
         }, true, ANY, ANY, [&](CMainFrame&) { return asked == 1; }},
        {"saves folder without tape-save emulation", ID_OPTIONS_USE_SAVES_DIR, true,
         cfg(g_Config.m_bEmulateSaveTape, false), {}, false, OFF, ANY, {}},
        {"saves folder with tape-save emulation", ID_OPTIONS_USE_SAVES_DIR, true,
         cfg(g_Config.m_bEmulateSaveTape, true), {}, true, OFF, ON, [](CMainFrame&) { return g_Config.m_bUseSavesDir; }},
        {"tape-save emulation off lets the tape pane record", ID_OPTIONS_EMULATE_SAVE_TAPE, true,
         cfg(g_Config.m_bEmulateSaveTape, true),
         [](CMainFrame& f) { EXPECT_FALSE(f.TapeControl()->RecordButton()->isEnabled()); }, true, ON, OFF,
         [](CMainFrame& f) { return !g_Config.m_bEmulateSaveTape && f.TapeControl()->RecordButton()->isEnabled(); }},
        {"performance text off clears its pane", ID_OPTIONS_SHOW_PERFORMANCE, true, cfg(g_Config.m_bShowPerformance, true),
         [](CMainFrame& f) { f.StatusPane(5)->setText("Экран"); }, true, ON, OFF,
         [](CMainFrame& f) { return !g_Config.m_bShowPerformance && f.StatusPane(5)->text().isEmpty(); }},
        {"stop a running machine", ID_DEBUG_RUN_STOP, true, {}, {}, true, ANY, ANY,
         [](CMainFrame& f) { return !f.Board()->IsRunning() && f.Action(ID_DEBUG_RUN_STOP)->text() == "Продолжить"; }},
        {"continue a stopped machine", ID_DEBUG_RUN_STOP, false, {}, {}, true, ANY, ANY,
         [](CMainFrame& f) { return f.Board()->IsRunning() && f.Action(ID_DEBUG_RUN_STOP)->text() == "Стоп"; }},
        {"step into a running machine", ID_DEBUG_STEP_INTO, true, {}, {}, false, ANY, ANY, {}},
        {"step over a running machine", ID_DEBUG_STEP_OVER, true, {}, {}, false, ANY, ANY, {}},
        {"step out of a running machine", ID_DEBUG_STEP_OUT, true, {}, {}, false, ANY, ANY, {}},
        // A step ends with the stop reported again.
        {"step into a stopped machine", ID_DEBUG_STEP_INTO, false, {},
         [&](CMainFrame& f) { stops = f.Session().CpuStoppedCount(); }, true, ANY, ANY,
         [&](CMainFrame& f) { return !f.Board()->IsRunning() && f.Session().CpuStoppedCount() > stops; }},
        {"step over on a stopped machine", ID_DEBUG_STEP_OVER, false, {},
         [&](CMainFrame& f) { stops = f.Session().CpuStoppedCount(); }, true, ANY, ANY,
         [&](CMainFrame& f) { return !f.Board()->IsRunning() && f.Session().CpuStoppedCount() > stops; }},
        {"step out of a stopped machine", ID_DEBUG_STEP_OUT, false, {}, {}, true, ANY, ANY,
         [](CMainFrame& f) { return f.Board()->IsRunning() || f.Board()->GetStopAddress() == -3; }},
        {"faster", ID_CPU_ACCELERATE, true, {}, [&](CMainFrame& f) { baseHz = f.Board()->GetFrequency(); }, true, ANY, ANY,
         [&](CMainFrame& f) { return f.Board()->GetFrequency() == baseHz + 1000; }},
        {"faster at the top", ID_CPU_ACCELERATE, true, {},
         [&](CMainFrame& f) { AtFrameBoundary([](CMotherBoard& b) { b.SetClock(882 * 50000, 1.0); }); },
         false, ANY, ANY, {}},
        {"slower", ID_CPU_SLOWDOWN, false, {}, [&](CMainFrame& f) { baseHz = f.Board()->GetFrequency(); }, true, ANY, ANY,
         [&](CMainFrame& f) { return f.Board()->GetFrequency() == baseHz - 1000; }},
        {"slower at the bottom", ID_CPU_SLOWDOWN, true, {},
         [&](CMainFrame& f) { AtFrameBoundary([](CMotherBoard& b) { b.SetClock(882 * 500, 1.0); }); },
         false, ANY, ANY, {}},
        {"normal speed", ID_CPU_NORMAL_SPEED, true, {},
         [&](CMainFrame& f) {
             // The target is the board's base frequency, not the current one as in the faster and
             // slower rows, and it is read before the clock is changed on the next line.
             baseHz = f.Board()->GetBaseFrequency();
             AtFrameBoundary([](CMotherBoard& b) { b.SetClock(b.GetBaseFrequency(), 2.5); });
         }, true, ANY, ANY, [&](CMainFrame& f) { return f.Board()->GetFrequency() == baseHz; }},
        {"a dump interval the menu lacks reads as none", ID_DEBUG_DUMP_INTERVAL_FIRST, true,
         [] { g_Config.m_nRegistersDumpInterval = 7; }, {}, true, ON, ON,
         [](CMainFrame&) { return g_Config.m_nRegistersDumpInterval == 0; }},
        {"dump interval 10", ID_DEBUG_DUMP_INTERVAL_FIRST + 6, true, {}, {}, true, OFF, ON,
         [](CMainFrame& f) {
             // The interval items exclude one another. The item at offset 6 stands for 10, and
             // taking it must also clear the mark of the first item, the one that stands for 0.
             return g_Config.m_nRegistersDumpInterval == 10 && !f.Action(ID_DEBUG_DUMP_INTERVAL_FIRST)->isChecked();
         }},
        {"access question, after Ignore turned it off", ID_DEBUG_ACCESS_DIALOG, true,
         cfg(g_Config.m_bShowAccessViolationDialog, true),
         [](CMainFrame& f) { f.Board()->SetAccessDialog(false); }, true, OFF, ON,
         [](CMainFrame& f) { return g_Config.m_bShowAccessViolationDialog && f.Board()->IsAccessDialogOn(); }},
        {"pause after start", ID_DEBUG_PAUSE_AFTER_START, true, cfg(g_Config.m_bPauseCPUAfterStart, false), {}, true, OFF, ON,
         [](CMainFrame&) { return g_Config.m_bPauseCPUAfterStart.load(); }},
        {"colour mode off", ID_VIEW_COLOR_MODE, true, cfg(g_Config.m_bColorMode, true), {}, true, ON, OFF,
         [](CMainFrame& f) { return !f.Screen()->m_bColorMode && !g_Config.m_bColorMode; }},
        {"adaptive black and white on", ID_VIEW_ADAPTIVE_BW, false, cfg(g_Config.m_bAdaptBWMode, false), {}, true, OFF, ON,
         [](CMainFrame& f) { return f.Screen()->m_bAdaptiveGrey && g_Config.m_bAdaptBWMode; }},
        {"full screen sets a paused machine going", ID_VIEW_FULL_SCREEN, false, {}, {}, true, ANY, ANY,
         [](CMainFrame& f) {
             // SetRunning(false) has stopped the machine before the command comes, so a running
             // board here is the command's doing. The Run/Stop text is checked too, because it has
             // to follow a start that did not come from its own command.
             return f.ScreenWidget()->IsFullScreen() && g_Config.m_bFullscreenMode && f.Board()->IsRunning() &&
                    f.Action(ID_DEBUG_RUN_STOP)->text() == "Стоп";
         }},
        {"back from full screen, a paused machine goes on", ID_VIEW_FULL_SCREEN, false, {},
         [](CMainFrame& f) { f.ScreenWidget()->EnterFullScreen(); }, true, ANY, ANY,
         [](CMainFrame& f) {
             // Here setup has already entered full screen through the widget, so the same command
             // is now the way back, and it too must set the stopped machine going.
             return !f.ScreenWidget()->IsFullScreen() && !g_Config.m_bFullscreenMode && f.Board()->IsRunning();
         }},
    };
    // clang-format on

    for (const COMMAND_CASE& c : cases)
    {
        // Puts the row's name into the message of any check that fails inside this pass.
        SCOPED_TRACE(c.what);
        // Clears what the previous row's config and command left behind. The three tape settings
        // follow because the reset may change what SetUp chose, and the row's own config comes
        // last so that it has the final word.
        ResetFrontendSettings();
        g_Config.m_bEmulateLoadTape = true;
        g_Config.m_bEmulateSaveTape = true;
        g_Config.m_bUseSavesDir = false;
        if (c.config)
            c.config();
        // Made only after the settings are complete, as the frame and its devices have to start
        // from them. Each row gets a new one, so a device switched by one row cannot affect the
        // next.
        CMainFrame& frame = NewFrame();
        // The state is set before setup, because setup may read or change a machine that has to be
        // running or stopped already.
        SetRunning(frame, c.bRunning);
        if (c.setup)
            c.setup(frame);
        // Many setups act on the board directly, behind the actions' back: the clock is put at its
        // top, or the access question is switched off. Without this refresh \"faster\" would still
        // be enabled and the access item still checked from before.
        frame.UpdateCommandStates();
        QAction* action = frame.Action(c.id);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->isEnabled(), c.bEnabled);
        if (c.nCheckedBefore != ANY)
        {
            EXPECT_EQ(action->isChecked(), c.nCheckedBefore == ON);
        }
        // Nothing more can be seen on a disabled command: QAction::trigger() does nothing then,
        // and these rows carry no done function.
        if (!c.bEnabled)
            continue;
        action->trigger();
        // Polled, since some effects come later than the trigger returns: a step, for instance, is
        // over only when the machine has run the instruction and reported its stop.
        EXPECT_TRUE(WaitUntil([&] { return c.done(frame); })) << c.what;
        // Compared after the wait, so that the mark is read when the command has had its effect.
        if (c.nCheckedAfter != ANY)
        {
            EXPECT_EQ(action->isChecked(), c.nCheckedAfter == ON);
        }
    }
    // The settings are global; the last row's must not reach the next test.
    ResetFrontendSettings();
}

// The right Ctrl key (СУ) as the keyboard reports it.
void PressSU(CMainFrame& frame, bool down)
{
    // Qt gives both Ctrl keys the same Qt::Key_Control. Only the native virtual key tells them
    // apart: 0xffe4 is the X11 keysym Control_R. This is why the longer QKeyEvent constructor with
    // the native fields is used.
    QKeyEvent key(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Control,
                  down ? Qt::ControlModifier : Qt::NoModifier, 0, 0xffe4, 0);
    // sendEvent delivers at once, so the frame has handled the key by the time this returns.
    QApplication::sendEvent(&frame, &key);
}

// Restarts each configuration with the machine set to pause at its start, then reads the program
// counter and the memory mode from the stopped board. The last part restarts once more without the
// pause.
TEST_F(CommandsTest, RestartStartsWhereTheBoardAndItsControllerSay)
{
    // Done before the first frame is made, because the rows go through several different boards.
    AddAllMarkedRoms(m_Roms);
    // -1 can mark \"not looked at\" because a 16-bit address is never negative and the table's
    // modes are not either. The start address is an int32_t for the same reason: as an int16_t,
    // 0160000 would itself be negative.
    struct CASE
    {
        const char* what;
        int row; // configuration
        bool bLong;
        bool bSU;            // the right Ctrl key held
        int32_t nStartPC;    // -1: not looked at
        int32_t nModeBefore; // -1: left as the board has it
        int32_t nModeAfter;  // the controller's memory mode afterwards, -1: not looked at
    };
    // Mind the number bases: a leading 0 makes the addresses and 0160 octal, while 16 is decimal.
    // A mode of 16 that turns into 0160 (112) shows a fresh start of the memory; one that stays 16
    // shows it was kept. For СУ on the QX-0011M, 0140000 without bit 15 (0100000) gives 040000.
    const CASE cases[] = {
        {"QX-0010-01", 0, false, false, 0100000, -1, -1},
        {"QX-0010-01 ignores СУ", 0, false, true, 0100000, -1, -1},
        {"QX-0011M", 9, false, false, 0140000, -1, -1},
        {"QX-0011M with СУ clears bit 15", 9, false, true, 040000, -1, -1},
        {"QX-0011M long restart with СУ", 9, true, true, 040000, -1, -1},
        {"A16M keeps its memory on F7", 4, false, false, -1, 16, 16},
        {"A16M starts its memory afresh on Alt+F7", 4, true, false, -1, 16, 0160},
        {"SMK512 starts its memory afresh on F7", 5, false, false, -1, 16, 0160},
        // The SMK512 starts the machine in its own ROM, СУ or not.
        {"QX-0011M with SMK512", 12, false, false, 0160000, 16, 0160},
        {"QX-0011M with SMK512 ignores СУ", 12, false, true, 0160000, 16, 0160},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        ResetFrontendSettings();
        // Follows the reset, which would otherwise undo the choice, and precedes NewFrame(), which
        // makes the board from it.
        g_Config.SetConfiguration(c.row);
        // Paused after the restart, the machine stands at its start address.
        g_Config.m_bPauseCPUAfterStart = true;
        CMainFrame& frame = NewFrame();
        // Without this a frame that came up with another board would have its addresses compared
        // with the wrong row.
        ASSERT_EQ(frame.Board()->GetBoardType(), g_Configurations[c.row].nBoardType);
        // With the pause setting on, the machine may be standing still at this point; the restart
        // is meant to come to a running one.
        frame.Session().Run();
        // Puts in a mode that differs from the fresh one, so that keeping the memory and starting
        // it afresh give different results: 16 against 0160.
        if (c.nModeBefore >= 0)
            AtFrameBoundary([&](CMotherBoard& b) { b.SetMemoryControl(MEMORY_CONTROL_MODE, c.nModeBefore); });
        if (c.bSU)
        {
            PressSU(frame, true);
            bool held = false;
            // Reads the key state at a frame boundary, in step with the machine. If СУ were not
            // held, the rows that ignore it would pass without testing anything, so this is an
            // ASSERT.
            AtFrameBoundary([&](CMotherBoard&) { held = frame.KeyInput()->State().m_bSU; });
            ASSERT_TRUE(held);
        }
        // Taken before the trigger. Read afterwards, it might already include the restart's own
        // stop, and the wait below would look for one more that never comes.
        const int stops = frame.Session().CpuStoppedCount();
        frame.Action(c.bLong ? ID_CPU_LONG_RESTART : ID_CPU_RESTART)->trigger();
        ASSERT_TRUE(WaitUntil([&] { return frame.Session().CpuStoppedCount() > stops; }));
        EXPECT_FALSE(frame.Board()->IsRunning());
        uint16_t pc = 0;
        int32_t mode = 0;
        // Both values are taken in one call, so they belong to the same moment. Register 7 is the
        // program counter of this processor.
        AtFrameBoundary(
            [&](CMotherBoard& b)
            {
                pc = b.Cpu().m_R[7];
                mode = b.GetMemoryControl().mode;
            });
        // pc is widened to int for the comparison, so 0160000 is compared as 57344 and matches the
        // table's positive value.
        if (c.nStartPC >= 0)
        {
            EXPECT_EQ(pc, c.nStartPC);
        }
        if (c.nModeAfter >= 0)
        {
            EXPECT_EQ(mode, c.nModeAfter);
        }
        if (c.bSU)
            PressSU(frame, false);
    }
    // Without the pause the machine runs on from its start.
    ResetFrontendSettings();
    CMainFrame& frame = NewFrame();
    // Stopped first, so that a running board after the restart can only come from the restart.
    frame.Session().Stop();
    frame.Action(ID_CPU_RESTART)->trigger();
    // Checked without waiting: the board has to be running by the time the trigger returns.
    EXPECT_TRUE(frame.Board()->IsRunning());
    ResetFrontendSettings();
}

// Sends each key straight to the frame and looks at the board's keyboard registers while it is
// held. The rows marked true are ordinary keys that must show up there, by the same measurement.
TEST_F(CommandsTest, KeysOfTheCommandsNeverReachTheMachineEnabledOrNot)
{
    // The keys run their commands; a window one opens is closed at once, and
    // the screenshot goes into the test's folder.
    const std::string shots = g_Config.m_strScreenshotsDir;
    g_Config.m_strScreenshotsDir = m_Dir.Path();
    QTimer closer;
    closer.setInterval(10);
    // A dialog that runs its own event loop would hold up sendEvent until someone closes it. The
    // timer keeps firing inside that loop and rejects whatever modal dialog is active, so the key
    // loop goes on.
    QObject::connect(&closer, &QTimer::timeout,
                     []
                     {
                         if (auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                             pDialog->reject();
                     });
    closer.start();
    CMainFrame& frame = NewFrame();
    // Running: the steps and run to cursor are disabled.
    frame.UpdateCommandStates();
    struct KEY
    {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool bReaches;
    };
    const KEY keys[] = {
        {"F2 speaker", Qt::Key_F2, Qt::NoModifier, false},
        {"Ctrl+F2 speaker filter", Qt::Key_F2, Qt::ControlModifier, false},
        {"F3 Covox", Qt::Key_F3, Qt::NoModifier, false},
        {"F4 AY", Qt::Key_F4, Qt::NoModifier, false},
        {"F5 run/stop", Qt::Key_F5, Qt::NoModifier, false},
        {"F6 disk manager", Qt::Key_F6, Qt::NoModifier, false},
        {"F7 restart", Qt::Key_F7, Qt::NoModifier, false},
        {"F8 address", Qt::Key_F8, Qt::NoModifier, false},
        {"F9 breakpoint", Qt::Key_F9, Qt::NoModifier, false},
        {"F10 step over (disabled while running)", Qt::Key_F10, Qt::NoModifier, false},
        {"Ctrl+F10 run to cursor (disabled while running)", Qt::Key_F10, Qt::ControlModifier, false},
        {"F11 step into (disabled while running)", Qt::Key_F11, Qt::NoModifier, false},
        {"Shift+F11 step out (disabled while running)", Qt::Key_F11, Qt::ShiftModifier, false},
        {"F12 screenshot", Qt::Key_F12, Qt::NoModifier, false},
        {"keypad + faster", Qt::Key_Plus, Qt::KeypadModifier, false},
        {"keypad - slower", Qt::Key_Minus, Qt::KeypadModifier, false},
        {"keypad * normal speed", Qt::Key_Asterisk, Qt::KeypadModifier, false},
        {"Scroll Lock colour", Qt::Key_ScrollLock, Qt::NoModifier, false},
        {"Shift+Insert paste", Qt::Key_Insert, Qt::ShiftModifier, false},
        {"Ctrl+Insert copy", Qt::Key_Insert, Qt::ControlModifier, false},
        {"Shift+Delete cut", Qt::Key_Delete, Qt::ShiftModifier, false},
        // What the machine does get, so that the table above can fail.
        {"A", Qt::Key_A, Qt::NoModifier, true},
        {"F1", Qt::Key_F1, Qt::NoModifier, true},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, true},
        {"main-keyboard +", Qt::Key_Plus, Qt::NoModifier, true},
        {"Insert", Qt::Key_Insert, Qt::NoModifier, true},
    };
    // The rows named \"disabled while running\" mean something only if these commands really are
    // disabled now.
    EXPECT_FALSE(frame.Action(ID_DEBUG_STEP_INTO)->isEnabled());
    EXPECT_FALSE(frame.Action(ID_DEBUG_RUN_TO_CURSOR)->isEnabled());
    for (const KEY& k : keys)
    {
        SCOPED_TRACE(k.what);
        // Clears the key and the key code left by the previous row, so that what the registers
        // show afterwards comes from this row's key alone.
        AtFrameBoundary(
            [](CMotherBoard& b)
            {
                b.ReleaseKey();
                b.DropKeyCode();
            });
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers);
        QApplication::sendEvent(&frame, &press);
        uint16_t reg177716 = 0, reg177660 = 0;
        // Read between press and release, because the key-down bit says something only while the
        // key is held. Both register images come from the same frame boundary.
        AtFrameBoundary(
            [&](CMotherBoard& b)
            {
                reg177716 = b.GetRegisterImage(STATE_REG_177716_IN);
                reg177660 = b.GetRegisterImage(STATE_REG_177660);
            });
        QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers);
        QApplication::sendEvent(&frame, &release);
        // F5 stopped it: the next key finds it running.
        if (!frame.Board()->IsRunning())
            SetRunning(frame, true);
        // A key the machine gets is down (bit 6 clear) while it is held.
        EXPECT_EQ((reg177716 & 0100) == 0, k.bReaches) << std::oct << reg177716;
        // Keys that belong to commands must leave no trace in the second register either: bit 7
        // (0200) has to be clear. For keys that do reach the machine only the key-down bit is
        // compared.
        if (!k.bReaches)
        {
            EXPECT_EQ(reg177660 & 0200, 0);
        }
    }
    // A click on the volume slider does not take the keyboard from the machine.
    ASSERT_NE(frame.VolumeSlider(), nullptr);
    // Tested as a bit, so every policy that includes taking focus by click is refused,
    // Qt::StrongFocus and Qt::WheelFocus among them.
    EXPECT_FALSE(frame.VolumeSlider()->focusPolicy() & Qt::ClickFocus);
    // The folder is a global setting and the test's own one does not last, so the earlier value
    // goes back.
    g_Config.m_strScreenshotsDir = shots;
}

// Covers the window's own key handling as a second way to a command, beside Qt's shortcuts. Events
// sent with sendEvent take just this way.
TEST_F(CommandsTest, ACommandsKeyThatReachesTheWindowRunsItsCommand)
{
    // As the xcb platform delivers the keypad's keys and Scroll Lock: past
    // the shortcuts, to the window.
    CMainFrame& frame = NewFrame();
    // The base for the steps below: each press of the keypad's + adds 1000, so one press gives hz
    // + 1000 and the repeat hz + 2000.
    const int32_t hz = frame.Board()->GetFrequency();
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier);
    QApplication::sendEvent(&frame, &plus);
    EXPECT_EQ(frame.Board()->GetFrequency(), hz + 1000);
    // Held down, it repeats as a shortcut does.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier, QString(), true);
    QApplication::sendEvent(&frame, &repeat);
    EXPECT_EQ(frame.Board()->GetFrequency(), hz + 2000);
    // The value before the key is kept, since the command toggles: the check asks for a change and
    // does not depend on which mode is the default.
    const bool colour = frame.Screen()->m_bColorMode;
    QKeyEvent scroll(QEvent::KeyPress, Qt::Key_ScrollLock, Qt::NoModifier);
    QApplication::sendEvent(&frame, &scroll);
    EXPECT_NE(frame.Screen()->m_bColorMode.load(), colour);
    const bool grey = frame.Screen()->m_bAdaptiveGrey;
    // The same key with Alt belongs to a different command, so the modifiers have to take part in
    // finding it.
    QKeyEvent altScroll(QEvent::KeyPress, Qt::Key_ScrollLock, Qt::AltModifier);
    QApplication::sendEvent(&frame, &altScroll);
    EXPECT_NE(frame.Screen()->m_bAdaptiveGrey.load(), grey);
    // The main keyboard's + is the machine's.
    QKeyEvent mainPlus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier);
    QApplication::sendEvent(&frame, &mainPlus);
    // Still the value after the repeat: without the keypad modifier, + must not be taken for the
    // \"faster\" command.
    EXPECT_EQ(frame.Board()->GetFrequency(), hz + 2000);
    // A disabled command's key does nothing.
    SetRunning(frame, true);
    ASSERT_FALSE(frame.Action(ID_DEBUG_STEP_INTO)->isEnabled());
    // A step would leave the machine stopped and raise this count, so the count is compared along
    // with the running state.
    const int stops = frame.Session().CpuStoppedCount();
    QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
    QApplication::sendEvent(&frame, &f11);
    EXPECT_TRUE(frame.Board()->IsRunning());
    EXPECT_EQ(frame.Session().CpuStoppedCount(), stops);
}

// Checks the key names the program writes itself: these are put into the action's text after a
// tab, which Qt menus show in the shortcut column.
TEST_F(CommandsTest, KeysAreLabelledAsTheMenusWriteThem)
{
    CMainFrame& frame = NewFrame();
    struct LABEL
    {
        int id;
        const char* text;
    };
    const LABEL labels[] = {
        {ID_CPU_ACCELERATE, "&Ускорить\tNum+"},
        {ID_CPU_SLOWDOWN, "&Замедлить\tNum-"},
        {ID_CPU_NORMAL_SPEED, "&Стандартная скорость\tNum*"},
        {ID_VIEW_COLOR_MODE, "Режим &цвета\tScroll Lock"},
        {ID_VIEW_ADAPTIVE_BW, "&Адаптивный Ч/Б режим\tAlt+Scroll Lock"},
        {ID_VIEW_FULL_SCREEN, "Во весь &экран\tAlt+Enter"},
    };
    for (const LABEL& l : labels)
    {
        QAction* pAction = frame.Action(l.id);
        EXPECT_EQ(pAction->text(), QString::fromUtf8(l.text));
        // Qt derives a tooltip from the text when none is set, so the part after the tab could
        // turn up there.
        EXPECT_FALSE(pAction->toolTip().contains('\t')) << pAction->toolTip().toStdString();
        // The text after the tab is only a label; the action still needs a real shortcut for the
        // key to work.
        EXPECT_FALSE(pAction->shortcut().isEmpty());
    }
    // The others keep Qt's name of their key, which reads as the menus write it.
    EXPECT_EQ(frame.Action(ID_OPTIONS_STEREO_COVOX)->text(), QString::fromUtf8("Сте&рео Covox"));
    EXPECT_EQ(frame.Action(ID_OPTIONS_STEREO_COVOX)->shortcut().toString(QKeySequence::NativeText), "Alt+F3");
}

// Goes into full screen and back by the command, checking which window is shown and which one owns
// dialogs, then presses Esc in both modes.
TEST_F(CommandsTest, FullScreenBothWaysEscIsTheMachinesAndDialogsGoAboveIt)
{
    CMainFrame& frame = NewFrame();
    frame.show();
    QAction* full = frame.Action(ID_VIEW_FULL_SCREEN);
    EXPECT_EQ(full->shortcut(), QKeySequence(Qt::AltModifier | Qt::Key_Return));
    // The starting point for the comparison below: in window mode, dialogs belong to the frame.
    EXPECT_EQ(frame.DialogParent(), &frame);
    full->trigger();
    ASSERT_TRUE(frame.ScreenWidget()->IsFullScreen());
    EXPECT_TRUE(g_Config.m_bFullscreenMode);
    EXPECT_FALSE(frame.isVisible());
    // Boxes and dialogs belong to the full-screen window now, which also
    // carries the commands' keys.
    QWidget* fullScreen = frame.ScreenWidget()->FullScreenWindow();
    EXPECT_EQ(frame.DialogParent(), fullScreen);
    // A shortcut with Qt's default context works only in a window its action has been added to.
    // The frame is hidden in full screen, so without this Alt+Enter could not lead back.
    EXPECT_TRUE(fullScreen->actions().contains(full));
    full->trigger();
    EXPECT_FALSE(frame.ScreenWidget()->IsFullScreen());
    EXPECT_FALSE(g_Config.m_bFullscreenMode);
    EXPECT_TRUE(frame.isVisible());

    // Esc is the machine's in full screen as in the window; Alt+Enter leaves it.
    for (bool bFullScreen : {true, false})
    {
        SCOPED_TRACE(bFullScreen ? "full screen" : "window");
        // Triggers only when the mode differs. The frame is in window mode here, so the first pass
        // enters full screen and the second leaves it again.
        if (frame.ScreenWidget()->IsFullScreen() != bFullScreen)
            full->trigger();
        // Lets go of any key first, so that a key found down below can only be Esc.
        AtFrameBoundary([](CMotherBoard& b) { b.ReleaseKey(); });
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // The event goes to the window that would have the keyboard in this mode.
        QApplication::sendEvent(bFullScreen ? fullScreen : static_cast<QWidget*>(&frame), &esc);
        EXPECT_EQ(frame.ScreenWidget()->IsFullScreen(), bFullScreen);
        uint16_t reg177716 = 0;
        AtFrameBoundary([&](CMotherBoard& b) { reg177716 = b.GetRegisterImage(STATE_REG_177716_IN); });
        EXPECT_EQ(reg177716 & 0100, 0) << "Esc is down in the machine";
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        // Released again in the same window, so that the next pass does not begin with Esc held.
        QApplication::sendEvent(bFullScreen ? fullScreen : static_cast<QWidget*>(&frame), &up);
    }
}

// Opens each window from full screen and checks its parent. A dialog that belonged to the hidden
// frame could end up behind the picture, where the user would not see it while it blocks the
// program.
TEST_F(CommandsTest, EveryCommandThatOpensAWindowGivesItToTheFullScreenPicture)
{
    // Boxes are the program's own here, as the record key's is.
    m_Host.Install();
    // The tape load is enabled only while its emulation is off, and every command in the list has
    // to be enabled. Tape-save emulation stays on from SetUp, which is what makes the record key
    // show its box.
    g_Config.m_bEmulateLoadTape = false;
    CMainFrame& frame = NewFrame();
    frame.show();
    frame.Action(ID_VIEW_FULL_SCREEN)->trigger();
    ASSERT_TRUE(frame.ScreenWidget()->IsFullScreen());
    QWidget* fullScreen = frame.ScreenWidget()->FullScreenWindow();
    // Filled by the timer while a dialog is open and read by the loop once it has closed, so it
    // keeps the parent and the title and not the dialog itself.
    struct OPENED
    {
        QWidget* pParent = nullptr;
        QString title;
    } opened;
    QTimer closer;
    closer.setInterval(10);
    // Runs inside the dialog's own event loop. It passes over a dialog that is not visible yet, to
    // be caught on a later tick, and notes the parent and title before reject() closes it.
    QObject::connect(&closer, &QTimer::timeout,
                     [&opened]
                     {
                         auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                         if (!pDialog || !pDialog->isVisible())
                             return;
                         opened = {pDialog->parentWidget(), pDialog->windowTitle()};
                         pDialog->reject();
                     });
    closer.start();
    // The record key's box says why it cannot record while tape saves are emulated.
    for (int id : {ID_FILE_LOAD_STATE, ID_FILE_SAVE_STATE, ID_FILE_LOAD_TAPE, ID_FILE_PRINT,
                   ID_FILE_PRINT_SETUP, ID_OPTIONS_DISK_MANAGER, ID_OPTIONS_TAPE_MANAGER, ID_DEBUG_ADDRESS,
                   ID_APP_ABOUT, ID_OPTIONS_FILE_TYPES, ID_TAPE_RECORD})
    {
        SCOPED_TRACE(id);
        // Without this the parent noted for the previous command would satisfy the wait at once,
        // and a command that opens nothing would pass.
        opened = {};
        ASSERT_TRUE(frame.Action(id)->isEnabled());
        frame.Action(id)->trigger();
        // Waits for both: a dialog was seen, and none is open any more. A window left open would
        // otherwise still be there when the next command comes.
        ASSERT_TRUE(
            WaitUntil([&] { return opened.pParent != nullptr && !QApplication::activeModalWidget(); }));
        // window() goes up to the top-level window, so a dialog whose parent is a child widget of
        // the full-screen window counts as well.
        EXPECT_EQ(opened.pParent->window(), fullScreen) << opened.title.toStdString();
        EXPECT_TRUE(frame.ScreenWidget()->IsFullScreen());
    }
}

// Unlike the other full-screen tests, the frame here has never been shown before the command asks
// for the window, so coming back has to show it for the first time.
TEST_F(CommandsTest, AStartInFullScreenCanComeBackToTheWindow)
{
    // Set before NewFrame(), since it is the start of the frame that has to act on it.
    g_Config.m_bFullscreenMode = true;
    CMainFrame& frame = NewFrame();
    ASSERT_TRUE(frame.ScreenWidget()->IsFullScreen());
    EXPECT_FALSE(frame.isVisible());
    frame.Action(ID_VIEW_FULL_SCREEN)->trigger();
    EXPECT_FALSE(frame.ScreenWidget()->IsFullScreen());
    EXPECT_TRUE(frame.isVisible());
}
} // namespace
