// The status bar's CAP, NUM and SCRL panes: what they show for each state a
// source reports (and for one that cannot tell), when they read it again, what
// the window says on a platform that cannot tell; and on a real X server, that
// pressing Caps Lock and Num Lock there lights the panes.
#include "shell/LockKeyPanes.h"
#include "FrontendTestSupport.h"
#include "base/FrontendStrings.h"
#include "session/UiMessageBoxHost.h"
#include "support/XvfbSession.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <filesystem>

using namespace qxtest;

namespace
{
// What the fake source will report, kept outside it: the source itself is handed over in a
// unique_ptr, and the test still has to change the state and count the reads afterwards.
struct FAKE_KEYBOARD
{
    LOCK_KEY_STATE state;
    bool bFails = false;
    int nReads = 0;
};

// Holds only a reference, so the keyboard must still exist at every Read.
class CFakeLockKeySource : public CLockKeySource
{
public:
    explicit CFakeLockKeySource(FAKE_KEYBOARD& keyboard) : m_Keyboard(keyboard) {}
    bool Read(LOCK_KEY_STATE& state) override
    {
        // Counted before the failure check, so a read that fails is a read too.
        m_Keyboard.nReads++;
        // A failed read leaves the caller's state as it was; only the return value tells.
        if (m_Keyboard.bFails)
            return false;
        state = m_Keyboard.state;
        return true;
    }

private:
    FAKE_KEYBOARD& m_Keyboard;
};

// The labels are children of the window and members as well. Declared after it, they are destroyed
// first and take themselves off its child list, so the window never deletes them itself.
struct PANES
{
    QWidget window;
    QLabel caps{"CAP", &window}, num{"NUM", &window}, scroll{"SCRL", &window};
    // The order caps, num, scroll is the one the indexes of lit and tips follow below.
    std::array<QLabel*, 3> All() { return {&caps, &num, &scroll}; }
};

TEST(LockKeyPanes, EachPaneIsLitWhileItsLockIsOnAndSaysWhenItCannotKnow)
{
    const struct
    {
        const char* what;
        // Three pairs in the order caps, num, scroll: whether the lock's state is known, then
        // whether it is on. The pair {false, true} for scroll must give a grey pane with the
        // "unknown" tip: an "on" that is not known does not count.
        LOCK_KEY_STATE state;
        bool bFails;
        bool lit[3];
        // Only the beginnings of the tips, compared with startsWith.
        const char* tips[3];
    } cases[] = {
        {"all off",
         {true, false, true, false, true, false},
         false,
         {false, false, false},
         {"Caps Lock выключен", "Num Lock выключен", "Scroll Lock выключен"}},
        {"caps on",
         {true, true, true, false, true, false},
         false,
         {true, false, false},
         {"Caps Lock включён", "Num Lock выключен", "Scroll Lock выключен"}},
        {"num and scroll on",
         {true, false, true, true, true, true},
         false,
         {false, true, true},
         {"Caps Lock выключен", "Num Lock включён", "Scroll Lock включён"}},
        {"scroll lock bound to nothing",
         {true, true, true, true, false, true},
         false,
         {true, true, false},
         {"Caps Lock включён", "Num Lock включён", "Состояние Scroll Lock неизвестно."}},
        {"the source cannot read",
         {true, true, true, true, true, true},
         true,
         {false, false, false},
         {"Состояние Caps Lock неизвестно.", "Состояние Num Lock неизвестно.",
          "Состояние Scroll Lock неизвестно."}},
    };
    for (const auto& c : cases)
    {
        // The order of these three locals matters: they are destroyed from the last to the first,
        // so the panes object goes before the labels it works on and before the keyboard its
        // source refers to.
        FAKE_KEYBOARD keyboard{c.state, c.bFails, 0};
        PANES panes;
        // No event is sent after this, so the checks below see what construction alone has put
        // into the labels.
        CLockKeyPanes lock(panes.All(), std::make_unique<CFakeLockKeySource>(keyboard), {});
        // Having a source is enough to be "known", even in the case where each of its reads fails;
        // the failure shows in the panes instead.
        EXPECT_TRUE(lock.IsKnown());
        for (int i = 0; i < 3; i++)
        {
            EXPECT_EQ(panes.All()[i]->isEnabled(), c.lit[i]) << c.what << " " << i;
            EXPECT_TRUE(panes.All()[i]->toolTip().startsWith(QString::fromUtf8(c.tips[i])))
                << c.what << " " << i << ": " << panes.All()[i]->toolTip().toStdString();
        }
    }

    // No source at all: every pane grey, saying why.
    PANES panes;
    // Without a source the third argument gives the reason, which has to turn up in each tip
    // beside the word for "unknown".
    CLockKeyPanes lock(panes.All(), nullptr, "Оконная система «wayland» не сообщает");
    EXPECT_FALSE(lock.IsKnown());
    for (QLabel* pPane : panes.All())
    {
        EXPECT_FALSE(pPane->isEnabled());
        EXPECT_TRUE(pPane->toolTip().contains("неизвестно")) << pPane->toolTip().toStdString();
        EXPECT_TRUE(pPane->toolTip().contains("«wayland» не сообщает")) << pPane->toolTip().toStdString();
    }
}

// Each step changes the fake keyboard first, which nobody is told of, and then sends one event; a
// pane that follows shows that this very event caused the read.
TEST(LockKeyPanes, StateIsReadAgainAtEveryLockKeyInAnyWindowAndWhenTheProgramIsActiveAgain)
{
    FAKE_KEYBOARD keyboard;
    keyboard.state = {true, false, true, false, true, false};
    PANES panes;
    CLockKeyPanes lock(panes.All(), std::make_unique<CFakeLockKeySource>(keyboard), {});
    // A window without a parent, unrelated to the one holding the panes. Neither is shown:
    // sendEvent delivers directly and returns when the event is handled, so no focus or waiting is
    // needed.
    QDialog other;
    auto send = [](QWidget* pTo, QEvent::Type type, int key)
    {
        QKeyEvent event(type, key, Qt::NoModifier);
        QApplication::sendEvent(pTo, &event);
    };

    keyboard.state.bCaps = true;
    // Taken after construction, whose own reads must not count.
    const int before = keyboard.nReads;
    send(&panes.window, QEvent::KeyPress, Qt::Key_A);
    send(&other, QEvent::KeyRelease, Qt::Key_Shift);
    EXPECT_EQ(keyboard.nReads, before) << "keys that lock nothing change nothing";
    EXPECT_FALSE(panes.caps.isEnabled());

    send(&panes.window, QEvent::KeyPress, Qt::Key_CapsLock);
    // More than before, not exactly one more: how many reads one key takes is left open.
    EXPECT_GT(keyboard.nReads, before);
    EXPECT_TRUE(panes.caps.isEnabled());

    // Num Lock pressed in another window of the program.
    keyboard.state.bNum = true;
    // A release here and a press for the other two locks: either of them must bring a fresh read.
    send(&other, QEvent::KeyRelease, Qt::Key_NumLock);
    EXPECT_TRUE(panes.num.isEnabled());
    keyboard.state.bScroll = true;
    send(&other, QEvent::KeyPress, Qt::Key_ScrollLock);
    EXPECT_TRUE(panes.scroll.isEnabled());

    // Changed elsewhere while the program was not the active one.
    keyboard.state = {true, false, true, false, true, false};
    QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
    QApplication::sendEvent(qApp, &inactive);
    // Still lit although the keyboard now says off: leaving the program reads nothing, only coming
    // back does.
    EXPECT_TRUE(panes.caps.isEnabled());
    QApplicationStateChangeEvent active(Qt::ApplicationActive);
    QApplication::sendEvent(qApp, &active);
    EXPECT_FALSE(panes.caps.isEnabled());
    EXPECT_FALSE(panes.num.isEnabled());
    EXPECT_FALSE(panes.scroll.isEnabled());
}

// The message box host is declared before the frame that is given it, so it outlives the frame
// even without TearDown.
class LockKeyFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetFrontendSettings();
        AddBaseRomsWith(m_Roms, BandsMonitor());
    }
    void TearDown() override
    {
        // The frame goes first, so that nothing it does while closing can touch settings already
        // reset.
        m_pFrame.reset();
        ResetFrontendSettings();
    }
    CTempFolder m_Dir;
    CFixtureRoms m_Roms;
    CRecordingMessageBoxHost m_Boxes;
    CUiMessageBoxHost m_Host;
    std::unique_ptr<CMainFrame> m_pFrame;
};

