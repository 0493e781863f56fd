// The main window on a real X server with a real window manager (openbox):
// every key of the command table typed with xdotool on the picture, in the
// window and in full screen, with what its command does; every command that
// opens a window gives, in full screen, a window that is shown and stacked
// above the picture; the first memory map lies on the screen. This program
// runs itself again as a child on the shared virtual display (its own
// application object is headless); the child's failures are its own test's.
#include "FrontendTestSupport.h"
#include "board/MotherBoard.h"
#include "commands/CommandTable.h"
#include "qxdebug/Debugger.h"
#include "session/UiMessageBoxHost.h"
#include "support/XvfbSession.h"
#include "view/ScreenWidget.h"
#include "viewers/BoardViewers.h"
#include "viewers/QXMEMView.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDockWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

using namespace qxtest;
namespace fs = std::filesystem;

namespace
{
// Each check is a pair of tests joined by this variable: in the first run one test starts the
// program again through RunChild() and the other skips itself, and in the second run only the
// "Child" test of the pair is picked. The child builds a WindowChild, waits until its window has
// the keyboard, sends keys through X client programs and polls the window or the machine for the
// effect. Typing and effect lie in different processes, so each step waits for its result before
// the next begins. Only the variable's presence is read, not its value.
constexpr const char* kChildVariable = "QX_MAIN_WINDOW_CHILD";

// Runs one child test on the shared display; its verdict is this test's.
void RunChild(const char* childTest)
{
    // A display that could not be had skips the test with the reason. The skip returns from this
    // function only, so callers must do nothing more after it.
    CXvfbSession& x = CXvfbSession::Get();
    if (!x.Why().isEmpty())
        GTEST_SKIP() << x.Why().toStdString();
    // Must outlive the child, whose configuration and runtime folders lie in it; it goes when this
    // function returns, after the wait for the child.
    CTempFolder dir;
    // Starts from this process's own environment, so the child inherits everything that is not
    // replaced below.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.Display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("LSAN_OPTIONS", QString("suppressions=%1/tests/frontend/lsan-system.supp").arg(QX_SOURCE_DIR));
    // Keeps the child away from the settings of the user who runs the tests.
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
    fs::create_directories(dir / "run");
    // The runtime folder has to belong to its user alone (mode 0700); Qt complains about wider
    // permissions.
    fs::permissions(dir / "run", fs::perms::owner_all);
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir / "run").string()));
    env.insert(kChildVariable, "1");
    QProcess child;
    child.setProcessEnvironment(env);
    // The child writes straight to this process's output, so its failure messages appear in the
    // same log and no pipe has to be drained while waiting.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The same executable with one test selected; childTest has to be the exact name of a test in
    // this suite.
    child.start(QCoreApplication::applicationFilePath(),
                {QString("--gtest_filter=MainWindowUnderXvfb.%1").arg(childTest)});
    ASSERT_TRUE(child.waitForStarted(30000));
    // Generous: only a hang reaches it.
    ASSERT_TRUE(child.waitForFinished(600000)) << "the child hangs";
    // A crash shows here and not in the exit code, which means something only after a normal exit.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << "the child's failures are above";
}

bool IsChild()
{
    return qEnvironmentVariableIsSet(kChildVariable);
}

// ---------------------------------------------------------------------------
// In the child

