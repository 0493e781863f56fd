// The main frame and the desktop: files opened by their kind (dropped on the
// window, named on the command line, or handed over by the desktop's "open
// with"), full screen left when the displays change, and the emulator's file
// types written into the desktop's databases when the user asks.
#include "program/MainFrame.h"

#include "commands/CommandTable.h"
#include "dialogs/QXMessageBox.h"
#include "shell/DesktopFileTypes.h"
#include "shell/FileDropTarget.h"
#include "shell/FileKinds.h"
#include "view/ScreenWidget.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace
{
QString Quoted(const QString& path)
{
    return QStringLiteral("\"%1\"").arg(path);
}

QString CannotOpenText(const QString& path)
{
    if (!QFileInfo::exists(path))
        return QStringLiteral("Файл %1 не найден.").arg(Quoted(path));
    return QStringLiteral("Невозможно открыть файл %1.").arg(Quoted(path));
}

bool CanRead(const QString& path)
{
    QFile file(path);
    return QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
}
} // namespace

void CMainFrame::ConnectDesktop()
{
    // Drops on the window (the screen inside it included) and on the
    // full-screen window; each waits while the front end is busy, as a
    // second start's command line does. A file that does not open has said why.
    m_pDropTarget = new CFileDropTarget(
        [this](const QString& path)
        { m_Session.Guard().RunOrHold([this, path] { static_cast<void>(OpenFileByExtension(path)); }); },
        this);
    m_pDropTarget->Register(this);
    // The main window is hidden in full-screen mode: the screen's own window takes them then.
    if (ScreenWidget())
        m_pDropTarget->Register(ScreenWidget()->FullScreenWindow());

    // A display added, removed or changed in size: full screen is left (the
    // full-screen window would be on a display that is gone or has the wrong size).
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    for (QScreen* pScreen : QGuiApplication::screens())
        connect(pScreen, &QScreen::geometryChanged, this, &CMainFrame::OnDisplayChange, Qt::UniqueConnection);
    connect(app, &QGuiApplication::screenAdded, this,
            [this](QScreen* pScreen)
            {
                connect(pScreen, &QScreen::geometryChanged, this, &CMainFrame::OnDisplayChange,
                        Qt::UniqueConnection);
                OnDisplayChange();
            });
    connect(app, &QGuiApplication::screenRemoved, this, &CMainFrame::OnDisplayChange);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &CMainFrame::OnDisplayChange);

    BindCommand(ID_OPTIONS_FILE_TYPES, [this] { OnDesktopFileTypes(); });
}

void CMainFrame::OnDisplayChange()
{
    // "Run in fullscreen mode" stays as it is: the next start goes full screen again.
    if (ScreenWidget() && ScreenWidget()->IsFullScreen())
        ScreenWidget()->LeaveFullScreen();
}

bool CMainFrame::TakeFileByKind(const QString& path, FILE_KIND& kind)
{
    const QFileInfo info(path);
    kind = FileKindOf(path);
    if (kind == FILE_KIND_NONE)
    {
        // Nothing pending is dropped for it: a program waiting to be loaded stays.
        ShowStatusMessage(QStringLiteral("Не открыт \"%1\": эмулятор открывает файлы ") +
                              FileKindExtensionList() + ".",
                          info.fileName(), kStatusMessageMs);
        return false;
    }
    if (!CanRead(path))
    {
        QxMessageBox(CannotOpenText(path).toStdString(), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

bool CMainFrame::OpenFileByExtension(const QString& path)
{
    auto busy = m_Session.Guard().Enter();
    FILE_KIND kind = FILE_KIND_NONE;
    if (!TakeFileByKind(path, kind))
        return false;
    const QFileInfo info(path);
    ClearPendingPaths();
    SetPendingFile(kind, info.fileName(), info.absolutePath());
    // A tape the user opened this way that does not load is reported, whatever
    // the reason, or the drop would seem to have done nothing; a state or
    // program that does not start has said why too.
    static_cast<void>(StartFromPaths(false, true));
    UpdateCommandStates();
    return true;
}

// ---------------------------------------------------------------------------
// File types

bool CMainFrame::ApplyDesktopFileTypes(bool bInstall)
{
    CDesktopIntegration desktop(CDesktopIntegration::DefaultDataHome());
    const DESKTOP_FILE_TYPES types = EmulatorDesktopFileTypes(QCoreApplication::applicationFilePath());
    const DESKTOP_REPORT report = bInstall ? desktop.Install(types) : desktop.Uninstall(types);
    QxMessageBox(DesktopReportText(report, bInstall, QString::fromStdString(desktop.DataHome().string()))
                     .toStdString(),
                 MB_OK | (report.bOk ? MB_ICONINFORMATION : MB_ICONERROR));
    return report.bOk;
}

void CMainFrame::OnDesktopFileTypes()
{
    CDesktopIntegration desktop(CDesktopIntegration::DefaultDataHome());
    const DESKTOP_FILE_TYPES types = EmulatorDesktopFileTypes(QCoreApplication::applicationFilePath());
    const bool installed = desktop.IsInstalled(types);
    const QString folder = QString::fromStdString(desktop.DataHome().string());
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(),
                    installed
                        ? QStringLiteral("Типы файлов эмулятора записаны в %1.\n\nЗаписать их заново или "
                                         "удалить?")
                              .arg(folder)
                        : QStringLiteral("Записать типы файлов эмулятора в %1?\n\nФайлы %2 будут "
                                         "открываться эмулятором из файлового менеджера, если для них не "
                                         "выбрана другая программа; выбор программ по умолчанию не "
                                         "меняется.")
                              .arg(folder, FileKindExtensionList(true)),
                    QMessageBox::NoButton, DialogParent());
    QPushButton* pInstall = box.addButton(QStringLiteral("Записать"), QMessageBox::AcceptRole);
    QPushButton* pRemove = box.addButton(QStringLiteral("Удалить"), QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    // An older entry (another program path) is removed too.
    pRemove->setEnabled(
        installed ||
        QFileInfo::exists(
            QStringLiteral("%1/applications/%2.desktop").arg(folder, QString::fromStdString(types.strId))));
    box.setDefaultButton(pInstall);
    box.exec();
    // Either way its box has said how it went.
    if (box.clickedButton() == pInstall)
        static_cast<void>(ApplyDesktopFileTypes(true));
    else if (box.clickedButton() == pRemove)
        static_cast<void>(ApplyDesktopFileTypes(false));
    FocusMainWindow();
}
