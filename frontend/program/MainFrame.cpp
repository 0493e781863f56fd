// The main frame's window: menus, toolbars, status bar, panes, looks, the volume
// slider, the saved window state and the orderly shut-down.
#include "program/MainFrame.h"

#include "base/FrontendStrings.h"
#include "base/QueuedCall.h"
#include "base/StatusText.h"
#include "board/MotherBoard.h"
#include "commands/CommandIcons.h"
#include "commands/CommandTable.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/QXMessageBox.h"
#include "dialogs/ToolbarSet.h"
#include "input/KeyInputHandler.h"
#include "input/QtKeyInput.h"
#include "location/SettingsLocation.h"
#include "program/LookStyle.h"
#include "session/UiMessageBoxHost.h"
#include "settings/Config.h"
#include "shell/LockKeyPanes.h"
#include "shell/SingleInstance.h"
#include "view/QXView.h"
#include "view/ScreenWidget.h"
#include "viewers/BoardViewers.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QToolBar>

namespace
{
constexpr int kUiStateVersion = 1;

struct PANE_INFO
{
    int nId;
    int nTitle;
    const char* strObjectName;
    const char* strShortcut;
    Qt::DockWidgetArea area;
};

const PANE_INFO kPanes[] = {
    {ID_VIEW_DUMP_PANE, IDS_PANE_DUMP, "DumpPane", "Alt+M", Qt::LeftDockWidgetArea},
    {ID_VIEW_DEBUG_PANE, IDS_PANE_DEBUG, "DebugPane", "Alt+D", Qt::RightDockWidgetArea},
    {ID_VIEW_TAPE_PANE, IDS_PANE_TAPE, "TapePane", "Alt+C", Qt::BottomDockWidgetArea},
    {ID_VIEW_OSC_PANE, IDS_PANE_OSCILLOSCOPE, "OscilloscopePane", "Alt+O", Qt::BottomDockWidgetArea},
};

QPalette LookPalette(int id)
{
    QPalette pal = QApplication::style()->standardPalette();
    auto tint = [&pal](QColor window, QColor base, QColor text)
    {
        pal.setColor(QPalette::Window, window);
        pal.setColor(QPalette::Button, window);
        pal.setColor(QPalette::Base, base);
        pal.setColor(QPalette::AlternateBase, window);
        pal.setColor(QPalette::WindowText, text);
        pal.setColor(QPalette::ButtonText, text);
        pal.setColor(QPalette::Text, text);
    };
    switch (id)
    {
    case 215:
        tint(QColor(0xD6, 0xE4, 0xF5), Qt::white, Qt::black);
        break;
    case 216:
        tint(QColor(0x35, 0x35, 0x35), QColor(0x25, 0x25, 0x25), QColor(0xE8, 0xE8, 0xE8));
        break;
    case 217:
        tint(QColor(0xE5, 0xE6, 0xEA), Qt::white, Qt::black);
        break;
    case 218:
        tint(QColor(0xD3, 0xE8, 0xE8), Qt::white, Qt::black);
        break;
    default:
        break;
    }
    return pal;
}
} // namespace

CMainFrame::CMainFrame(CUiMessageBoxHost* pBoxHost, MAIN_FRAME_OPTIONS options)
    : m_pBoxHost(pBoxHost), m_Options(std::move(options)), m_Session(pBoxHost, m_Options.makeWaveDevice)
{
    setObjectName("QX Emulator Main Window");
    setWindowTitle(QApplication::applicationDisplayName());
    setFocusPolicy(Qt::StrongFocus);
    if (m_pBoxHost)
        m_pBoxHost->SetParentProvider([this] { return DialogParent(); });
    m_Session.SetDialogParent([this] { return DialogParent(); });
    // What the window does when the machine changes under it.
    connect(&m_Session, &CMachineSession::BoardChanging, this, &CMainFrame::OnBoardChanging);
    connect(&m_Session, &CMachineSession::BoardChanged, this, &CMainFrame::OnBoardChanged);
    connect(&m_Session, &CMachineSession::BoardCreated, this, &CMainFrame::FocusMainWindow);
    connect(&m_Session, &CMachineSession::MachineChanged, this, &CMainFrame::ShowBoardInDebugViews);
    connect(&m_Session, &CMachineSession::CpuStopped, this, &CMainFrame::OnCpuStopped);
    connect(&m_Session, &CMachineSession::EmulationStarted, this, &CMainFrame::StartUiTimer);
    connect(&m_Session, &CMachineSession::EmulationStopped, this, &CMainFrame::StopUiTimer);
    connect(&m_Session, &CMachineSession::RunStateChanged, this, &CMainFrame::UpdateCommandStates);
    connect(&m_Session, &CMachineSession::StatusNote, this,
            [this](const QString& text) { ShowStatusMessage(text, QString(), kStatusMessageMs); });
    connect(&m_Session, &CMachineSession::Message, this,
            [](const QString& text, unsigned style) { ShowMessageBox(text, style); });
    m_UiTimer.setInterval(kUiTimerPeriodMs);
    connect(&m_UiTimer, &QTimer::timeout, this, &CMainFrame::OnUiTimerFired);
    m_StatusTimer.setSingleShot(true);
    connect(&m_StatusTimer, &QTimer::timeout, this,
            [this]
            {
                m_strStatusWords.clear();
                m_strStatusPath.clear();
                FitStatusMessage();
            });
    CreateViewers();
    QSettings state(UiStateFile(), QSettings::IniFormat);
    m_nLook = state.value("ApplicationLook", 210).toInt();
    // The hand-over handler is installed once the window exists (Create); the
    // instance keeps what arrives before that.
    m_pInstance = m_Options.pInstance;
}

