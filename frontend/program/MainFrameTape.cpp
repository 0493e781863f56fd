// The main frame's tape tools: the recorder in the tape pane with its record
// key, and the tape manager.
#include "commands/CommandTable.h"
#include "program/MainFrame.h"
#include "settings/Config.h"
#include "tapetools/TapeControlDlg.h"
#include "tapetools/TapeManagerDlg.h"

#include <QAction>
#include <QDockWidget>

void CMainFrame::BuildTapeTools()
{
    // The recorder is made when its pane is first shown (or it is asked for),
    // not at start-up: the pane starts hidden, and its buttons and their
    // pictures cost the start as much as a toolbar. Shown by the user (its
    // key, the menu), the pane's toggle action is checked before the pane is
    // laid out, so the pane takes the recorder's height rather than the empty
    // pane's; shown any other way (a tab, a saved window state), it gets the
    // recorder as it shows.
    if (QDockWidget* pDock = Pane(ID_VIEW_TAPE_PANE))
    {
        // Until then the pane asks for no room of its own: a saved window
        // state that shows it keeps the recorder's height it saved.
        if (QWidget* pEmpty = pDock->widget())
            pEmpty->setMinimumSize(0, 0);
        auto made = [this](bool on)
        {
            if (on)
                EnsureTapeControl();
        };
        connect(pDock->toggleViewAction(), &QAction::toggled, this, made);
        connect(pDock, &QDockWidget::visibilityChanged, this, made);
    }
    // As a click; while the button is disabled the pane says why.
    BindCommand(ID_TAPE_RECORD,
                [this]
                {
                    if (CTapeControlDlg* pControl = TapeControl())
                        pControl->RequestRecord();
                });
    BindCommand(ID_OPTIONS_TAPE_MANAGER, [this] { OnTapeManager(); });
}

void CMainFrame::EnsureTapeControl()
{
    QDockWidget* pDock = Pane(ID_VIEW_TAPE_PANE);
    if (m_pTapeControl || !pDock)
        return;
    m_pTapeControl = new CTapeControlDlg(pDock);
    // The board records into the tape between two frames of the emulation
    // thread, so a recording starts, stops and is saved while it is held there.
    m_pTapeControl->SetTape(&m_Session.Tape(), [this](const std::function<void()>& fn)
                            { m_Session.EmulationThread().RunAtFrameBoundary(fn); });
    m_pTapeControl->SetSaveFolder(QString::fromStdString(g_Config.m_strTapesDir));
    m_pTapeControl->SetAutoDetection(g_Config.m_bTapeAutoStartDetection.load(),
                                     g_Config.m_bTapeAutoEndDetection.load());
    m_pTapeControl->SetRefocus([this] { FocusMainWindow(); });
    m_pTapeControl->SetQuestionScope(
        [this](const std::function<void()>& fn)
        {
            const CBusyGuard::CScope busy = m_Session.Guard().Enter();
            fn();
        });
    QWidget* pOld = pDock->widget();
    pDock->setWidget(m_pTapeControl);
    delete pOld;
    UpdateTapeControls();
}

void CMainFrame::UpdateTapeControls()
{
    if (m_pTapeControl)
        m_pTapeControl->SetButtonsEnabled(!g_Config.m_bEmulateSaveTape.load());
}

void CMainFrame::OnTapeManager()
{
    TAPE_MANAGER_OPTIONS options;
    options.strStateFile = UiStateFile();
    CTapeManagerDlg dialog(DialogParent(), std::move(options));
    dialog.exec();
    FocusMainWindow();
}
