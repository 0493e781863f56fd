// The main frame's start: the command line and its pending files, the hand-over
// to a running instance, the start routine, and the tape and machine-state
// loads it makes.
//
// File types are not registered with the desktop: writing the user's MIME and
// application database at every start would change the desktop behind the
// user's back; an installer is the place for that.
#include "app/MainFrame.h"

#include "app/CommandLine.h"
#include "app/FrontendStrings.h"
#include "app/SingleInstance.h"
#include "board/MotherBoard.h"
#include "common/PathHelpers.h"
#include "common/StringTable.h"
#include "dialogs/QXMessageBox.h"
#include "screen/ScreenWidget.h"
#include "settings/Config.h"
#include "state/MSFManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <memory>

namespace
{
// Started with a program file: it types the monitor's load command.
constexpr const char* kAutorunScript = "autorun/monitor_load.qxscript";

std::string Folder(const QString& folder)
{
    std::string text = folder.toStdString();
    EnsureTrailingBackslash(text);
    return text;
}

QString InFolder(const std::string& folder, const QString& name)
{
    return QString::fromStdString(folder) + name;
}
} // namespace

void CMainFrame::ClearPendingPaths()
{
    m_strPendingBin.clear();
    m_strPendingMsf.clear();
    m_strPendingTape.clear();
    m_strPendingScript.clear();
}

bool CMainFrame::ParseCommandLine(const QStringList& args, const QString& cwd)
{
    ClearPendingPaths();
    const QString folder = cwd.isEmpty() ? QDir::currentPath() : cwd;
    // Not the owner: another instance runs and gets the command line. Without a
    // private folder for the lock there is no owner, and this one runs alone.
    if (m_pInstance && !m_pInstance->Folder().isEmpty() && !m_pInstance->TryOwn())
    {
        HandOver(args, folder);
        return false;
    }

    const std::string scriptsDir = g_Config.m_strScriptsDir;
    for (const COMMAND_LINE_ITEM& item : CCommandLine::Parse(args, folder))
    {
        switch (item.cOption)
        {
        case 'H':
            ShowMessageBox(CCommandLine::HelpText(), MB_OK);
            return false;
        case 'B':
            m_strPendingBin = item.strName;
            if (!item.strFolder.isEmpty())
                g_Config.m_strProgramDir = Folder(item.strFolder);
            // The autorun script lives in the configured scripts folder, also
            // when an earlier script option moved it for a script now replaced.
            m_strPendingScript = kAutorunScript;
            g_Config.m_strScriptsDir = scriptsDir;
            g_Config.m_bEmulateLoadTape = true;
            break;
        case 'M':
            m_strPendingMsf = item.strName;
            if (!item.strFolder.isEmpty())
                g_Config.m_strMemoryDir = Folder(item.strFolder);
            break;
        case 'S':
            m_strPendingScript = item.strName;
            if (!item.strFolder.isEmpty())
                g_Config.m_strScriptsDir = Folder(item.strFolder);
            break;
        case 'T':
            m_strPendingTape = item.strName;
            if (!item.strFolder.isEmpty())
                g_Config.m_strTapesDir = Folder(item.strFolder);
            break;
        default:
            m_strDocument = item.strFolder.isEmpty() ? QDir(folder).absoluteFilePath(item.strName)
                                                     : item.strFolder + item.strName;
            break;
        }
    }
    return true;
}

void CMainFrame::HandOver(const QStringList& args, const QString& cwd)
{
    switch (m_pInstance->SendToOwner(args, cwd))
    {
    case CSingleInstance::HAND_OVER_STARTED:
    case CSingleInstance::HAND_OVER_NOT_STARTED:
        break;
    case CSingleInstance::HAND_OVER_TOO_LONG:
        std::fprintf(stderr, "qx: the command line is too long to hand to the running emulator\n");
        break;
    case CSingleInstance::HAND_OVER_NO_INSTANCE:
        std::fprintf(stderr, "qx: the running emulator did not answer; the command line is dropped\n");
        break;
    }
}

bool CMainFrame::OnCommandLineReceived(const QStringList& args, const QString& cwd)
{
    bool started = false;
    if (ParseCommandLine(args, cwd))
        started = StartFromPaths(false);
    if (!isVisible() && !(ScreenWidget() && ScreenWidget()->IsFullScreen()))
        show();
    raise();
    activateWindow();
    return started;
}

void CMainFrame::StartScript(const QString& folder, const QString& name)
{
    // The runner opens the script on the emulation thread's next frame; an
    // empty name ends a script that is typing.
    m_strStartedScriptFolder = folder;
    m_strStartedScript = name;
    m_ScriptRunner.Start(folder.toStdString(), name.toStdString());
}

