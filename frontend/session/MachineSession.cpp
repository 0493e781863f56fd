// The machine session: its parts and their wiring, the board's life cycle,
// the emulation thread, and the board's calls.
#include "session/MachineSession.h"

#include "base/QueuedCall.h"
#include "board/BoardFactory.h"
#include "board/MotherBoard.h"
#include "common/MessageBox.h"
#include "input/KeyboardState.h"
#include "platform/SdlLibrary.h"
#include "platform/SdlWaveDevice.h"
#include "screen/Screen.h"
#include "session/UiMessageBoxHost.h"
#include "settings/Config.h"
#include "sound/QxSound.h"

#include <QMetaMethod>

#include <thread>

CMachineSession::CMachineSession(CUiMessageBoxHost* pBoxHost, WaveDeviceMaker makeWaveDevice)
    : m_pBoxHost(pBoxHost), m_MakeWaveDevice(std::move(makeWaveDevice))
{
    m_Channel.SetUiThread(std::this_thread::get_id());
    InstallQueuedCallOrdering();
    // The debugger's panes read the running board between two frames, as its
    // edits change it; inside a request the thread waits on (or once it has
    // stopped) the board holds still and they read at once.
    m_Debugger.SetBoardReader(
        [this](const std::function<void()>& read)
        {
            if (m_Channel.IsServing() || !m_EmulationThread.RunAtFrameBoundary(read))
                read();
        });
    m_Channel.SetWake([this] { QueueCall(this, [this] { m_Channel.ServePending(); }); });
    // A request the emulation thread waits on keeps the front end busy while it
    // runs: a box or dialog it opens must not let a board change in.
    m_Channel.SetServeWrapper(
        [this](const std::function<void()>& fn)
        {
            auto busy = m_Guard.Enter();
            fn();
        });
    if (m_pBoxHost)
        m_pBoxHost->SetChannel(&m_Channel);
    m_EmulationThread.SetAfterFrame([this] { m_ScriptRunner.Tick(); });
}

CMachineSession::~CMachineSession()
{
    Shutdown();
}

void CMachineSession::Shutdown()
{
    if (m_bShutDown)
        return;
    m_bShutDown = true;
    if (m_pSoundAhead)
    {
        std::lock_guard<std::mutex> lock(m_pSoundAhead->mutex);
        m_pSoundAhead->pSession = nullptr;
    }
    StopEmulation();
    m_Guard.DropHeld();
    m_Debugger.AttachBoard(nullptr);
    m_ScriptRunner.SetBoard(nullptr);
    m_pBoard.reset();
    m_pSound.reset(); // closes the wave device
    if (m_pBoxHost)
        m_pBoxHost->SetChannel(nullptr);
}

void CMachineSession::Say(const QString& text, unsigned style)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&CMachineSession::Message)))
        emit Message(text, style);
    else
        QxMessageBox(text.toStdString(), style);
}

void CMachineSession::Run()
{
    CMotherBoard* pBoard = m_pBoard.get();
    if (!pBoard)
        return;
    // The processor's PC is read where it stands still: a stop asked for a
    // moment ago may still be ending its instruction.
    EditMachine([pBoard] { pBoard->RunCPU(); });
    emit RunStateChanged();
}

void CMachineSession::SetViewHooks(VIEW_HOOKS hooks)
{
    m_Views = std::move(hooks);
    m_EmulationThread.SetEveryPass(m_Views.everyPass);
}

// ---------------------------------------------------------------------------
// Sound and its devices

void CMachineSession::OpenSound()
{
    if (m_pSound || m_bShutDown)
        return;
    std::unique_ptr<CWaveDevice> pDevice =
        m_MakeWaveDevice ? m_MakeWaveDevice() : std::make_unique<CSdlWaveDevice>();
    // Sound a little ahead of the picture, or as much as "Sound delay" allows.
    m_pSound =
        std::make_unique<CQxSound>(std::move(pDevice), CQxSound::QueueLimitForDelay(g_Config.m_nSoundDelay));
    m_pSound->SetVolume(g_Config.m_nSoundVolume);
    // Opened after the machine has started (OpenSoundAhead): it joins it.
    if (m_EmulationThread.IsRunning())
        m_EmulationThread.AttachSound(m_pSound.get());
    else if (m_pBoard)
        m_pBoard->AttachSound(m_pSound.get());
}

