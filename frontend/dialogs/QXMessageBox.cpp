/*
 * Turns a word of MB_ flags into a modal QMessageBox and the button pressed back into an ID
 * answer. ShowMessageBox chooses the way: through the host when one is installed or the caller is
 * on another thread, else straight to RunMessageBox. That one takes buttons, icon and default from
 * separate fields of the flags and blocks until the box closes.
 */
#include "dialogs/QXMessageBox.h"

#include "base/FrontendStrings.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace
{
// Pairs a toolkit button with the answer that the caller gets for it.
struct BUTTON_INFO
{
    QMessageBox::StandardButton button;
    int answer;
};

// The buttons in the program's words: the toolkit's own are English unless its
// translations happen to be installed.
const char* ButtonText(QMessageBox::StandardButton button)
{
    switch (button)
    {
    case QMessageBox::Cancel:
        return "Отмена";
    case QMessageBox::Abort:
        return "&Прервать";
    case QMessageBox::Retry:
        return "П&овторить";
    case QMessageBox::Ignore:
        return "Пропу&стить";
    case QMessageBox::Yes:
        return "&Да";
    case QMessageBox::No:
        return "&Нет";
    default:
        return "OK";
    }
}

// Fills the array in the order by which the default button is counted and returns how many entries
// are used. A type not listed gets a lone OK.
int ButtonsOf(unsigned flags, BUTTON_INFO (&buttons)[3])
{
    switch (flags & MB_TYPEMASK)
    {
    case MB_OKCANCEL:
        buttons[0] = {QMessageBox::Ok, IDOK};
        buttons[1] = {QMessageBox::Cancel, IDCANCEL};
        return 2;
    case MB_ABORTRETRYIGNORE:
        buttons[0] = {QMessageBox::Abort, IDABORT};
        buttons[1] = {QMessageBox::Retry, IDRETRY};
        buttons[2] = {QMessageBox::Ignore, IDIGNORE};
        return 3;
    case MB_YESNOCANCEL:
        buttons[0] = {QMessageBox::Yes, IDYES};
        buttons[1] = {QMessageBox::No, IDNO};
        buttons[2] = {QMessageBox::Cancel, IDCANCEL};
        return 3;
    case MB_YESNO:
        buttons[0] = {QMessageBox::Yes, IDYES};
        buttons[1] = {QMessageBox::No, IDNO};
        return 2;
    case MB_RETRYCANCEL:
        buttons[0] = {QMessageBox::Retry, IDRETRY};
        buttons[1] = {QMessageBox::Cancel, IDCANCEL};
        return 2;
    default:
        buttons[0] = {QMessageBox::Ok, IDOK};
        return 1;
    }
}

QMessageBox::Icon IconOf(unsigned flags)
{
    switch (flags & MB_ICONMASK)
    {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

bool OnUiThread()
{
    return qApp != nullptr && QThread::currentThread() == qApp->thread();
}
} // namespace

int CancelledMessageBoxAnswer(unsigned flags)
{
    switch (flags & MB_TYPEMASK)
    {
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    default:
        return IDOK;
    }
}

int RunMessageBox(QWidget* parent, const QString& text, unsigned flags, QMessageBox** pOpenBox)
{
    // The active window may be null too; the box then has no parent.
    if (parent == nullptr)
        parent = QApplication::activeWindow();
    QMessageBox box(parent);
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setIcon(IconOf(flags));
    box.setText(text);
    BUTTON_INFO buttons[3] = {};
    const int count = ButtonsOf(flags, buttons);
    QMessageBox::StandardButtons all;
    for (int i = 0; i < count; i++)
        all |= buttons[i].button;
    // This creates the buttons. Before it, box.button would return null and the texts below could
    // not be set.
    box.setStandardButtons(all);
    for (int i = 0; i < count; i++)
        box.button(buttons[i].button)->setText(QString::fromUtf8(ButtonText(buttons[i].button)));
    // The shift makes an index of the field: 0x100 gives 1, the second button. An index past the
    // last falls back to the first, as 0x200 does with two buttons.
    int def = static_cast<int>((flags & MB_DEFMASK) >> 8);
    if (def >= count)
        def = 0;
    box.setDefaultButton(buttons[def].button);
    // The box lives in this stack frame, so the pointer holds only while exec runs and is cleared
    // right after.
    if (pOpenBox)
        *pOpenBox = &box;
    const int result = box.exec();
    if (pOpenBox)
        *pOpenBox = nullptr;
    // exec returns the value of the standard button pressed; without a match, the box ended some
    // other way.
    for (int i = 0; i < count; i++)
        if (result == buttons[i].button)
            return buttons[i].answer;
    return CancelledMessageBoxAnswer(flags);
}

// The answer is dropped, so this suits boxes that only tell.
CQXMessageBox::CQXMessageBox(const QString& text, unsigned style)
{
    ShowMessageBox(text, style);
}

CQXMessageBox::CQXMessageBox(int stringId)
{
    ShowStringMessageBox(stringId);
}

int ShowMessageBox(const QString& text, unsigned style)
{
    // Through the installed host: the program's shows it over the right window
    // (and carries a box of another thread to the UI thread), a test's records it.
    if (GetMessageBoxHost() != nullptr || !OnUiThread())
        return QxMessageBox(text.toStdString(), style);
    return RunMessageBox(nullptr, text, style);
}

int ShowStringMessageBox(int stringId)
{
    return ShowMessageBox(QxText(stringId), MB_OK);
}
