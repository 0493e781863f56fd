// The PC keyboard as the machine's keyboard: translation by key, modifiers
// and alphabet, the key state machine, and the joystick.
#include "input/KeyboardState.h"
#include "board/MotherBoard.h"
#include "support/BoardInside.h"

#include <gtest/gtest.h>

using namespace qxkey;

namespace
{
// Drives CKeyboardState directly, with no window and no running CPU. The translation tests look at
// the code and interrupt vector that TranslateKey yields; the state tests pass KeyDown and KeyUp a
// CMotherBoard and inspect its registers and interrupt queue through Inside. As no program reads
// the keyboard here, a test writes 0 to m_Reg177660 to play the machine taking a code; while bit
// 0200 stays set, the next key is dropped. Keyboard state and queue build up within a state test,
// so the order of its calls matters.
struct Modifiers
{
    bool cyrillic = false, caps = true, shift = false, su = false;
};

// Translates one key in a fresh state with the given modifiers.
std::pair<bool, uint16_t> Translate(uint16_t vk, bool extended, Modifiers m, uint16_t* vector = nullptr)
{
    // A new object for each call keeps a mode switched by one key from leaking into the next row
    // of a table.
    CKeyboardState k;
    k.m_bCyrillicMode = m.cyrillic;
    k.m_bCapsMode = m.caps;
    k.m_bShift = m.shift;
    k.m_bSU = m.su;
    // Starts from the ordinary vector, so a caller that reads back 0274 knows that TranslateKey
    // changed it.
    k.m_nKeyVector = 060;
    bool valid = false;
    uint16_t code = k.TranslateKey(vk, extended, valid);
    if (vector)
        *vector = k.m_nKeyVector;
    return {valid, static_cast<uint16_t>(code & 0177)};
}
} // namespace

TEST(KeyboardTranslation, KeysModifiersAndAlphabets)
{
    // The values are in the order cyrillic, caps, shift, su, and those left out keep their
    // defaults, so latin{} means capitals on and cyr{true} is Cyrillic with capitals on.
    const Modifiers latin{}, latinSmall{false, false}, latinShift{false, true, true}, cyr{true},
        cyrSmall{true, false}, cyrShift{true, true, true}, su{false, true, false, true};
    struct Case
    {
        const char* what;
        uint16_t vk;
        bool extended;
        Modifiers m;
        bool valid;
        uint16_t code;
    };
    // Letter case runs opposite ways in the two alphabets: capital Latin A is 0101 and small 0141,
    // while capital Ф is 0146 and small 0106. Shift reverses Caps Lock, hence 0141 for A with
    // both. СУ turns 0101 into 001 but leaves the digit 065 alone. The extended flag separates
    // grey keys from the keypad: VK_LEFT gives 010 with it and 045 without.
    const Case cases[] = {
        {"Latin A, capitals", 'A', false, latin, true, 0101},
        {"Latin A, small", 'A', false, latinSmall, true, 0141},
        {"Latin A, capitals and Shift", 'A', false, latinShift, true, 0141},
        {"Cyrillic A (Ф), capitals", 'A', false, cyr, true, 0146},
        {"Cyrillic A (Ф), small", 'A', false, cyrSmall, true, 0106},
        {"Cyrillic I, table A", 'I', false, cyr, true, 0173},
        {"Cyrillic I with Shift, table B", 'I', false, cyrShift, true, 0133},
        {"Cyrillic Z (Я)", 'Z', false, cyrSmall, true, 0121},
        {"digit 1", '1', false, latin, true, 061},
        {"Shift 2 Latin", '2', false, latinShift, true, 0100},
        {"Shift 2 Cyrillic", '2', false, cyrShift, true, 042},
        {"Shift 6 Cyrillic", '6', false, cyrShift, true, 072},
        {"; Latin", VK_OEM_1, false, latin, true, 073},
        {"Shift ; Latin", VK_OEM_1, false, latinShift, true, 072},
        {"; Cyrillic is Ж", VK_OEM_1, false, cyr, true, 0166},
        {"' Cyrillic is Э", VK_OEM_7, false, cyr, true, 0174},
        {"Shift ' Cyrillic", VK_OEM_7, false, cyrShift, true, 0134},
        {"[ Latin", VK_OEM_4, false, latin, true, 0133},
        {"space", VK_SPACE, false, latin, true, 040},
        {"СУ with A is a control code", 'A', false, su, true, 001},
        {"СУ with a digit stays", '5', false, su, true, 065},
        {"Backspace", VK_BACK, false, latin, true, 030},
        {"Enter", VK_RETURN, true, latin, true, 012},
        {"Escape", VK_ESCAPE, false, latin, true, 003},
        {"grey arrows", VK_LEFT, true, latin, true, 010},
        {"grey Up", VK_UP, true, latin, true, 032},
        {"grey Delete", VK_DELETE, true, latin, true, 014},
        {"keypad Home without Num Lock", VK_HOME, false, latin, true, 044},
        {"keypad Page Up", VK_PRIOR, false, latin, true, 041},
        {"keypad left", VK_LEFT, false, latin, true, 045},
        {"keypad down", VK_DOWN, false, latin, true, 050},
        {"keypad Insert", VK_INSERT, false, latin, true, 055},
        {"keypad 5 without Num Lock", VK_CLEAR, false, latin, false, 0},
        {"keypad 0 with Num Lock", VK_NUMPAD0, false, latin, true, 0140},
        {"keypad 8 with Num Lock", VK_NUMPAD8, false, latin, false, 0},
        {"keypad decimal point", VK_DECIMAL, false, latin, false, 0},
        {"keypad 2", VK_NUMPAD2, false, latin, true, 026},
        {"F1", VK_F1, false, latin, false, 0},
        {"F11", 0x7A, false, latin, false, 0},
    };
    for (const Case& c : cases)
    {
        auto [valid, code] = Translate(c.vk, c.extended, c.m);
        EXPECT_EQ(valid, c.valid) << c.what;
        // For a key that yields no code the 0 in the table is a filler and is not compared.
        if (c.valid)
        {
            EXPECT_EQ(code, c.code) << c.what << ": " << std::oct << code;
        }
    }
}

