// The main frame's toolbars as the user arranged them (the customisation
// dialog, the user's own bars, reset to the defaults, all kept in the window
// state), the list of bars and panes in the View menu and the bars' context
// menu, and the status bar's lock-key panes.
#include "base/FrontendStrings.h"
#include "commands/CommandIcons.h"
#include "commands/CommandTable.h"
#include "common/MessageBox.h"
#include "dialogs/CustomizeToolbarsDlg.h"
#include "dialogs/QXMessageBox.h"
#include "dialogs/ToolbarSet.h"
#include "program/MainFrame.h"
#include "settings/Config.h"
#include "sharedwidgets/SliderButton.h"
#include "shell/LockKeyPanes.h"

#include <QAction>
#include <QDockWidget>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSlider>
#include <QStatusBar>
#include <QToolBar>

#include <span>

namespace
{
std::vector<int> Layout(std::span<const int> items)
{
    return {items.begin(), items.end()};
}

// What a bar may show: every command with a picture and a name, but the
// customisation command, which ends every bar by itself.
bool IsToolbarCommand(const COMMAND_INFO& c)
{
    return *c.strIcon && *c.strText && c.nId != ID_VIEW_CUSTOMIZE;
}
} // namespace

void CMainFrame::BuildToolBars()
{
    // One volume action for every bar it is put on: each gets its own slider,
    // all of them showing the one volume.
    m_pVolume = new CSliderButton(this);
    m_pVolume->setObjectName("ID_32855");
    m_pVolume->setToolTip(Action(ID_SOUND_VOLUME)->text());
    m_pVolume->SetRange(0, 65535);
    m_pVolume->SetValue(g_Config.m_nSoundVolume, false);
    connect(m_pVolume, &CSliderButton::ValueChanged, this, &CMainFrame::OnVolume);
    BindCommand(ID_VIEW_CUSTOMIZE, [this] { OnViewCustomize(); });

    std::vector<TOOLBAR_LAYOUT> defaults = {
        {"ToolBar", QxText(IDS_TOOLBAR_STANDARD), false, Layout(GetMainToolbarLayout())},
        {"SoundToolBar", QxText(IDS_TOOLBAR_SOUND), false, Layout(GetSoundToolbarLayout())},
        {"DebugToolBar", QxText(IDS_TOOLBAR_DEBUG), false, Layout(GetDebugToolbarLayout())},
    };
    std::vector<int> commands;
    for (const COMMAND_INFO& c : GetCommandTable())
        if (IsToolbarCommand(c))
            commands.push_back(c.nId);
    m_pToolbarSet = std::make_unique<CToolbarSet>(std::move(defaults), std::move(commands));
    {
        QSettings state(UiStateFile(), QSettings::IniFormat);
        m_pToolbarSet->Load(state);
    }
    for (const TOOLBAR_LAYOUT& bar : m_pToolbarSet->Bars())
    {
        QToolBar* pBar = addToolBar(bar.strTitle);
        pBar->setObjectName(bar.strObjectName);
        pBar->setIconSize(QSize(kToolBarIconSide, kToolBarIconSide));
        m_ToolBars.push_back(pBar);
    }
    m_pToolBar = ToolBar("ToolBar");
    m_pSoundToolBar = ToolBar("SoundToolBar");
    m_pDebugToolBar = ToolBar("DebugToolBar");
    ApplyToolbarLayouts();
    // Hidden until the user shows it; the saved state may show it.
    m_pDebugToolBar->hide();
}

QToolBar* CMainFrame::ToolBar(const QString& objectName) const
{
    for (QToolBar* pBar : m_ToolBars)
        if (pBar->objectName() == objectName)
            return pBar;
    return nullptr;
}

QSlider* CMainFrame::VolumeSlider() const
{
    return m_pVolume ? m_pVolume->Sliders().value(0) : nullptr;
}

void CMainFrame::ApplyToolbarLayouts()
{
    // The user's bars that are gone.
    for (auto it = m_ToolBars.begin(); it != m_ToolBars.end();)
        if (m_pToolbarSet->IndexOf((*it)->objectName()) < 0)
        {
            removeToolBar(*it);
            (*it)->deleteLater();
            it = m_ToolBars.erase(it);
        }
        else
            ++it;
    for (const TOOLBAR_LAYOUT& bar : m_pToolbarSet->Bars())
    {
        QToolBar* pBar = ToolBar(bar.strObjectName);
        if (!pBar)
        {
            // A new bar of the user's starts a row of its own rather than
            // squeezing the bars already there.
            addToolBarBreak(Qt::TopToolBarArea);
            pBar = addToolBar(bar.strTitle);
            pBar->setObjectName(bar.strObjectName);
            pBar->setIconSize(QSize(kToolBarIconSide, kToolBarIconSide));
            m_ToolBars.push_back(pBar);
        }
        pBar->setWindowTitle(bar.strTitle);
        // The bar's own separators go with it; the commands' actions stay.
        const QList<QAction*> old = pBar->actions();
        pBar->clear();
        for (QAction* pAction : old)
            if (pAction->isSeparator() && pAction->parent() == pBar)
                delete pAction;
        for (int id : bar.items)
        {
            if (id == CToolbarSet::kSeparator)
                pBar->addSeparator();
            else if (id == ID_SOUND_VOLUME)
                pBar->addAction(m_pVolume);
            else if (QAction* pAction = Action(id))
                pBar->addAction(pAction);
        }
        // Every bar ends in the way to change it.
        pBar->addAction(Action(ID_VIEW_CUSTOMIZE));
    }
    FillPanesMenu();
}