// The X client windows from the bottom of the stack to its top.
std::vector<WId> StackingOrder()
{
    // The property lists the managed windows bottom first, printed as "... window id # 0x1400003,
    // 0x1600007"; the ids are whatever follows the '#'. Output without a '#' gives an empty list,
    // in which ModalWatcher finds neither of its windows, so its stacking check fails.
    const QByteArray out = RunXClient({}, "xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    std::vector<WId> ids;
    const qsizetype hash = out.indexOf('#');
    if (hash < 0)
        return ids;
    for (const QByteArray& part : out.mid(hash + 1).split(','))
    {
        bool ok = false;
        // Base 0 lets the 0x prefix choose hexadecimal: " 0x1400007\n" is trimmed and becomes
        // 20971527. A part that is no number is dropped.
        const WId id = part.trimmed().toULongLong(&ok, 0);
        if (ok)
            ids.push_back(id);
    }
    return ids;
}

bool IsViewable(WId id)
{
    // The server reports this state only when the window and all its ancestors are mapped;
    // "IsUnviewable" and "IsUnMapped" do not contain the searched text.
    return RunXClient({}, "xwininfo", {"-id", QString::number(id)}).contains("IsViewable");
}

// Types keys (xdotool's names, "alt+F6") on the window that has the keyboard.
void Type(const QString& keys)
{
    int code = 0;
    // No window is named, so the keys go wherever the keyboard focus is: wait for the right window
    // first. Success means only that the keys were sent, so the effect has to be polled for
    // afterwards.
    RunXClient({}, "xdotool", {"key", keys}, &code);
    EXPECT_EQ(code, 0) << keys.toStdString();
}

// The machine of the key tests: keyboard interrupts masked (a key code waits
// in 0177662), and one count in 02000 for every start.
std::vector<uint16_t> CountingMonitor()
{
    // The last word branches with offset 0377, which is -1 word, back onto itself, so after one
    // increment the machine idles and never reads the keyboard. The program does not clear the
    // count, so a reader compares it with an earlier value instead of expecting a fixed one.
    return {
        012706, 001000,          // MOV #1000, SP
        012737, 000100, 0177660, // MOV #100, @#177660
        005237, 002000,          // INC @#2000
        000777,                  // BR .
    };
}

class WindowChild : public CMainWindowKit
{
public:
    WindowChild()
    {
        // The monitor image and the settings have to be in place before Open() builds the window
        // and its board.
        UseMonitor(CountingMonitor());
        // The same folder that Screenshots() counts in; it is not created here.
        g_Config.m_strScreenshotsDir = (m_Dir / "Screenshots").string() + "/";
        g_Config.m_strMemoryDir = m_Dir.Path();
        g_Config.m_strTapesDir = m_Dir.Path();
        g_Config.m_bEmulateLoadTape = false;
        // With this on, the record command answers with a box, which the key table expects for
        // Alt+R.
        g_Config.m_bEmulateSaveTape = true;
        g_Config.m_bPauseCPUAfterStart = false;
        // The program's own boxes.
        m_Boxes.reset();
        // ModalWatcher recognises a box only as an active modal QDialog, so the boxes have to be
        // real windows here.
        m_Host.Install();
    }
    // Builds and shows a new window and returns once it has the keyboard, or with a failure noted.
    // The reference is good until Close(), after which Open() may be called again.
    CMainFrame& Open()
    {
        CMainFrame& frame = NewFrame();
        frame.show();
        EXPECT_TRUE(WaitForKeyboard(&frame)) << "the main window never got the keyboard";
        return frame;
    }
    void Close() { m_pFrame.reset(); }

    // The window the keys go to: the main window, or the picture's in full screen.
    QWidget* KeyWindow() const
    {
        return m_pFrame->ScreenWidget()->IsFullScreen() ? m_pFrame->ScreenWidget()->FullScreenWindow()
                                                        : static_cast<QWidget*>(m_pFrame.get());
    }
    static bool WaitForKeyboard(QWidget* pWindow)
    {
        // Asks for activation again at every poll, since the window manager may grant it late or
        // give the keyboard to another window meanwhile. The window must have been shown already:
        // without a native window its handle is null, which would equal the null of "no window has
        // focus".
        return WaitUntil(
            [pWindow]
            {
                if (QGuiApplication::focusWindow() != pWindow->windowHandle())
                    pWindow->activateWindow();
                return QGuiApplication::focusWindow() == pWindow->windowHandle();
            },
            60000);
    }
    template <class T>
    T AtFrame(const std::function<T(CMotherBoard&)>& read)
    {
        // The value is read between two frames, so the emulation thread is not changing the board
        // under the reader. T cannot be deduced from a lambda, so callers name it, and it cannot
        // be void, which is why callers that only act return 0.
        T value{};
        AtFrameBoundary([&](CMotherBoard& board) { value = read(board); });
        return value;
    }
    uint16_t Starts()
    {
        return AtFrame<uint16_t>([](CMotherBoard& b) { return b.GetWordIndirect(002000); });
    }
    int Screenshots() const
    {
        // A folder that does not exist yet counts as zero; iterating over it would throw.
        int n = 0;
        if (fs::exists(m_Dir / "Screenshots"))
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_Dir / "Screenshots"))
                n++;
        return n;
    }
};

