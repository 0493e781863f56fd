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
    static_cast<void>(SaveStateFile(path)); // a failure has its box
    FocusMainWindow();
}

void CMainFrame::OnLoadTape()
{
    const QString path = ChooseFile(ID_FILE_LOAD_TAPE, QString::fromStdString(g_Config.m_strTapesDir));
    if (path.isEmpty())
        return;
    g_Config.m_strTapesDir = FolderOf(path);
    static_cast<void>(LoadTape(path)); // a failure has its box
}

bool CMainFrame::SaveStateFile(const QString& path)
{
    CMotherBoard* pBoard = Board();
    if (!pBoard)
        return true;
    // The preview is the picture on the screen; the machine is saved between
    // two frames, so that no instruction is halfway done. The work owns what it
    // uses: a thread stopped meanwhile may still run it as it ends.
    auto pixels = std::make_shared<std::vector<uint32_t>>(SCREEN_PIXELS, 0);
    if (m_pScreen)
        m_pScreen->CopyFrontBuffer(std::span<uint32_t, SCREEN_PIXELS>(pixels->data(), SCREEN_PIXELS));
    const bool bExisted = QFileInfo::exists(path);
    auto result = std::make_shared<std::atomic<int>>(MSF_ERROR_WRITE);
    const std::string file = path.toStdString();
    m_Session.EmulationThread().RunAtFrameBoundary(
        [pBoard, pixels, result, file]
        { result->store(pBoard->SaveStateFile(file, pixels->data(), SCREEN_WIDTH, SCREEN_HEIGHT)); });
    const MSF_ERROR error = static_cast<MSF_ERROR>(result->load());
    // A file that could be made holds the machine as it stood, and the machine
    // goes on from there, also when it was paused: a save is a snapshot taken
    // on the way, not a stop.
    if (error != MSF_ERROR_OPEN)
    {
        pBoard->RunCPU();
        UpdateCommandStates();
    }
    if (error == MSF_OK)
        return true;
    ShowMessageBox(StateSaveErrorText(path, error, bExisted), MB_OK | MB_ICONERROR);
    return false;
}
