#pragma once
// Where the main frame hands the PC keyboard: the machine's keyboard and joystick
// translation plugs in here. Without a handler the frame's own shortcuts are all
// the keys do.
class QKeyEvent;

class CKeyInputHandler
{
public:
    virtual ~CKeyInputHandler() = default;
    // UI thread. True when the key was taken for the machine.
    virtual bool KeyDown(const QKeyEvent& event) = 0;
    virtual bool KeyUp(const QKeyEvent& event) = 0;
    // The main window lost the keyboard: release whatever is held.
    virtual void FocusLost() {}
};
