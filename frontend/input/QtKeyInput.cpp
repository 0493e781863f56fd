/*
 * Carries Qt key events from the window to the machine's keyboard state. MapKey, on the UI thread,
 * reduces an event to a virtual key and an extended flag, by key code first and by Qt key if that
 * fails; Deliver then posts the press or release to the emulation thread, where CKeyboardState
 * handles it. Changes of the modes travel the other way: the state's callback queues
 * UpdateIndicators for the UI thread, which rereads the panes' texts. FocusLost reads the state's
 * flags and posts the releases that the window will not receive.
 */
#include "input/QtKeyInput.h"

#include "base/QueuedCall.h"
#include "board/MotherBoard.h"
#include "settings/Config.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QString>

using namespace qxkey;

namespace
{
struct PhysicalKey
{
    // 0 means the key was not recognised; MapKey relies on that to try the Qt key next and to
    // refuse the event in the end.
    uint16_t vk;
    // Tells keys that share a number apart: the right Ctrl from the left, the separate arrows from
    // the keypad's.
    bool extended;
};

// X11 key codes of a PC keyboard (evdev code + 8) to the keys they are.
PhysicalKey FromX11KeyCode(uint32_t code, bool numberKeypad)
{
    // Rows are indexed from the first code of each range, so code 38 is A and code 40 is D. The
    // ranges tested below must match the row lengths of 10, 9 and 7.
    static const char kLetterRows[][11] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    // The digit 0 follows 9 on the keyboard but not in the character order, hence its own case:
    // code 10 gives '1', 18 gives '9', 19 gives '0'.
    if (code >= 10 && code <= 19) // 1 to 9, 0
        return {static_cast<uint16_t>(code == 19 ? '0' : '1' + (code - 10)), false};
    if (code >= 24 && code <= 33)
        return {static_cast<uint16_t>(kLetterRows[0][code - 24]), false};
    if (code >= 38 && code <= 46)
        return {static_cast<uint16_t>(kLetterRows[1][code - 38]), false};
    if (code >= 52 && code <= 58)
        return {static_cast<uint16_t>(kLetterRows[2][code - 52]), false};
    if (code >= 67 && code <= 76) // F1 to F10
        return {static_cast<uint16_t>(VK_F1 + (code - 67)), false};
    // The keypad: digits with Num Lock on, the navigation keys (not extended) without.
    struct Keypad
    {
        uint32_t code;
        uint16_t digit, navigation;
    };
    // Navigation keys from here must stay not extended, since that is what lets CKeyboardState
    // take them as joystick keys: code 80 without Num Lock is VK_UP, not extended, while the
    // separate arrow, code 111, is VK_UP, extended.
    static const Keypad kKeypad[] = {
        {79, VK_NUMPAD7, VK_HOME},   {80, VK_NUMPAD8, VK_UP},     {81, VK_NUMPAD9, VK_PRIOR},
        {83, VK_NUMPAD4, VK_LEFT},   {84, VK_NUMPAD5, VK_CLEAR},  {85, VK_NUMPAD6, VK_RIGHT},
        {87, VK_NUMPAD1, VK_END},    {88, VK_NUMPAD2, VK_DOWN},   {89, VK_NUMPAD3, VK_NEXT},
        {90, VK_NUMPAD0, VK_INSERT}, {91, VK_DECIMAL, VK_DELETE},
    };
    for (const Keypad& k : kKeypad)
        if (k.code == code)
            return {numberKeypad ? k.digit : k.navigation, false};
    // clang-format off
    switch (code)
    {
    case 9: return {VK_ESCAPE, false};
    case 20: return {VK_OEM_MINUS, false};
    case 21: return {VK_OEM_PLUS, false};
    case 22: return {VK_BACK, false};
    case 23: return {VK_TAB, false};
    case 34: return {VK_OEM_4, false};
    case 35: return {VK_OEM_6, false};
    case 36: return {VK_RETURN, false};
    case 37: return {VK_CONTROL, false};
    case 47: return {VK_OEM_1, false};
    case 48: return {VK_OEM_7, false};
    case 49: return {VK_OEM_3, false};
    case 50: return {VK_SHIFT, false};
    case 51: return {VK_OEM_5, false};
    case 59: return {VK_OEM_COMMA, false};
    case 60: return {VK_OEM_PERIOD, false};
    case 61: return {VK_OEM_2, false};
    case 62: return {VK_SHIFT, false};
    case 63: return {VK_MULTIPLY, false};
    case 65: return {VK_SPACE, false};
    case 66: return {VK_CAPITAL, false};
    case 77: return {VK_NUMLOCK, true};
    case 78: return {VK_SCROLL, false};
    case 82: return {VK_SUBTRACT, false};
    case 86: return {VK_ADD, false};
    case 94: return {VK_OEM_5, false}; // the extra key left of Z on 102-key boards
    // F11 and F12 have codes apart from the run of F1 to F10, so the range above cannot cover
    // them.
    case 95: return {static_cast<uint16_t>(VK_F1 + 10), false};
    case 96: return {VK_F12, false};
    case 104: return {VK_RETURN, true};
    case 105: return {VK_CONTROL, true};
    case 106: return {VK_DIVIDE, true};
    case 110: return {VK_HOME, true};
    case 111: return {VK_UP, true};
    case 112: return {VK_PRIOR, true};
    case 113: return {VK_LEFT, true};
    case 114: return {VK_RIGHT, true};
    case 115: return {VK_END, true};
    case 116: return {VK_DOWN, true};
    case 117: return {VK_NEXT, true};
    case 118: return {VK_INSERT, true};
    case 119: return {VK_DELETE, true};
    case 127: return {VK_PAUSE, false};
    default: return {0, false};
    }
    // clang-format on
}

// Where the platform gives no key code: the Qt key.
PhysicalKey FromQtKey(const QKeyEvent& event)
{
    const int key = event.key();
    // Qt reports the same key value for a keypad key and its twin elsewhere; only this modifier
    // separates them.
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return {static_cast<uint16_t>('A' + (key - Qt::Key_A)), false};
    // Key_7 becomes VK_NUMPAD7 (0x67) with the keypad modifier and '7' (0x37) without it.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return {static_cast<uint16_t>(keypad ? VK_NUMPAD0 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0)),
                false};
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return {static_cast<uint16_t>(VK_F1 + (key - Qt::Key_F1)), false};
    // clang-format off
    switch (key)
    {
    case Qt::Key_Escape: return {VK_ESCAPE, false};
    // Qt reports Shift+Tab as Key_Backtab; both are the same physical key.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return {VK_TAB, false};
    case Qt::Key_Backspace: return {VK_BACK, false};
    case Qt::Key_Return: return {VK_RETURN, false};
    case Qt::Key_Enter: return {VK_RETURN, true};
    case Qt::Key_Space: return {VK_SPACE, false};
    case Qt::Key_Shift: return {VK_SHIFT, false};
    case Qt::Key_Control: return {VK_CONTROL, event.nativeVirtualKey() == 0xffe4}; // Control_R
    case Qt::Key_CapsLock: return {VK_CAPITAL, false};
    case Qt::Key_Pause: return {VK_PAUSE, false};
    // Here and for the navigation keys below, a key that is not on the keypad is extended, which
    // agrees with the X11 table.
    case Qt::Key_Insert: return {VK_INSERT, !keypad};
    case Qt::Key_Delete: return {VK_DELETE, !keypad};
    case Qt::Key_Home: return {VK_HOME, !keypad};
    case Qt::Key_End: return {VK_END, !keypad};
    case Qt::Key_PageUp: return {VK_PRIOR, !keypad};
    case Qt::Key_PageDown: return {VK_NEXT, !keypad};
    case Qt::Key_Left: return {VK_LEFT, !keypad};
    case Qt::Key_Up: return {VK_UP, !keypad};
    case Qt::Key_Right: return {VK_RIGHT, !keypad};
    case Qt::Key_Down: return {VK_DOWN, !keypad};
    case Qt::Key_Clear: return {VK_CLEAR, false};
    case Qt::Key_Slash: return {keypad ? VK_DIVIDE : VK_OEM_2, keypad};
    case Qt::Key_Question: return {VK_OEM_2, false};
    case Qt::Key_Asterisk: return {VK_MULTIPLY, false};
    case Qt::Key_Plus: return {keypad ? VK_ADD : VK_OEM_PLUS, false};
    case Qt::Key_Equal: return {VK_OEM_PLUS, false};
    case Qt::Key_Minus: return {keypad ? VK_SUBTRACT : VK_OEM_MINUS, false};
    case Qt::Key_Underscore: return {VK_OEM_MINUS, false};
    case Qt::Key_Period: return {keypad ? VK_DECIMAL : VK_OEM_PERIOD, false};
    case Qt::Key_Greater: return {VK_OEM_PERIOD, false};
    case Qt::Key_Comma: return {VK_OEM_COMMA, false};
    case Qt::Key_Less: return {VK_OEM_COMMA, false};
    // Qt names the character, not the key, so the shifted and the plain sign both lead back to one
    // key. Shift itself arrives as its own event and is applied by CKeyboardState.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return {VK_OEM_1, false};
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return {VK_OEM_7, false};
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return {VK_OEM_3, false};
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return {VK_OEM_4, false};
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return {VK_OEM_5, false};
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return {VK_OEM_6, false};
    default: return {0, false};
        // clang-format on
    }
}
} // namespace