void CMachineSession::OpenSoundAhead()
{
    if (m_MakeWaveDevice)
    {
        OpenSound();
        return;
    }
    if (m_pSoundAhead || m_pSound || m_bShutDown)
        return;
    m_pSoundAhead = std::make_shared<SOUND_AHEAD>();
    m_pSoundAhead->pSession = this;
    CSdlLibrary::LoadAhead(
        [ahead = m_pSoundAhead]
        {
            // Held while queueing: the session cannot shut down meanwhile, and a
            // call queued to it is dropped with it.
            std::lock_guard<std::mutex> lock(ahead->mutex);
            if (CMachineSession* pSession = ahead->pSession)
                QueueCall(pSession, [pSession] { pSession->OpenSound(); });
        });
}

void CMachineSession::SetVolume(int value)
{
    if (m_pSound)
        m_pSound->SetVolume(value);
}

void CMachineSession::ApplyConfigToDevices()
{
    int row = 0;
    g_Config.FindConfiguration(row);
    m_nConfiguredBoardType = g_Configurations[row].nBoardType;
    g_Config.m_nFDDType = g_Configurations[row].nFDDType;

    m_Speaker.SetEnabled(g_Config.m_bSpeaker);
    m_Speaker.SetFilterEnabled(g_Config.m_bSpeakerFilter);
    m_Covox.SetEnabled(g_Config.m_bCovox);
    m_Covox.SetFilterEnabled(g_Config.m_bCovoxFilter);
    m_Covox.SetStereo(g_Config.m_bStereoCovox);
    m_AY.SetEnabled(g_Config.m_bAY8910);
    m_AY.SetFilterEnabled(g_Config.m_bAY8910Filter);
    m_AY.SetStereo(true);
}

// ---------------------------------------------------------------------------
// Boards

CMachineSession::CBoardChange::CBoardChange(CMachineSession& session) : m_Session(session)
{
    emit m_Session.BoardChanging();
}

CMachineSession::CBoardChange::~CBoardChange()
{
    emit m_Session.BoardChanged();
}

void CMachineSession::ResumeBoard(bool bHadThread, bool bRun)
{
    AttachBoard(*m_pBoard, false);
    emit MachineChanged();
    if (bHadThread)
    {
        static_cast<void>(StartEmulationThread()); // a thread that cannot be made leaves it paused
        emit EmulationStarted();
        if (bRun)
            Run();
    }
}

bool CMachineSession::CreateBoard(BOARD_TYPE type, bool bStart)
{
    auto busy = m_Guard.Enter();
    const CBoardChange change(*this);
    // Everything needed to put the current machine back if the new one fails.
    const bool bHadThread = m_EmulationThread.IsRunning();
    const bool bWasRunning = m_pBoard && m_pBoard->IsRunning();
    if (m_pBoard)
        StopEmulation();

    std::unique_ptr<CMotherBoard> pNew = CreateMotherBoard(type);
    bool ok = pNew != nullptr;
    if (ok)
    {
        if (IsFddBoard(type))
            pNew->SetFDDType(g_Config.m_nFDDType, true);
        AttachBoard(*pNew);
        // False when a ROM image of the model cannot be loaded; the board has
        // said which.
        ok = pNew->InitBoard();
    }
    if (!ok)
    {
        m_Debugger.AttachBoard(nullptr);
        m_ScriptRunner.SetBoard(nullptr);
        pNew.reset();
        if (m_pBoard)
            ResumeBoard(bHadThread, bWasRunning);
        return false;
    }

    m_pBoard = std::move(pNew);
    m_pBoard->SetClock(m_pBoard->GetBaseFrequency(), g_Config.m_dCpuSpeed);
    m_pBoard->SetAccessDialog(g_Config.m_bShowAccessViolationDialog.load());
    if (bStart)
    {
        // The panes show the new machine before it runs. A board that is not
        // started yet is not complete: its caller (a state load) shows it.
        emit MachineChanged();
        static_cast<void>(StartEmulationThread()); // a thread that cannot be made leaves it paused
        emit EmulationStarted();
        if (g_Config.m_bPauseCPUAfterStart.load())
            Stop(); // reports the stop, so the debugger shows where it is
        else
            Run();
    }
    emit BoardCreated();
    return true;
}