TEST_F(LockKeyFrameTest, APlatformThatCannotTellLeavesThePanesGreyAndSaysSo)
{
    if (QGuiApplication::platformName() == "xcb")
        GTEST_SKIP() << "this run is on X11, which tells";
    m_pFrame = MakeFrame(&m_Host, m_Dir);
    ASSERT_TRUE(m_pFrame->Create());
    ASSERT_NE(m_pFrame->LockKeyPanes(), nullptr);
    EXPECT_FALSE(m_pFrame->LockKeyPanes()->IsKnown());
    const char* texts[] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; i++)
    {
        // The lock panes are the status bar's 6, 7 and 8, in the order of the texts above.
        QLabel* pPane = m_pFrame->StatusPane(6 + i);
        EXPECT_EQ(pPane->text(), texts[i]);
        EXPECT_FALSE(pPane->isEnabled());
        EXPECT_TRUE(pPane->toolTip().contains(QGuiApplication::platformName()))
            << pPane->toolTip().toStdString();
    }

    // The frame's panes follow the source it is given.
    FAKE_KEYBOARD keyboard;
    keyboard.state = {true, true, true, false, true, false};
    // The new source is read at once, with no key pressed: caps is {true, true} and lights pane 6,
    // num is {true, false} and leaves pane 7 grey.
    m_pFrame->SetLockKeySource(std::make_unique<CFakeLockKeySource>(keyboard), {});
    EXPECT_TRUE(m_pFrame->StatusPane(6)->isEnabled());
    EXPECT_FALSE(m_pFrame->StatusPane(7)->isEnabled());
}

