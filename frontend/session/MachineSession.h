#pragma once
// The running machine, below the window that shows it: the board and its sound
// devices, the sound output, the tape and the monitor's tape routine on program
// files, the debugger, the script runner, the emulation thread with its request
// channel, and the busy guard. It answers the board's calls (CBoardHost), on
// the emulation thread, and those that must be answered before the board goes
// on are carried to the UI thread by the request channel, which stopping the
// thread cancels, so that neither a board change nor the shut-down can wait
// for a thread that waits for the UI.
//
// The rules of the two threads are kept here: the UI thread touches the
// running board only through work posted to the emulation thread (run between
// two frames), through the board's atomics, or while no thread runs. The
// window listens to the signals and asks the session to do things; the
// session runs without any window (a test, a headless tool).
#include "board/BoardHost.h"
#include "input/ScriptRunner.h"
#include "qxdebug/Debugger.h"
#include "session/BusyGuard.h"
#include "session/EmulationThread.h"
#include "session/UiRequestChannel.h"
#include "settings/Configurations.h"
#include "sound/Covox.h"
#include "sound/EMU2149.h"
#include "sound/Speaker.h"
#include "tape/Tape.h"
#include "tapetools/TapeRoutine.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CKeyboardState;
class CMotherBoard;
class CQxSound;
class CScreen;
class CUiMessageBoxHost;
class CWaveDevice;
class QWidget;

class CMachineSession : public QObject, public CBoardHost
{
    Q_OBJECT
public:
    // Makes the sound output's device; empty: the SDL device.
    using WaveDeviceMaker = std::function<std::unique_ptr<CWaveDevice>()>;

    // pBoxHost (may be null): the core's boxes as Qt boxes; the session hands it
    // the request channel, so that a box asked for on the emulation thread
    // shows on the UI thread.
    explicit CMachineSession(CUiMessageBoxHost* pBoxHost = nullptr, WaveDeviceMaker makeWaveDevice = {});
    ~CMachineSession() override;
    CMachineSession(const CMachineSession&) = delete;
    CMachineSession& operator=(const CMachineSession&) = delete;

    // The thread stopped, held work dropped, the board and the sound output
    // gone (the program is ending). Called again by the destructor.
    void Shutdown();

    // --- What the window lends (all optional) ---

    // The screen the board draws into (owned by the window's view).
    void SetScreen(CScreen* pScreen) { m_pScreen = pScreen; }
    CScreen* Screen() const { return m_pScreen; }
    // The machine's keyboard state (owned by the window's key input): its held
    // keys are let go after the tape routine, СУ changes the restart address.
    void SetKeyboard(CKeyboardState* pKeyboard) { m_pKeyboard = pKeyboard; }
    // Where the tape routine's dialogs go.
    void SetDialogParent(std::function<QWidget*()> provider) { m_DialogParent = std::move(provider); }
    // What the window draws of the running machine on the emulation thread:
    // once every pass (the memory map's copies), once every frame of sound
    // (the oscilloscope), and the oscilloscope's context made anew when a board
    // is attached. Set them while no thread runs.
    struct VIEW_HOOKS
    {
        std::function<void()> everyPass;
        std::function<void(const int16_t* pFrame, int nSamples)> drawWave;
        std::function<void()> recreateScope;
    };
    void SetViewHooks(VIEW_HOOKS hooks);

    // --- Sound and its devices ---

    // The sound output on its device, at the configured volume, given to the
    // machine that runs (between two frames) and to every board after it.
    // Once: a second call, or one after Shutdown, does nothing.
    void OpenSound();
    // The same, with the system's device (no maker given) opened once SDL is
    // loaded and its audio started on a thread of their own, which this
    // starts: it returns at once, and the sound opens on this thread when
    // they are over. With a maker's device it opens at once.
    void OpenSoundAhead();
    CQxSound* Sound() const { return m_pSound.get(); }
    void SetVolume(int value);
    CSpeaker& Speaker() { return m_Speaker; }
    CCovox& Covox() { return m_Covox; }
    CEMU2149& AY() { return m_AY; }
    // The settings into the sound devices, and the configured model's board class.
    void ApplyConfigToDevices();
    BOARD_TYPE ConfiguredBoardType() const { return m_nConfiguredBoardType; }

    // --- Boards ---

