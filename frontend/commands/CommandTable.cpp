/*
 * Holds the program's commands and their arrangement in menus and toolbars as constant tables,
 * with the look-ups over them. A command's text, key, kind and icon name are written once, in
 * kCommands; the menus and toolbars refer to it by id alone, and FindCommand leads from such an id
 * back to the row. The getters hand out views of static arrays, so nothing is copied and the views
 * stay valid while the program runs. A new command needs its row first, then its id in each layout
 * that should show it.
 */
#include "commands/CommandTable.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace
{
// One row for each command: id, text, key, kind and icon name. Ids must differ, since FindCommand
// returns the first match. A missing key is written "" and not null, because CommandKeyLabel reads
// the field as a string. The order of rows does not set the order of a menu: 32803 comes last
// among the options here but before the file types in kOptionsMenu. CMD_RADIO does not say which
// commands exclude one another; g_ConfigurationCommands lists the machines, and IsApplicationLook
// tells the looks.
const COMMAND_INFO kCommands[] = {
    // File
    {ID_FILE_LOAD_STATE, "&Загрузить состояние...", "Alt+L", CMD_PLAIN, "state-load"},
    {ID_FILE_SAVE_STATE, "&Сохранить состояние...", "Alt+S", CMD_PLAIN, "state-save"},
    {ID_FILE_LOAD_TAPE, "Загрузить &ленту...", "Alt+T", CMD_PLAIN, "tape-load"},
    {ID_FILE_SCREENSHOT, "Скриншот", "F12", CMD_PLAIN, "screenshot"},
    {ID_FILE_PRINT, "&Печать...", "Alt+P", CMD_PLAIN, "print"},
    {ID_FILE_PRINT_SETUP, "Нас&тройка печати...", "", CMD_PLAIN, "print-setup"},
    {ID_APP_EXIT, "В&ыход", "Alt+F4", CMD_PLAIN, "exit"},
    // Configuration
    {ID_CPU_RESTART, "&Рестарт QX", "F7", CMD_PLAIN, "restart"},
    {ID_CPU_LONG_RESTART, "&Длинный рестарт QX", "Alt+F7", CMD_PLAIN, "long-restart"},
    {32782, "Старт QX0010(01)", "", CMD_RADIO, "machine"},
    {32785, "Старт QX0010(01) + блок Фокал-МСТД", "", CMD_RADIO, "machine-controller"},
    {32783, "Старт QX0010(01) + доп. 32кб ОЗУ", "", CMD_RADIO, "machine-controller"},
    {32853, "Старт QX0010(01) + стандартный КНГМД", "", CMD_RADIO, "machine-disk"},
    {32784, "Старт QX0010(01) + контроллер A16M", "", CMD_RADIO, "machine-controller"},
    {32843, "Старт QX0010(01) + контроллер SMK512", "", CMD_RADIO, "machine-controller"},
    {32854, "Старт QX0011 (+МСТД)", "", CMD_RADIO, "machine"},
    {32856, "Старт QX0011 + стандартный КНГМД", "", CMD_RADIO, "machine-disk"},
    {32857, "", "", CMD_RADIO, "machine-controller"},
    {32786, "Старт QX0011М (+МСТД)", "", CMD_RADIO, "machine"},
    {32787, "Старт QX0011М + стандартный КНГМД", "", CMD_RADIO, "machine-disk"},
    {32788, "Старт QX0011М + контроллер A16M", "", CMD_RADIO, "machine-controller"},
    {32789, "Старт QX0011М + контроллер SMK512", "", CMD_RADIO, "machine-controller"},
    {ID_CPU_ACCELERATE, "&Ускорить", "Num++", CMD_PLAIN, "speed-up"},
    {ID_CPU_SLOWDOWN, "&Замедлить", "Num+-", CMD_PLAIN, "slow-down"},
    {ID_CPU_NORMAL_SPEED, "&Стандартная скорость", "Num+*", CMD_PLAIN, "speed-normal"},
    // Options
    {32802, "Включить &Speaker", "F2", CMD_CHECK, "speaker"},
    {32800, "Включить &Covox", "F3", CMD_CHECK, "covox"},
    {32805, "Сте&рео Covox", "Alt+F3", CMD_CHECK, "covox-stereo"},
    {32799, "Включить AY8910", "F4", CMD_CHECK, "ay"},
    {32804, "Speaker", "Ctrl+F2", CMD_CHECK, "filter-speaker"},
    {32794, "Covox", "Ctrl+F3", CMD_CHECK, "filter-covox"},
    {32793, "AY8910", "Ctrl+F4", CMD_CHECK, "filter-ay"},
    {32796, "Эмулировать &клавиатуру QX", "Alt+K", CMD_CHECK, "keyboard"},
    {32801, "Включить &джойстик", "Alt+J", CMD_CHECK, "joystick"},
    {32845, "Эмулировать ввод-вывод дисковода", "", CMD_CHECK, "disk-io"},
    {32807, "&Исп. папку Saves по умолчанию (BASIC или Focal)", "", CMD_CHECK, "saves-folder"},
    {32797, "Эмулировать загрузку &ленты", "", CMD_CHECK, "tape-emulate-load"},
    {32798, "Эмулировать &сохранение на ленту", "", CMD_CHECK, "tape-emulate-save"},
    {32795, "&Менеджер образов дисков...", "F6", CMD_PLAIN, "disk-manager"},
    {32806, "Ме&неджер лент QX...", "Alt+F6", CMD_PLAIN, "tape-manager"},
    {ID_OPTIONS_FILE_TYPES, "&Типы файлов на рабочем столе...", "", CMD_PLAIN, "file-types"},
    {32803, "Показ &производительности", "", CMD_CHECK, "performance"},
    // Debug
    {ID_DEBUG_RUN_STOP, "&Стоп", "F5", CMD_PLAIN, "stop"},
    {32815, "Шаг с &заходом", "F11", CMD_PLAIN, "step-into"},
    {32817, "Шаг с &обходом", "F10", CMD_PLAIN, "step-over"},
    {32816, "Шаг с &выходом", "Shift+F11", CMD_PLAIN, "step-out"},
    {32813, "Выполнить до с&троки", "Ctrl+F10", CMD_PLAIN, "run-to-cursor"},
    {32809, "То&чка останова", "F9", CMD_PLAIN, "breakpoint"},
    {32810, "&Условие останова...", "", CMD_PLAIN, "breakpoint-condition"},
    {32814, "Задать &адрес...", "F8", CMD_PLAIN, "goto-address"},
    {32850, "Карта памяти...", "", CMD_PLAIN, "memory-map"},
    {32831, "Нет", "", CMD_RADIO, ""},
    {32832, "1", "", CMD_RADIO, ""},
    {32833, "2", "", CMD_RADIO, ""},
    {32834, "3", "", CMD_RADIO, ""},
    {32835, "4", "", CMD_RADIO, ""},
    {32836, "5", "", CMD_RADIO, ""},
    {32837, "10", "", CMD_RADIO, ""},
    {32838, "15", "", CMD_RADIO, ""},
    {32839, "20", "", CMD_RADIO, ""},
    {32840, "25", "", CMD_RADIO, ""},
    {32841, "50", "", CMD_RADIO, ""},
    {32828, "Диалог при ошибке доступа к памяти", "", CMD_CHECK, "access-dialog"},
    {32829, "Останов CPU после запуска эмулятора", "", CMD_CHECK, "pause-after-start"},
    // View
    {ID_VIEW_STATUS_BAR, "&Строка состояния", "", CMD_CHECK, "status-bar"},
    {205, "Windows &2000", "", CMD_RADIO, ""},
    {206, "Office &XP", "", CMD_RADIO, ""},
    {207, "&Windows XP", "", CMD_RADIO, ""},
    {208, "Office 200&3", "", CMD_RADIO, ""},
    {209, "Visual Studio 200&5", "", CMD_RADIO, ""},
    {210, "Visual Studio 200&8", "", CMD_RADIO, ""},
    {215, "&Голубой стиль", "", CMD_RADIO, ""},
    {216, "Ч&ерный стиль", "", CMD_RADIO, ""},
    {217, "&Серебристый стиль", "", CMD_RADIO, ""},
    {218, "&Зеленовато-голубой стиль", "", CMD_RADIO, ""},
    {ID_APP_LOOK_WIN7, "", "", CMD_RADIO, ""},
    {ID_VIEW_COLOR_MODE, "Режим &цвета", "ScrollLock", CMD_CHECK, "colour-mode"},
    {ID_VIEW_FULL_SCREEN, "Во весь &экран", "Alt+Return", CMD_PLAIN, "full-screen"},
    {ID_VIEW_ADAPTIVE_BW, "&Адаптивный Ч/Б режим", "Alt+ScrollLock", CMD_CHECK, "adaptive-bw"},
    // The toolbars' customisation: at the end of every bar, of the bars' list
    // in the View menu and of the bars' context menu.
    {ID_VIEW_CUSTOMIZE, "Настройка...", "", CMD_PLAIN, "customize"},
    // Help
    {ID_APP_ABOUT, "&О программе...", "", CMD_PLAIN, "about"},
    // The sound toolbar's volume slider.
    {ID_SOUND_VOLUME, "Громкость", "", CMD_PLAIN, "volume"},
    // Keys without a menu item: the tape pane's record button.
    {ID_TAPE_RECORD, "Запись на ленту", "Alt+R", CMD_PLAIN, "record"},
};

// Keys whose Qt name reads otherwise than the menus write them: the keypad
// modifier would read "Num++".
struct KEY_LABEL
{
    // Must equal the key in kCommands character for character.
    const char* strShortcut;
    const char* strLabel;
};
// A key is matched whole, so each combination with a modifier needs a row of its own: "ScrollLock"
// does not cover "Alt+ScrollLock". If a key changes in kCommands, its row here must change with
// it, or the label is no longer found.
const KEY_LABEL kKeyLabels[] = {
    {"Num++", "Num+"},
    {"Num+-", "Num-"},
    {"Num+*", "Num*"},
    {"ScrollLock", "Scroll Lock"},
    {"Alt+ScrollLock", "Alt+Scroll Lock"},
    {"Alt+Return", "Alt+Enter"},
};

// An item that names a command has a null title, as its text stands in kCommands; only
// MENU_SUBMENU items carry a title of their own.
const MENU_ITEM kFileMenu[] = {
    {ID_FILE_LOAD_STATE, nullptr},  {ID_FILE_SAVE_STATE, nullptr}, {ID_FILE_LOAD_TAPE, nullptr},
    {ID_FILE_SCREENSHOT, nullptr},  {MENU_SEPARATOR, nullptr},     {ID_FILE_PRINT, nullptr},
    {ID_FILE_PRINT_SETUP, nullptr}, {MENU_SEPARATOR, nullptr},     {ID_APP_EXIT, nullptr},
};

// The machines follow the order of g_ConfigurationCommands, but 32857, whose text is empty, is
// left out: twelve items for thirteen configurations.
const MENU_ITEM kConfigurationMenu[] = {
    {ID_CPU_RESTART, nullptr},
    {ID_CPU_LONG_RESTART, nullptr},
    {MENU_SEPARATOR, nullptr},
    {32782, nullptr},
    {32785, nullptr},
    {32783, nullptr},
    {32853, nullptr},
    {32784, nullptr},
    {32843, nullptr},
    {32854, nullptr},
    {32856, nullptr},
    {32786, nullptr},
    {32787, nullptr},
    {32788, nullptr},
    {32789, nullptr},
    {MENU_SEPARATOR, nullptr},
    {ID_CPU_ACCELERATE, nullptr},
    {ID_CPU_SLOWDOWN, nullptr},
    {ID_CPU_NORMAL_SPEED, nullptr},
};

// The items between MENU_SUBMENU and its MENU_END lie in the submenu. The three filters depend on
// its title for their meaning: their own texts, such as "Speaker", do not say that they are
// filters.
const MENU_ITEM kOptionsMenu[] = {
    {32802, nullptr},
    {32800, nullptr},
    {32805, nullptr},
    {32799, nullptr},
    {MENU_SUBMENU, "Фильтры"},
    {32804, nullptr},
    {32794, nullptr},
    {32793, nullptr},
    {MENU_END, nullptr},
    {MENU_SEPARATOR, nullptr},
    {32796, nullptr},
    {32801, nullptr},
    {32845, nullptr},
    {32807, nullptr},
    {MENU_SEPARATOR, nullptr},
    {32797, nullptr},
    {32798, nullptr},
    {MENU_SEPARATOR, nullptr},
    {32795, nullptr},
    {32806, nullptr},
    {MENU_SEPARATOR, nullptr},
    {32803, nullptr},
    {ID_OPTIONS_FILE_TYPES, nullptr},
};

// The interval cannot be computed from the id: 32836 reads 5, but the next id, 32837, reads 10,
// and 32841 reads 50.
const MENU_ITEM kDebugMenu[] = {
    {ID_DEBUG_RUN_STOP, nullptr},
    {MENU_SEPARATOR, nullptr},
    {32815, nullptr},
    {32817, nullptr},
    {32816, nullptr},
    {32813, nullptr},
    {MENU_SEPARATOR, nullptr},
    {32809, nullptr},
    {32810, nullptr},
    {32814, nullptr},
    {32850, nullptr},
    {MENU_SEPARATOR, nullptr},
    {MENU_SUBMENU, "Интервал обновления дампа регистров"},
    {32831, nullptr},
    {32832, nullptr},
    {32833, nullptr},
    {32834, nullptr},
    {32835, nullptr},
    {32836, nullptr},
    {32837, nullptr},
    {32838, nullptr},
    {32839, nullptr},
    {32840, nullptr},
    {32841, nullptr},
    {MENU_END, nullptr},
    {32828, nullptr},
    {32829, nullptr},
};

// Submenus nest here, so each MENU_END closes the innermost one still open: of the two in a row,
// the first ends the Office 2007 styles and the second the application looks. Dropping one would
// pull the colour and screen commands into a submenu.
const MENU_ITEM kViewMenu[] = {
    {MENU_SUBMENU, "&Панели инструментов и закрепляемые окна"},
    {MENU_PANES, nullptr},
    {ID_VIEW_STATUS_BAR, nullptr},
    {MENU_END, nullptr},
    {MENU_SUBMENU, "&Вид приложения"},
    {205, nullptr},
    {206, nullptr},
    {207, nullptr},
    {208, nullptr},
    {209, nullptr},
    {210, nullptr},
    {MENU_SUBMENU, "Office 200&7"},
    {215, nullptr},
    {216, nullptr},
    {217, nullptr},
    {218, nullptr},
    {MENU_END, nullptr},
    {MENU_END, nullptr},
    {MENU_SEPARATOR, nullptr},
    {ID_VIEW_COLOR_MODE, nullptr},
    {ID_VIEW_FULL_SCREEN, nullptr},
    {ID_VIEW_ADAPTIVE_BW, nullptr},
};

const MENU_ITEM kHelpMenu[] = {{ID_APP_ABOUT, nullptr}};

// The menus from left to right. The entries refer to the arrays above, which must therefore be
// defined first; the tools menu has no items of its own here.
const MENU_INFO kMenuBar[] = {
    {"&Файл", kFileMenu},     {"&Конфигурация", kConfigurationMenu},
    {"&Опции", kOptionsMenu}, {"От&ладка", kDebugMenu},
    {"&Вид", kViewMenu},      {"&Инструменты", {}},
    {"&Справка", kHelpMenu},
};

// A 0 is no command but a break between groups; this bar has five groups. Code that walks a
// toolbar must test for 0 before it looks up the id.
const int kMainToolbar[] = {ID_FILE_LOAD_STATE,
                            ID_FILE_SAVE_STATE,
                            ID_FILE_LOAD_TAPE,
                            0,
                            ID_CPU_RESTART,
                            ID_CPU_ACCELERATE,
                            ID_CPU_SLOWDOWN,
                            ID_CPU_NORMAL_SPEED,
                            0,
                            ID_VIEW_FULL_SCREEN,
                            ID_VIEW_COLOR_MODE,
                            ID_VIEW_ADAPTIVE_BW,
                            0,
                            ID_FILE_PRINT,
                            ID_FILE_SCREENSHOT,
                            0,
                            ID_APP_ABOUT};
// The order differs from the options menu: AY8910 comes before stereo Covox, and the filters
// follow without a break.
const int kSoundToolbar[] = {32802, 32800, 32799, 32805, 32804, 32794, 32793, 0, ID_SOUND_VOLUME};
const int kDebugToolbar[] = {ID_DEBUG_RUN_STOP, 32815, 32817, 32816, 32813, 0, 32809, 32814, 32850};
} // namespace

