// The main frame's debugger: the listing and register panes in their docks,
// the pane's edits of the machine (made between two frames), the views kept in
// step with the processor, and the commands of the listing's cursor.
#include "program/MainFrame.h"

#include "base/QueuedCall.h"
#include "board/MotherBoard.h"
#include "commands/CommandTable.h"
#include "debugger/DebugAddressDlg.h"
#include "debugger/DebugCtrl.h"
#include "debugger/MemoryDumpCtrl.h"
#include "qxdebug/DumpEditTarget.h"
#include "settings/Configurations.h"
#include "viewers/BoardViewers.h"
#include "viewers/QXOSCDlg.h"

#include <QAction>
#include <QDockWidget>
#include <QLayout>
#include <QScreen>
#include <QSettings>

#include <algorithm>
#include <memory>
#include <utility>

namespace
{
constexpr const char* kListingColumnsKey = "DebugListingColumns";

// The pane's edits, handed to the frame.
class CFrameDumpEdits : public CDumpEditTarget
{
public:
    explicit CFrameDumpEdits(CMainFrame& frame) : m_Frame(frame) {}
    void SetCpuRegister(int n, uint16_t value) override { m_Frame.OnSetCpuRegister(n, value); }
    void SetSystemRegister(int number, uint16_t value) override
    {
        m_Frame.OnSetSystemRegister(number, value);
    }
    void SetMemoryWord(uint16_t address, uint16_t value) override { m_Frame.OnSetMemoryWord(address, value); }
    void SetMemoryControl(int which, uint16_t value) override { m_Frame.OnSetMemoryControl(which, value); }

private:
    CMainFrame& m_Frame;
};

void PutInDock(QDockWidget* pDock, QWidget* pContent)
{
    QWidget* pOld = pDock->widget();
    pDock->setWidget(pContent);
    delete pOld;
}
} // namespace

void CMainFrame::CreateDebugPanes()
{
    m_pDebugCtrl = new CDebugCtrl(this);
    m_pDebugCtrl->SetDebugger(&m_Debugger);
    m_pDumpCtrl = new CMemoryDumpCtrl(this);
    m_pDumpCtrl->SetDebugger(&m_Debugger);
    m_pDumpEdits = std::make_unique<CFrameDumpEdits>(*this);
    m_pDumpCtrl->SetEditTarget(m_pDumpEdits.get());
    if (QDockWidget* pDock = Pane(ID_VIEW_DEBUG_PANE))
        PutInDock(pDock, m_pDebugCtrl);
    if (QDockWidget* pDock = Pane(ID_VIEW_DUMP_PANE))
        PutInDock(pDock, m_pDumpCtrl);
    QSettings state(UiStateFile(), QSettings::IniFormat);
    m_pDebugCtrl->RestoreColumns(state.value(kListingColumnsKey).toByteArray());
    // Until the user has placed the panes (a window state is kept), the
    // listing gets room for all its columns when it first appears, and again
    // when another pane first appears beside it and squeezes it.
    if (!state.contains("State"))
    {
        for (int id : {ID_VIEW_DEBUG_PANE, ID_VIEW_DUMP_PANE, ID_VIEW_OSC_PANE, ID_VIEW_TAPE_PANE})
        {
            QDockWidget* pDock = Pane(id);
            if (!pDock)
                continue;
            auto first = std::make_shared<QMetaObject::Connection>();
            *first = connect(pDock, &QDockWidget::visibilityChanged, this,
                             [this, first](bool visible)
                             {
                                 if (!visible)
                                     return;
                                 disconnect(*first);
                                 // Once the dock has its place in the layout.
                                 QueueCall(this, [this] { MakeRoomForListing(); });
                             });
        }
    }

    // The processor stopped: the listing goes to the PC, the dump stays where
    // it is, and both show the machine as it is now.
    connect(this, &CMainFrame::CpuStopped, this,
            [this]
            {
                if (m_pBoard)
                    SetDebugAddresses(m_Debugger.GetRegister(7), m_pDumpCtrl->DumpAddress());
            });

    BindCommand(ID_DEBUG_BREAKPOINT, [this] { OnDebugBreakpoint(); });
    BindCommand(ID_DEBUG_RUN_TO_CURSOR, [this] { OnDebugRunToCursor(); });
    BindCommand(ID_DEBUG_ADDRESS, [this] { OnDebugAddress(); });
}

void CMainFrame::MakeRoomForListing()
{
    QDockWidget* pDock = Pane(ID_VIEW_DEBUG_PANE);
    if (!pDock || !m_pDebugCtrl || !pDock->isVisible() || pDock->isFloating() || isFullScreen())
        return;
    const Qt::DockWidgetArea area = dockWidgetArea(pDock);
    if (area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea)
        return;
    layout()->activate();
    const int wanted = m_pDebugCtrl->sizeHint().width() + pDock->width() - m_pDebugCtrl->width();
    if (pDock->width() >= wanted)
        return;
    // First what the screen beside it can give, then a wider window, as far
    // as the display allows; the widening reaches the listing once the
    // window has its new size (event).
    resizeDocks({pDock}, {wanted}, Qt::Horizontal);
    layout()->activate();
    const int missing = wanted - pDock->width();
    if (missing <= 0 || isMaximized() || !screen())
        return;
    const QRect free = screen()->availableGeometry();
    const int frame = frameGeometry().width() - width();
    const int newWidth = std::min(width() + missing, free.width() - frame);
    if (newWidth <= width())
        return;
    m_nListingRoom = wanted;
    resize(newWidth, height());
    if (frameGeometry().right() > free.right())
        move(std::max(free.left(), free.right() + 1 - (newWidth + frame)), pos().y());
}

