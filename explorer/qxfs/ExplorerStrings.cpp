/*
 * Keeps the explorer's user-visible texts in one table and hands them out by number. LoadQxdString
 * is the only way in: it looks the number up in the map that Table() owns and returns a reference
 * to the stored text, or to a shared empty string when the number has no row. The texts go out
 * exactly as written, so filling in placeholders, splitting the file filter at its bars and
 * dropping a trailing line feed are left to the caller.
 */
#include "qxfs/ExplorerStrings.h"

#include <map>

namespace
{
// The map is a static inside a function, so it is built on the first call, once even if several
// threads arrive together, and is ready for a caller that runs during the start-up of other static
// objects. Later calls only read it. It is const and nothing removes rows, so references to its
// texts stay good until the program's statics are destroyed.
const std::map<int, std::string>& Table()
{
    // Two kinds of placeholder live here, and a row must keep the kind, number and order its
    // caller fills in: %d and %s are taken in sequence, %1 to %3 by number. A %s straight after a
    // word stem receives a plural ending, as in "запис%s": with the endings of ExplorerText.cpp,
    // 21 gives "запись", 3 gives "записи" and 5 gives "записей". Row order does not matter, but
    // each number may stand only once: of two rows with one number the map silently keeps the
    // first.
    static const std::map<int, std::string> table = {
        {IDS_QXD_ABOUT_MENU, "&О проекте QXDE..."},
        {IDS_QXD_COL_NAME, "Имя файла"},
        {IDS_QXD_COL_TYPE, "Тип"},
        {IDS_QXD_COL_ADDRESS, "Адрес"},
        {IDS_QXD_COL_SIZE, "Размер"},
        {IDS_QXD_OPEN_FILTER, "Образ диска QX (.img; .qxd; .dsk)|*.img;*.qxd;*.dsk|Все файлы (*.*)|*.*||"},
        {IDS_QXD_FS_UNKNOWN, "Неизвестно"},
        {IDS_QXD_FS_ANDOS, "ANDOS"},
        {IDS_QXD_FS_MKDOS, "MKDOS"},
        {IDS_QXD_FS_MIKRODOS, "MicroDOS"},
        {IDS_QXD_FS_AODOS, "AODOS"},
        {IDS_QXD_FS_CSIDOS3, "CSIDOS3"},
        {IDS_QXD_SYSTEM_DISK, "Системный"},
        {IDS_QXD_KILOBYTES, "%dкб"},
        {IDS_QXD_FS_NORD, "NORD"},
        {IDS_QXD_COL_ATTRIBUTES, "Атрибуты"},
        {IDS_QXD_FS_RT11, "RT-11"},
        {IDS_QXD_PICK_FOLDER, "Выберите папку для сохранения..."},
        {IDS_QXD_FS_NCDOS, "HC-DOS"},
        {IDS_QXD_FS_ERROR, "Ошибка чтения"},
        {IDS_QXD_MESSAGE_CAPTION, "QXDE уполномочен сообщить"},
        {IDS_QXD_IMAGE_READ_ERROR,
         "Какая-то ошибка при чтении файла образа, либо он повреждён, либо недоступен "
         "по чтению, из-за блокирования"},
        {IDS_QXD_UNKNOWN_FS, "Неопознанная файловая система образа."},
        {IDS_QXD_FREE_BLOCKS, "Свободно в каталоге: %d запис%s. Свободно: %d блок%s / %d байт%s"},
        {IDS_QXD_FREE_CLUSTERS, "Свободно в каталоге: %d запис%s. Свободно: %d кластер%s / %d байт%s"},
        {IDS_QXD_USED_BLOCKS, "Занято в каталоге: %d запис%s. Занято: %d блок%s / %d байт%s"},
        {IDS_QXD_ADD_IO_ERROR, "Попытка чтения/записи за пределами файла образа или файл заблокирован другой "
                               "программой."},
        {IDS_QXD_ADD_READ_ONLY, "Файл образа доступен только для чтения."},
        {IDS_QXD_ADD_DUPLICATE, "Файл с таким именем уже существует в каталоге."},
        {IDS_QXD_ADD_FS_ERROR,
         "Возникла ошибка при обработке файловой системы. Необходимо проверить файловую "
         "систему на ошибки."},
        {IDS_QXD_ADD_CATALOGUE_FULL, "Каталог образа полностью заполнен."},
        {IDS_QXD_ADD_NO_SPACE, "На диске образа недостаточно свободного места."},
        {IDS_QXD_ADD_CANNOT_OPEN, "Невозможно открыть файл, возможно он заблокирован другой программой."},
        {IDS_QXD_ADD_NO_AREA, "Либо каталог полон, либо не найдено свободной области подходящего размера."},
        {IDS_QXD_COL_BLOCKS, "Блк."},
        {IDS_QXD_TOOL_TITLE, "QX Disk Explorer"},
        {IDS_QXD_TOOL_PARAM, "\"\""},
        {IDS_QXD_ADD_NO_IMAGE, "Образ ещё не выбран. Некуда сохранять."},
        {IDS_QXD_NO_IMAGE, "Файл образа не загружен."},
        {IDS_QXD_FS_DXDOS, "DX-DOS"},
        {IDS_QXD_COL_DATE, "Дата создания"},
        {IDS_QXD_COL_MACHINE, "Тип QX;стр0:стр1"},
        {IDS_QXD_COL_RT11, "Зад.:Кан.; Дата"},
        {IDS_QXD_OUT_OF_MEMORY, "Недостаточно памяти!"},
        {IDS_QXD_TEXT_SHOWN, "Показано байт:"},
        {IDS_QXD_EXTRACTED, "Извлечено в папку «%1»: %2 файл%3."},
        {IDS_QXD_EXTRACTED_NOTHING, "В папку «%1» не извлечено ни одного файла."},
        {IDS_QXD_EXTRACT_FAILED, "Не извлечены:"},
        {IDS_QXD_EXTRACT_CUT, "Извлечены не целиком (записано столько, сколько есть в образе):"},
        {IDS_QXD_EXTRACT_RENAMED, "Имя было занято, записаны под другим именем:"},
        {IDS_QXD_EXTRACT_NO_HEADER, "Записаны без заголовка .bin (длина больше 65535 байт):"},
        {IDS_QXD_REASON_BEYOND, "данных файла нет в образе (они за его концом)"},
        {IDS_QXD_REASON_READ, "ошибка чтения образа"},
        {IDS_QXD_REASON_CREATE, "не удалось записать файл"},
        {IDS_QXD_REASON_MKDIR, "не удалось создать папку"},
        {IDS_QXD_CUT_BYTES, "записано %1 из %2 байт"},
        {IDS_QXD_DELETED_MARK, "(удалённый)"},
        {IDS_QXD_AND_MORE, "… и ещё %1"},
        {IDS_QXD_ADD_REFUSED, "Не добавлены:"},
        {IDS_QXD_ADD_RENAMED, "Добавлены под другим именем:"},
        {IDS_QXD_ADDED, "Добавлено файлов: %1 из %2."},
        {IDS_QXD_VIEW_MANY, "Выбрано файлов: %1. Открыть окно просмотра для каждого?"},
        {IDS_QXD_ERRNO_ACCESS, "нет прав на запись"},
        {IDS_QXD_ERRNO_SPACE, "на диске нет места"},
        {IDS_QXD_ERRNO_READ_ONLY, "диск только для чтения"},
        {IDS_QXD_ERRNO_NAME, "слишком длинное имя"},
        {IDS_QXD_ERRNO_TAKEN, "все имена заняты"},
        {IDS_QXD_ERRNO_NO_FOLDER, "папки нет"},
        {IDS_QXD_ADD_BLOCKS_NOTE, "длина хранится в блоках: файл вернётся дополненным нулями до %1 байт"},
        {IDS_QXD_REASON_CHAIN_END, "цепочка размещения файла кончается раньше его длины"},
        {IDS_QXD_REASON_CHAIN_LOOP, "цепочка кластеров файла замыкается в кольцо"},
        {IDS_QXD_REASON_IMAGE_END, "образ кончается раньше"},
        {IDS_QXD_VIEW_FAILED, "Не удалось показать:"},
        {IDS_QXD_REASON_TEMP, "не удалось создать временный файл «%1»: %2"},
        {IDS_QXD_NOTHING_SELECTED, "Не выбрано ни одного файла или каталога: выделите строки списка "
                                   "(строка «..» не извлекается)."},
        {IDS_QXD_ADD_MISSING, "файл не найден"},
        {IDS_QXD_ADD_PADDED, "Длина хранится в блоках:"},
        {IDS_QXD_LOG_RENAMED,
         "Лог записан под другим именем (имя «extractlog.txt» занято, и не файлом лога):"},
        {IDS_QXD_LOG_FAILED, "Лог не записан:"},
        {IDS_QXD_CATALOGUE_PARTIAL, "Каталог образа «%1» прочитан не полностью: %2."},
        {IDS_QXD_REASON_NOT_OPEN, "файл образа не открывается"},
        {IDS_QXD_CMD_OPEN, "Открыть образ (O)\n"},
        {IDS_QXD_CMD_ADD, "Добавить файлы (A)\n"},
        {IDS_QXD_CMD_EXTRACT, "Извлечь файлы (E)\n"},
        {IDS_QXD_CMD_VIEW_TEXT, "Просмотреть как текст (V)\n"},
        {IDS_QXD_CMD_VIEW_SPRITE, "Просмотреть как рисунок (S)\n"},
        {IDS_QXD_CMD_ABOUT, "О программе и справка\n"},
    };
    return table;
}
} // namespace

// Never fails outright: an unknown number shows up as a missing text, not as an error. Sizes of
// the result are in bytes, and a Cyrillic letter takes two in UTF-8, which matters to a caller
// that cuts the text to a buffer. GetToolsString does so with the Latin title: its 16 bytes in a
// buffer of 10 become the 9 bytes "QX Disk E" and a zero.
const std::string& LoadQxdString(int id)
{
    // Static because a reference to it is returned; a local string would be gone by the time the
    // caller read it.
    static const std::string empty;
    auto it = Table().find(id);
    // find is used rather than operator[], which would need a map that can change and would add an
    // empty row for each unknown number.
    return it == Table().end() ? empty : it->second;
}
