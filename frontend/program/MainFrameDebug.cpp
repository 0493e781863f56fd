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

void CMainFrame::EnsureDebugViews()
{
    if (m_pDebugCtrl)
        return;
    // Both views are in place before the listing first reads the machine: that
    // read may serve the machine's own questions (a box) meanwhile, and what
    // the user does in that box's loop finds the views there.
    m_pDumpCtrl = new CMemoryDumpCtrl(this);
    m_pDumpCtrl->SetDebugger(&m_Session.Debugger());
    m_pDumpEdits = std::make_unique<CFrameDumpEdits>(*this);
    m_pDumpCtrl->SetEditTarget(m_pDumpEdits.get());
    m_pDebugCtrl = new CDebugCtrl(this);
    if (QDockWidget* pDock = Pane(ID_VIEW_DEBUG_PANE))
        PutInDock(pDock, m_pDebugCtrl);
    if (QDockWidget* pDock = Pane(ID_VIEW_DUMP_PANE))
        PutInDock(pDock, m_pDumpCtrl);
    QSettings state(UiStateFile(), QSettings::IniFormat);
    m_pDebugCtrl->RestoreColumns(state.value(kListingColumnsKey).toByteArray());
    m_pDebugCtrl->SetDebugger(&m_Session.Debugger());
    // Made now: they show the machine as it stands.
    ShowBoardInDebugViews();
    RefreshControllerViews();
}

void CMainFrame::CreateDebugPanes()
{
    // The listing, the dump and their fonts cost a start-up more than the
    // rest of the window: they are made when a debugger pane first shows,
    // before the listing's room below is looked at.
    for (int id : {ID_VIEW_DEBUG_PANE, ID_VIEW_DUMP_PANE})
        if (QDockWidget* pDock = Pane(id))
            connect(pDock, &QDockWidget::visibilityChanged, this,
                    [this](bool visible)
                    {
                        if (visible)
                            EnsureDebugViews();
                    });
    QSettings state(UiStateFile(), QSettings::IniFormat);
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
    const bool stopped = Board() && !Board()->IsRunning();
    if (QAction* pAction = Action(ID_DEBUG_RUN_TO_CURSOR))
        pAction->setEnabled(stopped);
}

// ---------------------------------------------------------------------------
// Views

void CMainFrame::SetDebugAddresses(uint16_t topAddress, uint16_t dumpAddress)
{
    m_Session.Debugger().m_wTopAddress = topAddress;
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
    const int32_t fdd = Board() ? Board()->GetFDDType() : FDD_NONE;
    m_pDumpCtrl->SetMemoryControlEditable(Board() &&
                                          IsFddBoard(static_cast<BOARD_TYPE>(Board()->GetBoardType())) &&
                                          (fdd == FDD_A16M || fdd == FDD_SMK512));
}

void CMainFrame::RefreshControllerViews()
{
    if (!m_pDumpCtrl)
        return;
    UpdateMemoryControlEditable();
    uint16_t control[2] = {};
    m_Session.Debugger().ReadBoard(
        [&]
        {
            for (int row = 0; row < 2; row++)
                control[row] = m_Session.Debugger().GetMemoryControl(row);
        });
    for (int row = 0; row < 2; row++)
        m_pDumpCtrl->SetMemoryControlValue(row, control[row]);
}

// ---------------------------------------------------------------------------
// Edits

void CMainFrame::EditMachine(const std::function<void()>& edit)
{
    m_Session.EditMachine(edit);
}

void CMainFrame::OnSetCpuRegister(int n, uint16_t value)
{
    if (!Board() || n < 0 || n > 8)
        return;
    // Refused only without a board or for another number, both ruled out above.
    EditMachine([this, n, value] { static_cast<void>(m_Session.Debugger().SetRegister(n, value)); });
    if (n == 7)
    {
        m_Session.Debugger().m_wTopAddress = value;
        if (m_pDebugCtrl)
            m_pDebugCtrl->Refresh();
    }
}

void CMainFrame::OnSetSystemRegister(int number, uint16_t value)
{
    if (!Board() || number < 0 || number > 14)
        return;
    // Refused only without a board or for another number, both ruled out above.
    EditMachine([this, number, value]
                { static_cast<void>(m_Session.Debugger().SetPortValue(number, value)); });
    // The page register and the processor's registers can change what the
    // listing reads.
    if (m_pDebugCtrl)
        m_pDebugCtrl->Refresh();
}

void CMainFrame::OnSetMemoryWord(uint16_t address, uint16_t value)
{
    if (!Board())
        return;
    // Refused only without a board, ruled out above.
    EditMachine([this, address, value]
                { static_cast<void>(m_Session.Debugger().SetMemoryWord(address, value)); });
    if (m_pDebugCtrl)
        m_pDebugCtrl->Refresh();
}

void CMainFrame::OnSetMemoryControl(int which, uint16_t value)
{
    if (!Board() || which < 0 || which > 1)
        return;
    // Refused only without a board or for another field, both ruled out above.
    EditMachine([this, which, value]
                { static_cast<void>(m_Session.Debugger().SetMemoryControl(which, value)); });
    RefreshControllerViews();
    if (m_pDebugCtrl)
        m_pDebugCtrl->Refresh();
}

// ---------------------------------------------------------------------------
// Commands

void CMainFrame::OnDebugAddress()
{
    EnsureDebugViews();
    CDebugAddressDlg dialog(m_Session.Debugger().m_wTopAddress, m_pDumpCtrl->DumpAddress(), DialogParent());
    if (dialog.exec() == QDialog::Accepted)
        SetDebugAddresses(dialog.ListingAddress(), dialog.DumpAddress());
    FocusMainWindow();
}

void CMainFrame::OnDebugBreakpoint()
{
    if (!Board() || !m_Session.Debugger().HasCursor())
        return;
    if (!m_Session.Debugger().SetBreakpointAtCursor())
        m_Session.Debugger().RemoveBreakpointAtCursor();
    if (m_pDebugCtrl)
        m_pDebugCtrl->Refresh();
}

void CMainFrame::OnDebugRunToCursor()
{
    if (!Board() || Board()->IsRunning() || !m_Session.Debugger().HasCursor())
        return;
    Board()->RunToAddress(m_Session.Debugger().GetCursorAddress());
}
