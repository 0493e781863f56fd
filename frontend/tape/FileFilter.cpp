/*
 * Pairs up the pieces between the bars, so "Tape (.tap)|*.tap;*.bin|" becomes "Tape (*.tap
 * *.bin)"; the empty piece after the last bar has no partner and is left out.
 */
#include "tape/FileFilter.h"

#include <QStringList>

QString QtFileFilter(const QString& tableFilter)
{
    const QStringList parts = tableFilter.split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    {
        QString text = parts[i].trimmed();
        const QString patterns = QString(parts[i + 1]).replace(';', ' ').trimmed();
        if (text.isEmpty() || patterns.isEmpty())
            continue;
        // The text's own "(.bin)" gives way to the patterns Qt reads from the end.
        if (text.endsWith(')'))
        {
            const qsizetype open = text.lastIndexOf('(');
            // A text that is nothing but a bracket is kept, as cutting it would leave no name.
            if (open > 0)
                text = text.left(open).trimmed();
        }
        filters << QString("%1 (%2)").arg(text, patterns);
    }
    return filters.join(";;");
}
