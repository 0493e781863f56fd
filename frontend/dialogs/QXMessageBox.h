#pragma once
// The program's message boxes: modal over the main window, with the button and
// icon flags of core/MessageBox.h. On the UI thread they show at once; from any
// other thread they go through the installed message-box host, which hands them
// to the UI thread and waits.
#include "common/MessageBox.h"

#include <QString>

class QWidget;

// Shows the box in its constructor and keeps nothing.
class CQXMessageBox
{
public:
    CQXMessageBox(const QString& text, unsigned style);
    explicit CQXMessageBox(int stringId);
    virtual ~CQXMessageBox() = default;
};

// The same box, returning the button pressed (IDOK, IDYES ...).
int ShowMessageBox(const QString& text, unsigned style);
// The text of the string id with MB_OK.
int ShowStringMessageBox(int stringId);

// UI thread only: runs the modal box over parent (the active window when null).
// pOpenBox, when given, points at the box while it is open (for closing it
// from outside); an answer the box did not give (closed by other means) is
// the one a cancelled box gives.
class QMessageBox;
int RunMessageBox(QWidget* parent, const QString& text, unsigned flags, QMessageBox** pOpenBox = nullptr);

// The answer of a box that was closed without a button or cancelled: Abort for
// Abort/Retry/Ignore, Cancel where there is one, No for Yes/No, else OK.
int CancelledMessageBoxAnswer(unsigned flags);