// The ids do not rise with the position, so a configuration's index must be searched for and not
// subtracted: 32785 is at index 1, 32783 at 2 and 32857 at 8. The array's size is written out and
// has to grow with the list.
const int g_ConfigurationCommands[13] = {32782, 32785, 32783, 32853, 32784, 32843, 32854,
                                         32856, 32857, 32786, 32787, 32788, 32789};

std::span<const COMMAND_INFO> GetCommandTable()
{
    return kCommands;
}

// Searches the rows from the top and returns a pointer into the table itself, which the caller
// must not free. An unknown id gives null, so the result needs a check before use.
const COMMAND_INFO* FindCommand(int id)
{
    auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                           [id](const COMMAND_INFO& c) { return c.nId == id; });
    return it == std::end(kCommands) ? nullptr : &*it;
}

const char* CommandKeyLabel(const COMMAND_INFO& command)
{
    // The text is compared, not the pointer: "Num++" gives "Num+", while "Alt+L" has no row and
    // gives null, as does an empty key. Null means that there is no special label, not that the
    // command has no key.
    for (const KEY_LABEL& k : kKeyLabels)
        if (std::string_view(k.strShortcut) == command.strShortcut)
            return k.strLabel;
    return nullptr;
}

std::span<const MENU_INFO> GetMenuBarLayout()
{
    return kMenuBar;
}

std::span<const int> GetMainToolbarLayout()
{
    return kMainToolbar;
}

std::span<const int> GetSoundToolbarLayout()
{
    return kSoundToolbar;
}

std::span<const int> GetDebugToolbarLayout()
{
    return kDebugToolbar;
}

bool IsApplicationLook(int id)
{
    // The looks fill two ranges with a gap: 210 and 215 are looks, 211 to 214 are not. A look with
    // an id outside both ranges would need this test widened as well as a row in kCommands.
    return (id >= 205 && id <= 210) || (id >= 215 && id <= 219);
}
