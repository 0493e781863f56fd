#include "app/FrontendStrings.h"

#include "common/StringTable.h"

#include <unordered_map>

namespace
{
const std::unordered_map<int, const char*>& Table()
{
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
        {IDS_ABOUT_TITLE, "QX Emulator for Windows"},
        {IDS_WAV_EXTENSION, ".wav"},
        {IDS_RUN_STOP, "Стоп\tF5"},
        {IDS_RUN_CONTINUE, "Продолжить\tF5"},
        {IDS_PRINT_TITLE, "Electronica QX"},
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
    return QString::fromStdString(LoadQxString(id));
}
