// The main frame's commands: restart and clock, the sound devices and the
// options, run, stop and the steps, the register-dump interval, the view modes
// and full screen, and the keys the commands own.
//
// A command that toggles an option changes the device or board flag and the
// setting together (the settings reach the file at exit). Changes to the
// running board are made between two frames, on the emulation thread.
#include "program/MainFrame.h"

#include "board/MotherBoard.h"
#include "commands/CommandTable.h"
#include "screen/Screen.h"
#include "settings/Config.h"
#include "view/ScreenWidget.h"

#include <QAction>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <iterator>

namespace
{
// The register-dump interval of each item of its submenu, in item order.
constexpr int kDumpIntervals[] = {0, 1, 2, 3, 4, 5, 10, 15, 20, 25, 50};
static_assert(std::size(kDumpIntervals) == ID_DEBUG_DUMP_INTERVAL_LAST - ID_DEBUG_DUMP_INTERVAL_FIRST + 1);

// Keys that the window takes although no command of the table names them: the
// edit keys of the view's menu and Alt+F12, which has no command.
const char* const kOtherReservedKeys[] = {"Alt+Backspace", "Shift+Del", "Ctrl+Ins", "Shift+Ins", "Alt+F12"};

constexpr Qt::KeyboardModifiers kShortcutModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier;

void SetState(QAction& action, bool enabled, bool checked)
{
    action.setEnabled(enabled);
    action.setChecked(checked);
}
} // namespace

void CMainFrame::BindCommands()
{
    BindFileCommands();
    BindOptionCommands();
    BindDebugCommands();
    BindViewCommands();

    // Configuration: restart and the clock.
    auto haveBoard = [this](QAction& a) { a.setEnabled(Board() != nullptr); };
    BindBoardCommand(
        ID_CPU_RESTART, [this] { Restart(false); }, haveBoard);
    BindBoardCommand(
        ID_CPU_LONG_RESTART, [this] { Restart(true); }, haveBoard);
    auto changeClock = [this](void (*change)(CMotherBoard&))
    {
        return [this, change]
        {
            if (CMotherBoard* pBoard = Board())
                m_Session.EmulationThread().RunAtFrameBoundary([pBoard, change] { change(*pBoard); });
        };
    };
    BindCommand(ID_CPU_ACCELERATE, changeClock([](CMotherBoard& b) { b.IncreaseFrequency(); }),
                [this](QAction& a) { a.setEnabled(Board() && Board()->CanIncreaseFrequency()); });
    BindCommand(ID_CPU_SLOWDOWN, changeClock([](CMotherBoard& b) { b.DecreaseFrequency(); }),
                [this](QAction& a) { a.setEnabled(Board() && Board()->CanDecreaseFrequency()); });
    BindCommand(ID_CPU_NORMAL_SPEED,
                changeClock([](CMotherBoard& b) { b.SetClock(b.GetBaseFrequency(), 1.0); }), haveBoard);
}