// What a modal window that opened looked like; it is closed at once.
struct SHOWN_WINDOW
{
    // All flags start false, so a window that never came fails the checks on them too.
    bool bSeen = false;
    bool bVisible = false;
    bool bAbove = false; // stacked above the window the keys went to
    QString title;
};

// Watches for the modal window a key opens (it runs its own event loop), looks
// at it from the X server's side and closes it.
class ModalWatcher
{
public:
    // Create it before the key is typed: the command blocks in the dialog's own event loop, and
    // only a timer already running gets a turn there. The window passed is not owned and must
    // outlive the watcher.
    explicit ModalWatcher(QWidget* pBelow) : m_pBelow(pBelow)
    {
        m_Timer.setInterval(10);
        QObject::connect(&m_Timer, &QTimer::timeout, [this] { Look(); });
        m_Timer.start();
    }
    const SHOWN_WINDOW& Shown() const { return m_Shown; }

private:
    void Look()
    {
        auto* pModal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Returns until the dialog is exposed, that is, really on the screen; asked earlier, the X
        // server could still report it unmapped or leave it out of the stack. Only the first
        // dialog is looked at and closed.
        if (!pModal || m_Shown.bSeen || !pModal->isVisible() || !pModal->windowHandle() ||
            !pModal->windowHandle()->isExposed())
            return;
        // Set before the X client programs are run, so that any tick arriving during them returns
        // at once.
        m_Shown.bSeen = true;
        m_Shown.title = pModal->windowTitle();
        m_Shown.bVisible = IsViewable(pModal->winId());
        const std::vector<WId> order = StackingOrder();
        const auto below = std::find(order.begin(), order.end(), m_pBelow->winId());
        const auto dialog = std::find(order.begin(), order.end(), pModal->winId());
        // Later in the list means higher: with the key window at index 0 and the dialog at 2 the
        // result is true. If either is missing from the list it is false.
        m_Shown.bAbove = below != order.end() && dialog != order.end() && dialog > below;
        // Last, because the window has to be there while it is measured. Rejecting ends the
        // dialog's event loop as a cancel.
        pModal->reject();
    }

    QWidget* m_pBelow;
    QTimer m_Timer;
    SHOWN_WINDOW m_Shown;
};

// One key of the table: before() reads a value, done() tells from it that
// the command ran; bWindow: the command opens a modal window.
struct KEY_CASE
{
    // An xdotool key name, or '#' and a command number for a command started from its action, such
    // as "#57664".
    const char* keys;
    const char* what;
    bool bWindow;
    // May be empty when there is nothing to remember. done may be empty only with bWindow set,
    // since it is called without a check otherwise.
    std::function<void(WindowChild&)> before;
    std::function<bool(WindowChild&)> done;
};

