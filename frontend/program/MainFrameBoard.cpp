// The main frame and the session's board: switching configuration, the
// window's part of a board change and of a stop, and the UI timer.
#include "program/MainFrame.h"

#include "board/MotherBoard.h"
#include "debugger/MemoryDumpCtrl.h"
#include "screen/Screen.h"
#include "settings/Config.h"
#include "view/ScreenWidget.h"
#include "viewers/BoardViewers.h"

#include <QLabel>

#include <algorithm>

bool CMainFrame::SelectConfiguration(int row)
{
    const bool ok = m_Session.SelectConfiguration(row);
    // Without the machine that ran before there is nothing to go on with.
    if (!ok && !Board())
        close();
    UpdateCommandStates();
    return ok;
}

void CMainFrame::ApplyConfigToDevices()
{
    m_Session.ApplyConfigToDevices();
    if (m_pScreen)
    {
        m_pScreen->m_bColorMode = g_Config.m_bColorMode.load();
        m_pScreen->m_bAdaptiveGrey = g_Config.m_bAdaptBWMode.load();
    }
    if (g_Config.m_bFullscreenMode.load() && ScreenWidget())
        ScreenWidget()->EnterFullScreen();
}

void CMainFrame::OnBoardChanging()
{
    // The performance count starts again with the new machine; the viewers on
    // the old one's memory close.
    m_nPerfTicks = 0;
    m_nMClock = 0;
    m_pViewers->BeginBoardChange();
}

void CMainFrame::OnBoardChanged()
{
    UpdateCommandStates();
    m_pViewers->EndBoardChange(Board());
}

void CMainFrame::OnCpuStopped()
{
    UpdateCommandStates();
    // The listing goes to the PC, the dump stays where it is, and both show
    // the machine as it is now; views not made yet start there when they are.
    if (!Board())
        return;
    const uint16_t pc = m_Session.Debugger().GetRegister(7);
    if (m_pDumpCtrl)
        SetDebugAddresses(pc, m_pDumpCtrl->DumpAddress());
    else
        m_Session.Debugger().m_wTopAddress = pc;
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
    if (!Board() || !Board()->IsRunning() || n <= 0)
        return;
    if (const int runs = CountDown(m_nPerfTicks, 32, n); runs > 0)
    {
        m_nMClock += runs;
        if (Board()->GetBaseFrequency() > 0)
            g_Config.m_dCpuSpeed = static_cast<double>(Board()->GetFrequency()) / Board()->GetBaseFrequency();
        if (g_Config.m_bShowPerformance.load())
        {
            CScreenWidget* pScreen = ScreenWidget();
            m_StatusPanes[5]->setText(QString::asprintf(
                "Экран %d x %d, MClock %i sec., CPU speed %d, FPS %i", pScreen ? pScreen->width() : 0,
                pScreen ? pScreen->height() : 0, m_nMClock, static_cast<int>(Board()->GetFrequency()),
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

void CMainFrame::StopUiTimer()
{
    m_UiTimer.stop();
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
    if (Board() && Board()->IsRunning())
    {
        next = std::max(m_nPerfTicks, 1);
        if (RegistersTick())
            next = std::min(next, std::max(m_nRegsTicks, 1));
    }
    m_UiTimer.start(next * kUiTimerPeriodMs);
}
