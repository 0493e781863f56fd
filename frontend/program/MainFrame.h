#pragma once
// The main window of the emulator: menus, toolbars, status bar and dockable
// panes built from the command table, printing, drops and the dialogs, and the
// 20 ms UI timer. The machine it shows runs in its session (CMachineSession):
// the window owns no board, sound, tape, debugger or thread; it listens to the
// session's signals and asks it to do things.
#include "dialogs/MessageBoxKeeper.h"
#include "input/KeyInputHost.h"
#include "platform/ToolsLoader.h"
#include "qxdebug/DumpEditTarget.h"
#include "session/MachineSession.h"
#include "settings/Configurations.h"
#include "shell/FileKinds.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QKeyCombination>
#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

class CDebugCtrl;
class CMemoryDumpCtrl;
class CBoardViewers;
class CMachineReader;
struct PRINT_OPTIONS;
class CFileDropTarget;
class CMotherBoard;
class CQxSound;
class CScreen;
class CScreenWidget;
class CQXView;
class CUiMessageBoxHost;
class CCustomizeToolbarsDlg;
class CLockKeyPanes;
class CLockKeySource;
class CSliderButton;
class CToolbarSet;
class CWaveDevice;
class CKeyInputHandler;
class CQtKeyInput;
class CSingleInstance;
class CTapeControlDlg;
class QAction;
class QActionGroup;
class QDockWidget;
class QLabel;
class QMenu;
class QPrinter;
class QSettings;
class QSlider;
class QToolBar;

struct MAIN_FRAME_OPTIONS
{
    // Makes the sound output's device; empty: the SDL device.
    std::function<std::unique_ptr<CWaveDevice>()> makeWaveDevice;
    // File of the window, toolbar and pane state; empty: the user's settings
    // folder (an ini file under the registry key's name).
    QString strUiStateFile;
    // The one-instance lock and hand-over; null: this frame runs without one.
    std::shared_ptr<CSingleInstance> pInstance;
};

class CMainFrame : public QMainWindow, public CKeyInputHost
{
    Q_OBJECT
public:
    static constexpr int kUiTimerPeriodMs = 20;
    static constexpr int kStatusPaneCount = 9;
    // The toolbars' pictures, in logical pixels.
    static constexpr int kToolBarIconSide = 16;
    // The registry key the window state was always kept under: the folder of
    // the window state in the user's settings folder.
    static constexpr const char* kUiStateKey = "QX0010-01EMUL-new";

    explicit CMainFrame(CUiMessageBoxHost* pBoxHost, MAIN_FRAME_OPTIONS options = {});
    ~CMainFrame() override;

    // Reads the command line (as a program gets it, its own path first; cwd:
    // the folder of its relative paths, empty: the current one), builds the
    // bars, panes, sound output and the first board through the start routine,
    // and starts the emulation. False: the program cannot go on (no board could
    // be built), or must end quietly (EndsQuietly).
    [[nodiscard]] bool Create(const QStringList& args = {}, const QString& cwd = {});
    // Creation was refused because the help was shown or the command line was
    // handed to the running instance: nothing failed.
    bool EndsQuietly() const { return m_bEndQuietly; }
    // The exit code of an instance that handed its command line over: how the
    // running one said it went (0 otherwise).
    int HandOverExitCode() const { return m_nHandOverExitCode; }

    // --- Command line and start routine ---

    // Fills the pending names and folders from the command line. False: this
    // instance must end (help shown, or the command line handed over).
    [[nodiscard]] bool ParseCommandLine(const QStringList& args, const QString& cwd);
    // A command line handed over by another instance: parsed, started, and the
    // window brought to the front. The start routine's result; for files alone
    // (the desktop's "open with"), whether one was opened.
    [[nodiscard]] bool OnCommandLineReceived(const QStringList& args, const QString& cwd);
    // The same for a second start waiting for the outcome: reply (started,
    // and why it failed: what the boxes that told of a failure said) is called
    // as soon as the outcome is known, before those boxes are shown.
    void RunHandedCommandLine(const QStringList& args, const QString& cwd,
                              const std::function<void(bool started, const QString& failure)>& reply);
    // Starts the pending files; bFirstStart only from Create. False: no new
    // board was built (at the first start: the program cannot go on).
    // bSayWhyTapeFails: a tape that does not load is reported whatever the reason.
    [[nodiscard]] bool StartFromPaths(bool bFirstStart, bool bSayWhyTapeFails = false);
    void ClearPendingPaths();
    // The running machine.
    CMachineSession& Session() { return m_Session; }