TEST(KeyboardTranslation, VectorsAndAlphabetSwitch)
{
    uint16_t vector = 0;
    for (uint16_t vk : {VK_TAB, VK_NUMPAD1, VK_NUMPAD4, VK_NUMPAD5, VK_NUMPAD6, VK_NUMPAD7})
    {
        Translate(vk, false, {}, &vector);
        EXPECT_EQ(vector, 0274) << vk;
    }
    // The variable still holds 0274 from the loop, so reading 060 shows that this key keeps the
    // ordinary vector.
    Translate(VK_NUMPAD2, false, {}, &vector);
    EXPECT_EQ(vector, 060);

    CKeyboardState k;
    int changed = 0;
    // The lambda captures nothing, so it can pass as a plain callback, with the counter handed
    // over as its context. It adds 1 for pane 1 and 0 for other panes, so the final 2 is one
    // notice per alphabet switch.
    k.SetIndicatorChanged([](void* c, int pane) { *static_cast<int*>(c) += pane == 1; }, &changed);
    bool valid;
    // The switch keys also return codes of their own, 016 for Cyrillic and 017 for Latin, and the
    // mode stays in k between the two calls.
    EXPECT_EQ(k.TranslateKey(VK_NEXT, true, valid), 016);
    EXPECT_TRUE(k.m_bCyrillicMode);
    EXPECT_EQ(k.IndicatorText(1), "РУС");
    EXPECT_EQ(k.TranslateKey(VK_PRIOR, true, valid), 017);
    EXPECT_EQ(k.IndicatorText(1), "ЛАТ");
    EXPECT_EQ(changed, 2);
}

