#pragma once
// The folder picker: the desktop's dialog for choosing a folder, opened on a
// preset folder (the tape manager's target folder, the explorer's folders).
// One object serves one Browse.
#include <QString>

class QWidget;

class CBrowseForFolder
{
public:
    // owner: the window the dialog is modal over (may be null). A preset folder
    // that does not exist (any more) opens the picker on its nearest existing
    // parent folder.
    CBrowseForFolder(QWidget* owner, const QString& initialFolder, const QString& title);

    // Runs the picker; true when a folder was chosen, its path then in Path().
    // False when the picker was cancelled or what was chosen is no folder.
    [[nodiscard]] bool Browse();
    const QString& Path() const { return m_strPath; }

    // The folder the picker opens on for a preset folder.
    static QString StartFolder(const QString& initialFolder);

private:
    QWidget* m_pOwner;
    QString m_strInitialFolder;
    QString m_strTitle;
    QString m_strPath;
};