void CMachineSession::AttachBoard(CMotherBoard& board, bool bResetClock)
{
    BOARD_DEVICES devices;
    devices.pScreen = m_pScreen;
    devices.pSound = m_pSound.get();
    devices.pSpeaker = &m_Speaker;
    devices.pCovox = &m_Covox;
    devices.pAY = &m_AY;
    devices.pDebugger = &m_Debugger;
    devices.pHost = this;
    board.AttachDevices(devices);
    if (bResetClock && g_Config.m_nCpuFrequency != 0)
        board.SetClock(g_Config.m_nCpuFrequency, 1.0);
    m_nSamplesPerFrame = board.InitFrameBuffer();
    m_Speaker.InitTapeInput(m_nSamplesPerFrame);
    m_Covox.InitTapeInput(m_nSamplesPerFrame);
    m_AY.InitTapeInput(m_nSamplesPerFrame);
    m_Debugger.AttachBoard(&board);
    m_ScriptRunner.SetBoard(&board);
}

bool CMachineSession::SelectConfiguration(int row)
{
    if (row < 0 || row >= CONFIGURATION_COUNT)
        return false;
    // The new model's images are checked before anything is touched: without
    // them the running machine, its thread and the settings stay as they are.
    if (!g_Config.CheckRomModulesForSwitch(row))
        return false;
    const std::string previousModel = g_Config.m_strModel;
    const FDD_TYPE previousFdd = g_Config.m_nFDDType;
    const CONFIGURATION_INFO& info = g_Configurations[row];
    g_Config.SetConfiguration(row);
    g_Config.m_nFDDType = info.nFDDType;
    if (CreateBoard(info.nBoardType, true))
    {
        m_nConfiguredBoardType = info.nBoardType;
        return true;
    }
    // The machine that ran before goes on, and the settings keep naming it, so
    // that the next start does not fail the same way.
    g_Config.m_strModel = previousModel;
    g_Config.m_nFDDType = previousFdd;
    return false;
}

void CMachineSession::Restart(bool bLong)
{
    CMotherBoard* pBoard = m_pBoard.get();
    if (!pBoard)
        return;
    CKeyboardState* pKeys = m_pKeyboard;
    // Between two frames: the keyboard state is the emulation thread's too.
    m_EmulationThread.RunAtFrameBoundary(
        [pBoard, pKeys, bLong]
        {
            pBoard->BreakCPU();
            uint16_t mask = 0;
            const int32_t controller = pBoard->GetFDDType();
            if (controller == FDD_SMK512 || (controller == FDD_A16M && bLong))
            {
                // The controller's memory back to its start mode, the page code cleared.
                pBoard->SetMemoryControl(MEMORY_CONTROL_MODE, 0160);
                pBoard->SetMemoryControl(MEMORY_CONTROL_FLAGS, 0);
            }
            else if (pBoard->GetModel() != 10 && pKeys && pKeys->m_bSU)
            {
                // СУ held on a QX-0011: the start address without bit 15.
                mask = 0100000;
            }
            pBoard->Restart(mask);
        });
    // The panes show the machine at its start address before it goes on.
    emit MachineChanged();
    if (g_Config.m_bPauseCPUAfterStart.load())
        Stop(); // reports the stop, so the debugger shows the start address
    else
        Run();
}