TEST(KeyboardState, DeliversCodesAndKeepsTheKeyDownBit)
{
    CMotherBoard board;
    Inside(board).m_Reg177660 = 0;      // keyboard interrupt not masked
    Inside(board).m_Reg177716In = 0300; // no key down
    CKeyboardState k;
    // After the key come the flags extended, emulated keyboard and joystick; KeyUp takes just
    // extended and joystick.
    k.KeyDown(&board, 'A', false, false, false);
    EXPECT_EQ(Inside(board).m_Reg177662In, 0101);
    EXPECT_EQ(Inside(board).m_Reg177660 & 0200, 0200);
    EXPECT_EQ(Inside(board).m_Reg177716In & 0100, 0) << "a key is down";
    EXPECT_EQ(Inside(board).m_CPU.m_nQueued.load(), 1);
    // The queue holds interrupt vectors, not key codes: 060 is the ordinary one.
    EXPECT_EQ(Inside(board).m_CPU.m_Queue[0], 060);
    // The machine has not read the code: the next key is lost, the bit still clears.
    Inside(board).m_Reg177716In |= 0100;
    k.KeyDown(&board, 'B', false, false, false);
    EXPECT_EQ(Inside(board).m_Reg177662In, 0101);
    EXPECT_EQ(Inside(board).m_Reg177716In & 0100, 0);
    k.KeyUp(&board, 'B', false, false);
    EXPECT_EQ(Inside(board).m_Reg177716In & 0100, 0100);
    // АР2 makes any key use 0274.
    Inside(board).m_Reg177660 = 0;
    k.KeyDown(&board, VK_CONTROL, false, false, false);
    EXPECT_EQ(k.IndicatorText(3), "АР2");
    k.KeyDown(&board, 'C', false, false, false);
    // Index 1 also shows that neither the lost B nor the АР2 key itself queued an interrupt.
    EXPECT_EQ(Inside(board).m_CPU.m_Queue[1], 0274);
    k.KeyUp(&board, VK_CONTROL, false, false);
    EXPECT_EQ(k.IndicatorText(3), "");
    // Caps Lock toggles; releasing it sets the key-down bit like any key.
    Inside(board).m_Reg177716In &= ~0100;
    k.KeyDown(&board, VK_CAPITAL, false, false, false);
    EXPECT_FALSE(k.m_bCapsMode);
    EXPECT_EQ(k.IndicatorText(2), "СТР");
    k.KeyUp(&board, VK_CAPITAL, false, false);
    EXPECT_EQ(Inside(board).m_Reg177716In & 0100, 0100);
}

TEST(KeyboardState, EmulatedKeyboardBlocksUntilARelease)
{
    CMotherBoard board;
    Inside(board).m_Reg177660 = 0;
    CKeyboardState k;
    k.KeyDown(&board, 'A', false, true, false);
    // Without this, an unread code would be reason enough to drop the next keys, and the test
    // would not show that the block does it.
    Inside(board).m_Reg177660 = 0;              // the machine read the code
    k.KeyDown(&board, 'A', false, true, false); // auto-repeat
    k.KeyDown(&board, 'B', false, true, false);
    EXPECT_EQ(Inside(board).m_CPU.m_nQueued.load(), 1) << "nothing for the repeat or for B";
    // Grey Page Down while blocked neither switches the alphabet nor delivers.
    k.KeyDown(&board, VK_NEXT, true, true, false);
    EXPECT_FALSE(k.m_bCyrillicMode);
    k.KeyUp(&board, 'B', false, false); // releasing B, not A, unblocks
    k.KeyDown(&board, 'C', false, true, false);
    EXPECT_EQ(Inside(board).m_CPU.m_nQueued.load(), 2);
    // 0103 is 'C', the first key delivered since A.
    EXPECT_EQ(Inside(board).m_Reg177662In, 0103);
    // Without the option every key-down offers a code.
    Inside(board).m_Reg177660 = 0;
    k.KeyUp(&board, 'C', false, false);
    k.KeyDown(&board, 'D', false, false, false);
    Inside(board).m_Reg177660 = 0;
    k.KeyDown(&board, 'D', false, false, false);
    // A and C made two; D and its repeat add one each, as the register was cleared before both.
    EXPECT_EQ(Inside(board).m_CPU.m_nQueued.load(), 4);
}

TEST(KeyboardState, JoystickAndStopKeys)
{
    CMotherBoard board;
    CKeyboardState k;
    k.KeyDown(&board, VK_UP, false, false, true);
    k.KeyDown(&board, VK_NEXT, false, false, true);
    // Up sets bit 0001 and Page Down bit 0400, which together give 0401; releasing Up clears its
    // own bit and leaves 0400. With the joystick on, these keys queue no keyboard interrupt.
    EXPECT_EQ(Inside(board).m_Reg177714In, 0401);
    EXPECT_EQ(Inside(board).m_CPU.m_nQueued.load(), 0);
    k.KeyUp(&board, VK_UP, false, true);
    EXPECT_EQ(Inside(board).m_Reg177714In, 0400);
    // Grey arrows are extended: not the joystick.
    Inside(board).m_Reg177660 = 0;
    k.KeyDown(&board, VK_UP, true, false, true);
    EXPECT_EQ(Inside(board).m_Reg177662In, 032);
    // Pause and keypad / are the STOP key.
    k.KeyDown(&board, VK_PAUSE, false, false, false);
    // STOP goes to the CPU as a halt request instead of a key code, and releasing the key must
    // leave the stop latch clear.
    EXPECT_TRUE(Inside(board).m_CPU.m_bHaltRequest.load());
    k.KeyUp(&board, VK_PAUSE, false, false);
    EXPECT_FALSE(Inside(board).m_CPU.m_bStopLatch.load());
}
