/*
 * Builds the Russian texts that tell the user why a tape, state, program or script could not be
 * used or saved, and which settings a state file changed. The functions only return strings and
 * display nothing. Several look at the file on disk when called, so their wording follows its
 * condition at that moment, not when the operation failed. Failures to open share the wording of
 * FileOpenErrorText.
 */
#include "session/FileMessages.h"

#include "common/StringTable.h"
#include "settings/Configurations.h"

#include <QFileInfo>
#include <QStringList>

namespace
{
QString Quoted(const QString& path)
{
    return QStringLiteral("\"%1\"").arg(path);
}
} // namespace

QString FileOpenErrorText(const QString& path)
{
    // A directory counts as existing, so it gets the second text, as does a file without read
    // permission.
    if (!QFileInfo::exists(path))
        return QStringLiteral("Файл %1 не найден.").arg(Quoted(path));
    return QStringLiteral("Невозможно открыть файл %1.").arg(Quoted(path));
}

QString TapeNotLoadedText(const QString& path, TAPE_ERROR error)
{
    QString why;
    switch (error)
    {
    case TAPE_ERROR_OPEN:
        why = QStringLiteral("файл не открывается");
        break;
    case TAPE_ERROR_TOO_LARGE:
        why = QStringLiteral("запись длиннее, чем вмещает лента");
        break;
    case TAPE_ERROR_MEMORY:
        why = QStringLiteral("не хватает памяти");
        break;
    // TAPE_ERROR_FORMAT has no case of its own here, unlike in TapeErrorText, so this text has to
    // name both causes.
    default:
        why = QStringLiteral("файл повреждён или это не файл ленты");
        break;
    }
    // One arg call fills both places at once, so a "%2" inside the file name stays as it is; with
    // two chained calls the reason would replace it.
    return QStringLiteral("Лента \"%1\" не загружена: %2.").arg(QFileInfo(path).fileName(), why);
}

// Lists only what differs, by its new value. If drive B: goes from "a.img" to no image and option
// 14 from off to on, the result is "Из файла состояния: B: пуст; эмуляция загрузки ленты вкл.".
QString StateSettingsChangeText(const MSF_CONFIG_SNAPSHOT& before, const MSF_CONFIG_SNAPSHOT& after)
{
    // The drives by the names the disk-image manager gives them, the options
    // by their menu texts; the snapshot's order (MSF_CONFIG_SNAPSHOT).
    static const char* const kDrives[MSF_CONFIG_SNAPSHOT::kDriveCount] = {
        "A:", "B:", "C:", "D:", "HDD0", "HDD1"};
    struct OPTION
    {
        int index;
        const char* name;
    };
    // The numbers are positions in bOptions and must follow that array's order. An option without
    // an entry, such as 18, changes without being reported.
    static const OPTION kOptions[] = {
        {14, "эмуляция загрузки ленты"},         {15, "эмуляция сохранения на ленту"},
        {16, "автоопределение начала ленты"},    {17, "автоопределение конца ленты"},
        {19, "эмуляция ввода-вывода дисковода"},
    };
    // No name and "<empty>" both leave a drive empty.
    auto image = [](const std::string& name)
    { return name == g_DriveNames[DRIVE_NAME_EMPTY] ? std::string() : name; };
    QStringList parts;
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kDriveCount; i++)
    {
        const std::string now = image(after.strDrives[i]);
        // Both sides are normalised, so a change from no name to the empty-drive name is not
        // reported.
        if (image(before.strDrives[i]) == now)
            continue;
        parts << QStringLiteral("%1 %2").arg(QString::fromLatin1(kDrives[i]),
                                             now.empty() ? QStringLiteral("пуст")
                                                         : QString::fromStdString(now));
    }
    for (const OPTION& option : kOptions)
    {
        if (before.bOptions[option.index] == after.bOptions[option.index])
            continue;
        // These names hold Cyrillic and must be decoded as UTF-8; the Latin-1 decoding used for
        // the drive names would garble them.
        parts << QStringLiteral("%1 %2").arg(QString::fromUtf8(option.name), after.bOptions[option.index]
                                                                                 ? QStringLiteral("вкл.")
                                                                                 : QStringLiteral("выкл."));
    }
    // An empty string tells the caller that no listed setting changed.
    if (parts.isEmpty())
        return {};
    return QStringLiteral("Из файла состояния: %1").arg(parts.join(QStringLiteral("; ")));
}