void CMainFrame::BindOptionCommands()
{
    // The sound devices: the Covox and the AY share the port, so turning one
    // on turns the other off.
    struct DEVICE_TOGGLE
    {
        int id;
        std::atomic<bool>& setting;
        std::function<bool()> get;
        std::function<void(bool)> set;
    };
    const DEVICE_TOGGLE toggles[] = {
        {ID_OPTIONS_SPEAKER, g_Config.m_bSpeaker, [this] { return m_Session.Speaker().IsEnabled(); },
         [this](bool on) { m_Session.Speaker().SetEnabled(on); }},
        {ID_OPTIONS_COVOX, g_Config.m_bCovox, [this] { return m_Session.Covox().IsEnabled(); },
         [this](bool on)
         {
             m_Session.Covox().SetEnabled(on);
             if (on)
             {
                 m_Session.AY().SetEnabled(false);
                 g_Config.m_bAY8910 = false;
             }
         }},
        {ID_OPTIONS_STEREO_COVOX, g_Config.m_bStereoCovox, [this] { return m_Session.Covox().IsStereo(); },
         [this](bool on) { m_Session.Covox().SetStereo(on); }},
        {ID_OPTIONS_AY8910, g_Config.m_bAY8910, [this] { return m_Session.AY().IsEnabled(); },
         [this](bool on)
         {
             m_Session.AY().SetEnabled(on);
             if (on)
             {
                 m_Session.Covox().SetEnabled(false);
                 g_Config.m_bCovox = false;
             }
         }},
        {ID_OPTIONS_SPEAKER_FILTER, g_Config.m_bSpeakerFilter,
         [this] { return m_Session.Speaker().IsFilterEnabled(); },
         [this](bool on) { m_Session.Speaker().SetFilterEnabled(on); }},
        {ID_OPTIONS_COVOX_FILTER, g_Config.m_bCovoxFilter,
         [this] { return m_Session.Covox().IsFilterEnabled(); },
         [this](bool on) { m_Session.Covox().SetFilterEnabled(on); }},
        {ID_OPTIONS_AY8910_FILTER, g_Config.m_bAY8910Filter,
         [this] { return m_Session.AY().IsFilterEnabled(); },
         [this](bool on) { m_Session.AY().SetFilterEnabled(on); }},
    };
    for (const DEVICE_TOGGLE& t : toggles)
    {
        std::atomic<bool>* setting = &t.setting;
        BindCommand(
            t.id,
            [get = t.get, set = t.set, setting]
            {
                const bool on = !get();
                set(on);
                *setting = on;
            },
            [get = t.get](QAction& a) { SetState(a, true, get()); });
    }

    // Settings read where they are used (the keyboard, the floppy boards, the
    // tape routine, the UI timer).
    struct SETTING_TOGGLE
    {
        int id;
        std::atomic<bool>& setting;
    };
    const SETTING_TOGGLE settings[] = {
        {ID_OPTIONS_EMULATE_KEYBOARD, g_Config.m_bEmulateKeyboard},
        {ID_OPTIONS_JOYSTICK, g_Config.m_bJoystick},
        {ID_OPTIONS_EMULATE_FDD_IO, g_Config.m_bEmulateFDDIO},
        {ID_OPTIONS_EMULATE_LOAD_TAPE, g_Config.m_bEmulateLoadTape},
        {ID_DEBUG_PAUSE_AFTER_START, g_Config.m_bPauseCPUAfterStart},
    };
    for (const SETTING_TOGGLE& t : settings)
    {
        std::atomic<bool>* setting = &t.setting;
        BindCommand(
            t.id, [setting] { *setting = !setting->load(); },
            [setting](QAction& a) { SetState(a, true, setting->load()); });
    }
    BindCommand(
        ID_OPTIONS_EMULATE_SAVE_TAPE,
        [this]
        {
            g_Config.m_bEmulateSaveTape = !g_Config.m_bEmulateSaveTape.load();
            UpdateTapeControls();
        },
        [](QAction& a) { SetState(a, true, g_Config.m_bEmulateSaveTape.load()); });
    // The saves folder takes the machine's own writes only.
    BindCommand(
        ID_OPTIONS_USE_SAVES_DIR, [] { g_Config.m_bUseSavesDir = !g_Config.m_bUseSavesDir; },
        [](QAction& a) { SetState(a, g_Config.m_bEmulateSaveTape.load(), g_Config.m_bUseSavesDir); });
    BindCommand(
        ID_OPTIONS_SHOW_PERFORMANCE,
        [this]
        {
            g_Config.m_bShowPerformance = !g_Config.m_bShowPerformance.load();
            if (!g_Config.m_bShowPerformance.load())
                m_StatusPanes[5]->clear();
        },
        [](QAction& a) { SetState(a, true, g_Config.m_bShowPerformance.load()); });
}

void CMainFrame::BindDebugCommands()
{
    BindCommand(
        ID_DEBUG_RUN_STOP, [this] { OnRunStop(); }, [this](QAction& a) { a.setEnabled(Board() != nullptr); });
    auto whileStopped = [this](QAction& a) { a.setEnabled(Board() && !Board()->IsRunning()); };
    BindCommand(
        ID_DEBUG_STEP_INTO,
        [this]
        {
            if (Board() && !Board()->IsRunning())
                Board()->StepInto();
        },
        whileStopped);
    BindCommand(
        ID_DEBUG_STEP_OVER,
        [this]
        {
            if (Board() && !Board()->IsRunning())
                Board()->StepOver();
        },
        whileStopped);
    BindCommand(
        ID_DEBUG_STEP_OUT,
        [this]
        {
            if (Board() && !Board()->IsRunning())
                Board()->StepOut();
        },
        whileStopped);

    // The interval the UI timer refreshes the register panes at; a value the
    // menu does not offer becomes "none".
    for (int i = 0; i < static_cast<int>(std::size(kDumpIntervals)); i++)
    {
        const int value = kDumpIntervals[i];
        BindCommand(
            ID_DEBUG_DUMP_INTERVAL_FIRST + i,
            [this, value]
            {
                g_Config.m_nRegistersDumpInterval = value;
                m_nRegsTicks = 0;
            },
            [value](QAction& a)
            {
                if (std::find(std::begin(kDumpIntervals), std::end(kDumpIntervals),
                              g_Config.m_nRegistersDumpInterval) == std::end(kDumpIntervals))
                    g_Config.m_nRegistersDumpInterval = 0;
                SetState(a, true, g_Config.m_nRegistersDumpInterval == value);
            });
    }

    // The board turns its question off when the user answers Ignore; the
    // setting follows it before it is shown.
    BindCommand(
        ID_DEBUG_ACCESS_DIALOG,
        [this]
        {
            const bool on = !g_Config.m_bShowAccessViolationDialog.load();
            g_Config.m_bShowAccessViolationDialog = on;
            if (Board())
                Board()->SetAccessDialog(on);
        },
        [this](QAction& a)
        {
            if (Board())
                g_Config.m_bShowAccessViolationDialog = Board()->IsAccessDialogOn();
            SetState(a, true, g_Config.m_bShowAccessViolationDialog.load());
        });
}

