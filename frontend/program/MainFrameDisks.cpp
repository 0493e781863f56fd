// The main frame's disk-image manager: the dialog, then the drives mounted again
// from the settings with the emulation thread held.
#include "program/MainFrame.h"

#include "board/MotherBoard.h"
#include "commands/CommandTable.h"
#include "common/MessageBox.h"
#include "dialogs/ImageManagerDlg.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

void CMainFrame::BuildDiskCommands()
{
    BindCommand(ID_OPTIONS_DISK_MANAGER, [this] { OnDiskManager(); });
}

void CMainFrame::OnDiskManager()
{
    // A command line handed over while the dialog is open waits: the drives
    // are remounted on the board the dialog was opened for.
    auto busy = m_Session.Guard().Enter();
    const CMotherBoard* pBoard = Board();
    // An image the controller had to open for reading only (another program
    // holds it for writing) is as read-only as a file the user cannot write.
    auto isReadOnly = [pBoard](const QString& path)
    {
        if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
            return true;
        if (!pBoard)
            return false;
        const CFDDController& controller = pBoard->GetFDDController();
        const QString canonical = QFileInfo(path).canonicalFilePath();
        for (int drive = 0; drive < CFDDController::kDrives; drive++)
            if (controller.IsReadOnly(drive) &&
                QFileInfo(QString::fromStdString(controller.GetImagePath(drive))).canonicalFilePath() ==
                    canonical)
                return true;
        return false;
    };
    {
        CImageManagerDlg dialog(UiStateFile(), isReadOnly, DialogParent());
        dialog.exec();
    }
    const QStringList errors = m_Session.RemountDrives();
    if (!errors.isEmpty())
        QxMessageBox(QString::fromUtf8("Не удалось подключить образы дисков:\n%1")
                         .arg(errors.join('\n'))
                         .toStdString(),
                     MB_OK | MB_ICONWARNING);
    FocusMainWindow();
}
