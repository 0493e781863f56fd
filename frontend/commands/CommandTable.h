#pragma once
// The main frame's commands and the layout of its menu bar and toolbars, as data:
// the frame builds its actions, menus and toolbars from these tables and binds
// handlers by command id. A command without a handler stays visible and disabled.
#include <span>

enum COMMAND_KIND
{
    CMD_PLAIN,
    CMD_CHECK,
    CMD_RADIO,
};

struct COMMAND_INFO
{
    int nId;
    const char* strText;     // menu text, "&" before the mnemonic
    const char* strShortcut; // portable key text, "" for none
    COMMAND_KIND nKind;
    // The picture (":/icons/<name>.svg"); "" for the items whose text is the
    // value they choose (the looks, the register-dump intervals).
    const char* strIcon;
};

// The key as the menus write it ("Num+", "Scroll Lock", "Alt+Enter"), or
// null where Qt's own name of the shortcut reads the same.
const char* CommandKeyLabel(const COMMAND_INFO& command);

// One item of a menu: a command, a separator (id 0) or the start and end of a
// submenu (MENU_SUBMENU with its title, MENU_END).
enum : int
{
    MENU_SEPARATOR = 0,
    MENU_SUBMENU = -1,
    MENU_END = -2,
    MENU_PANES = -3, // the toolbars and panes list (the placeholder item 59392)
};

struct MENU_ITEM
{
    int nId;
    const char* strTitle; // submenus only
};

struct MENU_INFO
{
    const char* strTitle;
    std::span<const MENU_ITEM> items;
};

// Command ids the front end refers to by name.
enum : int
{
    ID_APP_LOOK_2000 = 205,
    ID_APP_LOOK_WIN7 = 219,
    ID_VIEW_CUSTOMIZE = 126,
    ID_VIEW_DEBUG_PANE = 142,
    ID_VIEW_DUMP_PANE = 171,
    ID_VIEW_TAPE_PANE = 220,
    ID_VIEW_OSC_PANE = 222,
    ID_FILE_LOAD_STATE = 32778,
    ID_FILE_SAVE_STATE = 32780,
    ID_FILE_LOAD_TAPE = 32779,
    ID_FILE_SCREENSHOT = 32844,
    ID_FILE_PRINT = 32842,
    ID_FILE_PRINT_SETUP = 57606,
    ID_APP_EXIT = 57665,
    ID_APP_ABOUT = 57664,
    ID_CPU_RESTART = 32781,
    ID_CPU_LONG_RESTART = 32858,
    ID_CPU_ACCELERATE = 32791,
    ID_CPU_SLOWDOWN = 32790,
    ID_CPU_NORMAL_SPEED = 32792,
    ID_DEBUG_RUN_STOP = 32808,
    ID_SOUND_VOLUME = 32855,
    ID_VIEW_STATUS_BAR = 59393,
    ID_VIEW_PANES_PLACEHOLDER = 59392,
    ID_VIEW_COLOR_MODE = 32819,
    ID_VIEW_FULL_SCREEN = 32822,
    ID_VIEW_ADAPTIVE_BW = 32818,
    ID_TAPE_RECORD = 32771,
    ID_OPTIONS_SPEAKER = 32802,
    ID_OPTIONS_COVOX = 32800,
    ID_OPTIONS_STEREO_COVOX = 32805,
    ID_OPTIONS_AY8910 = 32799,
    ID_OPTIONS_SPEAKER_FILTER = 32804,
    ID_OPTIONS_COVOX_FILTER = 32794,
    ID_OPTIONS_AY8910_FILTER = 32793,
    ID_OPTIONS_EMULATE_KEYBOARD = 32796,
    ID_OPTIONS_JOYSTICK = 32801,
    ID_OPTIONS_EMULATE_FDD_IO = 32845,
    ID_OPTIONS_USE_SAVES_DIR = 32807,
    ID_OPTIONS_EMULATE_LOAD_TAPE = 32797,
    ID_OPTIONS_EMULATE_SAVE_TAPE = 32798,
    ID_OPTIONS_DISK_MANAGER = 32795,
    ID_OPTIONS_TAPE_MANAGER = 32806,
    ID_OPTIONS_FILE_TYPES = 32900, // the emulator's file types on the desktop
    ID_OPTIONS_SHOW_PERFORMANCE = 32803,
    ID_DEBUG_STEP_INTO = 32815,
    ID_DEBUG_STEP_OVER = 32817,
    ID_DEBUG_STEP_OUT = 32816,
    ID_DEBUG_RUN_TO_CURSOR = 32813,
    ID_DEBUG_BREAKPOINT = 32809,
    ID_DEBUG_BREAKPOINT_CONDITION = 32810,
    ID_DEBUG_ADDRESS = 32814,
    ID_DEBUG_MEMORY_MAP = 32850,
    ID_DEBUG_DUMP_INTERVAL_FIRST = 32831, // "Нет" (0) ... 32841 (50)
    ID_DEBUG_DUMP_INTERVAL_LAST = 32841,
    ID_DEBUG_ACCESS_DIALOG = 32828,
    ID_DEBUG_PAUSE_AFTER_START = 32829,
};

// Every command of the menus and toolbars.
std::span<const COMMAND_INFO> GetCommandTable();
// nullptr for an id that is not in the table.
const COMMAND_INFO* FindCommand(int id);

// The top-level menus in order.
std::span<const MENU_INFO> GetMenuBarLayout();

// The three toolbars: command ids in order, 0 for a separator.
std::span<const int> GetMainToolbarLayout();
std::span<const int> GetSoundToolbarLayout();
std::span<const int> GetDebugToolbarLayout();

// The configuration command of each row of the configuration table (32857 has
// no menu item).
extern const int g_ConfigurationCommands[13];

// The application looks 205-219 (211-214 do not exist).
bool IsApplicationLook(int id);
