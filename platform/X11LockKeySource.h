#pragma once
// The lock keys on an X server, through the X keyboard extension: its named
// indicators "Caps Lock", "Num Lock" and "Scroll Lock" (the keyboard's lights,
// whatever keys drive them), and where a map names no such indicator, the
// locked modifier the key's symbol sets. It keeps a connection of its own to
// the server, so it never shares the toolkit's.
#include "platform/LockKeySource.h"

struct _XDisplay;

class CX11LockKeySource : public CLockKeySource
{
public:
    // The display named (null: the one $DISPLAY names). Null, with the reason,
    // when it cannot be reached or has no keyboard extension.
    static std::unique_ptr<CLockKeySource> Open(const char* displayName, LOCK_KEYS_UNAVAILABLE* pWhy);
    ~CX11LockKeySource() override;
    CX11LockKeySource(const CX11LockKeySource&) = delete;
    CX11LockKeySource& operator=(const CX11LockKeySource&) = delete;

    [[nodiscard]] bool Read(LOCK_KEY_STATE& state) override;

private:
    explicit CX11LockKeySource(_XDisplay* pDisplay);

    _XDisplay* m_pDisplay;
};