void CMachineSession::Stop()
{
    CMotherBoard* pBoard = m_pBoard.get();
    if (!pBoard)
        return;
    // At once, so that the frame under way ends after its current instruction...
    pBoard->BreakCPU();
    // ...and reported where the processor is known to stand still.
    EditMachine([pBoard] { pBoard->StopCPU(); });
}

// ---------------------------------------------------------------------------
// The emulation thread

bool CMachineSession::StartEmulationThread()
{
    if (!m_pBoard)
        return false;
    return m_EmulationThread.Start(m_pBoard.get(), m_pSound.get(), &m_Channel);
}

void CMachineSession::StopEmulationThread()
{
    if (!m_EmulationThread.IsRunning())
        return;
    // Stop cancels the request channel before it joins: a frame that waits for
    // the UI thread (the stopped report, a box) gets its cancelled answer.
    m_EmulationThread.Stop();
    // A box still open for the thread is answered as cancelled and closed.
    if (m_pBoxHost)
        m_pBoxHost->CancelOpenBoxes();
}

void CMachineSession::StartEmulation()
{
    static_cast<void>(StartEmulationThread()); // a thread that cannot be made leaves it paused
    emit EmulationStarted();
    Run();
}

void CMachineSession::StopEmulation()
{
    StopEmulationThread();
    emit EmulationStopped();
    if (m_pBoard)
        m_pBoard->BreakCPU();
}

void CMachineSession::PostToBoard(std::function<void(CMotherBoard*)> fn)
{
    m_EmulationThread.Post([this, fn = std::move(fn)] { fn(m_pBoard.get()); });
}

void CMachineSession::EditMachine(const std::function<void()>& edit)
{
    // Inside a request the emulation thread waits on, the thread stands still
    // between two instructions until the request is over: the change is made
    // at once. Otherwise the thread owns the running board and makes it between
    // two frames (at once while no thread runs).
    if (m_Channel.IsServing())
        edit();
    else
        m_EmulationThread.RunAtFrameBoundary(edit);
}

// ---------------------------------------------------------------------------
// The board's calls

void CMachineSession::OnCpuStopped(CMotherBoard& board)
{
    // StopCPU is called on the UI thread too (a command, the pause after start).
    if (m_Channel.IsUiThread())
    {
        HandleCpuStopped();
        return;
    }
    m_Channel.Call([this] { HandleCpuStopped(); });
}

void CMachineSession::HandleCpuStopped()
{
    m_nCpuStoppedCount++;
    emit CpuStopped();
}

void CMachineSession::OnTapeRoutine(CMotherBoard& board)
{
    if (m_Channel.IsUiThread())
    {
        OnTapeTrap();
        return;
    }
    m_Channel.Call([this] { OnTapeTrap(); });
}

void CMachineSession::OnTapeTrap()
{
    if (!m_pBoard)
        return;
    m_TapeRoutine.SetDialogParent(m_DialogParent ? m_DialogParent() : nullptr);
    if (m_TapeRoutine.Emulate(*m_pBoard, m_strPendingBin) && m_pKeyboard)
        m_pKeyboard->ClearHeldKeys();
    // A key still held from typing the monitor's command must not reach the
    // loaded program.
    m_pBoard->ReleaseKey();
    m_pBoard->DropKeyCode();
}

void CMachineSession::PlayTapeFrame(int16_t* pFrame, int nSamples)
{
    m_Tape.PlayFrame(pFrame, nSamples * 4);
}

void CMachineSession::RecordTapeFrame(const int16_t* pFrame, int nSamples)
{
    m_Tape.RecordFrame(nSamples * 4, pFrame);
}

void CMachineSession::DrawWave(const int16_t* pFrame, int nSamples)
{
    if (m_Views.drawWave)
        m_Views.drawWave(pFrame, nSamples);
}

void CMachineSession::RecreateScopeContext()
{
    if (m_Views.recreateScope)
        m_Views.recreateScope();
}
