#pragma once
// The main window's keyboard: Qt key events to the machine's keyboard state.
// Keys are found by their physical position (the X11 key code), so the
// machine's layout stays where it is whatever layout the desktop uses; where
// the platform gives no key code (the offscreen platform), the Qt key stands
// in. The state machine runs on the emulation thread, between frames.
#include "input/KeyInputHandler.h"
#include "input/KeyInputHost.h"
#include "input/KeyboardState.h"

#include <cstdint>

class QKeyEvent;

class CQtKeyInput : public CKeyInputHandler
{
public:
    explicit CQtKeyInput(CKeyInputHost* pHost);

    bool KeyDown(const QKeyEvent& event) override;
    bool KeyUp(const QKeyEvent& event) override;
    void FocusLost() override;

    // The PC virtual key and extended flag of a key event; false for keys the
    // machine has no use for (Alt combinations, the Windows keys, unknown keys).
    static bool MapKey(const QKeyEvent& event, uint16_t& vk, bool& extended);

    CKeyboardState& State() { return m_State; }
    // Shows panes 1 to 4 from the state (UI thread).
    void UpdateIndicators();

private:
    void Deliver(uint16_t vk, bool extended, bool down);

    CKeyInputHost* m_pHost;
    CKeyboardState m_State;
};