    const QString& PendingBin() const { return m_Session.m_strPendingBin; }
    const QString& PendingMsf() const { return m_Session.m_strPendingMsf; }
    const QString& PendingTape() const { return m_Session.m_strPendingTape; }
    const QString& PendingScript() const { return m_Session.m_strPendingScript; }
    // The script the start routine last handed to the script runner (folder, name).
    const QString& StartedScriptFolder() const { return m_Session.StartedScriptFolder(); }
    const QString& StartedScript() const { return m_Session.StartedScript(); }

    // --- Boards ---

    // Selects a row of the configuration table and builds its board. When that
    // fails, the previous configuration and board stay; without a board (none
    // before) the window closes.
    [[nodiscard]] bool SelectConfiguration(int row);
    // The settings into the sound devices and the screen (full screen too).
    void ApplyConfigToDevices();
    // One tick of the UI timer (timer 1).
    void OnUiTimer();
    // n ticks at once, as n calls of OnUiTimer would go, with the work of
    // each kind done once at most.
    void OnUiTicks(int n);
    // The ticks are those of a 20 ms clock. While new pictures reach the
    // window each brings the ticks since the last, and the timer is held off
    // meanwhile: the thread wakes once a frame, not twice. While none come the
    // timer ticks by itself, waking only for the ticks that have work to do.
    void OnFrameShown();
    // The sound output: at once with a device of the caller's, otherwise once
    // the machine's first picture is painted, or kSoundUnpaintedMs after the
    // window is built when none is.
    void OpenSoundWhenShown();
    static constexpr int kSoundUnpaintedMs = 1000;

    // --- Viewers (MainFrameViewers.cpp) ---

    // The memory map, the sprite viewers on board memory, the oscilloscope.
    CBoardViewers& Viewers() { return *m_pViewers; }
    // Opens the memory map on the board (command 32850).
    void OnMemoryMap();

    // --- Printing and screenshots (MainFramePrint.cpp) ---

    // The print command: the print dialog with the emulator's options, then
    // the screen or a listing printed as a snapshot of this moment.
    void OnFilePrint();
    void OnFilePrintSetup();
    // Prints the options' pages from a memory snapshot and a frame; false (with
    // a message) when the job could not be printed.
    [[nodiscard]] bool PrintPages(QPrinter& printer, const PRINT_OPTIONS& options, CMachineReader& memory,
                                  const QImage& frame);
    // The printer the print and page set-up commands share.
    QPrinter& Printer();
    const QString& PrintTitle() const { return m_strPrintTitle; }
    bool PrintsScreen() const { return m_bPrintScreen; }
    bool PrintsInverse() const { return m_bPrintInverse; }
    // The screenshot command: the clipboard, and the next free numbered file
    // in the screenshots folder. True when the file was written.
    [[nodiscard]] bool OnScreenshot();

    // --- The disk-image manager (MainFrameDisks.cpp) ---

    // The manager, then the drives mounted again from the settings whatever
    // its result; the drives that could not be mounted are reported.
    void OnDiskManager();

    // --- Parts of the window ---
    // The board the window shows: the session's (null: none).
    CMotherBoard* Board() const { return m_Session.Board(); }
    CScreen* Screen() const { return m_pScreen; }
    CScreenWidget* ScreenWidget() const;
    CQXView* View() const { return m_pView; }
    QAction* Action(int id) const;
    QToolBar* MainToolBar() const { return m_pToolBar; }
    QToolBar* SoundToolBar() const { return m_pSoundToolBar; }
    QToolBar* DebugToolBar() const { return m_pDebugToolBar; }
    // Every toolbar, the program's first, then the user's own; null for a
    // name no bar has.
    const std::vector<QToolBar*>& ToolBars() const { return m_ToolBars; }
    QToolBar* ToolBar(const QString& objectName) const;
    QLabel* StatusPane(int index) const;
    QDockWidget* Pane(int id) const;
    QMenu* ToolsMenu() const { return m_pToolsMenu; }
    // Commands 230 to 239: the tools of the Tools menu, in menu order.
    static constexpr int kFirstToolCommand = 230;
    const std::vector<TOOL_INFO>& Tools() const { return m_Tools; }
    // Starts the tool of a slot as a process of its own; false (with a message) when
    // it cannot be started.
    [[nodiscard]] bool RunTool(int slot);
    void OnToolCommand(int id);
    // The volume slider of the first bar that shows it; null when none does.
    QSlider* VolumeSlider() const;

