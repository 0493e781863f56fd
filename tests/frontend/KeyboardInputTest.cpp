// The PC keyboard on the main window: physical keys to Windows-style keys, and
// a key press on the offscreen window reaching the machine's monitor.
#include "FrontendTestSupport.h"
#include "board/MotherBoard.h"
#include "input/QtKeyInput.h"
#include "session/UiMessageBoxHost.h"

#include <QKeyEvent>
#include <QLabel>

#include <gtest/gtest.h>

using namespace qxtest;
using namespace qxkey;

namespace
{
// Follows a PC key from a hand-made QKeyEvent to the emulated machine, first through
// CQtKeyInput::MapKey alone, then through a shown CMainFrame. The window tests send events with
// Press and Release and read the outcome from the status panes or, through Peek, from the board's
// memory and registers. The emulation runs apart from the test code, so effects that take machine
// time are polled with WaitUntil. Scan codes are X11 keycodes, where 38 is the A position.
QKeyEvent Key(QEvent::Type type, int qtKey, quint32 scanCode, Qt::KeyboardModifiers mods = Qt::NoModifier,
              bool autoRepeat = false, quint32 keysym = 0)
{
    return QKeyEvent(type, qtKey, mods, scanCode, keysym, 0, QString(), autoRepeat);
}
} // namespace

TEST(KeyboardMapping, PhysicalKeysWhateverTheLayout)
{
    struct Case
    {
        const char* what;
        int qtKey;
        quint32 scanCode;
        Qt::KeyboardModifiers mods;
        uint16_t vk;
        // Tells apart keys that share a virtual key: Left at scan code 113 is the grey arrow and
        // extended, Left at 83 is the keypad's and is not.
        bool extended;
    };
    const Case cases[] = {
        // A Russian desktop layout reports Cyrillic keys; the position decides.
        {"key A on any layout", 0x0424 /* Ф */, 38, Qt::NoModifier, 'A', false},
        {"digit row", Qt::Key_1, 10, Qt::NoModifier, '1', false},
        {"semicolon position", 0x0416 /* Ж */, 47, Qt::NoModifier, VK_OEM_1, false},
        {"left Ctrl is АР2", Qt::Key_Control, 37, Qt::ControlModifier, VK_CONTROL, false},
        {"right Ctrl is СУ", Qt::Key_Control, 105, Qt::ControlModifier, VK_CONTROL, true},
        {"grey arrow is extended", Qt::Key_Left, 113, Qt::NoModifier, VK_LEFT, true},
        {"keypad arrow without Num Lock", Qt::Key_Left, 83, Qt::KeypadModifier, VK_LEFT, false},
        {"keypad digit with Num Lock", Qt::Key_4, 83, Qt::KeypadModifier, VK_NUMPAD4, false},
        {"keypad Enter", Qt::Key_Enter, 104, Qt::KeypadModifier, VK_RETURN, true},
        {"keypad slash is STOP", Qt::Key_Slash, 106, Qt::KeypadModifier, VK_DIVIDE, true},
        {"Pause", Qt::Key_Pause, 127, Qt::NoModifier, VK_PAUSE, false},
        // Without a key code (the offscreen platform) the Qt key stands in.
        {"no key code: letter", Qt::Key_Q, 0, Qt::NoModifier, 'Q', false},
        {"no key code: grey Page Down", Qt::Key_PageDown, 0, Qt::NoModifier, VK_NEXT, true},
        {"no key code: keypad 7", Qt::Key_7, 0, Qt::KeypadModifier, VK_NUMPAD7, false},
    };
    for (const Case& c : cases)
    {
        QKeyEvent e = Key(QEvent::KeyPress, c.qtKey, c.scanCode, c.mods);
        uint16_t vk = 0;
        bool extended = false;
        // A refused key ends the test here, since vk and extended would then hold nothing worth
        // comparing.
        ASSERT_TRUE(CQtKeyInput::MapKey(e, vk, extended)) << c.what;
        EXPECT_EQ(vk, c.vk) << c.what;
        EXPECT_EQ(extended, c.extended) << c.what;
    }
    uint16_t vk;
    bool extended;
    // Scan code 53 is an ordinary letter position, so it is the Alt modifier that makes MapKey
    // refuse the key.
    QKeyEvent alt = Key(QEvent::KeyPress, Qt::Key_X, 53, Qt::AltModifier);
    EXPECT_FALSE(CQtKeyInput::MapKey(alt, vk, extended)) << "Alt combinations are the program's";
}

class KeyboardInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetFrontendSettings();
        // With this option on, a repeated key-down delivers nothing until a release, and the
        // auto-repeat step of KeyOnTheWindowReachesTheMonitor would wait in vain.
        g_Config.m_bEmulateKeyboard = false;
        g_Config.m_bJoystick = false;
        AddBaseRoms(m_Roms); // the monitor that stores key codes from 02000 on
        m_pFrame = MakeFrame(&m_Host, m_Dir);
        // A failed assertion in SetUp skips the test body, so the tests can use m_pFrame without
        // checking it; TearDown still runs.
        ASSERT_TRUE(m_pFrame->Create());
        m_pFrame->show();
    }
    void TearDown() override
    {
        // The frame goes before the settings are reset, and while the host and folder it was made
        // with still exist.
        m_pFrame.reset();
        ResetFrontendSettings();
    }
    // Reads the board between two frames.
    uint16_t Peek(uint16_t address)
    {
        uint16_t value = 0;
        // The lambda writes to a local by reference, so the result is right only because the call
        // returns after the lambda has run.
        m_pFrame->EmulationThread().RunAtFrameBoundary([&] { value = m_pFrame->Board()->PeekWord(address); });
        return value;
    }
    void Press(int qtKey, quint32 scanCode, bool autoRepeat = false)
    {
        QKeyEvent down = Key(QEvent::KeyPress, qtKey, scanCode, Qt::NoModifier, autoRepeat);
        // sendEvent delivers before it returns, so the event can live on the stack, and it
        // addresses the frame directly, whichever window has the focus.
        QApplication::sendEvent(m_pFrame.get(), &down);
    }
    void Release(int qtKey, quint32 scanCode, bool autoRepeat = false)
    {
        QKeyEvent up = Key(QEvent::KeyRelease, qtKey, scanCode, Qt::NoModifier, autoRepeat);
        QApplication::sendEvent(m_pFrame.get(), &up);
    }

    CTempFolder m_Dir;
    CFixtureRoms m_Roms;
    std::optional<CRecordingMessageBoxHost> m_Boxes{std::in_place};
    CUiMessageBoxHost m_Host;
    std::unique_ptr<CMainFrame> m_pFrame;
};

TEST_F(KeyboardInputTest, KeyOnTheWindowReachesTheMonitor)
{
    ASSERT_TRUE(
        WaitUntil([&] { return Peek(0177660) == 0 && m_pFrame->EmulationThread().GetFrameCount() > 2; }))
        << "the monitor unmasked the keyboard";
    Press(Qt::Key_A, 38);
    // The monitor stores codes byte by byte: the first lands in the low byte at 02000 (0101 is
    // 'A'), the repeat below in the high byte, which makes the word 040501.
    ASSERT_TRUE(WaitUntil([&] { return (Peek(02000) & 0377) == 0101; })) << "the interrupt stored the code";
    // Bit 0100 is active low: 0 while a key is held, 1 once it is released.
    EXPECT_EQ(Peek(0177716) & 0100, 0) << "a key is down";
    // X11's synthetic release before an auto-repeat is not a release.
    Release(Qt::Key_A, 38, true);
    Press(Qt::Key_A, 38, true);
    ASSERT_TRUE(WaitUntil([&] { return (Peek(02000) >> 8) == 0101; })) << "the repeat offered the code again";
    EXPECT_EQ(Peek(0177716) & 0100, 0);
    Release(Qt::Key_A, 38);
    ASSERT_TRUE(WaitUntil([&] { return (Peek(0177716) & 0100) != 0; }));
    EXPECT_EQ(Peek(0177660) & 0200, 0) << "the monitor read the code";
}

TEST_F(KeyboardInputTest, IndicatorsFollowTheModes)
{
    EXPECT_EQ(m_pFrame->StatusPane(1)->text(), QString::fromUtf8("ЛАТ"));
    EXPECT_EQ(m_pFrame->StatusPane(2)->text(), QString::fromUtf8("ЗАГЛ"));
    EXPECT_TRUE(m_pFrame->StatusPane(3)->text().isEmpty());
    Press(Qt::Key_PageDown, 117);
    Release(Qt::Key_PageDown, 117);
    Press(Qt::Key_Control, 105);
    // Scan code 105 is the right Ctrl, which is СУ. Page Down was sent earlier, so once this pane
    // has changed, the alphabet pane must already show РУС.
    ASSERT_TRUE(WaitUntil([&] { return m_pFrame->StatusPane(4)->text() == QString::fromUtf8("СУ"); }));
    EXPECT_EQ(m_pFrame->StatusPane(1)->text(), QString::fromUtf8("РУС"));
    Release(Qt::Key_Control, 105);
    ASSERT_TRUE(WaitUntil([&] { return m_pFrame->StatusPane(4)->text().isEmpty(); }));
}