// --- On a real X server ---

constexpr const char* kChildVariable = "QX_LOCK_KEYS_CHILD";

// Qt picks its platform when the application object is made, so this process cannot move to the
// new X server. It starts its own executable again with that display in the environment, and the
// child's exit code carries the result back.
TEST(LockKeysUnderXvfb, CapsLockAndNumLockPressedOnTheServerLightTheirPanes)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the child runs the other test";
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xvfb.isEmpty() || xdotool.isEmpty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";

    CTempFolder dir;
    QProcess server;
    const QString display = StartXvfb(server, xvfb, "1024x768x24");
    ASSERT_FALSE(display.isEmpty());

    QProcessEnvironment env = XDisplayEnvironment(display, dir.Path());
    // Tells the two processes apart: the child's test runs only with this set, this one only
    // without it.
    env.insert(kChildVariable, "1");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LockKeysUnderXvfb.Child*"});
    ASSERT_TRUE(child.waitForStarted());
    EXPECT_TRUE(child.waitForFinished(180000));
    // Checked beside the exit code, which means nothing after a crash.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    server.terminate();
    server.waitForFinished(10000);
}

TEST(LockKeysUnderXvfb, ChildPressesTheKeysAndWatchesThePanes)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "run as the child of the Xvfb test";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ResetFrontendSettings();
    CFixtureRoms roms;
    AddBaseRomsWith(roms, BandsMonitor());
    CRecordingMessageBoxHost boxes;
    CUiMessageBoxHost host;
    CTempFolder dir;
    auto pFrame = MakeFrame(&host, dir);
    ASSERT_TRUE(pFrame->Create());
    pFrame->show();
    pFrame->activateWindow();
    // xdotool's keys go to whichever window has the focus, so pressing before the frame is active
    // could miss it.
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == pFrame.get(); }, 60000));
    ASSERT_TRUE(pFrame->LockKeyPanes()->IsKnown());
    QLabel* pCaps = pFrame->StatusPane(6);
    QLabel* pNum = pFrame->StatusPane(7);
    // The loop below counts on Caps Lock being off at the start: its first press must turn the
    // lock on, its second off again.
    ASSERT_FALSE(pCaps->isEnabled()) << pCaps->toolTip().toStdString();
    const QString xdotool = QStandardPaths::findExecutable("xdotool");

    for (bool bOn : {true, false})
    {
        ASSERT_EQ(QProcess::execute(xdotool, {"key", "Caps_Lock"}), 0);
        EXPECT_TRUE(WaitUntil([&] { return pCaps->isEnabled() == bOn; }, 60000)) << bOn;
        EXPECT_EQ(pCaps->toolTip(), QxText(bOn ? IDS_LOCK_CAPS_ON : IDS_LOCK_CAPS_OFF));
    }
    // Num Lock's state on a fresh server is not assumed; the press only has to flip the pane.
    const bool bNumBefore = pNum->isEnabled();
    ASSERT_EQ(QProcess::execute(xdotool, {"key", "Num_Lock"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return pNum->isEnabled() != bNumBefore; }, 60000));
    pFrame->close();
    pFrame.reset();
    ResetFrontendSettings();
}
} // namespace