    // --- Toolbars and lock keys (MainFrameBars.cpp) ---

    // Command 126: the customisation dialog, which changes the bars as it goes
    // and keeps them in the window state at once.
    void OnViewCustomize();
    // Tests drive the open dialog themselves instead of its exec().
    void SetCustomizeRunner(std::function<void(CCustomizeToolbarsDlg&)> runner)
    {
        m_CustomizeRunner = std::move(runner);
    }
    CToolbarSet& ToolbarSet() { return *m_pToolbarSet; }
    // The bars built again from the set (the user's bars made or removed).
    void ApplyToolbarLayouts();
    // The set into the window-state file; false when it could not be written.
    [[nodiscard]] bool SaveToolbarLayouts();
    // The bars' and panes' context menu, ending in the customisation.
    QMenu* createPopupMenu() override;
    CLockKeyPanes* LockKeyPanes() const { return m_pLockKeys.get(); }
    // The lock-key panes on another source (tests); null: the state unknown, why says so.
    void SetLockKeySource(std::unique_ptr<CLockKeySource> pSource, const QString& why);
    bool IsUiTimerActive() const { return m_UiTimer.isActive(); }
    int CurrentLook() const { return m_nLook; }

    // The keyboard translation (not owned; null: none).
    void SetKeyInputHandler(CKeyInputHandler* pHandler) { m_pKeyHandler = pHandler; }
    CQtKeyInput* KeyInput() const { return m_pKeyInput.get(); }
    // CKeyInputHost: the keyboard's keys go to the board through the emulation
    // thread; its modes show in status panes 1 to 4.
    QObject* KeyInputContext() override { return this; }
    void PostToBoard(std::function<void(CMotherBoard*)> fn) override;
    void ShowKeyIndicator(int pane, const QString& text) override;

    // Counts for the debugger views that come with their own commands.
    int DebugViewRefreshCount() const { return m_nDebugViewRefreshes; }

    // Sets the enabled, check and radio states of the commands (run whenever a
    // menu opens and after every change of board or run state).
    void UpdateCommandStates();
    // The user's choice: applied and kept.
    void OnApplicationLook(int id);
    // The style and palette of a look, and what the look menu shows.
    void ApplyLook(int id);
    void OnVolume(int value);
    void OnAppAbout();

    // Binds a handler to a command id and enables its action; a window that
    // comes with its own commands binds them from its own MainFrame<Topic>.cpp
    // in one line. update, when given, sets the action's enabled and checked
    // state whenever the states are refreshed (else it is enabled while bound).
    using CommandUpdate = std::function<void(QAction& action)>;
    void BindCommand(int id, std::function<void()> handler, CommandUpdate update = {});
    // The same for a command that replaces the board (or changes it the way a
    // board change does): it waits while the front end is busy, as a hand-over does.
    void BindBoardCommand(int id, std::function<void()> handler, CommandUpdate update = {});
    // Puts a pane's contents into its dock (ids 142, 171, 220, 222), replacing
    // what was there; the dock owns the widget.
    void SetPaneWidget(int id, QWidget* pWidget);

    // --- Commands (MainFrameCommands.cpp) ---

    // F7 and Alt+F7: the machine restarted where it stands, at a frame boundary.
    void Restart(bool bLong);
    // F5: stops a running machine (the keyboard goes to the debugger pane) or
    // lets a stopped one go on.
    void OnRunStop();
    // Alt+Enter: into or out of full screen; a paused machine stays paused.
    void ToggleFullScreen();
    // Where dialogs and boxes go: the full-screen window while it is shown, so
    // that they are above it, else the main window.
    QWidget* DialogParent();
    // The keys the window's commands own: they never reach the machine, also
    // while their command is disabled.
    bool IsReservedKey(const QKeyEvent& event) const;
    // The command (a menu command or a pane's) whose shortcut the key is; null: none.
    QAction* CommandForKey(const QKeyEvent& event) const;
    // A command's key that reached the window: its command runs, when it is
    // enabled. False: the key is no command's.
    bool RunCommandKey(const QKeyEvent& event);

    // --- State and tape files (MainFrameState.cpp) ---

    // The file dialogs of the state and tape commands (the command id and the
    // folder they open in; the chosen path, empty when cancelled). Tests set
    // their own; by default the program's dialogs run.
    using FileChooser = std::function<QString(int commandId, const QString& folder)>;
    void SetFileChooser(FileChooser chooser) { m_FileChooser = std::move(chooser); }
    // Alt+L, Alt+S, Alt+T.
    void OnLoadState();
    void OnSaveState();
    void OnLoadTape();