void CMainFrame::GiveListingItsRoom()
{
    const int wanted = std::exchange(m_nListingRoom, 0);
    if (QDockWidget* pDock = Pane(ID_VIEW_DEBUG_PANE); pDock && wanted > 0 && pDock->isVisible())
        resizeDocks({pDock}, {wanted}, Qt::Horizontal);
}

void CMainFrame::SaveDebugPaneState(QSettings& state)
{
    if (m_pDebugCtrl)
        state.setValue(kListingColumnsKey, m_pDebugCtrl->SaveColumns());
}

void CMainFrame::UpdateDebugCommandStates()
{
    const bool stopped = m_pBoard && !m_pBoard->IsRunning();
    if (QAction* pAction = Action(ID_DEBUG_RUN_TO_CURSOR))
        pAction->setEnabled(stopped);
}

// ---------------------------------------------------------------------------
// Views

void CMainFrame::SetDebugAddresses(uint16_t topAddress, uint16_t dumpAddress)
{
    m_Debugger.m_wTopAddress = topAddress;
    if (m_pDebugCtrl)
        m_pDebugCtrl->Refresh();
    if (m_pDumpCtrl)
        m_pDumpCtrl->ShowMemory(dumpAddress);
    RefreshDebugViews();
}

void CMainFrame::ShowBoardInDebugViews()
{
    if (m_pDebugCtrl)
        m_pDebugCtrl->Refresh();
    if (m_pDumpCtrl)
        m_pDumpCtrl->ShowMemory(m_pDumpCtrl->DumpAddress());
    RefreshDebugViews();
    if (CQXOSCDlg* pScope = m_pViewers ? m_pViewers->Oscilloscope() : nullptr)
        pScope->RecreateContext();
}

void CMainFrame::RefreshDebugViews()
{
    m_nDebugViewRefreshes++;
    if (m_pDumpCtrl)
    {
        // The register lists show the memory control too.
        m_pDumpCtrl->RefreshRegisters();
        UpdateMemoryControlEditable();
    }
    emit DebugViewsRefreshRequested();
}

void CMainFrame::UpdateMemoryControlEditable()
{
    if (!m_pDumpCtrl)
        return;
    // Only the A16M and SMK512 have a memory mode and a page code to set.
    const int32_t fdd = m_pBoard ? m_pBoard->GetFDDType() : FDD_NONE;
    m_pDumpCtrl->SetMemoryControlEditable(m_pBoard &&
                                          IsFddBoard(static_cast<BOARD_TYPE>(m_pBoard->GetBoardType())) &&
                                          (fdd == FDD_A16M || fdd == FDD_SMK512));
}

void CMainFrame::RefreshControllerViews()
{
    if (!m_pDumpCtrl)
        return;
    UpdateMemoryControlEditable();
    uint16_t control[2] = {};
    m_Debugger.ReadBoard(
        [&]
        {
            for (int row = 0; row < 2; row++)
                control[row] = m_Debugger.GetMemoryControl(row);
        });
    for (int row = 0; row < 2; row++)
        m_pDumpCtrl->SetMemoryControlValue(row, control[row]);
}

// ---------------------------------------------------------------------------
// Edits

void CMainFrame::EditMachine(const std::function<void()>& edit)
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

void CMainFrame::OnSetCpuRegister(int n, uint16_t value)
{
    if (!m_pBoard || n < 0 || n > 8)
        return;
    EditMachine([this, n, value] { m_Debugger.SetRegister(n, value); });
    if (n == 7)
    {
        m_Debugger.m_wTopAddress = value;
        if (m_pDebugCtrl)
            m_pDebugCtrl->Refresh();
    }
}

void CMainFrame::OnSetSystemRegister(int number, uint16_t value)
{
    if (!m_pBoard || number < 0 || number > 14)
        return;
    EditMachine([this, number, value] { m_Debugger.SetPortValue(number, value); });
    // The page register and the processor's registers can change what the
    // listing reads.
    if (m_pDebugCtrl)
        m_pDebugCtrl->Refresh();
}

void CMainFrame::OnSetMemoryWord(uint16_t address, uint16_t value)
{
    if (!m_pBoard)
        return;
    EditMachine([this, address, value] { m_Debugger.SetMemoryWord(address, value); });
    if (m_pDebugCtrl)
        m_pDebugCtrl->Refresh();
}

void CMainFrame::OnSetMemoryControl(int which, uint16_t value)
{
    if (!m_pBoard || which < 0 || which > 1)
        return;
    EditMachine([this, which, value] { m_Debugger.SetMemoryControl(which, value); });
    RefreshControllerViews();
    if (m_pDebugCtrl)
        m_pDebugCtrl->Refresh();
}

// ---------------------------------------------------------------------------
// Commands

void CMainFrame::OnDebugAddress()
{
    CDebugAddressDlg dialog(m_Debugger.m_wTopAddress, m_pDumpCtrl ? m_pDumpCtrl->DumpAddress() : 001000,
                            DialogParent());
    if (dialog.exec() == QDialog::Accepted)
        SetDebugAddresses(dialog.ListingAddress(), dialog.DumpAddress());
    FocusMainWindow();
}

void CMainFrame::OnDebugBreakpoint()
{
    if (!m_pBoard || !m_Debugger.HasCursor())
        return;
    if (!m_Debugger.SetBreakpointAtCursor())
        m_Debugger.RemoveBreakpointAtCursor();
    if (m_pDebugCtrl)
        m_pDebugCtrl->Refresh();
}

void CMainFrame::OnDebugRunToCursor()
{
    if (!m_pBoard || m_pBoard->IsRunning() || !m_Debugger.HasCursor())
        return;
    m_pBoard->RunToAddress(m_Debugger.GetCursorAddress());
}