CMainFrame::~CMainFrame()
{
    OnDestroy();
    m_Session.Shutdown();
    if (m_pBoxHost)
        m_pBoxHost->SetParentProvider({});
    // The next emulator started becomes the running one.
    if (m_pInstance)
    {
        m_pInstance->SetHandler({});
        m_pInstance->Release();
    }
}

QString CMainFrame::UiStateFile() const
{
    if (!m_Options.strUiStateFile.isEmpty())
        return m_Options.strUiStateFile;
    // Beside "qx.ini": a portable copy's layout travels with it.
    return QString::fromStdString(
        CSettingsLocation::WindowLayoutFile(g_Config.GetSettingsDir(), kUiStateKey, "Workspace.ini"));
}

bool CMainFrame::Create(const QStringList& args, const QString& cwd)
{
    auto busy = m_Session.Guard().Enter();
    // First, so that an instance that only hands its command line over or
    // shows the help opens nothing.
    if (!ParseCommandLine(args, cwd))
    {
        m_bEndQuietly = true;
        return false;
    }
    // The look the user chose, before the widgets are made in another.
    ApplyLook(m_nLook);
    m_pView = new CQXView(this);
    setCentralWidget(m_pView);
    m_pScreen = &m_pView->Screen()->Screen();
    m_Session.SetScreen(m_pScreen);
    m_pView->Screen()->SetMainWindow(this);
    connect(m_pView->Screen(), &CScreenWidget::FramePresented, this, &CMainFrame::OnFrameShown);
    resize(800, 680);

    BuildActions();
    BuildMenuBar();
    BuildToolBars();
    BuildStatusBar();
    BuildLockKeyPanes();
    m_pKeyInput = std::make_unique<CQtKeyInput>(this);
    m_Session.SetKeyboard(&m_pKeyInput->State());
    SetKeyInputHandler(m_pKeyInput.get());
    m_pKeyInput->UpdateIndicators();
    if (!CreateDockingWindows())
        return false;
    // In full screen the keys go to the full-screen window: the commands' keys
    // work there too.
    ScreenWidget()->FullScreenWindow()->addActions(actions());
    BuildViewers();
    BuildTapeTools();
    BuildPrintCommands();
    BuildDiskCommands();
    ConnectDesktop();
    RestoreUiState();

    OpenSoundWhenShown();
    ApplyConfigToDevices();
    // From now on a second start's command line is served here. This start is
    // busy until it is over: one that comes meanwhile (read only inside a box
    // the start routine opens) is kept, its sender told so at once, and runs
    // once this start is over.
    if (m_pInstance)
        m_pInstance->SetDeferredHandler(
            [this](const QStringList& handed, const QString& handedCwd, CSingleInstance::Reply reply,
                   CSingleInstance::Hold hold)
            {
                // Kept until the dialog under way closes: the sender hears so now
                // rather than waiting as long as the dialog stays open.
                if (!m_Session.Guard().RunOrHold([this, handed, handedCwd, reply]
                                                 { RunHandedCommandLine(handed, handedCwd, reply); }))
                    hold();
            });
    if (!StartFromPaths(true))
        return false;
    UpdateCommandStates();
    return true;
}