    // --- The debugger's panes and commands (MainFrameDebug.cpp) ---
    // The panes' views are made when a debugger pane is first shown (or
    // asked for here), not at start-up.
    CDebugCtrl* DebugListing()
    {
        EnsureDebugViews();
        return m_pDebugCtrl;
    }
    CMemoryDumpCtrl* DumpView()
    {
        EnsureDebugViews();
        return m_pDumpCtrl;
    }
    // The listing from the top address and the dump from the dump address,
    // then the register lists.
    void SetDebugAddresses(uint16_t topAddress, uint16_t dumpAddress);
    // After every change of the board (a new one, a restart, a state loaded,
    // the old one put back): the listing, the dump and the register lists
    // read it again where they stand, and the oscilloscope drops the last
    // board's sound.
    void ShowBoardInDebugViews();
    void RefreshControllerViews();
    void UpdateMemoryControlEditable();
    // The register and memory pane's edits; each is made between two frames
    // and has been made when the call returns. Without a board, nothing.
    void OnSetCpuRegister(int n, uint16_t value);
    void OnSetSystemRegister(int number, uint16_t value);
    void OnSetMemoryWord(uint16_t address, uint16_t value);
    void OnSetMemoryControl(int which, uint16_t value);
    // The address dialog, the breakpoint toggle and run to cursor; the last
    // two do nothing without a selected listing row.
    void OnDebugAddress();
    void OnDebugBreakpoint();
    void OnDebugRunToCursor();

    // --- Files by kind, drops, displays, file types (MainFrameDrop.cpp) ---

    // Opens a file by its extension (any letter case), as a drop on the window
    // or the desktop's "open with" does: program, state, tape and script files
    // go into the pending names and the start routine. A file of another kind
    // changes nothing and says so in the status bar; a file that cannot be read
    // gets a message. True when the start routine took the file.
    [[nodiscard]] bool OpenFileByExtension(const QString& path);
    // A display was added, removed or changed its size: full screen is left.
    void OnDisplayChange();
    // Writes (or removes) the emulator's file types in the user's data folder
    // and says how that went. The menu command asks first.
    [[nodiscard]] bool ApplyDesktopFileTypes(bool bInstall);
    void OnDesktopFileTypes();

    // --- Tape tools (MainFrameTape.cpp) ---

    // The tape pane's recorder, made when the pane is first shown or it is
    // first asked for here (null before Create).
    CTapeControlDlg* TapeControl()
    {
        EnsureTapeControl();
        return m_pTapeControl;
    }
    // Its buttons work only while the machine's tape saves are not emulated.
    void UpdateTapeControls();
    // The tape manager, modal.
    void OnTapeManager();

signals:
    void DebugViewsRefreshRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void BuildActions();
    void BindCommands();
    void BindOptionCommands();
    void BindDebugCommands();
    void BindViewCommands();
    void BindFileCommands();
    QString ChooseFile(int commandId, const QString& folder);
    void BuildReservedKeys();
    void BuildMenuBar();
    void BuildToolBars();
    void BuildStatusBar();
    [[nodiscard]] bool CreateDockingWindows();
    // The Tools menu: the tools of the tools folder (MainFrameTools.cpp).
    void BuildToolsMenu();
    void FillPanesMenu();
    void BuildLockKeyPanes();
    void RestoreUiState();
    void SaveUiState();
    void OnDestroy();
    void OnUiTimerFired();
    // Starts the UI timer and its clock.
    void StartUiTimer();
    // The clock's ticks since they were last taken.
    int TakeUiTicks();
    // Whether the ticks refresh the register panes (an interval, not full screen).
    bool RegistersTick() const;
    // The session's reports.
    void OnCpuStopped();
    void OnBoardChanging();
    void OnBoardChanged();
    void StopUiTimer();
    void RefreshDebugViews();
    void FocusMainWindow();
    QString UiStateFile() const;
    void HandOver(const QStringList& args, const QString& cwd);
    void CreateDebugPanes();
    void EnsureDebugViews();
    void UpdateDebugCommandStates();
    void SaveDebugPaneState(QSettings& state);
    // The listing as wide as its columns, from the screen's share of the
    // window or from a wider window (within the display); and the second
    // half, once a widened window has its size.
    void MakeRoomForListing();
    void GiveListingItsRoom();
    void EditMachine(const std::function<void()>& edit);
    // A file of a kind into its pending name, its folder (absolute, or empty:
    // the configured one) into the settings.
    void SetPendingFile(FILE_KIND kind, const QString& name, const QString& folder);
    // The kind of a file named by the user; false (and it is said why) when it
    // is of none or cannot be read.
    [[nodiscard]] bool TakeFileByKind(const QString& path, FILE_KIND& kind);
    // A message in the first status pane (words with "%1" for the path): the
    // path shortened to the room, never the words, the whole on hover; when
    // the words need it, the performance pane makes room while it shows.
    // Cleared after timeoutMs unless another came.
    void ShowStatusMessage(const QString& words, const QString& path, int timeoutMs);
    void FitStatusMessage();
    static constexpr int kStatusMessageMs = 10000;
    void ConnectDesktop();
    void CreateViewers();
    void BuildViewers();
    void BuildPrintCommands();
    void BuildDiskCommands();
    void BuildTapeTools();
    void EnsureTapeControl();

