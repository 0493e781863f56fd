// The main frame's board: building and wiring it, switching configuration, the
// emulation thread and the UI timer.
#include "program/MainFrame.h"

#include "board/BoardFactory.h"
#include "board/MotherBoard.h"
#include "input/QtKeyInput.h"
#include "screen/Screen.h"
#include "session/UiMessageBoxHost.h"
#include "settings/Config.h"
#include "sound/QxSound.h"
#include "view/ScreenWidget.h"

#include <QLabel>

#include <algorithm>

bool CMainFrame::CreateBoard(BOARD_TYPE type, bool bStart)
{
    auto busy = m_Guard.Enter();
    const CViewersBoardChange viewers(*this);
    // Everything needed to put the current machine back if the new one fails.
    const bool bHadThread = m_EmulationThread.IsRunning();
    const bool bWasRunning = m_pBoard && m_pBoard->IsRunning();
    if (m_pBoard)
        StopEmulation();
    m_nPerfTicks = 0;
    m_nMClock = 0;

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
        {
            AttachBoard(*m_pBoard, false);
            ShowBoardInDebugViews();
            if (bHadThread)
            {
                StartEmulationThread();
                StartUiTimer();
                if (bWasRunning)
                    m_pBoard->RunCPU();
            }
        }
        UpdateCommandStates();
        return false;
    }

    m_pBoard = std::move(pNew);
    m_pBoard->SetClock(m_pBoard->GetBaseFrequency(), g_Config.m_dCpuSpeed);
    m_pBoard->SetAccessDialog(g_Config.m_bShowAccessViolationDialog.load());
    if (bStart)
    {
        // The panes show the new machine before it runs. A board that is not
        // started yet is not complete: its caller (a state load) shows it.
        ShowBoardInDebugViews();
        StartEmulationThread();
        StartUiTimer();
        if (g_Config.m_bPauseCPUAfterStart.load())
            m_pBoard->StopCPU(); // reports the stop, so the debugger shows where it is
        else
            m_pBoard->RunCPU();
    }
    UpdateCommandStates();
    FocusMainWindow();
    return true;
}

void CMainFrame::AttachBoard(CMotherBoard& board, bool bResetClock)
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

bool CMainFrame::SelectConfiguration(int row)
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
    if (!m_pBoard)
        close();
    UpdateCommandStates();
    return false;
}

bool CMainFrame::StartEmulationThread()
{
    if (!m_pBoard)
        return false;
    return m_EmulationThread.Start(m_pBoard.get(), m_pSound.get(), &m_Channel);
}

void CMainFrame::StopEmulationThread()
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

void CMainFrame::StartEmulation()
{
    StartEmulationThread();
    StartUiTimer();
    if (m_pBoard)
        m_pBoard->RunCPU();
}

void CMainFrame::StopEmulation()
{
    StopEmulationThread();
    m_UiTimer.stop();
    if (m_pBoard)
        m_pBoard->BreakCPU();
}

void CMainFrame::ApplyConfigToDevices()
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

    if (m_pScreen)
    {
        m_pScreen->m_bColorMode = g_Config.m_bColorMode.load();
        m_pScreen->m_bAdaptiveGrey = g_Config.m_bAdaptBWMode.load();
    }
    if (g_Config.m_bFullscreenMode.load() && ScreenWidget())
        ScreenWidget()->EnterFullScreen();
}

void CMainFrame::OnUiTimer()
{
    OnUiTicks(1);
}

namespace
{
// A countdown after n more ticks, each of which takes one off and, at 0 or
// below, starts it again from period: how often it ran out.
int CountDown(int& counter, int period, int n)
{
    if (n <= 0)
        return 0;
    const int first = std::max(counter, 1); // ticks until it runs out
    if (n < first)
    {
        counter -= n;
        return 0;
    }
    const int rest = n - first;
    counter = period - rest % period;
    return 1 + rest / period;
}
} // namespace

