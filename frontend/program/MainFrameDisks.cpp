// The main frame's disk-image manager: the dialog, then the drives mounted again
// from the settings with the emulation thread held.
#include "program/MainFrame.h"

#include "board/MotherBoard.h"
#include "commands/CommandTable.h"
#include "common/MessageBox.h"
#include "dialogs/ImageListModel.h"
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
    auto busy = m_Guard.Enter();
    const CMotherBoard* pBoard = m_pBoard.get();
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
    const QStringList errors = RemountDrives();
    if (!errors.isEmpty())
        QxMessageBox(QString::fromUtf8("Не удалось подключить образы дисков:\n%1")
                         .arg(errors.join('\n'))
                         .toStdString(),
                     MB_OK | MB_ICONWARNING);
    FocusMainWindow();
}

QStringList CMainFrame::RemountDrives()
{
    QStringList errors;
    if (!m_pBoard)
        return errors;
    // The controller has no lock: nothing may run a frame while its drives change.
    const bool bHadThread = m_EmulationThread.IsRunning();
    StopEmulationThread();
    m_pBoard->RemountDrives();
    if (bHadThread)
        StartEmulationThread();
    const CFDDController& controller = m_pBoard->GetFDDController();
    for (int drive = 0; drive < CFDDController::kDrives; drive++)
    {
        const std::string& error = controller.GetDriveMountError(drive);
        if (!error.empty())
            errors << CImageListModel::DriveText(drive) + " " + QString::fromStdString(error);
    }
    return errors;
}