    CUiMessageBoxHost* m_pBoxHost;
    MAIN_FRAME_OPTIONS m_Options;
    CMachineSession m_Session;

    CScreen* m_pScreen = nullptr; // owned by the view's screen widget
    CKeyInputHandler* m_pKeyHandler = nullptr;
    // The machine's keyboard; it outlives every board (the modes survive a
    // configuration switch).
    std::unique_ptr<CQtKeyInput> m_pKeyInput;
    std::shared_ptr<CSingleInstance> m_pInstance;
    // The boxes of a handed-over command line, shown after its answer.
    CMessageBoxKeeper m_BoxKeeper;
    std::unique_ptr<CBoardViewers> m_pViewers;

    bool m_bEndQuietly = false;
    int m_nHandOverExitCode = 0;

    int m_nMClock = 0;
    int m_nPerfTicks = 0;
    int m_nRegsTicks = 0;
    // The listing's width waiting for the window's widening (0: none).
    int m_nListingRoom = 0;
    int m_nDebugViewRefreshes = 0;
    bool m_bDestroyed = false;
    int m_nLook = 210;

    QTimer m_UiTimer;
    QElapsedTimer m_UiClock;
    qint64 m_nUiClockTicks = 0;
    CQXView* m_pView = nullptr;
    std::map<int, QAction*> m_Actions;
    QIcon m_RunIcon, m_StopIcon;
    std::map<int, std::function<void()>> m_Handlers;
    std::map<int, CommandUpdate> m_Updates;
    // Key and modifiers of every shortcut of the window's commands, with the
    // command (null: a key the window takes without a command).
    struct RESERVED_KEY
    {
        QKeyCombination key;
        QAction* pAction;
    };
    std::vector<RESERVED_KEY> m_ReservedKeys;
    FileChooser m_FileChooser;
    QMenu* m_pToolsMenu = nullptr;
    std::vector<TOOL_INFO> m_Tools;
    QMenu* m_pPanesMenu = nullptr;
    QToolBar* m_pToolBar = nullptr;
    QToolBar* m_pSoundToolBar = nullptr;
    QToolBar* m_pDebugToolBar = nullptr;
    std::vector<QToolBar*> m_ToolBars;
    std::unique_ptr<CToolbarSet> m_pToolbarSet;
    std::function<void(CCustomizeToolbarsDlg&)> m_CustomizeRunner;
    CSliderButton* m_pVolume = nullptr;
    std::unique_ptr<CLockKeyPanes> m_pLockKeys;
    QLabel* m_StatusPanes[kStatusPaneCount] = {};
    // The first pane's message as given, fitted again whenever the pane's width changes.
    QString m_strStatusWords;
    QString m_strStatusPath;
    QTimer m_StatusTimer;
    bool m_bPerformanceYields = false;
    std::map<int, QDockWidget*> m_Panes;
    CDebugCtrl* m_pDebugCtrl = nullptr;
    CMemoryDumpCtrl* m_pDumpCtrl = nullptr;
    std::unique_ptr<CDumpEditTarget> m_pDumpEdits;
    CTapeControlDlg* m_pTapeControl = nullptr;
    CFileDropTarget* m_pDropTarget = nullptr;

    // Kept between print commands for the program's run.
    std::unique_ptr<QPrinter> m_pPrinter;
    QString m_strPrintTitle;
    bool m_bPrintScreen = true;
    bool m_bPrintInverse = true;
};
