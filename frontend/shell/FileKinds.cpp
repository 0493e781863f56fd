/*
 * One table ties extensions to kinds; classifying a path, walking the kinds and building the
 * message text all read it, so a new row reaches all three. Extension texts are looked up by
 * string id, and rows may share a kind, as the two tape rows do.
 */
#include "shell/FileKinds.h"

#include "base/FrontendStrings.h"

#include <QFileInfo>
#include <QStringList>

namespace
{
// clang-format off
const FILE_KIND_INFO kKinds[] = {
    {FILE_KIND_PROGRAM, IDS_BIN_EXTENSION,    "application/x-qx-program", "QX program file",  "Программа QX",            true},
    {FILE_KIND_STATE,   IDS_MSF_EXTENSION,    "application/x-qx-state",   "QX machine state", "Состояние машины QX",     true},
    {FILE_KIND_TAPE,    IDS_TAP_EXTENSION,    "application/x-qx-tape",    "QX packed tape",   "Упакованная лента QX",    true},
    {FILE_KIND_TAPE,    IDS_WAV_EXTENSION,    "",                         "",                 "",                        false},
    {FILE_KIND_SCRIPT,  IDS_SCRIPT_EXTENSION, "application/x-qx-script",  "QX emulator script", "Скрипт эмулятора QX",   false},
};
// clang-format on
} // namespace

std::span<const FILE_KIND_INFO> FileKinds()
{
    return kKinds;
}

FILE_KIND FileKindOf(const QString& path)
{
    // The last dot of the name, not of the path: "dir.bin/readme" has none.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0)
        return FILE_KIND_NONE;
    // The dot stays in, as the table's extensions have theirs: "a.tar.BIN" gives ".BIN", which
    // matches ".bin", while "a.bin.gz" gives ".gz" and ends as FILE_KIND_NONE.
    const QString extension = name.mid(dot);
    for (const FILE_KIND_INFO& info : kKinds)
        if (extension.compare(QxText(info.nExtension), Qt::CaseInsensitive) == 0)
            return info.nKind;
    return FILE_KIND_NONE;
}

QString FileKindExtensionList(bool bDeclaredOnly)
{
    QStringList extensions;
    for (const FILE_KIND_INFO& info : kKinds)
        if (!bDeclaredOnly || *info.strMimeType)
            extensions.push_back(QxText(info.nExtension));
    QString text;
    for (qsizetype i = 0; i < extensions.size(); i++)
    {
        // With three entries, i = 1 gets a comma before it and i = 2, the last, gets " и "; a
        // single entry gets neither.
        if (i > 0)
            text += i + 1 == extensions.size() ? QStringLiteral(" и ") : QStringLiteral(", ");
        text += extensions[i];
    }
    return text;
}
