/*
 * Reads the state of Caps, Num and Scroll Lock from an X server. Open connects and hands the
 * connection to the new object, which closes it when destroyed; Read fetches the locked modifiers
 * once and gives them to ReadLock for each lock in turn. Without QX_HAVE_XKB the same members are
 * built as stubs: Open gives null with NOT_BUILT and Read fails.
 */
#include "platform/X11LockKeySource.h"

#ifdef QX_HAVE_XKB
#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace
{
// One lock: its indicator when the map names one, else the locked modifier its
// key symbol sets; unknown when neither exists.
void ReadLock(Display* pDisplay, const char* indicator, KeySym symbol, unsigned lockedMods, bool& known,
              bool& on)
{
    // True looks up an existing atom only, so a name the server does not know gives None and no
    // new atom is created.
    const Atom name = XInternAtom(pDisplay, indicator, True);
    Bool state = False;
    XkbIndicatorMapRec map{};
    // A light the map ties to a modifier that no key sets (Scroll Lock in
    // many maps) never lights: it tells nothing.
    if (name != None && XkbGetNamedIndicator(pDisplay, name, nullptr, &state, &map, nullptr) &&
        (state || map.mods.mask != 0 || map.which_groups != 0 || map.ctrls != 0))
    {
        known = true;
        on = state != False;
        return;
    }
    // Example: with Num Lock on Mod2 the mask is 0x10, so lockedMods 0x12 reads as on. A symbol
    // bound to no modifier gives mask 0, and the lock is then unknown and off.
    const unsigned mask = XkbKeysymToModifiers(pDisplay, symbol);
    known = mask != 0;
    on = known && (lockedMods & mask) != 0;
}
} // namespace

std::unique_ptr<CLockKeySource> CX11LockKeySource::Open(const char* displayName, LOCK_KEYS_UNAVAILABLE* pWhy)
{
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    int reason = 0;
    Display* pDisplay = XkbOpenDisplay(displayName, nullptr, nullptr, &major, &minor, &reason);
    if (!pDisplay)
    {
        // Only a server without a usable extension counts as NO_XKB; other failures, a library
        // version mismatch included, become NO_DISPLAY.
        if (pWhy)
            *pWhy = reason == XkbOD_NonXkbServer || reason == XkbOD_BadServerVersion
                        ? LOCK_KEYS_UNAVAILABLE::NO_XKB
                        : LOCK_KEYS_UNAVAILABLE::NO_DISPLAY;
        return nullptr;
    }
    if (pWhy)
        *pWhy = LOCK_KEYS_UNAVAILABLE::NONE;
    return std::unique_ptr<CLockKeySource>(new CX11LockKeySource(pDisplay));
}

CX11LockKeySource::CX11LockKeySource(_XDisplay* pDisplay) : m_pDisplay(pDisplay) {}

CX11LockKeySource::~CX11LockKeySource()
{
    XCloseDisplay(m_pDisplay);
}

// When the server query fails, state stays as the caller passed it.
bool CX11LockKeySource::Read(LOCK_KEY_STATE& state)
{
    XkbStateRec xkb{};
    if (XkbGetState(m_pDisplay, XkbUseCoreKbd, &xkb) != Success)
        return false;
    ReadLock(m_pDisplay, "Caps Lock", XK_Caps_Lock, xkb.locked_mods, state.bCapsKnown, state.bCaps);
    ReadLock(m_pDisplay, "Num Lock", XK_Num_Lock, xkb.locked_mods, state.bNumKnown, state.bNum);
    ReadLock(m_pDisplay, "Scroll Lock", XK_Scroll_Lock, xkb.locked_mods, state.bScrollKnown, state.bScroll);
    return true;
}

#else

std::unique_ptr<CLockKeySource> CX11LockKeySource::Open(const char*, LOCK_KEYS_UNAVAILABLE* pWhy)
{
    if (pWhy)
        *pWhy = LOCK_KEYS_UNAVAILABLE::NOT_BUILT;
    return nullptr;
}

CX11LockKeySource::CX11LockKeySource(_XDisplay* pDisplay) : m_pDisplay(pDisplay) {}

CX11LockKeySource::~CX11LockKeySource() = default;

bool CX11LockKeySource::Read(LOCK_KEY_STATE&)
{
    return false;
}

#endif
