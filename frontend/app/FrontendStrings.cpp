/*
 * Looks up interface texts by number, first in a table held here and then through LoadQxString. A
 * text found here therefore hides one with the same id behind LoadQxString. Both sources are
 * decoded as UTF-8 into a fresh QString, so callers own what they get.
 */
#include "app/FrontendStrings.h"

#include "common/StringTable.h"

#include <unordered_map>

namespace
{
const std::unordered_map<int, const char*>& Table()
{
    // Built once, on the first call, which C++ makes thread-safe for a local static. The map holds
    // only pointers to string literals, which live as long as the program. If an id were listed
    // twice, one entry would be dropped silently.
    static const std::unordered_map<int, const char*> table = {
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
        {IDS_COMMAND_LINE_HELP,
         "\nКоманды:\n - /h или /? - эта справка.\n - /b путь - загрузка bin файла по "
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
        {IDS_WAV_EXTENSION, ".wav"},
        {IDS_RUN_STOP, "Стоп\tF5"},
        {IDS_RUN_CONTINUE, "Продолжить\tF5"},
        {IDS_PRINT_PAGE, "Page %3i of %3i   "},
        {IDS_PRINT_TITLE, "Electronica QX"},
        {IDS_FS_DXDOS, "DX-DOS"},
        {IDS_NO_EMPTY_DOCUMENT, "Не удалось создать пустой документ."},
    };
    return table;
}
} // namespace

QString QxText(int id)
{
    auto it = Table().find(id);
    if (it != Table().end())
        return QString::fromUtf8(it->second);
    // Reached only when the id has no entry above; an entry with an empty text would still count
    // as found.
    return QString::fromStdString(LoadQxString(id));
}