void CMainFrame::BindViewCommands()
{
    BindCommand(
        ID_VIEW_COLOR_MODE,
        [this]
        {
            if (!m_pScreen)
                return;
            const bool on = !m_pScreen->m_bColorMode.load();
            m_pScreen->m_bColorMode = on;
            g_Config.m_bColorMode = on;
        },
        [this](QAction& a)
        { SetState(a, m_pScreen != nullptr, m_pScreen && m_pScreen->m_bColorMode.load()); });
    BindCommand(
        ID_VIEW_ADAPTIVE_BW,
        [this]
        {
            if (!m_pScreen)
                return;
            const bool on = !m_pScreen->m_bAdaptiveGrey.load();
            m_pScreen->m_bAdaptiveGrey = on;
            g_Config.m_bAdaptBWMode = on;
        },
        [this](QAction& a)
        { SetState(a, m_pScreen != nullptr, m_pScreen && m_pScreen->m_bAdaptiveGrey.load()); });
    BindCommand(ID_VIEW_FULL_SCREEN, [this] { ToggleFullScreen(); });
}

void CMainFrame::Restart(bool bLong)
{
    if (!Board())
        return;
    m_nPerfTicks = 0;
    m_nMClock = 0;
    m_Session.Restart(bLong);
}

void CMainFrame::OnRunStop()
{
    if (!Board())
        return;
    if (Board()->IsRunning())
    {
        m_Session.Stop();
        // The debugger's listing takes the keyboard, when it is shown.
        if (QDockWidget* pDock = Pane(ID_VIEW_DEBUG_PANE); pDock && pDock->isVisible() && pDock->widget())
            pDock->widget()->setFocus();
    }
    else
    {
        m_Session.Run();
        FocusMainWindow();
    }
}

void CMainFrame::ToggleFullScreen()
{
    CScreenWidget* pScreen = ScreenWidget();
    if (!pScreen)
        return;
    if (pScreen->IsFullScreen())
    {
        pScreen->LeaveFullScreen();
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
        FocusMainWindow();
    }
    else
        pScreen->EnterFullScreen();
    g_Config.m_bFullscreenMode = pScreen->IsFullScreen();
    // Either way the machine runs after the switch, a paused one too: a still
    // picture filling the screen would pass for a hang.
    m_Session.Run();
    UpdateCommandStates();
}

QWidget* CMainFrame::DialogParent()
{
    if (CScreenWidget* pScreen = ScreenWidget(); pScreen && pScreen->IsFullScreen())
        return pScreen->FullScreenWindow();
    return this;
}

void CMainFrame::BuildReservedKeys()
{
    auto add = [this](const QKeySequence& sequence, QAction* pAction)
    {
        if (!sequence.isEmpty())
            m_ReservedKeys.push_back({sequence[0], pAction});
    };
    for (const COMMAND_INFO& c : GetCommandTable())
        if (*c.strShortcut)
            add(QKeySequence(QString::fromUtf8(c.strShortcut), QKeySequence::PortableText), Action(c.nId));
    for (const char* key : kOtherReservedKeys)
        add(QKeySequence(QString::fromUtf8(key), QKeySequence::PortableText), nullptr);
}

bool CMainFrame::IsReservedKey(const QKeyEvent& event) const
{
    const QKeyCombination pressed(event.modifiers() & kShortcutModifiers, Qt::Key(event.key()));
    return std::any_of(m_ReservedKeys.begin(), m_ReservedKeys.end(),
                       [pressed](const RESERVED_KEY& k) { return k.key == pressed; }) ||
           CommandForKey(event) != nullptr;
}

QAction* CMainFrame::CommandForKey(const QKeyEvent& event) const
{
    const QKeyCombination pressed(event.modifiers() & kShortcutModifiers, Qt::Key(event.key()));
    for (const RESERVED_KEY& k : m_ReservedKeys)
        if (k.key == pressed && k.pAction)
            return k.pAction;
    // The panes' keys (Alt+M, Alt+D, Alt+C, Alt+O).
    for (const auto& [id, pDock] : m_Panes)
    {
        const QKeySequence key = pDock->toggleViewAction()->shortcut();
        if (!key.isEmpty() && key[0] == pressed)
            return pDock->toggleViewAction();
    }
    return nullptr;
}

bool CMainFrame::RunCommandKey(const QKeyEvent& event)
{
    QAction* pAction = CommandForKey(event);
    if (!pAction)
        return false;
    // Only a key the shortcuts let through comes here: Qt's xcb platform does
    // not match the keypad's keys (they come with the keypad modifier) nor
    // Scroll Lock to their shortcuts. The command runs as its shortcut would
    // have run it; a disabled command's key is the window's all the same.
    if (pAction->isEnabled() && (!event.isAutoRepeat() || pAction->autoRepeat()))
        pAction->trigger();
    return true;
}
