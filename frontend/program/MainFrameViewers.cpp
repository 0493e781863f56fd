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
    // The memory map's copies, once a pass, running or paused.
    m_EmulationThread.SetEveryPass([this] { m_pViewers->OnEmulationPass(); });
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
    if (m_pBoard)
        m_pViewers->OpenMemoryMap(*m_pBoard);
}

void CMainFrame::DrawWave(const int16_t* pFrame, int nSamples)
{
    m_pViewers->DrawWave(pFrame, nSamples);
}

void CMainFrame::RecreateScopeContext()
{
    if (CQXOSCDlg* pScope = m_pViewers->Oscilloscope())
        pScope->RecreateContext();
}

CMainFrame::CViewersBoardChange::CViewersBoardChange(CMainFrame& frame) : m_Frame(frame)
{
    m_Frame.m_pViewers->BeginBoardChange();
}

CMainFrame::CViewersBoardChange::~CViewersBoardChange()
{
    m_Frame.m_pViewers->EndBoardChange(m_Frame.m_pBoard.get());
}
