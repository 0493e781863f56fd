#pragma once
// The disk-image manager's list: every image file of the image folder (".img",
// ".qxd" and ".dsk" in any case) with the drive it is assigned to, the file
// system recognised on it, whether it is a system disk and whether it can only
// be read. A drive letter belongs to at most one image and an image has at
// most one letter. Sorting is the model's own, by a case-insensitive Russian
// collation of the column's texts.
#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <functional>
#include <vector>

struct IMAGE_ROW
{
    QString strName;
    QString strFormat;
    QString strBoot;
    bool bReadOnly = false;
    int nDrive = -1; // 0-3 for A: to D:, -1 for none
};

// A drive the settings name an image for that the list could not give it.
struct UNPLACED_DRIVE
{
    int nDrive = -1;
    QString strName;      // the name the settings hold
    int nHolder = -1;     // the drive that holds the image of that name; -1: no image has it
    QString strHeldImage; // that image's own name
};

class CImageListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum COLUMN
    {
        COL_DRIVE,
        COL_NAME,
        COL_FORMAT,
        COL_BOOT,
        COL_ACCESS,
        COL_COUNT,
    };
    static constexpr int kDrives = 4;
    // A drive's image name, empty for a free drive.
    using ASSIGNMENTS = std::array<QString, kDrives>;

    explicit CImageListModel(QObject* parent = nullptr);

    // "A:" to "D:", empty for -1.
    static QString DriveText(int drive);
    // The format and boot texts of an image file.
    static void FormatImageInfo(const QString& path, QString& format, QString& boot);

    // The image files of the folder, sorted by name; each assigned drive goes
    // to the image of that name (the exact name first, else one that differs
    // only in case). isReadOnly tells the images that cannot be written.
    void Fill(const QString& folder, const ASSIGNMENTS& assignments,
              const std::function<bool(const QString& path)>& isReadOnly);
    // The drives of the last Fill whose name found no image to take, in drive
    // order: its image already held by another drive (the same name, or one
    // that differs only in case), or no image of that name in the folder.
    const std::vector<UNPLACED_DRIVE>& Unplaced() const { return m_Unplaced; }
    void SetRows(std::vector<IMAGE_ROW> rows);
    const std::vector<IMAGE_ROW>& Rows() const { return m_Rows; }

    // The row holding the drive, -1 when it is free.
    int DriveOwner(int drive) const;
    // Gives the drive to the selected row (-1: none selected), taking it from
    // the row that held it and the selected row's previous letter from it. With
    // no row selected the drive becomes free.
    void AssignDrive(int selected, int drive);
    void ClearAll();
    ASSIGNMENTS Assignments() const;

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QString Text(const IMAGE_ROW& row, int column) const;
    void DriveChanged(int row);

    std::vector<IMAGE_ROW> m_Rows;
    std::vector<UNPLACED_DRIVE> m_Unplaced;
};
