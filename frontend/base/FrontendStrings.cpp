/*
 * Holds interface texts in one constant array and serves it in two ways: as a span for code that
 * wants to walk all entries, and through QxText for a single id. QxText searches a hash map built
 * from the array on first use, and passes ids it does not find to LoadQxString. A text is thus
 * added or changed in one place, the array, and both ways see it. The array and its literals are
 * never modified or freed, so pointers to them hold for the whole run.
 */
#include "base/FrontendStrings.h"

#include <unordered_map>

namespace
{
// Many texts carry marks that must survive an edit or a translation. Those with %s, %o or %3i are
// printf formats, so the number, order and kind of the marks must match the arguments passed; %o
// shows octal, so address 512 appears as 1000. Those with %1 follow QString::arg instead, and the
// two styles cannot be swapped. File filters are pairs of caption and pattern, each part closed by
// a bar: IDS_FILTER_TAP has one pair, IDS_FILTER_TAPE two. An ampersand marks the next letter as
// the keyboard mnemonic, and a tab in the run commands sets off the shortcut.
constexpr QX_STRING_ENTRY kEntries[] = {
    {IDS_OLE_INIT_FAILED, "Не удалось выполнить инициализацию OLE. Убедитесь в том, что используются "
                          "правильные версии библиотек OLE."},
    {IDS_TOOLBAR_STANDARD, "Стандартная"},
    {IDS_TOOLBAR_CUSTOMIZE, "Настройка..."},
    {IDS_PANE_DUMP, "Окно дампа памяти"},
    {IDS_PANE_DEBUG, "Окно отладки"},
    {IDS_TOOLBAR_SOUND, "Звук"},
    {IDS_PANE_TAPE, "Управление лентами"},
    {IDS_TOOLBAR_DEBUG, "Отладка"},
    {IDS_PANE_OSCILLOSCOPE, "Осциллограф"},
    {IDS_COMMAND_LINE_HELP, "\nКоманды:\n - /h или /? - эта справка.\n - /b путь - загрузка bin файла по "
                            "заданному пути.\n - /m путь - загрузка msf файла по заданному пути.\n - /s "
                            "скрипт - запуск файла скрипта\n - /t путь - загрузка файла ленты по заданному "
                            "пути."},
    {IDS_FS_ANDOS, "ANDOS"},
    {IDS_FS_AODOS, "AODOS"},
    {IDS_FS_CSIDOS3, "CSIDOS3"},
    {IDS_FS_READ_ERROR, "Ошибка чтения"},
    {IDS_FS_MIKRODOS, "MicroDOS"},
    {IDS_FS_MKDOS, "MKDOS"},
    {IDS_FS_NCDOS, "HC-DOS"},
    {IDS_FS_NORD, "NORD"},
    {IDS_FS_RT11, "RT-11"},
    {IDS_FS_UNKNOWN, "Неизвестный формат"},
    {IDS_FS_SYSTEM_DISK, "Системный"},
    {IDS_ABOUT_TITLE, "QX Emulator for Windows"},
    {IDS_MSF_EXTENSION, ".msf"},
    {IDS_SCRIPT_EXTENSION, ".qxscript"},
    {IDS_WAV_EXTENSION, ".wav"},
    {IDS_RUN_STOP, "Стоп\tF5"},
    {IDS_RUN_CONTINUE, "Продолжить\tF5"},
    {IDS_PRINT_PAGE, "Page %3i of %3i   "},
    {IDS_PRINT_TITLE, "Electronica QX"},
    {IDS_NO_EMPTY_DOCUMENT, "Не удалось создать пустой документ."},

    // The tape manager and the tape pane.
    {IDS_BIN_EXTENSION, ".bin"},
    {IDS_TAP_EXTENSION, ".tap"},
    {IDS_FILTER_BIN, "Бинарный файл эмулятора (.bin)|*.bin|Все файлы (*.*)|*.*|"},
    {IDS_FILTER_TAP, "Файл кассеты QX (*.tap)|*.tap|"},
    {IDS_FILTER_TAPE, "Файл кассеты QX (*.tap)|*.tap|Microsoft Wave (.wav)|*.wav|"},
    {IDS_FILTER_TAPE_FILES,
     "Бинарный файл эмулятора (.bin)|*.bin|Файл кассеты QX (*.tap)|*.tap|Microsoft Wave "
     "(.wav)|*.wav|Все файлы (*.*)|*.*|"},
    {IDS_FILTER_WAV, "Microsoft Wave (.wav)|*.wav|"},
    // The blanks widen the box.
    {IDS_NO_CAPTURE_DEVICE, "Невозможно инициализировать устройство захвата!                        "},
    {IDS_COLUMN_ADDRESS, "Адрес"},
    {IDS_COLUMN_CRC, "CRC"},
    {IDS_CHECKSUM_ERROR, "Ошибка контрольной суммы в файле %s."},
    {IDS_CRC_ERROR, "err"},
    {IDS_CRC_OK, "ок"},
    {IDS_CAPTURE_END, "\tОбнаружен конец файла"},
    {IDS_COLUMN_LENGTH, "Длина"},
    {IDS_COLUMN_NAME, "Имя"},
    {IDS_HEADER_FOUND, "%s : адрес = %o, длина = %o"},
    {IDS_COLUMN_PATH, "Путь файла"},
    {IDS_SAVE_AS, "Сохранить как..."},
    {IDS_SAVE_FAILED, "\t%s - ошибка. Невозможно записать файл, или файл уже существует."},
    {IDS_SAVE_SELECTION, "Сохранить выделение:"},
    {IDS_SAVE_DONE, "\t%s - успешно."},
    {IDS_COLUMN_TIME, "Время"},
    {IDS_COLUMN_ICON, " "},
    {IDS_UNKNOWN, "неизвестно"},
    {IDS_COLUMN_WAVE_LENGTH, "Длина Wave"},
    {IDS_DEFAULT_INPUT, "Устройство ввода по умолчанию"},
    {IDS_NO_INPUTS, "Устройства ввода отсутствуют."},
    {IDS_TAPE_MANAGER_TITLE, "Менеджер лент"},
    {IDS_TAPE_SAVE_ERROR, "Невозможно записать файл ленты:\n%s"},
    {IDS_CAPTURE_NO_FILE, "\tНевозможно создать временный файл в папке %s."},
    {IDS_CAPTURE_WRITE_ERROR, "\tОшибка записи временного файла, запись пропущена."},
    {IDS_NO_RECORD, "В файле %s не найдена запись."},
    {IDS_FS_DXDOS, "DX-DOS"},
    {IDS_CAPTURE_NO_TAPE, "Слышен звук, но записи ленты в нём не найдено."},
    {IDS_ADD_NOT_FOUND, "Файл %s не найден и не добавлен."},
    {IDS_ADD_NOT_TAPE, "Файл %s не является файлом ленты и не добавлен."},
    {IDS_TAPE_EMPTY, "Запись пуста, сохранять нечего."},
    {IDS_TAPE_EMPTY_AUTO_END,
     "Автоопределение конца ленты остановило запись сразу: машина молчала. Включите автоопределение "
     "начала ленты или начинайте запись, когда машина уже сохраняет."},
    {IDS_TAPE_EMPTY_AUTO_START, "Автоопределение начала ленты не услышало начала записи."},
    {IDS_TAPE_NO_PROGRAM, "В записи не найдено программы: из файла её нельзя будет загрузить. Всё равно "
                          "сохранить запись?"},
    {IDS_TAPE_RECORD_BLOCKED,
     "Запись на ленту выключена: включён параметр «Опции / Эмулировать сохранение на ленту», и "
     "машина сохраняет программы прямо в файлы. Выключите его, чтобы записывать ленту."},
    {IDS_CUSTOMIZE_TITLE, "Настройка панелей инструментов"},
    {IDS_CUSTOMIZE_BARS, "&Панели инструментов:"},
    {IDS_CUSTOMIZE_COMMANDS, "&Команды:"},
    {IDS_CUSTOMIZE_BUTTONS, "&Кнопки панели:"},
    {IDS_CUSTOMIZE_SEPARATOR, "— Разделитель —"},
    {IDS_CUSTOMIZE_NEW, "&Создать..."},
    {IDS_CUSTOMIZE_RENAME, "Переи&меновать..."},
    {IDS_CUSTOMIZE_DELETE, "У&далить панель"},
    {IDS_CUSTOMIZE_RESET, "С&бросить"},
    {IDS_CUSTOMIZE_RESET_ALL, "Сбросить &все"},
    {IDS_CUSTOMIZE_ADD, "&Добавить"},
    {IDS_CUSTOMIZE_REMOVE, "&Убрать"},
    {IDS_CUSTOMIZE_UP, "&Вверх"},
    {IDS_CUSTOMIZE_DOWN, "Вн&из"},
    {IDS_CUSTOMIZE_NEW_TITLE, "Новая панель инструментов"},
    {IDS_CUSTOMIZE_NAME, "Имя панели:"},
    {IDS_CUSTOMIZE_DEFAULT_NAME, "Панель %1"},
    {IDS_CUSTOMIZE_NAME_EMPTY, "Имя панели не может быть пустым."},
    {IDS_CUSTOMIZE_NAME_TAKEN, "Панель с именем «%1» уже есть: выберите другое имя."},
    {IDS_CUSTOMIZE_NAME_LONG, "Имя панели длиннее %1 знаков: сократите его."},
    {IDS_CUSTOMIZE_TOO_MANY_BARS,
     "Своих панелей может быть не больше %1: удалите ненужную, чтобы создать новую."},
    {IDS_CUSTOMIZE_ALREADY_ON_BAR, "Эта кнопка уже есть на панели «%1»."},
    {IDS_CUSTOMIZE_TOO_MANY_BUTTONS, "На панели может быть не больше %1 кнопок."},
    {IDS_CUSTOMIZE_RESET_ASK, "Вернуть панели «%1» исходный набор кнопок?"},
    {IDS_CUSTOMIZE_RESET_ALL_ASK,
     "Вернуть исходный набор кнопок всем панелям программы? Свои панели останутся как есть."},
    {IDS_CUSTOMIZE_DELETE_ASK, "Удалить панель «%1»?"},
    {IDS_CUSTOMIZE_SAVE_FAILED,
     "Не удалось запомнить вид панелей инструментов в файле %1: он будет прежним при следующем запуске."},
    {IDS_CUSTOMIZE_BUILT_IN,
     "Панель «%1» — панель программы: её нельзя удалить или переименовать, только сбросить."},
    {IDS_CUSTOMIZE_USER_RESET,
     "Своя панель «%1» не имеет исходного набора: уберите кнопки или удалите панель."},
    {IDS_CUSTOMIZE_NOTHING_SELECTED, "Выберите сначала команду слева."},
    {IDS_CUSTOMIZE_HINT,
     "Команды: Insert или двойной щелчок — добавить на панель. Кнопки панели: Delete или двойной "
     "щелчок — убрать, Ctrl+↑ и Ctrl+↓ — переставить. Панели: Insert — создать, F2 — "
     "переименовать, Delete — удалить."},
    {IDS_LOCK_CAPS_ON, "Caps Lock включён"},
    {IDS_LOCK_CAPS_OFF, "Caps Lock выключен"},
    {IDS_LOCK_NUM_ON, "Num Lock включён"},
    {IDS_LOCK_NUM_OFF, "Num Lock выключен"},
    {IDS_LOCK_SCROLL_ON, "Scroll Lock включён"},
    {IDS_LOCK_SCROLL_OFF, "Scroll Lock выключен"},
    {IDS_LOCK_CAPS_UNKNOWN, "Состояние Caps Lock неизвестно."},
    {IDS_LOCK_NUM_UNKNOWN, "Состояние Num Lock неизвестно."},
    {IDS_LOCK_SCROLL_UNKNOWN, "Состояние Scroll Lock неизвестно."},
    {IDS_LOCK_NOT_TOLD,
     "Раскладка клавиатуры X-сервера не связывает эту клавишу ни с индикатором, ни с модификатором."},
    {IDS_LOCK_PLATFORM, "Оконная система «%1» не сообщает программам состояние клавиш-переключателей."},
    {IDS_LOCK_NO_DISPLAY, "Не удалось связаться с X-сервером «%1»."},
    {IDS_LOCK_NO_XKB, "X-сервер не поддерживает расширение клавиатуры XKB."},
    {IDS_LOCK_NOT_BUILT, "Программа собрана без поддержки расширения клавиатуры XKB."},
    {IDS_CELL_VALUE_REFUSED, "Значение не записано: «%s» сюда не подходит. Исправьте его и нажмите Enter "
                             "или нажмите Esc, чтобы отменить."},
};

// Wrapping the map in a function delays its construction until the first lookup, so QxText also
// works when called while other static objects are still being set up. The array itself needs no
// such care, being a compile-time constant.
const std::unordered_map<int, const char*>& Table()
{
    // The lambda runs once, and the language makes other threads wait until the map is complete.
    // After that the map is only read, so lookups from several threads need no lock. Making it
    // const keeps later code from adding entries behind the array's back.
    static const std::unordered_map<int, const char*> table = []
    {
        std::unordered_map<int, const char*> map;
        // emplace leaves an existing key alone, so if an id stood twice in the array the earlier
        // text would win and the later one would never be shown, with no error. The map copies the
        // pointer, not the characters.
        for (const QX_STRING_ENTRY& entry : kEntries)
            map.emplace(entry.nId, entry.pszText);
        return map;
    }();
    return table;
}
} // namespace

// The span gives the entries in the order they are written above, which the hash map does not
// keep. It would also show a repeated id twice, where QxText knows only the first.
std::span<const QX_STRING_ENTRY> FrontendStringEntries()
{
    // The array converts to a span that carries its length, so nothing is copied and a new entry
    // is counted without further changes. The caller may keep the span, as the array lives until
    // the program ends.
    return kEntries;
}

// Each call decodes the text anew and returns a separate QString, so a caller may fill in or alter
// its copy without affecting later lookups.
QString QxText(int id)
{
    auto it = Table().find(id);
    // The test is whether the id has an entry, not whether the text says anything: IDS_COLUMN_ICON
    // is a single blank and is returned as such.
    if (it != Table().end())
        return QString::fromUtf8(it->second);
    // Since this comes second, an id present in both places takes its text from the array above.
    return QString::fromStdString(LoadQxString(id));
}
