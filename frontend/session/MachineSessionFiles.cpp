// The machine session's files: machine states loaded.
#include "session/MachineSession.h"

#include "board/MotherBoard.h"
#include "common/MessageBox.h"
#include "common/StringTable.h"
#include "session/FileMessages.h"
#include "state/MSFManager.h"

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

    // A paused machine stays paused with the state loaded; a running one, or
    // none (a state file at start-up), runs.
    const bool bRun = !m_pBoard || m_pBoard->IsRunning();
    bool ok = true;
    {
        const CBoardChange change(*this);
        StopEmulation();
        std::unique_ptr<CMotherBoard> pOld = std::move(m_pBoard);
        ok = CreateBoard(static_cast<BOARD_TYPE>(msf.GetBoardType()), false);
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
            ResumeBoard(true, bRun);
        emit RunStateChanged();
        Say(StateLoadErrorText(path, IDS_MSF_BAD_FORMAT), MB_OK | MB_ICONERROR);
        return false;
    }
    emit MachineChanged();
    static_cast<void>(StartEmulationThread()); // a thread that cannot be made leaves it paused
    emit EmulationStarted();
    if (bRun)
        Run();
    else
        m_pBoard->StopCPU(); // reports the stop, so the debugger shows where it stands
    return true;
}