// Runs the table in order on a window already in the stated mode, with the machine running. The
// order matters: the steps need the stop before them, and the second F9 removes the breakpoint the
// first one set. Most switches are flipped once per run, so the full-screen run tests the way
// back, while the panes are toggled twice.
void RunKeyTable(WindowChild& w, bool bFullScreen)
{
    CMainFrame& f = w.Frame();
    // One case's before() fills these and its done() compares with them, so the cases can share
    // them as long as they run one at a time. The lambdas hold references, so the table must not
    // outlive this call.
    bool flag = false;
    // A clock frequency or a count of starts. From a base of 3000000 the speed keys go to 3001000,
    // 3000000 and 3001000 again, so that "normal speed" has a change to undo.
    int32_t number = 0;
    int count = 0;
    auto isStopped = [](WindowChild& c) { return !c.Frame().Board()->IsRunning(); };
    // For commands that may leave the machine stopped as it was: a higher count proves that it ran
    // and stopped anew. Step out and run to the cursor may also leave it running, so their checks
    // accept either.
    auto stopCount = [&count](WindowChild& c) { count = c.Frame().Session().CpuStoppedCount(); };
    auto pane = [&flag](int id)
    {
        // The keys stay null until named() fills them in. id is captured by value because the
        // lambdas outlive this call; flag is the shared one.
        return KEY_CASE{nullptr, nullptr, false,
                        [&flag, id](WindowChild& c)
                        { flag = c.Frame().Pane(id)->toggleViewAction()->isChecked(); },
                        [&flag, id](WindowChild& c)
                        { return c.Frame().Pane(id)->toggleViewAction()->isChecked() != flag; }};
    };
    auto named = [](KEY_CASE k, const char* keys, const char* what)
    {
        k.keys = keys;
        k.what = what;
        return k;
    };
    auto window = [](const char* keys, const char* what) { return KEY_CASE{keys, what, true, {}, {}}; };

    // clang-format off
    const std::vector<KEY_CASE> cases = {
        {"F2", "speaker", false, [&](WindowChild& c) { flag = c.Frame().Session().Speaker().IsEnabled(); },
         [&](WindowChild& c) { return c.Frame().Session().Speaker().IsEnabled() != flag; }},
        {"F3", "Covox", false, [&](WindowChild& c) { flag = c.Frame().Session().Covox().IsEnabled(); },
         [&](WindowChild& c) { return c.Frame().Session().Covox().IsEnabled() != flag; }},
        {"alt+F3", "stereo Covox", false, [&](WindowChild& c) { flag = c.Frame().Session().Covox().IsStereo(); },
         [&](WindowChild& c) { return c.Frame().Session().Covox().IsStereo() != flag; }},
        {"F4", "AY", false, [&](WindowChild& c) { flag = c.Frame().Session().AY().IsEnabled(); },
         [&](WindowChild& c) { return c.Frame().Session().AY().IsEnabled() != flag; }},
        {"ctrl+F2", "speaker filter", false, [&](WindowChild& c) { flag = c.Frame().Session().Speaker().IsFilterEnabled(); },
         [&](WindowChild& c) { return c.Frame().Session().Speaker().IsFilterEnabled() != flag; }},
        {"ctrl+F3", "Covox filter", false, [&](WindowChild& c) { flag = c.Frame().Session().Covox().IsFilterEnabled(); },
         [&](WindowChild& c) { return c.Frame().Session().Covox().IsFilterEnabled() != flag; }},
        {"ctrl+F4", "AY filter", false, [&](WindowChild& c) { flag = c.Frame().Session().AY().IsFilterEnabled(); },
         [&](WindowChild& c) { return c.Frame().Session().AY().IsFilterEnabled() != flag; }},
        {"alt+k", "keyboard emulation", false, [&](WindowChild&) { flag = g_Config.m_bEmulateKeyboard; },
         [&](WindowChild&) { return g_Config.m_bEmulateKeyboard != flag; }},
        {"alt+j", "joystick", false, [&](WindowChild&) { flag = g_Config.m_bJoystick; },
         [&](WindowChild&) { return g_Config.m_bJoystick != flag; }},
        {"KP_Add", "faster", false, [&](WindowChild& c) { number = c.Frame().Board()->GetFrequency(); },
         [&](WindowChild& c) { return c.Frame().Board()->GetFrequency() == number + 1000; }},
        {"KP_Subtract", "slower", false, [&](WindowChild& c) { number = c.Frame().Board()->GetFrequency(); },
         [&](WindowChild& c) { return c.Frame().Board()->GetFrequency() == number - 1000; }},
        {"KP_Add", "faster again", false, [&](WindowChild& c) { number = c.Frame().Board()->GetFrequency(); },
         [&](WindowChild& c) { return c.Frame().Board()->GetFrequency() == number + 1000; }},
        {"KP_Multiply", "normal speed", false, {},
         [&](WindowChild& c) { return c.Frame().Board()->GetFrequency() == c.Frame().Board()->GetBaseFrequency(); }},
        {"Scroll_Lock", "colour mode", false, [&](WindowChild& c) { flag = c.Frame().Screen()->m_bColorMode; },
         [&](WindowChild& c) { return c.Frame().Screen()->m_bColorMode != flag; }},
        {"alt+Scroll_Lock", "adaptive black and white", false,
         [&](WindowChild& c) { flag = c.Frame().Screen()->m_bAdaptiveGrey; },
         [&](WindowChild& c) { return c.Frame().Screen()->m_bAdaptiveGrey != flag; }},
        {"F7", "restart", false, [&](WindowChild& c) { number = c.Starts(); },
         [&](WindowChild& c) { return c.Starts() == number + 1; }},
        {"alt+F7", "long restart", false, [&](WindowChild& c) { number = c.Starts(); },
         [&](WindowChild& c) { return c.Starts() == number + 1; }},
        {"F12", "screenshot", false, [&](WindowChild& c) { count = c.Screenshots(); },
         [&](WindowChild& c) { return c.Screenshots() == count + 1; }},
        {"F5", "stop", false, {}, isStopped},
        {"F11", "step into", false, stopCount, [&](WindowChild& c) { return c.Frame().Session().CpuStoppedCount() > count; }},
        {"F10", "step over", false, stopCount, [&](WindowChild& c) { return c.Frame().Session().CpuStoppedCount() > count; }},
        {"F9", "breakpoint at the cursor", false,
         [&](WindowChild& c) { c.Frame().Session().Debugger().SetCursorRow(0); flag = c.Frame().Session().Debugger().IsBreakpoint(c.Frame().Session().Debugger().GetCursorAddress()); },
         [&](WindowChild& c) { return c.Frame().Session().Debugger().IsBreakpoint(c.Frame().Session().Debugger().GetCursorAddress()) != flag; }},
        {"F9", "breakpoint off again", false,
         [&](WindowChild& c) { flag = c.Frame().Session().Debugger().IsBreakpoint(c.Frame().Session().Debugger().GetCursorAddress()); },
         [&](WindowChild& c) { return c.Frame().Session().Debugger().IsBreakpoint(c.Frame().Session().Debugger().GetCursorAddress()) != flag; }},
        {"shift+F11", "step out", false, stopCount,
         [&](WindowChild& c) { return c.Frame().Board()->IsRunning() || c.Frame().Session().CpuStoppedCount() > count; }},
        {"F5", "stop once more", false,
         [](WindowChild& c) { if (!c.Frame().Board()->IsRunning()) { c.Frame().Session().Run(); c.Frame().UpdateCommandStates(); } },
         isStopped},
        {"ctrl+F10", "run to the cursor", false, stopCount,
         [&](WindowChild& c) { return c.Frame().Board()->IsRunning() || c.Frame().Session().CpuStoppedCount() > count; }},
        named(pane(ID_VIEW_DUMP_PANE), "alt+m", "memory-dump pane"),
        named(pane(ID_VIEW_DUMP_PANE), "alt+m", "memory-dump pane again"),
        named(pane(ID_VIEW_DEBUG_PANE), "alt+d", "debugger pane"),
        named(pane(ID_VIEW_DEBUG_PANE), "alt+d", "debugger pane again"),
        named(pane(ID_VIEW_TAPE_PANE), "alt+c", "tape pane"),
        named(pane(ID_VIEW_TAPE_PANE), "alt+c", "tape pane again"),
        named(pane(ID_VIEW_OSC_PANE), "alt+o", "oscilloscope pane"),
        named(pane(ID_VIEW_OSC_PANE), "alt+o", "oscilloscope pane again"),
        window("alt+l", "state-load dialog"),
        window("alt+s", "state-save dialog"),
        window("alt+t", "tape-load dialog"),
        window("alt+p", "print dialog"),
        window("F6", "disk-image manager"),
        window("alt+F6", "tape manager"),
        window("F8", "address dialog"),
        window("alt+r", "record: the box saying why not while tape saves are emulated"),
        // Commands without a key, from their menus (hidden in full screen).
        window("#57664", "about box"),
        window("#57606", "page set-up"),
        window("#32900", "desktop file types"),
    };
    // clang-format on

    for (const KEY_CASE& k : cases)
    {
        SCOPED_TRACE(std::string(bFullScreen ? "full screen: " : "window: ") + k.keys + " " + k.what);
        // Run-to-cursor may leave the machine stopped at the cursor.
        if (!f.Board()->IsRunning() && std::string_view(k.what).starts_with("memory-dump pane"))
            f.Session().Run();
        // Looked up for each case and waited for, because a dialog just closed or a pane just
        // opened may have taken the keyboard.
        QWidget* pKeys = w.KeyWindow();
        ASSERT_TRUE(WindowChild::WaitForKeyboard(pKeys)) << "the keyboard went elsewhere";
        if (k.before)
            k.before(w);
        if (k.bWindow)
        {
            // Lives for this one case, so its timer cannot close a window that belongs to the
            // next.
            ModalWatcher watcher(pKeys);
            if (k.keys[0] == '#')
            {
                QAction* pAction = f.Action(QString(k.keys + 1).toInt());
                ASSERT_NE(pAction, nullptr);
                // Queued, so the command starts from the event loop, as one started by a key does,
                // and not from inside this function.
                QTimer::singleShot(0, pAction, &QAction::trigger);
            }
            else
                Type(k.keys);
            // Seeing the window is not enough: it must also be gone, or it would keep the next key
            // from the main window.
            EXPECT_TRUE(
                WaitUntil([&] { return watcher.Shown().bSeen && !QApplication::activeModalWidget(); }, 60000))
                << "no window came";
            EXPECT_TRUE(watcher.Shown().bVisible) << watcher.Shown().title.toStdString();
            EXPECT_TRUE(watcher.Shown().bAbove)
                << watcher.Shown().title.toStdString() << " is under the window the key went to";
        }
        else
        {
            Type(k.keys);
            EXPECT_TRUE(WaitUntil([&] { return k.done(w); }, 60000)) << "the command did not run";
        }
        // No command in the table may enter or leave full screen as a side effect.
        EXPECT_EQ(f.ScreenWidget()->IsFullScreen(), bFullScreen);
    }
    // The keys below need a running machine, and so does the next run of the table, whose first F5
    // is expected to stop it.
    if (!f.Board()->IsRunning())
        f.Session().Run();

    // The keys the window takes without a command never reach the machine.
    for (const char* keys : {"alt+BackSpace", "shift+Delete", "ctrl+Insert", "shift+Insert", "alt+F12"})
    {
        SCOPED_TRACE(keys);
        // Empties the keyboard register first, so that the ready bit seen below can only come from
        // a key typed after this.
        w.AtFrame<int>(
            [](CMotherBoard& b)
            {
                b.DropKeyCode();
                return 0;
            });
        // That a key does not arrive cannot be waited for, so a known key follows it. The monitor
        // never reads the keyboard, so a code from the first key would still be waiting in the
        // register when the second came.
        Type(keys);
        // The next key the machine does get comes after it.
        Type("a");
        // Bit 0200 of 0177660 says that a key code is waiting.
        EXPECT_TRUE(WaitUntil(
            [&] {
                return w.AtFrame<uint16_t>([](CMotherBoard& b)
                                           { return b.GetRegisterImage(STATE_REG_177660); }) &
                       0200;
            },
            60000));
        // The low seven bits are the code: 0101 is 65, the code of "A", which the machine gets for
        // the unshifted key.
        EXPECT_EQ(
            w.AtFrame<uint16_t>([](CMotherBoard& b) { return b.GetRegisterImage(STATE_REG_177662_IN); }) &
                0177,
            0101)
            << "the machine got another key first";
    }
}

