#pragma once
// What the PC keyboard's translation needs of the window it serves: a way to
// run a key on the emulation thread against the running board, and the status
// panes that show the keyboard's modes. The main frame gives it.
#include <functional>

class CMotherBoard;
class QObject;
class QString;

class CKeyInputHost
{
public:
    virtual ~CKeyInputHost() = default;
    // The object on whose thread (the UI's) the indicator panes are updated.
    virtual QObject* KeyInputContext() = 0;
    // Runs fn on the emulation thread between frames with the board that runs then.
    virtual void PostToBoard(std::function<void(CMotherBoard*)> fn) = 0;
    // Shows a keyboard-mode text in status pane 1 to 4 (UI thread).
    virtual void ShowKeyIndicator(int pane, const QString& text) = 0;
};