void CMainFrame::OpenSoundWhenShown()
{
    // A device of the caller's needs no library: it opens with the window.
    if (m_Options.makeWaveDevice)
    {
        m_Session.OpenSound();
        return;
    }
    // The system's waits for SDL: loaded beside the window's building, its
    // thirty libraries and its audio's start (the sound server's client)
    // would hold the first picture up, so they start once it is painted, and
    // the sound joins the running machine when they are over; until then the
    // first frames run unheard and unmixed (no tape recording can have been
    // started by then). A window that paints nothing for a while (started
    // minimized) gets its sound all the same.
    connect(
        m_pView->Screen(), &CScreenWidget::FramePainted, this,
        [this] { QueueCall(this, [this] { m_Session.OpenSoundAhead(); }); }, Qt::SingleShotConnection);
    QTimer::singleShot(kSoundUnpaintedMs, this, [this] { m_Session.OpenSoundAhead(); });
}

// ---------------------------------------------------------------------------
// Commands, menus and bars

void CMainFrame::BuildActions()
{
    for (const COMMAND_INFO& c : GetCommandTable())
    {
        auto* pAction = new QAction(QString::fromUtf8(c.strText), this);
        pAction->setObjectName(QString("ID_%1").arg(c.nId));
        pAction->setData(c.nId);
        if (*c.strShortcut)
            pAction->setShortcut(QKeySequence(QString::fromUtf8(c.strShortcut), QKeySequence::PortableText));
        if (const char* label = CommandKeyLabel(c))
        {
            // The menu shows the text after a tab in place of the shortcut's
            // own name; the buttons keep the plain text.
            const QString plain = pAction->text();
            pAction->setText(plain + '\t' + QString::fromUtf8(label));
            pAction->setIconText(QString(plain).remove('&'));
            pAction->setToolTip(QString(plain).remove('&'));
        }
        pAction->setCheckable(c.nKind != CMD_PLAIN);
        if (*c.strIcon)
            pAction->setIcon(CommandIcon(QString::fromUtf8(c.strIcon)));
        pAction->setEnabled(false);
        const int id = c.nId;
        connect(pAction, &QAction::triggered, this,
                [this, id]
                {
                    auto it = m_Handlers.find(id);
                    if (it != m_Handlers.end())
                        it->second();
                    UpdateCommandStates();
                });
        addAction(pAction); // shortcuts work while the menus are closed and the bars hidden
        m_Actions[c.nId] = pAction;
    }

    BindCommand(ID_APP_EXIT, [this] { close(); });
    BindCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    // A refused switch has said why: the missing ROM images, or the board that
    // could not be built.
    for (int row = 0; row < CONFIGURATION_COUNT; row++)
        BindBoardCommand(g_ConfigurationCommands[row],
                         [this, row] { static_cast<void>(SelectConfiguration(row)); });
    for (const COMMAND_INFO& c : GetCommandTable())
        if (IsApplicationLook(c.nId))
        {
            const int id = c.nId;
            BindCommand(id, [this, id] { OnApplicationLook(id); });
        }
    BindCommand(ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(!statusBar()->isVisible()); });
    // The volume is the slider's; its action only stands for it in the table.
    BindCommand(ID_SOUND_VOLUME, [] {});
    BindCommands();
    BuildReservedKeys();
}

void CMainFrame::BindCommand(int id, std::function<void()> handler, CommandUpdate update)
{
    m_Handlers[id] = std::move(handler);
    if (update)
        m_Updates[id] = std::move(update);
    else
        m_Updates.erase(id);
    if (QAction* pAction = Action(id))
    {
        pAction->setEnabled(true);
        if (auto it = m_Updates.find(id); it != m_Updates.end())
            it->second(*pAction);
    }
}

void CMainFrame::BindBoardCommand(int id, std::function<void()> handler, CommandUpdate update)
{
    BindCommand(
        id,
        [this, handler = std::move(handler)]
        {
            m_Session.Guard().RunOrHold(
                [this, handler]
                {
                    handler();
                    UpdateCommandStates();
                });
        },
        std::move(update));
}

void CMainFrame::SetPaneWidget(int id, QWidget* pWidget)
{
    QDockWidget* pDock = Pane(id);
    if (!pDock || !pWidget)
        return;
    QWidget* pOld = pDock->widget();
    pDock->setWidget(pWidget);
    if (pOld && pOld != pWidget)
        pOld->deleteLater();
}

