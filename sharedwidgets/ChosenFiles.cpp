/*
 * Merges the names typed into a file dialog with the files selected in it, as clean paths without
 * duplicates.
 */
#include "sharedwidgets/ChosenFiles.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>

QStringList ChosenFiles(const QFileDialog& dialog)
{
    QStringList paths;
    const auto add = [&paths](const QString& path)
    {
        // Cleaning first lets two spellings of one path compare equal.
        const QString clean = QDir::cleanPath(path);
        if (!clean.isEmpty() && !paths.contains(clean))
            paths << clean;
    };
    const auto* pEdit = dialog.findChild<QLineEdit*>("fileNameEdit");
    const QString typed = pEdit ? pEdit->text().trimmed() : QString();
    const QDir folder = dialog.directory();
    if (typed.contains('"'))
    {
        // Quoted names land at the odd positions: "a.txt" "b.bin" splits into an empty part,
        // a.txt, a blank, b.bin and an empty part, so 1 and 3 are taken.
        const QStringList parts = typed.split('"');
        for (int i = 1; i < parts.size(); i += 2)
            if (!parts[i].trimmed().isEmpty())
                add(folder.absoluteFilePath(parts[i]));
    }
    else if (!typed.isEmpty())
        add(folder.absoluteFilePath(typed));
    for (const QString& path : dialog.selectedFiles())
        add(path);
    return paths;
}