CQtKeyInput::CQtKeyInput(CKeyInputHost* pHost) : m_pHost(pHost)
{
    // Indicator changes come from the emulation thread; the panes are the UI's.
    m_State.SetIndicatorChanged(
        [](void* context, int)
        {
            // The callback is a plain function pointer and its lambda can capture nothing, so the
            // object comes back through the context. The pane number is ignored because all four
            // panes are redrawn.
            auto* self = static_cast<CQtKeyInput*>(context);
            QueueCall(self->m_pHost->KeyInputContext(), [self] { self->UpdateIndicators(); });
        },
        this);
}

// On an early refusal vk and extended are not written, so callers may use them only after true.
bool CQtKeyInput::MapKey(const QKeyEvent& event, uint16_t& vk, bool& extended)
{
    const int key = event.key();
    // Alt combinations are the program's own; the machine never sees them.
    if ((event.modifiers() & Qt::AltModifier) || key == Qt::Key_Alt || key == Qt::Key_AltGr ||
        key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_Menu)
        return false;
    PhysicalKey k{0, false};
    const uint32_t code = event.nativeScanCode();
    // Zero is how Qt says that the platform supplied no key code.
    if (code != 0)
    {
        // Num Lock decides what a keypad key is; Qt tells it by the key it reports.
        const bool numberKeypad =
            (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Period || key == Qt::Key_Comma;
        // The flag is also true for the digits of the main row, but does no harm there: codes 10
        // to 19 return before the keypad table is searched. Code 79 reported as Key_7 becomes
        // VK_NUMPAD7, reported as Key_Home it becomes VK_HOME.
        k = FromX11KeyCode(code, numberKeypad);
    }
    // Covers both a missing key code and one the table does not know.
    if (k.vk == 0)
        k = FromQtKey(event);
    vk = k.vk;
    extended = k.extended;
    return vk != 0;
}

void CQtKeyInput::Deliver(uint16_t vk, bool extended, bool down)
{
    // The options are read here and copied into the posted function, so the emulation thread uses
    // them as they were when the event came.
    const bool emulate = g_Config.m_bEmulateKeyboard;
    const bool joystick = g_Config.m_bJoystick;
    // The function holds a bare this, so the object must live until everything posted has run. The
    // board is the one running at that time and may be null, which the state accepts.
    m_pHost->PostToBoard(
        [this, vk, extended, down, emulate, joystick](CMotherBoard* pBoard)
        {
            if (down)
                m_State.KeyDown(pBoard, vk, extended, emulate, joystick);
            else
                m_State.KeyUp(pBoard, vk, extended, joystick);
        });
}

bool CQtKeyInput::KeyDown(const QKeyEvent& event)
{
    uint16_t vk;
    bool extended;
    if (!MapKey(event, vk, extended))
        return false;
    Deliver(vk, extended, true);
    return true;
}

bool CQtKeyInput::KeyUp(const QKeyEvent& event)
{
    uint16_t vk;
    bool extended;
    if (!MapKey(event, vk, extended))
        return false;
    // X11 sends a release before every auto-repeated press; the key is still down.
    if (event.isAutoRepeat())
        return true;
    // Had the repeated releases come this far, each would clear the held-key flag, and with the
    // emulation option on the next repeat would be typed as a new key.
    Deliver(vk, extended, false);
    return true;
}

void CQtKeyInput::FocusLost()
{
    // Keys released while another window has the keyboard never come back to
    // us: let go of the modifiers and of a held key now.
    if (m_State.m_bShift)
        Deliver(VK_SHIFT, false, false);
    // The flags are atomic because this thread reads them while the emulation thread changes them.
    // The extended argument picks the modifier: false lets go of АР2, true of СУ.
    if (m_State.m_bAR2)
        Deliver(VK_CONTROL, false, false);
    if (m_State.m_bSU)
        Deliver(VK_CONTROL, true, false);
    // The flag does not say which key is held, and KeyUp does not need to know. The space serves
    // for whichever it is: it is neither a modifier nor a joystick key, so it reaches the branch
    // that clears the flag and releases the key on the board.
    if (m_State.m_bHeldKey)
        Deliver(VK_SPACE, false, false);
}

void CQtKeyInput::UpdateIndicators()
{
    // Walks the values of CKeyboardState::Indicator. The texts are made from the state as it is
    // now, not as it was when the call was queued, so after several quick changes the panes end up
    // with the latest one.
    for (int pane = 1; pane <= 4; pane++)
        m_pHost->ShowKeyIndicator(pane, QString::fromStdString(m_State.IndicatorText(pane)));
}