void CMainFrame::OnUiTicks(int n)
{
    if (!m_pBoard || !m_pBoard->IsRunning() || n <= 0)
        return;
    if (const int runs = CountDown(m_nPerfTicks, 32, n); runs > 0)
    {
        m_nMClock += runs;
        if (m_pBoard->GetBaseFrequency() > 0)
            g_Config.m_dCpuSpeed =
                static_cast<double>(m_pBoard->GetFrequency()) / m_pBoard->GetBaseFrequency();
        if (g_Config.m_bShowPerformance.load())
        {
            CScreenWidget* pScreen = ScreenWidget();
            m_StatusPanes[5]->setText(QString::asprintf(
                "Экран %d x %d, MClock %i sec., CPU speed %d, FPS %i", pScreen ? pScreen->width() : 0,
                pScreen ? pScreen->height() : 0, m_nMClock, static_cast<int>(m_pBoard->GetFrequency()),
                m_pScreen ? m_pScreen->m_nFPS.load() : 0));
        }
    }
    if (RegistersTick())
    {
        if (CountDown(m_nRegsTicks, g_Config.m_nRegistersDumpInterval, n) > 0)
            RefreshDebugViews();
    }
}

bool CMainFrame::RegistersTick() const
{
    return !(ScreenWidget() && ScreenWidget()->IsFullScreen()) && g_Config.m_nRegistersDumpInterval > 0;
}

void CMainFrame::StartUiTimer()
{
    m_UiClock.start();
    m_nUiClockTicks = 0;
    m_UiTimer.start(kUiTimerPeriodMs);
}

int CMainFrame::TakeUiTicks()
{
    // The ticks of the 20 ms clock since the last were taken, rounded to the
    // nearest: frames that come a little early or late still bring one each.
    const qint64 due = (m_UiClock.elapsed() + kUiTimerPeriodMs / 2) / kUiTimerPeriodMs;
    const qint64 n = due - m_nUiClockTicks;
    m_nUiClockTicks = std::max(due, m_nUiClockTicks);
    return static_cast<int>(std::clamp<qint64>(n, 0, 1 << 20));
}

void CMainFrame::OnFrameShown()
{
    if (!m_UiTimer.isActive())
        return;
    // While pictures come, each brings the ticks since the last (one, at fifty
    // a second) and the timer stands by; it ticks by itself only when they
    // stop for two periods.
    m_UiTimer.start(2 * kUiTimerPeriodMs);
    OnUiTicks(TakeUiTicks());
}

void CMainFrame::OnUiTimerFired()
{
    // No new picture for a while: a machine that waits for a key, or one that
    // is paused. The ticks since the last are taken, and the timer sleeps
    // until the next tick that has work to do rather than waking for each.
    OnUiTicks(std::max(1, TakeUiTicks()));
    int next = 32; // a paused machine does nothing at its ticks
    if (m_pBoard && m_pBoard->IsRunning())
    {
        next = std::max(m_nPerfTicks, 1);
        if (RegistersTick())
            next = std::min(next, std::max(m_nRegsTicks, 1));
    }
    m_UiTimer.start(next * kUiTimerPeriodMs);
}

void CMainFrame::OnCpuStopped(CMotherBoard& board)
{
    // StopCPU is called on the UI thread too (a command, the pause after start).
    if (m_Channel.IsUiThread())
    {
        HandleCpuStopped();
        return;
    }
    m_Channel.Call([this] { HandleCpuStopped(); });
}

void CMainFrame::HandleCpuStopped()
{
    m_nCpuStoppedCount++;
    UpdateCommandStates();
    emit CpuStopped();
}

void CMainFrame::OnTapeRoutine(CMotherBoard& board)
{
    if (m_Channel.IsUiThread())
    {
        OnTapeTrap();
        return;
    }
    m_Channel.Call([this] { OnTapeTrap(); });
}

void CMainFrame::OnTapeTrap()
{
    if (!m_pBoard)
        return;
    m_TapeRoutine.SetDialogParent(DialogParent());
    if (m_TapeRoutine.Emulate(*m_pBoard, m_strPendingBin) && m_pKeyInput)
        m_pKeyInput->State().ClearHeldKeys();
    // A key still held from typing the monitor's command must not reach the
    // loaded program.
    m_pBoard->ReleaseKey();
    m_pBoard->DropKeyCode();
}
