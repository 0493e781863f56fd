#pragma once
// The machine's keyboard and joystick as the PC keyboard drives them: the
// modifier and mode keys (АР2, СУ, Shift, ЗАГЛ/СТР, РУС/ЛАТ), the translation of
// a PC key into the machine's 7-bit key code, and the writes into the board's
// keyboard registers. Keys are named by the classic PC virtual-key numbers
// (the desktop layer maps physical keys onto them), so the tables read as the
// machine's documentation has them. No Qt here: it runs wherever the board is
// safe to touch (the emulation thread, between frames).
#include <atomic>
#include <cstdint>
#include <string>

class CMotherBoard;

namespace qxkey
{
// PC virtual-key numbers used by the translation.
enum : uint16_t
{
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_CLEAR = 0x0C,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_NUMPAD0 = 0x60,
    VK_NUMPAD1 = 0x61,
    VK_NUMPAD2 = 0x62,
    VK_NUMPAD3 = 0x63,
    VK_NUMPAD4 = 0x64,
    VK_NUMPAD5 = 0x65,
    VK_NUMPAD6 = 0x66,
    VK_NUMPAD7 = 0x67,
    VK_NUMPAD8 = 0x68,
    VK_NUMPAD9 = 0x69,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F12 = 0x7B,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_OEM_1 = 0xBA,
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF,
    VK_OEM_3 = 0xC0,
    VK_OEM_4 = 0xDB,
    VK_OEM_5 = 0xDC,
    VK_OEM_6 = 0xDD,
    VK_OEM_7 = 0xDE,
};
} // namespace qxkey

class CKeyboardState
{
public:
    // The four status-bar panes this state shows (1 to 4).
    enum Indicator
    {
        INDICATOR_ALPHABET = 1, // "РУС" / "ЛАТ"
        INDICATOR_CAPS = 2,     // "ЗАГЛ" / "СТР"
        INDICATOR_AR2 = 3,      // "АР2" / empty
        INDICATOR_SU = 4,       // "СУ" / empty
    };

    // Key down and up, with the two options "Emulate QX Keyboard" and
    // "Joystick enabled" as they are now. The board may be null (no machine):
    // then only the modifier state changes.
    void KeyDown(CMotherBoard* pBoard, uint16_t vk, bool extended, bool emulateQxKeyboard, bool joystick);
    void KeyUp(CMotherBoard* pBoard, uint16_t vk, bool extended, bool joystick);

    // The machine code of a key (only the low 7 bits count); valid is false
    // when the key has none. May set the key vector and switch the alphabet.
    uint16_t TranslateKey(uint16_t vk, bool extended, bool& valid);
    uint16_t TranslateLatinKey(uint16_t vk) const;
    uint16_t TranslateCyrillicKey(uint16_t vk) const;

    // The bit of 0177714 a joystick key sets, 0 for other keys.
    static uint16_t JoystickBit(uint16_t vk);

    // Text of a status pane for the current state; empty for other numbers.
    std::string IndicatorText(int pane) const;
    // Called with the pane number whenever one of the four changes.
    void SetIndicatorChanged(void (*callback)(void* context, int pane), void* context)
    {
        m_pIndicatorChanged = callback;
        m_pIndicatorContext = context;
    }

    // Modifiers that other commands read or clear (the tape routine clears
    // the held key and the modifiers after each tape operation).
    void ClearHeldKeys();

    std::atomic<bool> m_bAR2{false};
    std::atomic<bool> m_bShift{false};
    std::atomic<bool> m_bSU{false};
    std::atomic<bool> m_bCapsMode{true};
    std::atomic<bool> m_bCyrillicMode{false};
    std::atomic<bool> m_bHeldKey{false};
    uint16_t m_nKeyVector = 060;

private:
    void Changed(int pane)
    {
        if (m_pIndicatorChanged)
            m_pIndicatorChanged(m_pIndicatorContext, pane);
    }

    void (*m_pIndicatorChanged)(void*, int) = nullptr;
    void* m_pIndicatorContext = nullptr;
};
