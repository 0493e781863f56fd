// The machine session's files: machine states loaded and saved, tapes loaded,
// disk images mounted.
#include "session/MachineSession.h"

#include "base/FrontendStrings.h"
#include "board/MotherBoard.h"
#include "common/MessageBox.h"
#include "common/PathHelpers.h"
#include "common/StringTable.h"
#include "dialogs/ImageListModel.h"
#include "disk/FDDController.h"
#include "screen/Screen.h"
#include "session/FileMessages.h"
#include "settings/Config.h"
#include "state/MSFManager.h"

#include <QFileInfo>

#include <atomic>
#include <memory>
#include <span>
#include <vector>

namespace
{
// The configuration a state file's board is made as: the configured one when it
// has that board, else the first row that has it; -1 for a board no row has
// (the file is then not one this emulator wrote).
int ConfigurationOfBoard(BOARD_TYPE type)
{
    int row = 0;
    if (g_Config.FindConfiguration(row) && g_Configurations[row].nBoardType == type)
        return row;
    for (int i = 0; i < CONFIGURATION_COUNT; i++)
    {
        if (g_Configurations[i].nBoardType == type)
            return i;
    }
    return -1;
}
} // namespace

bool CMachineSession::LoadStateFile(const QString& path)
{
    auto busy = m_Guard.Enter();
    CMSFManager msf;
    if (!msf.OpenFile(true, path.toStdString()))
    {
        // Nothing has changed.
        Say(StateOpenErrorText(path, msf.GetError(), msf.GetVersion()), MB_OK | MB_ICONERROR);
        return false;
    }
    if (msf.GetMagic() != MSF_MAGIC || !msf.IsStateVersion())
    {
        Say(StateLoadErrorText(path, IDS_MSF_OLD_VERSION), MB_OK | MB_ICONERROR);
        return false;
    }
    // A good file of a model whose ROM images are not here is refused as a
    // switch to that model is, with every missing file named: the file is not
    // damaged, and the running machine goes on.
    const BOARD_TYPE type = static_cast<BOARD_TYPE>(msf.GetBoardType());
    if (const int row = ConfigurationOfBoard(type);
        row >= 0 && !g_Config.CheckRomModulesForSwitch(row, path.toStdString()))
        return false;

    // A failed load leaves the machine of before as it was, running or paused.
    const bool bWasRunning = !m_pBoard || m_pBoard->IsRunning();
    MSF_CONFIG_SNAPSHOT before;
    CMSFManager::TakeConfigSnapshot(before);
    bool ok = true;
    {
        const CBoardChange change(*this);
        StopEmulation();
        std::unique_ptr<CMotherBoard> pOld = std::move(m_pBoard);
        ok = CreateBoard(type, false);
        if (ok)
            ok = m_pBoard->LoadState(msf) == MSF_OK;
        if (!ok)
        {
            m_Debugger.AttachBoard(nullptr);
            m_ScriptRunner.SetBoard(nullptr);
            m_pBoard = std::move(pOld);
        }
    }
    if (!ok)
    {
        // The machine that ran before goes on as it was, before the box is shown.
        if (m_pBoard)
            ResumeBoard(true, bWasRunning);
        emit RunStateChanged();
        Say(StateLoadErrorText(path, IDS_MSF_BAD_FORMAT), MB_OK | MB_ICONERROR);
        return false;
    }
    // The state brings its own drives and tape options (they are part of the
    // machine it saved): the user is told which of theirs it replaced.
    MSF_CONFIG_SNAPSHOT after;
    CMSFManager::TakeConfigSnapshot(after);
    if (const QString changes = StateSettingsChangeText(before, after); !changes.isEmpty())
        emit StatusNote(changes);
    emit MachineChanged();
    static_cast<void>(StartEmulationThread()); // a thread that cannot be made leaves it paused
    emit EmulationStarted();
    // The loaded machine runs, whatever the pause option says and also when
    // the machine before it was paused: it goes on from where it was saved.
    Run();
    return true;
}

bool CMachineSession::SaveStateFile(const QString& path)
{
    CMotherBoard* pBoard = m_pBoard.get();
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
    m_EmulationThread.RunAtFrameBoundary(
        [pBoard, pixels, result, file]
        { result->store(pBoard->SaveStateFile(file, pixels->data(), SCREEN_WIDTH, SCREEN_HEIGHT)); });
    const MSF_ERROR error = static_cast<MSF_ERROR>(result->load());
    // A file that could be made holds the machine as it stood, and the machine
    // goes on from there, also when it was paused: a save is a snapshot taken
    // on the way, not a stop.
    if (error != MSF_ERROR_OPEN)
        Run();
    if (error == MSF_OK)
        return true;
    Say(StateSaveErrorText(path, error, bExisted), MB_OK | MB_ICONERROR);
    return false;
}

bool CMachineSession::LoadTape(const QString& path, bool bSayWhy)
{
    const std::string file = path.toStdString();
    const bool bWave =
        QString::fromStdString(GetFileExt(file)).compare(QxText(IDS_WAV_EXTENSION), Qt::CaseInsensitive) == 0;
    // The board plays the tape on the emulation thread: the samples change
    // between two frames only. A thread stopped meanwhile may still run the
    // load as it ends, so the load owns what it uses.
    auto result = std::make_shared<std::atomic<bool>>(false);
    auto errorText = std::make_shared<std::string>();
    auto error = std::make_shared<std::atomic<int>>(TAPE_OK);
    CTape* pTape = &m_Tape;
    const bool ran = m_EmulationThread.RunAtFrameBoundary(
        [pTape, result, errorText, error, file, bWave]
        {
            const bool ok = bWave ? pTape->LoadWaveFile(file) : pTape->LoadTapFile(file);
            if (!ok)
            {
                *errorText = pTape->GetErrorText();
                error->store(pTape->GetError());
                return; // the old tape stays as it was, where it was
            }
            pTape->Rewind();
            pTape->SetSignalPosition(0);
            pTape->SetPlaying(true);
            result->store(true);
        });
    const bool ok = result->load();
    // A WAV file of a form the tape does not read: say what it is and what is
    // read; any other failure by its kind, in the opened file's words when the
    // user opened it.
    if (ran && !ok && !errorText->empty())
        Say(QString::fromStdString(*errorText), MB_OK | MB_ICONERROR);
    else if (ran && !ok && bSayWhy)
        QxMessageBox(TapeNotLoadedText(path, static_cast<TAPE_ERROR>(error->load())).toStdString(),
                     MB_OK | MB_ICONERROR);
    else if (ran && !ok)
        Say(TapeErrorText(path, static_cast<TAPE_ERROR>(error->load())), MB_OK | MB_ICONERROR);
    return ok;
}

QStringList CMachineSession::RemountDrives()
{
    QStringList errors;
    if (!m_pBoard)
        return errors;
    // The controller has no lock: nothing may run a frame while its drives change.
    const bool bHadThread = m_EmulationThread.IsRunning();
    StopEmulationThread();
    m_pBoard->RemountDrives();
    if (bHadThread)
        static_cast<void>(StartEmulationThread()); // without it the machine stays paused
    const CFDDController& controller = m_pBoard->GetFDDController();
    for (int drive = 0; drive < CFDDController::kDrives; drive++)
    {
        const std::string& error = controller.GetDriveMountError(drive);
        if (!error.empty())
            errors << CImageListModel::DriveText(drive) + " " + QString::fromStdString(error);
    }
    return errors;
}