bool CMainFrame::SaveToolbarLayouts()
{
    QSettings state(UiStateFile(), QSettings::IniFormat);
    m_pToolbarSet->Save(state);
    state.sync();
    return state.status() == QSettings::NoError;
}

void CMainFrame::FillPanesMenu()
{
    if (!m_pPanesMenu)
        return;
    m_pPanesMenu->clear();
    for (QToolBar* pBar : m_ToolBars)
        m_pPanesMenu->addAction(pBar->toggleViewAction());
    for (int id : {ID_VIEW_DUMP_PANE, ID_VIEW_DEBUG_PANE, ID_VIEW_TAPE_PANE, ID_VIEW_OSC_PANE})
        if (QDockWidget* pDock = Pane(id))
            m_pPanesMenu->addAction(pDock->toggleViewAction());
    m_pPanesMenu->addSeparator();
    m_pPanesMenu->addAction(Action(ID_VIEW_STATUS_BAR));
    m_pPanesMenu->addSeparator();
    m_pPanesMenu->addAction(Action(ID_VIEW_CUSTOMIZE));
}

QMenu* CMainFrame::createPopupMenu()
{
    // The bars' and panes' context menu: the same list, and the customisation.
    QMenu* pMenu = QMainWindow::createPopupMenu();
    if (!pMenu)
        pMenu = new QMenu(this);
    pMenu->addSeparator();
    pMenu->addAction(Action(ID_VIEW_CUSTOMIZE));
    return pMenu;
}

void CMainFrame::OnViewCustomize()
{
    std::vector<TOOLBAR_COMMAND> commands;
    for (int id : m_pToolbarSet->Commands())
    {
        const COMMAND_INFO* pInfo = FindCommand(id);
        QAction* pAction = Action(id);
        if (!pInfo || !pAction)
            continue;
        commands.push_back({id, QString::fromUtf8(pInfo->strText).remove('&'),
                            pAction->shortcut().toString(QKeySequence::NativeText),
                            CommandIcon(QString::fromUtf8(pInfo->strIcon))});
    }
    CCustomizeToolbarsDlg dialog(
        *m_pToolbarSet, std::move(commands), UiStateFile(),
        [this](const QString& name)
        {
            QToolBar* pBar = ToolBar(name);
            return pBar && pBar->isVisibleTo(this);
        },
        DialogParent());
    bool bSaveReported = false;
    connect(&dialog, &CCustomizeToolbarsDlg::Changed, this,
            [this, &dialog, &bSaveReported]
            {
                ApplyToolbarLayouts();
                // Kept at once, so that a crash or a lost session keeps the bars too.
                if (!SaveToolbarLayouts() && !bSaveReported)
                {
                    bSaveReported = true;
                    RunMessageBox(&dialog, QxText(IDS_CUSTOMIZE_SAVE_FAILED).arg(UiStateFile()),
                                  MB_OK | MB_ICONWARNING);
                }
            });
    connect(&dialog, &CCustomizeToolbarsDlg::ShowBar, this,
            [this](const QString& name, bool bShow)
            {
                if (QToolBar* pBar = ToolBar(name))
                    pBar->setVisible(bShow);
            });
    if (m_CustomizeRunner)
        m_CustomizeRunner(dialog);
    else
        dialog.exec();
    FocusMainWindow();
}

void CMainFrame::BuildLockKeyPanes()
{
    QString why;
    std::unique_ptr<CLockKeySource> pSource = CLockKeyPanes::SourceForPlatform(&why);
    m_pLockKeys = std::make_unique<CLockKeyPanes>(
        std::array<QLabel*, 3>{StatusPane(6), StatusPane(7), StatusPane(8)}, std::move(pSource), why);
}

void CMainFrame::SetLockKeySource(std::unique_ptr<CLockKeySource> pSource, const QString& why)
{
    m_pLockKeys = std::make_unique<CLockKeyPanes>(
        std::array<QLabel*, 3>{StatusPane(6), StatusPane(7), StatusPane(8)}, std::move(pSource), why);
}