TEST(MainWindowUnderXvfb, EveryCommandKeyWorksOnThePictureInTheWindowAndInFullScreen)
{
    // Without this guard a child that ran this test would start a child of its own.
    if (!IsChild())
    {
        RunChild("ChildTypesTheKeys");
        return;
    }
    GTEST_SKIP() << "the child runs the other test";
}

TEST(MainWindowUnderXvfb, ChildTypesTheKeys)
{
    // In the first run the application object is headless, so there is no window that xdotool
    // could type into.
    if (!IsChild())
        GTEST_SKIP() << "run by the test above as its child";
    WindowChild w;
    CMainFrame& f = w.Open();
    RunKeyTable(w, false);

    Type("alt+Return");
    ASSERT_TRUE(WaitUntil([&] { return f.ScreenWidget()->IsFullScreen(); }, 60000));
    // The same window and machine go on, so this run starts from the switches and breakpoints the
    // first one left.
    RunKeyTable(w, true);

    // Esc is the machine's key 003 in full screen too.
    ASSERT_TRUE(WindowChild::WaitForKeyboard(w.KeyWindow()));
    // The last "a" of the table is still waiting in the register and would pass for the answer to
    // Esc.
    w.AtFrame<int>(
        [](CMotherBoard& b)
        {
            b.DropKeyCode();
            return 0;
        });
    Type("Escape");
    EXPECT_TRUE(WaitUntil(
        [&] {
            return w.AtFrame<uint16_t>([](CMotherBoard& b) { return b.GetRegisterImage(STATE_REG_177660); }) &
                   0200;
        },
        60000));
    EXPECT_EQ(w.AtFrame<uint16_t>([](CMotherBoard& b) { return b.GetRegisterImage(STATE_REG_177662_IN); }) &
                  0177,
              003);
    // Esc must reach the machine without also ending full screen.
    EXPECT_TRUE(f.ScreenWidget()->IsFullScreen());

    // Alt+Enter leaves full screen; the window manager's Alt+F4 on the
    // picture ends the program, as in the window.
    Type("alt+Return");
    // The main window is hidden during full screen, so its return is part of leaving it.
    ASSERT_TRUE(WaitUntil([&] { return !f.ScreenWidget()->IsFullScreen() && f.isVisible(); }, 60000));
    Type("alt+Return");
    ASSERT_TRUE(WaitUntil([&] { return f.ScreenWidget()->IsFullScreen(); }, 60000));
    ASSERT_TRUE(WindowChild::WaitForKeyboard(w.KeyWindow()));
    Type("alt+F4");
    // Three things together show that the program ended and did not merely leave full screen: the
    // picture is gone, the main window did not come back and the UI timer stopped.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return !f.ScreenWidget()->FullScreenWindow()->isVisible() && !f.isVisible() &&
                   !f.IsUiTimerActive();
        },
        60000));
    // Closing only hid the window; this destroys it, and f must not be used from here on. The next
    // Open() then starts from a new one.
    w.Close();

    // And in the window.
    CMainFrame& again = w.Open();
    // Open() has already waited for the keyboard, so the key can be typed at once.
    Type("alt+F4");
    EXPECT_TRUE(WaitUntil([&] { return !again.isVisible() && !again.IsUiTimerActive(); }, 60000));
}