QString TapeErrorText(const QString& path, TAPE_ERROR error)
{
    switch (error)
    {
    case TAPE_ERROR_OPEN:
        return FileOpenErrorText(path);
    case TAPE_ERROR_FORMAT:
        return QStringLiteral("Файл %1 не является файлом ленты (WAV или .tap).").arg(Quoted(path));
    case TAPE_ERROR_TOO_LARGE:
        return QStringLiteral("Файл ленты %1 слишком длинный: лента вмещает около 50 минут записи.")
            .arg(Quoted(path));
    case TAPE_ERROR_MEMORY:
        return QStringLiteral("Для ленты из файла %1 не хватает памяти.").arg(Quoted(path));
    default:
        return QStringLiteral("Файл ленты %1 повреждён или обрезан.").arg(Quoted(path));
    }
}

// The version is used only for MSF_ERROR_VERSION; for other errors its value does not matter.
QString StateOpenErrorText(const QString& path, MSF_ERROR error, uint32_t version)
{
    switch (error)
    {
    case MSF_ERROR_OPEN:
        return FileOpenErrorText(path);
    // A file too short for its header cannot be recognised either, so it shares the text of a
    // wrong magic.
    case MSF_ERROR_SHORT_HEADER:
    case MSF_ERROR_MAGIC:
        return QStringLiteral("Файл %1 не является файлом состояния (.msf).").arg(Quoted(path));
    case MSF_ERROR_VERSION:
        return QStringLiteral("Файл состояния %1 записан более новой версией эмулятора (версия %2); "
                              "эта версия читает файлы версий до %3.")
            .arg(Quoted(path))
            .arg(version)
            .arg(MSF_VERSION);
    default:
        return StateLoadErrorText(path, IDS_MSF_BAD_FORMAT);
    }
}

// The message comes from the string table and is taken whole; the path goes on a line of its own,
// so the table's text needs no placeholder.
QString StateLoadErrorText(const QString& path, int stringId)
{
    return QString::fromStdString(LoadQxString(stringId)) + QStringLiteral("\nФайл: %1").arg(Quoted(path));
}

QString StateSaveErrorText(const QString& path, MSF_ERROR error, bool bOldKept)
{
    // Only MSF_ERROR_OPEN is worded as a failure to create the file; other errors count as failed
    // writing. Both texts need exactly one %1, filled below.
    QString text = error == MSF_ERROR_OPEN
                       ? QStringLiteral("Невозможно создать файл %1: папка недоступна для записи.")
                       : QStringLiteral("Не удалось записать состояние в файл %1.");
    text = text.arg(Quoted(path));
    // The caller must know whether the old file survived; nothing here checks it.
    if (bOldKept)
        text += QStringLiteral("\nПрежний файл остался без изменений.");
    return text;
}

QString ProgramFileErrorText(const QString& path)
{
    // False for a missing path and for a directory alike; FileOpenErrorText then tells the two
    // apart. A regular file is blamed on its contents without being opened here.
    if (!QFileInfo(path).isFile())
        return FileOpenErrorText(path);
    return QStringLiteral("Файл %1 не является файлом программы (.bin): нет адреса и длины "
                          "или длина не совпадает с размером файла.")
        .arg(Quoted(path));
}

// The program is named without its folder, but the script path is shown as given, because the user
// has to put a file there.
QString AutorunScriptMissingText(const QString& programPath, const QString& scriptPath)
{
    return QStringLiteral("Программа %1 не будет загружена сама: нет сценария автозапуска %2.\n"
                          "Это текстовый файл пользователя с командой монитора, которая загружает "
                          "программу с ленты (она набирается на клавиатуре машины); положите его туда "
                          "под этим именем. Пока его нет, наберите эту команду сами: программа будет "
                          "прочитана, когда монитор обратится к ленте.")
        .arg(Quoted(QFileInfo(programPath).fileName()), Quoted(scriptPath));
}

QString ScriptErrorText(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return FileOpenErrorText(path);
    // This test must follow the one above, since size() is 0 for a missing file too, which would
    // then be called empty.
    if (QFileInfo(path).size() == 0)
        return QStringLiteral("Файл скрипта %1 пуст.").arg(Quoted(path));
    return QStringLiteral("Файл %1 не является текстовым файлом скрипта.").arg(Quoted(path));
}
