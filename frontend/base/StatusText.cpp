/*
 * Builds a one-line message around a path by trying ever shorter forms of that path and returning
 * the first that fits, each measured in the given font.
 */
#include "base/StatusText.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>

QString FitPathMessage(const QString& words, const QString& path, const QFontMetrics& metrics, int width)
{
    const QString full = words.arg(path);
    if (metrics.horizontalAdvance(full) <= width)
        return full;
    const QString ellipsis = QString::fromUtf8("…");
    // The room the path has beside the words.
    const int room = width - metrics.horizontalAdvance(QString(words).remove("%1"));
    const QFileInfo file(path);
    const QString folder = QDir::toNativeSeparators(file.path());
    const QString name = file.fileName();
    const bool bHasFolder = path.contains(QDir::separator()) || path.contains('/');
    if (bHasFolder)
    {
        const QString tail = QDir::separator() + name;
        const int folderRoom = room - metrics.horizontalAdvance(tail);
        // With less room than an ellipsis and two characters of the folder, its remains would tell
        // nothing, so the folder is dropped whole.
        if (folderRoom >= metrics.horizontalAdvance(ellipsis + folder.left(2)))
        {
            const QString shown = metrics.elidedText(folder, Qt::ElideMiddle, folderRoom) + tail;
            // Measured again as one string: widths added up piece by piece can differ from the
            // width of the joined text.
            if (metrics.horizontalAdvance(shown) <= room)
                return words.arg(shown);
        }
        // The name alone, after what stands for its folder.
        const QString prefix = ellipsis + QDir::separator();
        const int nameRoom = room - metrics.horizontalAdvance(prefix);
        if (nameRoom >= metrics.horizontalAdvance(name))
            return words.arg(prefix + name);
        // In the room of two ellipses or less an elided name would show next to nothing, so a lone
        // ellipsis stands for the path.
        if (nameRoom > metrics.horizontalAdvance(ellipsis) * 2)
            return words.arg(prefix + metrics.elidedText(name, Qt::ElideMiddle, nameRoom));
        return words.arg(ellipsis);
    }
    if (room > metrics.horizontalAdvance(ellipsis) * 2)
        return words.arg(metrics.elidedText(path, Qt::ElideMiddle, room));
    return words.arg(ellipsis);
}
