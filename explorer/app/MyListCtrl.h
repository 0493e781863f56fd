#pragma once
// The catalogue browser: one directory of the disk being shown, as rows. It owns the
// file-system object of that disk and the images left behind on the way into logical
// disks, keeps the user's place (the directory, the row to select again, the way back
// up), marks rows with the keyboard and the mouse, and turns activating a row into
// entering a directory, going up, entering or leaving a logical disk, or viewing a file.
#include "app/CatalogueModel.h"
#include "qxfs/ImageRecords.h"

#include <QTableView>

#include <filesystem>
#include <memory>
#include <vector>

class CQXDEDlg;
class CQXDImage;

class CMyListCtrl : public QTableView
{
    Q_OBJECT
public:
    // Where the user is: the directory listed (with the one holding it) and the row to
    // select when it is listed again. A disk entry on the stack is where a disk's root
    // was entered: ".." there leaves the disk.
    struct LIST_POSITION
    {
        int32_t parentDir = 0;
        int32_t dir = 0;
        int32_t row = 0;
        bool diskRoot = false;
    };

    explicit CMyListCtrl(QWidget* parent = nullptr);
    ~CMyListCtrl() override;

    void SetupColumns(CQXDEDlg* pDialog);

    // Makes the file-system object and shows its root. With pLogicalDisk, the disk is that
    // entry of the current image (already pushed on the parent stack) and the way back
    // is kept; otherwise it is a new top image. False when nothing could be made.
    [[nodiscard]] bool LoadImage(const IMAGE_INFO& info, const CATALOGUE_ITEM* pLogicalDisk = nullptr);
    void FreeImages();
    void PushImage();
    // False when there was no parent (the image is left as it is).
    [[nodiscard]] bool PopImage();
    void UnloadImage();
    // Shows the parent image again after PopImage, where the user left it.
    void RestoreParent(const IMAGE_INFO& info);

    // A result code of CQXDEDlg::ShowAddError.
    ADD_RESULT AddFile(const std::filesystem::path& hostPath);
    // Some row other than ".." is selected.
    bool HasExtractableSelection() const;
    // Extracts the selected rows (live entries before deleted ones of the same name) and
    // says what became of each; nothing when no row but ".." is selected.
    std::vector<EXTRACT_RECORD> ExtractSelected(const std::filesystem::path& folder);
    // Above this many windows the user is asked first.
    static constexpr int kViewsWithoutAsking = 10;
    // Every entry that cannot be shown is named in one message, with the reason.
    void ViewSelected(bool asText);

    void Refresh();
    void FillDirectory(int row, int32_t directory);
    void Activate(int row);

    void ClearMarks();
    void MarkAll();
    void ToggleMark(int row);
    void MarkRange(int row);

    CQXDImage* CurrentImage() const { return m_pImage.get(); }
    size_t ParentCount() const { return m_Parents.size(); }
    const QString& PathText() const { return m_strPath; }
    const LIST_POSITION& Position() const { return m_Position; }
    const std::vector<LIST_POSITION>& PositionStack() const { return m_PositionStack; }
    CCatalogueModel* Model() const { return m_pModel; }
    int FocusedRow() const;
    std::vector<int> SelectedRows() const;
    bool AllMarked() const { return m_bAllMarked; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void EnterDirectory(const CATALOGUE_ITEM& item);
    void GoUp();
    void CutPath();
    void ShowPath();
    void ShowInfoText();
    void UpdateExtraColumn();
    void SetColumnWidths();
    void EnableAddFor(int32_t type);
    void SetFocusRow(int row);
    void SelectRow(int row, bool select);
    void MoveFocus(int delta);
    void OnSelectionChanged(const QItemSelection& selected);
    // Reads the current image's catalogue; one that stops short is said.
    void ReadCatalogue();
    // Moves the focus (and the selection) to the row, as Up and Down do.
    void MoveFocusTo(int row);

    CQXDEDlg* m_pDialog = nullptr;
    CCatalogueModel* m_pModel = nullptr;
    std::unique_ptr<CQXDImage> m_pImage;
    std::vector<std::unique_ptr<CQXDImage>> m_Parents;
    LIST_POSITION m_Position;
    std::vector<LIST_POSITION> m_PositionStack;
    QString m_strPath = "/";
    QString m_strExtraTitle;
    bool m_bAllMarked = false;
    int m_nAnchor = 0;
};