    CMotherBoard* Board() const { return m_pBoard.get(); }
    // Replaces the board by a new one of the type; with bStart also starts the
    // thread and runs or pauses the machine. On failure the previous board, if
    // any, is put back as it was.
    [[nodiscard]] bool CreateBoard(BOARD_TYPE type, bool bStart);
    // Wires the board to the screen, sound, devices, debugger, script runner
    // and this session. bResetClock: the configured "CPU Frequency" replaces its clocks.
    void AttachBoard(CMotherBoard& board, bool bResetClock = true);
    // Selects a row of the configuration table and builds its board. When that
    // fails, the previous configuration and board stay (without a board, the
    // caller cannot go on).
    [[nodiscard]] bool SelectConfiguration(int row);
    // F7 and Alt+F7: the machine restarted where it stands, at a frame boundary,
    // then run or paused as the pause option says.
    void Restart(bool bLong);
    // The machine stopped (the Stop command, the pause after a start): the
    // processor ends the instruction under way, and the stop is reported once,
    // from the emulation thread between two frames (at once while no thread
    // runs), so that CpuStopped's listeners read a processor that stands still.
    void Stop();
    // The machine set running (the Run command, the start), and the commands told.
    void Run();
    // Loads a machine-state file into a new board of the type stored in it and
    // runs it. On failure, which is said, the previous board, if any, goes on
    // as it was (running or paused).
    [[nodiscard]] bool LoadStateFile(const QString& path);
    // The machine saved between two frames, with the screen's picture as its
    // preview, then run (also when it was paused) unless the file could not
    // even be made; a failure is said (true without a board: nothing to save).
    [[nodiscard]] bool SaveStateFile(const QString& path);
    // A tape file (.tap, .wav) into the tape, rewound and playing; the old tape
    // stays when it does not load, which is said (bSayWhy: in one line, for a
    // tape named at the start).
    [[nodiscard]] bool LoadTape(const QString& path, bool bSayWhy = false);
    // The board's drives from the settings, with the emulation thread stopped
    // around it and the machine left running or paused as it was. The reasons
    // of the named drives that could not be mounted, one line each.
    [[nodiscard]] QStringList RemountDrives();

    // --- The emulation thread ---

    [[nodiscard]] bool StartEmulationThread();
    void StopEmulationThread();
    // The thread (EmulationStarted) and the machine running.
    void StartEmulation();
    // The thread stopped (EmulationStopped) and the machine with it, silently.
    void StopEmulation();
    CEmulationThread& EmulationThread() { return m_EmulationThread; }
    CUiRequestChannel& RequestChannel() { return m_Channel; }
    // Busy while a board change, a state load, a request of the emulation
    // thread or a command line is under way; hand-overs, drops and commands
    // that replace the board go through its RunOrHold.
    CBusyGuard& Guard() { return m_Guard; }
    // fn with the board of the moment (null: none), run on the emulation thread
    // between two passes.
    void PostToBoard(std::function<void(CMotherBoard*)> fn);
    // A change of the machine made where it is safe: inside a request the
    // emulation thread waits on, at once (the thread stands still); otherwise
    // between two frames (at once while no thread runs). Made when it returns.
    void EditMachine(const std::function<void()>& edit);

    // --- The processor's run state ---

    // Times the processor's stop has been reported (CpuStopped).
    int CpuStoppedCount() const { return m_nCpuStoppedCount; }

    // --- The parts ---

    CDebugger& Debugger() { return m_Debugger; }
    // Played into and recorded from the machine's tape port by the board, on the
    // emulation thread; loads hold that thread at a frame boundary.
    CTape& Tape() { return m_Tape; }
    // The monitor's tape routine on program files (its dialogs can be replaced).
    CTapeRoutine& TapeRoutine() { return m_TapeRoutine; }
    // Types the started script into the board, driven after every frame.
    CScriptRunner& ScriptRunner() { return m_ScriptRunner; }

    // --- The start routine ---

