/*
 * Turns PC virtual-key events into machine key codes, joystick bits and stop-key signals, and
 * hands them to the board. KeyDown and KeyUp first take out joystick keys, then the stop keys and
 * the modifiers; what is left on a press goes through TranslateKey, which picks the Latin or the
 * Cyrillic tables and then settles letter case and СУ. The modifier and mode flags carry over from
 * one event to the next, so the code of a key depends on the events before it.
 */
#include "input/KeyboardState.h"

#include "board/MotherBoard.h"

using namespace qxkey;

namespace
{
struct JoystickKey
{
    uint16_t vk, bit;
};
// Each key has a bit of its own, so the release of one names no other key's bit: Up is 01, Right
// 02. VK_CLEAR is the keypad's 5 with Num Lock off.
constexpr JoystickKey kJoystick[] = {
    {VK_UP, 01},    {VK_RIGHT, 02},   {VK_DOWN, 04},  {VK_LEFT, 010},  {VK_CLEAR, 020},
    {VK_HOME, 040}, {VK_PRIOR, 0100}, {VK_END, 0200}, {VK_NEXT, 0400},
};

// Shifted digit keys 0-9.
constexpr uint16_t kShiftedDigitsLatin[10] = {051, 041, 0100, 043, 044, 045, 0136, 046, 052, 050};
// Indexed by the digit, like the Latin row, from which it differs at 2, 4 and 6: Shift+2 gives
// 0100 (@) there and 042 (a double quote) here.
constexpr uint16_t kShiftedDigitsCyrillic[10] = {051, 041, 042, 043, 073, 045, 072, 046, 052, 050};

struct Punctuation
{
    uint16_t vk, plain, shifted;
};
constexpr Punctuation kLatinPunctuation[] = {
    {VK_OEM_1, 073, 072},      {VK_OEM_PLUS, 075, 053}, {VK_OEM_COMMA, 054, 074}, {VK_OEM_MINUS, 055, 0137},
    {VK_OEM_PERIOD, 056, 076}, {VK_OEM_2, 057, 077},    {VK_OEM_3, 0140, 0176},   {VK_OEM_4, 0133, 0173},
    {VK_OEM_5, 0134, 0174},    {VK_OEM_6, 0135, 0175},  {VK_OEM_7, 047, 042},
};
// Codes from 0101 to 0132 are letters and stand the same in both columns, because TranslateKey
// adds 040 for their case later. Letters outside that range, such as 0140 and 0100 on
// VK_OEM_PERIOD, must carry both forms here.
constexpr Punctuation kCyrillicPunctuation[] = {
    {VK_OEM_1, 0126, 0126},    {VK_OEM_PLUS, 053, 075},     {VK_OEM_COMMA, 0102, 0102},
    {VK_OEM_MINUS, 055, 0137}, {VK_OEM_PERIOD, 0140, 0100}, {VK_OEM_2, 056, 054},
    {VK_OEM_3, 0140, 0176},    {VK_OEM_4, 0110, 0110},      {VK_OEM_5, 057, 057},
    {VK_OEM_6, 0177, 0137},    {VK_OEM_7, 0174, 0134},
};

// KOI-7 letters of the Russian PC layout, keys A to Z. Table B differs for I, O and X.
constexpr uint16_t kCyrillicLettersA[26] = {0106, 0111, 0123, 0127, 0125, 0101, 0120, 0122, 0173,
                                            0117, 0114, 0104, 0130, 0124, 0175, 0132, 0112, 0113,
                                            0131, 0105, 0107, 0115, 0103, 0176, 0116, 0121};

// Writes code only on a match; the callers pass it uninitialised and must test the result first.
bool FindPunctuation(const Punctuation* table, size_t n, uint16_t vk, bool shift, uint16_t& code)
{
    for (size_t i = 0; i < n; i++)
        if (table[i].vk == vk)
        {
            code = shift ? table[i].shifted : table[i].plain;
            return true;
        }
    return false;
}
} // namespace

uint16_t CKeyboardState::JoystickBit(uint16_t vk)
{
    for (const JoystickKey& k : kJoystick)
        if (k.vk == vk)
            return k.bit;
    return 0;
}

