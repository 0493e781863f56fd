#pragma once
// The PC keyboard's lock keys (Caps Lock, Num Lock, Scroll Lock) as the window
// system knows them. Only the window system can tell: the program sees key
// presses, not the keyboard's lights, and another window may change them. The
// status bar asks a source each time the state may have changed.
#include <memory>

struct LOCK_KEY_STATE
{
    // Each lock: whether the window system tells it, and whether it is on.
    bool bCapsKnown = false;
    bool bCaps = false;
    bool bNumKnown = false;
    bool bNum = false;
    bool bScrollKnown = false;
    bool bScroll = false;
};

class CLockKeySource
{
public:
    virtual ~CLockKeySource() = default;
    // The state now; false when it cannot be read at all.
    [[nodiscard]] virtual bool Read(LOCK_KEY_STATE& state) = 0;
};

// Why no source could be made for the window system.
enum class LOCK_KEYS_UNAVAILABLE
{
    NONE,
    NOT_BUILT,  // the program was built without the X keyboard extension
    NO_DISPLAY, // the X server could not be reached
    NO_XKB,     // the X server has no keyboard extension
};