    // Started with a program file: it types the monitor's load command.
    static constexpr const char* kAutorunScript = "autorun/monitor_load.qxscript";
    // The pending files started: a state file loads its machine; otherwise at
    // the first start, or with a program file, a new board is built, and its
    // tape loaded; later a tape alone goes into the running machine. The
    // script named is started (none: the one typing ends) unless only a tape
    // came. True when a board was built or a state loaded. Failures are said.
    [[nodiscard]] bool StartFromPendingFiles(bool bFirstStart, bool bSayWhyTapeFails = false);
    // A pending program file or script that cannot be used is said and
    // dropped before anything changes.
    void DropUnusablePendingFiles();
    // The runner types the script into the board from its next frame; an empty
    // name ends a script that is typing.
    void StartScript(const QString& folder, const QString& name);
    const QString& StartedScriptFolder() const { return m_strStartedScriptFolder; }
    const QString& StartedScript() const { return m_strStartedScript; }

    // File names without folder (the folders went into the settings); empty:
    // none. They stay set after the start: the tape routine reads the program.
    QString m_strPendingBin;
    QString m_strPendingMsf;
    QString m_strPendingTape;
    QString m_strPendingScript;

    // --- CBoardHost (emulation thread) ---
    void OnTapeRoutine(CMotherBoard& board) override;
    void OnCpuStopped(CMotherBoard& board) override;
    void PlayTapeFrame(int16_t* pFrame, int nSamples) override;
    void RecordTapeFrame(const int16_t* pFrame, int nSamples) override;
    void DrawWave(const int16_t* pFrame, int nSamples) override;
    void RecreateScopeContext() override;

signals:
    // Every signal comes on the UI thread.

    // A board is about to be replaced or removed: nothing may read it any more
    // (the windows on its memory close). Pairs with BoardChanged; they nest.
    void BoardChanging();
    // The board change is over: the board there is now (maybe the old one put
    // back, maybe none) is attached.
    void BoardChanged();
    // A new board was built and attached.
    void BoardCreated();
    // The machine changed under the views (a new board, a restart, a state
    // loaded, the old board put back): the listing, the dump and the registers
    // read it again where they stand.
    void MachineChanged();
    // The processor stopped; the board holds still while this runs.
    void CpuStopped();
    // The session ran or paused the machine itself (a new board, a state
    // loaded, a restart): the commands' states follow.
    void RunStateChanged();
    // The thread started or stopped running passes.
    void EmulationStarted();
    void EmulationStopped();
    // Something the user must be told (a file that did not load, and why), with
    // the box's buttons and icon (MB_*). Nobody listening: it goes to the
    // core's message box, which without a host is the standard error.
    void Message(const QString& text, unsigned style);
    // Something the user should know without a box (the drives a loaded state
    // replaced): a line for the status bar.
    void StatusNote(const QString& text);

private:
    void Say(const QString& text, unsigned style);
    void HandleCpuStopped();
    void OnTapeTrap();
    // The board change's signals, around a scope.
    class CBoardChange
    {
    public:
        explicit CBoardChange(CMachineSession& session);
        ~CBoardChange();

    private:
        CMachineSession& m_Session;
    };
    // Puts the board back on the thread after a failed replacement; bRun: it runs.
    void ResumeBoard(bool bHadThread, bool bRun);

    CUiMessageBoxHost* m_pBoxHost;
    WaveDeviceMaker m_MakeWaveDevice;
    CBusyGuard m_Guard{this};
    CUiRequestChannel m_Channel;

    std::unique_ptr<CMotherBoard> m_pBoard;
    std::unique_ptr<CQxSound> m_pSound;
    // The session for SDL's thread to queue the opening to, until Shutdown.
    struct SOUND_AHEAD
    {
        std::mutex mutex;
        CMachineSession* pSession = nullptr;
    };
    std::shared_ptr<SOUND_AHEAD> m_pSoundAhead;
    CScreen* m_pScreen = nullptr;
    CKeyboardState* m_pKeyboard = nullptr;
    std::function<QWidget*()> m_DialogParent;
    VIEW_HOOKS m_Views;
    CSpeaker m_Speaker;
    CCovox m_Covox;
    CEMU2149 m_AY;
    // Breakpoints and stepping; it follows the board that is attached.
    CDebugger m_Debugger;
    CTape m_Tape;
    CScriptRunner m_ScriptRunner;
    CTapeRoutine m_TapeRoutine;
    // Last: the thread is stopped before any of the parts it uses goes.
    CEmulationThread m_EmulationThread;

    QString m_strStartedScriptFolder;
    QString m_strStartedScript;
    BOARD_TYPE m_nConfiguredBoardType = BOARD_10;
    int m_nSamplesPerFrame = 882;
    int m_nCpuStoppedCount = 0;
    bool m_bShutDown = false;
};