void CKeyboardState::KeyDown(CMotherBoard* pBoard, uint16_t vk, bool extended, bool emulateQxKeyboard,
                             bool joystick)
{
    // Only keys that are not extended steer the joystick, so the separate arrow block still types
    // while the keypad moves the stick. The return keeps such a key away from the translation and
    // the held-key flag.
    if (joystick && !extended)
        if (uint16_t bit = JoystickBit(vk))
        {
            if (pBoard)
                pBoard->SetJoystickBits(bit);
            return;
        }
    switch (vk)
    {
    case VK_PAUSE:
    case VK_DIVIDE:
        if (pBoard)
            pBoard->StopKeyDown();
        return;
    case VK_SHIFT:
        m_bShift = true;
        return;
    case VK_CONTROL:
        // The right Ctrl arrives as extended and is СУ; the left one is АР2.
        if (extended)
        {
            m_bSU = true;
            Changed(INDICATOR_SU);
        }
        else
        {
            m_bAR2 = true;
            Changed(INDICATOR_AR2);
        }
        return;
    case VK_CAPITAL:
        m_bCapsMode = !m_bCapsMode;
        Changed(INDICATOR_CAPS);
        return;
    default:
        break;
    }
    // A held key (the PC's auto-repeat) and a key without a machine code
    // still show as held in 0177716.
    bool valid = false;
    uint16_t code = 0;
    // With the emulation option on, the first key sets the flag and later presses are not
    // translated until a key release clears it. With it off the flag is not set here, so each
    // auto-repeat sends the code again.
    if (!m_bHeldKey)
    {
        if (emulateQxKeyboard)
            m_bHeldKey = true;
        // Must come before TranslateKey, which sets 0274 for some keys; without the reset that
        // vector would stick to the next ordinary key.
        m_nKeyVector = 060;
        code = TranslateKey(vk, extended, valid);
    }
    // Tested only after the translation, so the alphabet keys switch РУС/ЛАТ even when there is no
    // board.
    if (!pBoard)
        return;
    // АР2 overrides the vector the key chose. An untranslated repeat still has valid false and
    // takes the other branch.
    if (valid)
        pBoard->PressKey(code, m_bAR2 ? 0274 : m_nKeyVector);
    else
        pBoard->HoldKey();
}

void CKeyboardState::KeyUp(CMotherBoard* pBoard, uint16_t vk, bool extended, bool joystick)
{
    if (joystick && !extended)
        if (uint16_t bit = JoystickBit(vk))
        {
            if (pBoard)
                pBoard->ClearJoystickBits(bit);
            return;
        }
    switch (vk)
    {
    case VK_PAUSE:
    case VK_DIVIDE:
        if (pBoard)
            pBoard->StopKeyUp();
        return;
    case VK_SHIFT:
        m_bShift = false;
        return;
    case VK_CONTROL:
        if (extended)
        {
            m_bSU = false;
            Changed(INDICATOR_SU);
        }
        else
        {
            m_bAR2 = false;
            Changed(INDICATOR_AR2);
        }
        return;
    default:
        break;
    }
    // The release of whichever key gets here ends the hold, not just of the key that began it.
    m_bHeldKey = false;
    if (pBoard)
        pBoard->ReleaseKey();
}