TEST(MainWindowUnderXvfb, TheFirstMemoryMapLiesOnTheScreen)
{
    if (!IsChild())
    {
        RunChild("ChildOpensTheMemoryMap");
        return;
    }
    GTEST_SKIP() << "the child runs the other test";
}

TEST(MainWindowUnderXvfb, ChildOpensTheMemoryMap)
{
    if (!IsChild())
        GTEST_SKIP() << "run by the test above as its child";
    WindowChild w;
    CMainFrame& f = w.Open();
    // Where the window manager puts a main window low on the screen.
    f.move(f.x(), f.screen()->availableGeometry().bottom() - f.frameGeometry().height() / 2);
    // The move above asks for a window half below the screen: with the area's bottom at 767 and a
    // frame 600 high its top goes to 467 and 300 rows hang out. A map placed by the main window
    // alone could then end up off the screen.
    f.Action(32850)->trigger();
    CQXMEMView* pMap = f.Viewers().MemoryMap();
    ASSERT_NE(pMap, nullptr);
    // The map object exists as soon as the command returns, but its native window and its place on
    // the screen come later, from the window manager.
    ASSERT_TRUE(WaitUntil([&] { return pMap->windowHandle() && pMap->windowHandle()->isExposed(); }, 60000));
    // The area of the screen the map itself is on, less any panels. The frame is compared and not
    // just the contents, so the title bar and borders have to fit too.
    const QRect area = pMap->screen()->availableGeometry();
    // Placed once the window manager has framed it.
    EXPECT_TRUE(WaitUntil([&] { return area.contains(pMap->frameGeometry()); }, 60000))
        << "map at " << pMap->frameGeometry().x() << "," << pMap->frameGeometry().y() << " "
        << pMap->frameGeometry().width() << "x" << pMap->frameGeometry().height() << ", screen "
        << area.width() << "x" << area.height();
}
} // namespace