QAction* CMainFrame::Action(int id) const
{
    auto it = m_Actions.find(id);
    return it == m_Actions.end() ? nullptr : it->second;
}

void CMainFrame::BuildMenuBar()
{
    QMenuBar* pBar = menuBar();
    pBar->setObjectName("MenuBar");
    for (const MENU_INFO& menu : GetMenuBarLayout())
    {
        QMenu* pMenu = pBar->addMenu(QString::fromUtf8(menu.strTitle));
        connect(pMenu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
        std::vector<QMenu*> stack{pMenu};
        for (const MENU_ITEM& item : menu.items)
        {
            QMenu* pCurrent = stack.back();
            switch (item.nId)
            {
            case MENU_SEPARATOR:
                pCurrent->addSeparator();
                break;
            case MENU_SUBMENU:
                stack.push_back(pCurrent->addMenu(QString::fromUtf8(item.strTitle)));
                connect(stack.back(), &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
                break;
            case MENU_END:
                stack.pop_back();
                break;
            case MENU_PANES:
                // Filled with the bars and panes once they exist.
                m_pPanesMenu = pCurrent;
                break;
            default:
                if (QAction* pAction = Action(item.nId))
                    pCurrent->addAction(pAction);
                break;
            }
        }
        if (menu.items.empty())
            m_pToolsMenu = pMenu;
    }
    BuildToolsMenu();

    // Radio groups: the configurations, the register-dump intervals, the looks.
    auto group = [this](std::initializer_list<int> ids)
    {
        auto* pGroup = new QActionGroup(this);
        pGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        for (int id : ids)
            if (QAction* pAction = Action(id))
                pGroup->addAction(pAction);
    };
    group({32782, 32785, 32783, 32853, 32784, 32843, 32854, 32856, 32857, 32786, 32787, 32788, 32789});
    group({32831, 32832, 32833, 32834, 32835, 32836, 32837, 32838, 32839, 32840, 32841});
    group({205, 206, 207, 208, 209, 210, 215, 216, 217, 218, 219});
}

void CMainFrame::BuildStatusBar()
{
    QStatusBar* pBar = statusBar();
    pBar->setObjectName("StatusBar");
    static const int kWidths[kStatusPaneCount] = {0, 20, 28, 20, 20, 352, 0, 0, 0};
    static const char* const kIndicators[kStatusPaneCount] = {"", "", "", "", "", "", "CAP", "NUM", "SCRL"};
    for (int i = 0; i < kStatusPaneCount; i++)
    {
        auto* pLabel = new QLabel(QString::fromUtf8(kIndicators[i]), pBar);
        pLabel->setObjectName(QString("StatusPane%1").arg(i));
        if (kWidths[i] > 0)
            pLabel->setMinimumWidth(kWidths[i]);
        if (i == 0)
        {
            // A long message is cut at the panes' edge instead of being drawn over them.
            pLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            pBar->addWidget(pLabel, 1);
        }
        else
            pBar->addPermanentWidget(pLabel);
        if (i == 0)
            pLabel->installEventFilter(this); // its message fits its width
        // Lit by the lock keys' states (MainFrameBars.cpp).
        if (i >= 6)
            pLabel->setEnabled(false);
        m_StatusPanes[i] = pLabel;
    }
}

void CMainFrame::ShowStatusMessage(const QString& words, const QString& path, int timeoutMs)
{
    m_strStatusWords = words;
    m_strStatusPath = path;
    m_StatusTimer.start(timeoutMs);
    // At the first start the command line is read before the status bar exists.
    if (!StatusPane(0))
    {
        QTimer::singleShot(0, this, [this] { FitStatusMessage(); });
        return;
    }
    FitStatusMessage();
}

void CMainFrame::FitStatusMessage()
{
    QLabel* pPane = StatusPane(0);
    QLabel* pPerformance = StatusPane(5);
    if (!pPane || !pPerformance)
        return;
    if (m_strStatusWords.isEmpty())
    {
        pPane->clear();
        pPane->setToolTip(QString());
        if (m_bPerformanceYields)
            pPerformance->show();
        m_bPerformanceYields = false;
        return;
    }
    pPane->setToolTip(m_strStatusWords.arg(m_strStatusPath));
    // Not shown yet, the pane has no width to fit: the pane's first size comes back here.
    if (!pPane->isVisible())
    {
        pPane->setText(m_strStatusWords.arg(m_strStatusPath));
        return;
    }
    const QFontMetrics metrics(pPane->font());
    const int room = pPane->contentsRect().width() - 4;
    // The words alone do not fit: the performance text gives way while the
    // message shows. The pane's new width comes back here.
    if (!m_bPerformanceYields &&
        metrics.horizontalAdvance(m_strStatusWords.arg(QString::fromUtf8("…"))) > room)
    {
        m_bPerformanceYields = true;
        pPerformance->hide();
    }
    pPane->setText(FitPathMessage(m_strStatusWords, m_strStatusPath, metrics, room));
}

bool CMainFrame::eventFilter(QObject* pObject, QEvent* pEvent)
{
    if (pEvent->type() == QEvent::Resize && pObject == StatusPane(0) && !m_strStatusWords.isEmpty())
        FitStatusMessage();
    return QMainWindow::eventFilter(pObject, pEvent);
}

QLabel* CMainFrame::StatusPane(int index) const
{
    return index >= 0 && index < kStatusPaneCount ? m_StatusPanes[index] : nullptr;
}

void CMainFrame::PostToBoard(std::function<void(CMotherBoard*)> fn)
{
    m_Session.PostToBoard(std::move(fn));
}

void CMainFrame::ShowKeyIndicator(int pane, const QString& text)
{
    if (QLabel* label = StatusPane(pane))
        label->setText(text);
}

bool CMainFrame::CreateDockingWindows()
{
    for (const PANE_INFO& info : kPanes)
    {
        auto* pDock = new QDockWidget(QxText(info.nTitle), this);
        pDock->setObjectName(info.strObjectName);
        pDock->setAllowedAreas(Qt::AllDockWidgetAreas);
        // The panes' contents come with their own views.
        auto* pContent = new QWidget(pDock);
        pContent->setMinimumSize(200, 200);
        pDock->setWidget(pContent);
        addDockWidget(info.area, pDock);
        pDock->hide();
        QAction* pToggle = pDock->toggleViewAction();
        pToggle->setShortcut(QKeySequence(QString::fromUtf8(info.strShortcut), QKeySequence::PortableText));
        pToggle->setObjectName(QString("ID_%1").arg(info.nId));
        addAction(pToggle);
        m_Panes[info.nId] = pDock;
    }
    tabifyDockWidget(m_Panes[ID_VIEW_TAPE_PANE], m_Panes[ID_VIEW_OSC_PANE]);
    CreateDebugPanes();

    FillPanesMenu();
    return true;
}

QDockWidget* CMainFrame::Pane(int id) const
{
    auto it = m_Panes.find(id);
    return it == m_Panes.end() ? nullptr : it->second;
}

void CMainFrame::UpdateCommandStates()
{
    CMotherBoard* pBoard = Board();
    // The configuration radios: the board's class, and for the floppy boards
    // the configured controller.
    for (int row = 0; row < CONFIGURATION_COUNT; row++)
    {
        QAction* pAction = Action(g_ConfigurationCommands[row]);
        const CONFIGURATION_INFO& info = g_Configurations[row];
        bool on = pBoard && pBoard->GetBoardType() == info.nBoardType &&
                  (!IsFddBoard(info.nBoardType) || g_Config.m_nFDDType == info.nFDDType);
        pAction->setChecked(on);
    }
    for (const COMMAND_INFO& c : GetCommandTable())
        if (IsApplicationLook(c.nId))
            Action(c.nId)->setChecked(c.nId == m_nLook);
    Action(ID_VIEW_STATUS_BAR)->setChecked(statusBar()->isVisible());
    UpdateTapeControls();
    QAction* pRun = Action(ID_DEBUG_RUN_STOP);
    const bool running = pBoard && pBoard->IsRunning();
    QString text = QxText(running ? IDS_RUN_STOP : IDS_RUN_CONTINUE);
    pRun->setText(text.section('\t', 0, 0));
    // The button shows what it would do: pause a running machine, go on with a
    // stopped one.
    if (m_RunIcon.isNull())
    {
        m_RunIcon = CommandIcon("run");
        m_StopIcon = CommandIcon("stop");
    }
    pRun->setIcon(running ? m_StopIcon : m_RunIcon);
    for (auto& [id, update] : m_Updates)
        if (QAction* pAction = Action(id))
            update(*pAction);
    UpdateDebugCommandStates();
}

void CMainFrame::ApplyLook(int id)
{
    if (!IsApplicationLook(id))
        return;
    m_nLook = id;
    QString style = "Fusion";
    if (id == 205 && QStyleFactory::keys().contains("Windows", Qt::CaseInsensitive))
        style = "Windows";
    // A new style polishes every widget again: only when it changes.
    const auto* pLook = qobject_cast<const CLookStyle*>(QApplication::style());
    if (!pLook || pLook->BaseName().compare(style, Qt::CaseInsensitive) != 0)
        QApplication::setStyle(new CLookStyle(style));
    QApplication::setPalette(LookPalette(id));
}

void CMainFrame::OnApplicationLook(int id)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ApplyLook(id);
    update();
    QSettings state(UiStateFile(), QSettings::IniFormat);
    state.setValue("ApplicationLook", m_nLook);
    QApplication::restoreOverrideCursor();
    UpdateCommandStates();
}

void CMainFrame::OnVolume(int value)
{
    // Each step of a drag is heard at once.
    g_Config.m_nSoundVolume = value;
    m_Session.SetVolume(value);
}

void CMainFrame::OnAppAbout()
{
    CAboutDlg dialog(DialogParent());
    dialog.exec();
}

CScreenWidget* CMainFrame::ScreenWidget() const
{
    return m_pView ? m_pView->Screen() : nullptr;
}

void CMainFrame::FocusMainWindow()
{
    // In full screen the picture's window has the keyboard and hands it on.
    if (CScreenWidget* pScreen = ScreenWidget(); pScreen && pScreen->IsFullScreen())
    {
        pScreen->FullScreenWindow()->activateWindow();
        pScreen->FullScreenWindow()->setFocus();
        return;
    }
    activateWindow();
    setFocus();
}

// ---------------------------------------------------------------------------
// Saved state and shut-down

void CMainFrame::RestoreUiState()
{
    QSettings state(UiStateFile(), QSettings::IniFormat);
    const QByteArray geometry = state.value("Geometry").toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    const QByteArray bars = state.value("State").toByteArray();
    if (!bars.isEmpty())
        restoreState(bars, kUiStateVersion);
}

void CMainFrame::SaveUiState()
{
    QSettings state(UiStateFile(), QSettings::IniFormat);
    state.setValue("Geometry", saveGeometry());
    state.setValue("State", saveState(kUiStateVersion));
    state.setValue("ApplicationLook", m_nLook);
    SaveDebugPaneState(state);
    m_pToolbarSet->Save(state);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Hidden (in full screen), the window's close would end no event loop.
    const bool bWasHidden = !isVisible();
    if (!m_bDestroyed && m_pView)
        SaveUiState();
    OnDestroy();
    event->accept();
    if (bWasHidden)
        QCoreApplication::quit();
}

void CMainFrame::OnDestroy()
{
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    m_UiTimer.stop();
    m_Session.StopEmulation();
    // No viewer outlives the board it reads.
    m_pViewers->CloseAll();
    if (ScreenWidget() && ScreenWidget()->IsFullScreen())
        ScreenWidget()->LeaveFullScreen(false);
}

void CMainFrame::keyPressEvent(QKeyEvent* event)
{
    // Esc is the machine's in full screen as in the window: Alt+Enter leaves it.
    if (RunCommandKey(*event) || IsReservedKey(*event))
    {
        event->accept();
        return;
    }
    if (m_pKeyHandler && m_pKeyHandler->KeyDown(*event))
        return;
    QMainWindow::keyPressEvent(event);
}

void CMainFrame::keyReleaseEvent(QKeyEvent* event)
{
    if (IsReservedKey(*event))
    {
        event->accept();
        return;
    }
    if (m_pKeyHandler && m_pKeyHandler->KeyUp(*event))
        return;
    QMainWindow::keyReleaseEvent(event);
}

bool CMainFrame::event(QEvent* event)
{
    // Tab is a key of the machine: it must not move the keyboard to the bars.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
    {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        {
            if (event->type() == QEvent::KeyPress)
                keyPressEvent(key);
            else
                keyReleaseEvent(key);
            return true;
        }
    }
    const bool result = QMainWindow::event(event);
    // A window widened for the listing: its pane takes the new room.
    if (event->type() == QEvent::Resize && m_nListingRoom > 0)
        QueueCall(this, [this] { GiveListingItsRoom(); });
    return result;
}

void CMainFrame::focusOutEvent(QFocusEvent* event)
{
    if (m_pKeyHandler)
        m_pKeyHandler->FocusLost();
    QMainWindow::focusOutEvent(event);
}