uint16_t CKeyboardState::TranslateKey(uint16_t vk, bool extended, bool& valid)
{
    valid = true;
    // An extended key without a case here goes on to the common switch below: the keypad's Enter,
    // an extended VK_RETURN, gets its 012 there.
    if (extended)
    {
        // clang-format off
        switch (vk)
        {
        case VK_PRIOR:
            m_bCyrillicMode = false;
            Changed(INDICATOR_ALPHABET);
            return 017;
        case VK_NEXT:
            m_bCyrillicMode = true;
            Changed(INDICATOR_ALPHABET);
            return 016;
        case VK_END: return 021;
        case VK_HOME: return 022;
        case VK_LEFT: return 010;
        case VK_UP: return 032;
        case VK_RIGHT: return 031;
        case VK_DOWN: return 033;
        case VK_INSERT: return 023;
        case VK_DELETE: return 014;
        default: break;
        }
    }
    // clang-format on
    // clang-format off
    switch (vk)
    {
    case VK_BACK: return 030;
    case VK_TAB: m_nKeyVector = 0274; return 011;
    case VK_RETURN: return 012;
    case VK_ESCAPE: return 003;
    case VK_NUMPAD1: m_nKeyVector = 0274; return 013;
    case VK_NUMPAD2: return 026;
    case VK_NUMPAD3: return 027;
    case VK_NUMPAD4: m_nKeyVector = 0274; return 002;
    case VK_NUMPAD5: m_nKeyVector = 0274; return 004;
    case VK_NUMPAD6: m_nKeyVector = 0274; return 000;
    case VK_NUMPAD7: m_nKeyVector = 0274; return 001;
    default: break;
    }
    // clang-format on

    const bool cyrillic = m_bCyrillicMode;
    uint16_t c = cyrillic ? TranslateCyrillicKey(vk) : TranslateLatinKey(vk);
    // Digits and signs in this range leave before case and СУ are applied: СУ with 1 still gives
    // 061.
    if (c >= 040 && c <= 077)
        return c;
    if (c >= 0101 && c <= 0132)
    {
        // Small letters: in Latin mode when capitals and Shift agree, in
        // Cyrillic mode when they differ.
        bool small = cyrillic ? (m_bCapsMode == !m_bShift) : (m_bCapsMode == m_bShift);
        // With capitals on and no Shift, key A stays 0101 in Latin mode, while in Cyrillic mode
        // its 0106 becomes 0146.
        if (small)
            c += 040;
    }
    else if (!(c == 0100 || c == 0140 || (c >= 0133 && c <= 0137) || (c >= 0173 && c <= 0177)))
    {
        valid = false;
        return 0;
    }
    // Clears bits 040 and 0100, which makes a control code: both 0101 and 0141 become 001.
    if (m_bSU)
        c &= ~0140;
    return c;
}

uint16_t CKeyboardState::TranslateLatinKey(uint16_t vk) const
{
    const bool shift = m_bShift;
    if (shift && vk >= 0x30 && vk <= 0x39)
        return kShiftedDigitsLatin[vk - 0x30];
    uint16_t code;
    if (FindPunctuation(kLatinPunctuation, std::size(kLatinPunctuation), vk, shift, code))
        return code;
    // Letters, unshifted digits and the space have virtual-key numbers equal to their codes, so
    // they pass through; TranslateKey's range checks judge the rest.
    return vk;
}

uint16_t CKeyboardState::TranslateCyrillicKey(uint16_t vk) const
{
    const bool shift = m_bShift;
    if (vk >= 0x30 && vk <= 0x39)
        return shift ? kShiftedDigitsCyrillic[vk - 0x30] : vk;
    if (vk >= 0x41 && vk <= 0x5A)
    {
        const bool tableA = m_bCapsMode == !shift;
        if (!tableA)
        {
            if (vk == 'I')
                return 0133;
            if (vk == 'O')
                return 0135;
            if (vk == 'X')
                return 0136;
        }
        return kCyrillicLettersA[vk - 0x41];
    }
    uint16_t code;
    if (FindPunctuation(kCyrillicPunctuation, std::size(kCyrillicPunctuation), vk, shift, code))
        return code;
    return vk;
}

std::string CKeyboardState::IndicatorText(int pane) const
{
    // clang-format off
    switch (pane)
    {
    case INDICATOR_ALPHABET: return m_bCyrillicMode ? "РУС" : "ЛАТ";
    case INDICATOR_CAPS: return m_bCapsMode ? "ЗАГЛ" : "СТР";
    case INDICATOR_AR2: return m_bAR2 ? "АР2" : "";
    case INDICATOR_SU: return m_bSU ? "СУ" : "";
    default: return "";
    }
    // clang-format on
}

// Leaves the capitals and alphabet modes as they are and does not touch the board. Shift has no
// status pane, so only АР2 and СУ are reported.
void CKeyboardState::ClearHeldKeys()
{
    m_bHeldKey = false;
    m_bAR2 = false;
    m_bShift = false;
    m_bSU = false;
    Changed(INDICATOR_AR2);
    Changed(INDICATOR_SU);
}
