// The main frame's state and tape files: the File menu's load and save of the
// machine state and its tape load, with their dialogs.
#include "program/MainFrame.h"

#include "board/MotherBoard.h"
#include "commands/CommandTable.h"
#include "common/PathHelpers.h"
#include "dialogs/LoadStateDlg.h"
#include "dialogs/LoadTapeDlg.h"
#include "dialogs/QXMessageBox.h"
#include "screen/Screen.h"
#include "session/FileMessages.h"
#include "settings/Config.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <atomic>
#include <memory>
#include <vector>

namespace
{
const char* const kStateFilter = "Файл состояния памяти (.msf) (*.msf)";

std::string FolderOf(const QString& path)
{
    return GetFileDir(QFileInfo(path).absoluteFilePath().toStdString());
}
} // namespace

void CMainFrame::BindFileCommands()
{
    BindBoardCommand(ID_FILE_LOAD_STATE, [this] { OnLoadState(); });
    BindCommand(
        ID_FILE_SAVE_STATE, [this] { OnSaveState(); },
        [this](QAction& a) { a.setEnabled(Board() != nullptr); });
    // While the monitor's tape reads go to program files, the tape is not heard.
    BindCommand(
        ID_FILE_LOAD_TAPE, [this] { OnLoadTape(); },
        [](QAction& a) { a.setEnabled(!g_Config.m_bEmulateLoadTape.load()); });
}

QString CMainFrame::ChooseFile(int commandId, const QString& folder)
{
    if (m_FileChooser)
        return m_FileChooser(commandId, folder);
    // A folder that is not there (removed while the program ran) would open the
    // dialog in the program's working folder instead.
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    switch (commandId)
    {
    case ID_FILE_LOAD_STATE:
    {
        CLoadStateDlg dialog(DialogParent(), folder);
        return dialog.exec() == QDialog::Accepted ? dialog.SelectedPath() : QString();
    }
    case ID_FILE_LOAD_TAPE:
    {
        CLoadTapeDlg dialog(DialogParent(), folder);
        return dialog.exec() == QDialog::Accepted ? dialog.SelectedPath() : QString();
    }
    default:
    {
        QFileDialog dialog(DialogParent(), QString(), folder, QString::fromUtf8(kStateFilter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setDefaultSuffix("msf");
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().front();
    }
    }
}

void CMainFrame::OnLoadState()
{
    const QString path = ChooseFile(ID_FILE_LOAD_STATE, QString::fromStdString(g_Config.m_strMemoryDir));
    if (path.isEmpty())
        return;
    // The next dialog opens where this file was.
    g_Config.m_strMemoryDir = FolderOf(path);
    static_cast<void>(m_Session.LoadStateFile(path)); // a failure has been said
    FocusMainWindow();
}

void CMainFrame::OnSaveState()
{
    if (!Board())
        return;
    const QString path = ChooseFile(ID_FILE_SAVE_STATE, QString::fromStdString(g_Config.m_strMemoryDir));
    if (path.isEmpty())
        return;
    g_Config.m_strMemoryDir = FolderOf(path);
    static_cast<void>(m_Session.SaveStateFile(path)); // a failure has been said
    FocusMainWindow();
}

void CMainFrame::OnLoadTape()
{
    const QString path = ChooseFile(ID_FILE_LOAD_TAPE, QString::fromStdString(g_Config.m_strTapesDir));
    if (path.isEmpty())
        return;
    g_Config.m_strTapesDir = FolderOf(path);
    static_cast<void>(m_Session.LoadTape(path)); // a failure has been said
}
