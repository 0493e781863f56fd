// The main frame's viewers: the memory map (Debug menu), the sprite viewers
// opened from it, the oscilloscope pane, and their part in board changes.
#include "program/MainFrame.h"

#include "board/MotherBoard.h"
#include "commands/CommandTable.h"
#include "viewers/BoardViewers.h"
#include "viewers/QXOSCDlg.h"

#include <QDockWidget>

namespace
{
constexpr int kMemoryMapCommand = 32850;
}

void CMainFrame::CreateViewers()
{
    m_pViewers = std::make_unique<CBoardViewers>(this, UiStateFile());
    CMachineSession::VIEW_HOOKS hooks;
    // The memory map's copies, once a pass, running or paused; the sound of
    // every frame for the oscilloscope.
    hooks.everyPass = [this] { m_pViewers->OnEmulationPass(); };
    hooks.drawWave = [this](const int16_t* pFrame, int nSamples) { m_pViewers->DrawWave(pFrame, nSamples); };
    hooks.recreateScope = [this]
    {
        if (CQXOSCDlg* pScope = m_pViewers->Oscilloscope())
            pScope->RecreateContext();
    };
    m_Session.SetViewHooks(std::move(hooks));
}

void CMainFrame::BuildViewers()
{
    BindCommand(kMemoryMapCommand, [this] { OnMemoryMap(); });
    if (QDockWidget* pDock = Pane(ID_VIEW_OSC_PANE))
    {
        auto* pScope = new CQXOSCDlg(pDock);
        QWidget* pPlaceholder = pDock->widget();
        pDock->setWidget(pScope);
        delete pPlaceholder;
        m_pViewers->SetOscilloscope(pScope);
    }
}

void CMainFrame::OnMemoryMap()
{
    if (Board())
        m_pViewers->OpenMemoryMap(*Board());
}