bool CMainFrame::StartFromPaths(bool bFirstStart)
{
    StartScript(QString::fromStdString(g_Config.m_strScriptsDir), m_strPendingScript);

    BOARD_TYPE type = BOARD_10;
    bool bStateFailed = false;
    if (!m_strPendingMsf.isEmpty())
    {
        // The loader builds the board of the stored type and runs it; the pause
        // option and the pending tape are not applied.
        if (LoadStateFile(InFolder(g_Config.m_strMemoryDir, m_strPendingMsf)))
            return true;
        bStateFailed = true;
    }
    // With a program file: the QX-0010-01, whose monitor loads it through the
    // tape routine (the QX-0011 boards have none), started by the autorun script.
    if (!m_strPendingBin.isEmpty())
        type = BOARD_10;
    else if (bFirstStart)
    {
        if (!bStateFailed)
            type = m_nConfiguredBoardType;
    }
    else
    {
        // A running machine is kept, also after a state file that failed (it
        // has said why): a tape goes into the machine as it is.
        if (!m_strPendingTape.isEmpty() && m_pBoard)
            LoadTape(InFolder(g_Config.m_strTapesDir, m_strPendingTape));
        return false;
    }
    if (!CreateBoard(type, true))
        return false;
    if (!m_strPendingTape.isEmpty())
        LoadTape(InFolder(g_Config.m_strTapesDir, m_strPendingTape));
    return true;
}

bool CMainFrame::LoadTape(const QString& path)
{
    const std::string file = path.toStdString();
    const bool bWave =
        QString::fromStdString(GetFileExt(file)).compare(QxText(IDS_WAV_EXTENSION), Qt::CaseInsensitive) == 0;
    // The board plays the tape on the emulation thread: the samples change
    // between two frames only. A thread stopped meanwhile may still run the
    // load as it ends, so the load owns what it uses.
    auto result = std::make_shared<std::atomic<bool>>(false);
    auto errorText = std::make_shared<std::string>();
    const bool ran = m_EmulationThread.RunAtFrameBoundary(
        [this, result, errorText, file, bWave]
        {
            const bool ok = bWave ? m_Tape.LoadWaveFile(file) : m_Tape.LoadTapFile(file);
            if (!ok)
            {
                *errorText = m_Tape.GetErrorText();
                return; // the old tape stays as it was, where it was
            }
            m_Tape.Rewind();
            m_Tape.SetSignalPosition(0);
            m_Tape.SetPlaying(true);
            result->store(true);
        });
    const bool ok = result->load();
    // A WAV file of a form the tape does not read: say what it is and what is read.
    if (ran && !ok && !errorText->empty())
        ShowMessageBox(QString::fromStdString(*errorText), MB_OK | MB_ICONERROR);
    return ok;
}

bool CMainFrame::LoadStateFile(const QString& path)
{
    auto busy = m_Guard.Enter();
    CMSFManager msf;
    if (!msf.OpenFile(true, path.toStdString()))
        return false; // nothing has changed
    if (msf.GetMagic() != MSF_MAGIC || !msf.IsStateVersion())
    {
        ShowStringMessageBox(IDS_MSF_OLD_VERSION);
        return false;
    }

    const bool bWasRunning = m_pBoard && m_pBoard->IsRunning();
    const CViewersBoardChange viewers(*this);
    StopEmulation();
    std::unique_ptr<CMotherBoard> pOld = std::move(m_pBoard);
    bool ok = CreateBoard(static_cast<BOARD_TYPE>(msf.GetBoardType()), false);
    if (ok)
        ok = m_pBoard->LoadState(msf) == MSF_OK;
    if (!ok)
    {
        ShowStringMessageBox(IDS_MSF_BAD_FORMAT);
        m_Debugger.AttachBoard(nullptr);
        m_ScriptRunner.SetBoard(nullptr);
        m_pBoard = std::move(pOld);
        if (m_pBoard)
        {
            // The machine that ran before goes on as it was.
            AttachBoard(*m_pBoard, false);
            StartEmulationThread();
            m_UiTimer.start();
            if (bWasRunning)
                m_pBoard->RunCPU();
        }
        UpdateCommandStates();
        return false;
    }
    pOld.reset();
    StartEmulation();
    UpdateCommandStates();
    return true;
}

void CMainFrame::PlayTapeFrame(int16_t* pFrame, int nSamples)
{
    m_Tape.PlayFrame(pFrame, nSamples * 4);
}

void CMainFrame::RecordTapeFrame(const int16_t* pFrame, int nSamples)
{
    m_Tape.RecordFrame(nSamples * 4, pFrame);
}
