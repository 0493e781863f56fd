/*
 * Runs a folder dialog and keeps its answer. Browse opens it where StartFolder says and stores a
 * path only when the answer is a folder, so after a cancel Path() holds what it held before.
 */
#include "sharedwidgets/BrowseForFolder.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

CBrowseForFolder::CBrowseForFolder(QWidget* owner, const QString& initialFolder, const QString& title)
    : m_pOwner(owner), m_strInitialFolder(initialFolder), m_strTitle(title)
{
}

QString CBrowseForFolder::StartFolder(const QString& initialFolder)
{
    if (initialFolder.isEmpty())
        return QDir::homePath();
    QFileInfo info(QDir::cleanPath(QDir(initialFolder).absolutePath()));
    // Climbs one level at a time: with only /a present, /a/b/c goes to /a/b, then /a. A root is
    // its own parent, so that test is what ends the loop when nothing on the way is a folder.
    while (!info.isDir())
    {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return QDir::homePath();
        info = QFileInfo(parent);
    }
    return info.absoluteFilePath();
}

bool CBrowseForFolder::Browse()
{
    QFileDialog dialog(m_pOwner, m_strTitle, StartFolder(m_strInitialFolder));
    dialog.setObjectName("BrowseForFolder");
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    const QFileInfo info(chosen.first());
    if (!info.isDir())
        return false;
    m_strPath = QDir::cleanPath(info.absoluteFilePath());
    return true;
}
