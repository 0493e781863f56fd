#pragma once
// The disk-image manager: the images of the image folder in a list, and the
// four drive letters moved between them with the buttons or the list's context
// menu. OK writes the drives into the settings ("<empty>" for a free drive);
// Cancel writes nothing. Remounting the drives is the caller's.
#include "dialogs/ImageListModel.h"

#include <QDialog>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTreeView;

class CImageManagerDlg : public QDialog
{
    Q_OBJECT
public:
    // stateFile: where the window's size and columns are kept (empty: nowhere);
    // isReadOnly: the images that can only be read (none when empty).
    CImageManagerDlg(const QString& stateFile, std::function<bool(const QString& path)> isReadOnly,
                     QWidget* parent = nullptr);
    ~CImageManagerDlg() override;

    // The settings' drive names into the list.
    void LoadDriveAssignments();
    // The folder's images into the list, and the drives that could not have
    // the image they name said in the dialog.
    void FillList();
    // What the dialog says of those drives; empty when there are none.
    static QString UnplacedText(const std::vector<UNPLACED_DRIVE>& unplaced);
    QLabel* UnplacedLabel() const { return m_pUnplaced; }
    // The list's drives into the settings.
    void SaveDriveAssignments();
    // The drive to the selected image (none selected: the drive is freed).
    void AssignDrive(int drive);
    void ClearAll() { m_Model.ClearAll(); }
    // A click on a column's header: sorts by it, each column in turn one way
    // and the other.
    void SortByColumn(int column);
    // The row of the model selected in the list, -1 for none.
    int SelectedRow() const;

    CImageListModel& Model() { return m_Model; }
    QTreeView* List() const { return m_pList; }
    QPushButton* DriveButton(int drive) const { return m_pDriveButtons[drive & 3]; }
    QPushButton* ClearButton() const { return m_pClear; }
    // The context menu and its items, enabled as they are when it opens.
    QMenu* DrivesMenu() const { return m_pMenu; }
    QAction* MenuAction(int drive) const { return m_pMenuActions[drive & 3]; }
    void UpdateMenuActions();

    void accept() override;

protected:
    void done(int result) override;

private:
    void ShowContextMenu(const QPoint& position);

    QString m_strStateFile;
    std::function<bool(const QString&)> m_IsReadOnly;
    CImageListModel m_Model;
    CImageListModel::ASSIGNMENTS m_Assignments;
    // Per column: the next click sorts it in descending order.
    bool m_bDescending[CImageListModel::COL_COUNT] = {};
    QTreeView* m_pList = nullptr;
    QPushButton* m_pDriveButtons[4] = {};
    QPushButton* m_pClear = nullptr;
    QWidget* m_pUnplacedRow = nullptr;
    QLabel* m_pUnplaced = nullptr;
    QMenu* m_pMenu = nullptr;
    QAction* m_pMenuActions[4] = {};
};
