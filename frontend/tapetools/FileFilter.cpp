#include "tapetools/FileFilter.h"

#include <QStringList>

QString QtFileFilter(const QString& tableFilter)
{
    const QStringList parts = tableFilter.split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    {
        const QString text = parts[i].trimmed();
        const QString patterns = QString(parts[i + 1]).replace(';', ' ').trimmed();
        if (text.isEmpty() || patterns.isEmpty())
            continue;
        // Qt reads the patterns from the last parentheses; the dialogs hide
        // them (QFileDialog::HideNameFilterDetails), so the text reads as written.
        filters << QString("%1 (%2)").arg(text, patterns);
    }
    return filters.join(";;");
}
