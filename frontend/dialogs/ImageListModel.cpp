/*
 * Scans a folder for disk images, has the file system on each recognised, and shares four drive
 * letters among the resulting rows, which a Qt view shows as a table. The rows are the only record
 * of who holds a drive: Fill builds them, AssignDrive and ClearAll change nDrive in place, and
 * Assignments reads the names back out. Fill works on a local vector and hands it over through
 * SetRows and then sort, so a view sees one reset followed by a layout change. A row number is
 * good only until the next Fill or sort.
 */
#include "dialogs/ImageListModel.h"

#include "base/FrontendStrings.h"
#include "qxfs/ImageDetection.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <numeric>

namespace
{
// Indexed by COLUMN, so the order must follow that enum. The texts are UTF-8 and are read through
// QString::fromUtf8.
const char* const kHeaders[CImageListModel::COL_COUNT] = {"Привод", "Имя образа", "Формат", "Загрузка",
                                                          "Доступ"};
const char kReadOnly[] = "Только чтение";
} // namespace

CImageListModel::CImageListModel(QObject* parent) : QAbstractTableModel(parent) {}

QString CImageListModel::DriveText(int drive)
{
    // The check also turns the -1 of a row without a drive into an empty text; 2 gives 'A' + 2,
    // that is "C:".
    if (drive < 0 || drive >= kDrives)
        return {};
    return QString(QChar('A' + drive)) + ':';
}

void CImageListModel::FormatImageInfo(const QString& path, QString& format, QString& boot)
{
    int32_t system = 0;
    const int32_t type = DetectImageType(QFile::encodeName(path).toStdString(), &system);
    // A type without a case below keeps this text.
    int id = IDS_FS_UNKNOWN;
    switch (type)
    {
    case IMAGE_FS_ERROR:
        id = IDS_FS_READ_ERROR;
        break;
    case IMAGE_FS_ANDOS:
        id = IDS_FS_ANDOS;
        break;
    case IMAGE_FS_MKDOS:
        id = IDS_FS_MKDOS;
        break;
    case IMAGE_FS_AODOS:
        id = IDS_FS_AODOS;
        break;
    case IMAGE_FS_NORD:
        id = IDS_FS_NORD;
        break;
    case IMAGE_FS_MIKRODOS:
        id = IDS_FS_MIKRODOS;
        break;
    case IMAGE_FS_CSIDOS3:
        id = IDS_FS_CSIDOS3;
        break;
    case IMAGE_FS_RT11:
        id = IDS_FS_RT11;
        break;
    case IMAGE_FS_NCDOS:
        id = IDS_FS_NCDOS;
        break;
    case IMAGE_FS_DXDOS:
        id = IDS_FS_DXDOS;
        break;
    default:
        break;
    }
    format = QxText(id);
    // Only the value 1 gives the text; system starts at 0, so a detection that leaves it alone
    // yields an empty boot text.
    boot = system == 1 ? QxText(IDS_FS_SYSTEM_DISK) : QString();
}

void CImageListModel::Fill(const QString& folder, const ASSIGNMENTS& assignments,
                           const std::function<bool(const QString& path)>& isReadOnly)
{
    // Collected aside: m_Rows keeps the old list, and the views with it, until SetRows swaps the
    // new one in.
    std::vector<IMAGE_ROW> rows;
    // Files only (a folder cannot be a disk); QDir matches the patterns
    // without regard to case.
    const QDir dir(folder);
    for (const QFileInfo& file : dir.entryInfoList({"*.img", "*.qxd", "*.dsk"}, QDir::Files | QDir::Hidden))
    {
        IMAGE_ROW row;
        row.strName = file.fileName();
        FormatImageInfo(file.absoluteFilePath(), row.strFormat, row.strBoot);
        // The first test keeps an empty function from being called, which would throw; without one
        // no image counts as read-only.
        row.bReadOnly = isReadOnly && isReadOnly(file.absoluteFilePath());
        rows.push_back(std::move(row));
    }
    // A saved name that is an image's own name gives that image its drive
    // first; only then may a name that matches without regard to case take an
    // image no drive holds yet, so a drive never loses its image to another
    // drive whose name differs only in case. A name some image has exactly
    // never falls back to another image.
    for (const bool exact : {true, false})
        for (int drive = 0; drive < kDrives; drive++)
        {
            // Example with the files "Game.img" and "GAME.IMG", A: saved as "game.img" and B: as
            // "GAME.IMG": the exact pass skips A: and gives B: its own file, then the second pass
            // gives A: the free "Game.img". In a single pass A: could have taken B:'s file.
            const QString& name = assignments[static_cast<size_t>(drive)];
            const auto holds = [&](const IMAGE_ROW& r) { return r.nDrive == drive; };
            const auto named = [&](const IMAGE_ROW& r) { return r.strName == name; };
            if (name.isEmpty() || std::any_of(rows.begin(), rows.end(), holds) ||
                (!exact && std::any_of(rows.begin(), rows.end(), named)))
                continue;
            const auto it = std::find_if(
                rows.begin(), rows.end(),
                [&](const IMAGE_ROW& r) {
                    // Requiring a row without a drive keeps an image to one letter. When two
                    // drives name the same image, the lower drive gets it and the other ends up in
                    // m_Unplaced.
                    return r.nDrive < 0 &&
                           (exact ? r.strName == name : r.strName.compare(name, Qt::CaseInsensitive) == 0);
                });
            if (it != rows.end())
                it->nDrive = drive;
        }
    // A drive left without its image would become free at OK without a word:
    // the dialog says which, and who holds the image it names.
    m_Unplaced.clear();
    // Runs after both passes, because the holder of an image is settled only then.
    for (int drive = 0; drive < kDrives; drive++)
    {
        const QString& name = assignments[static_cast<size_t>(drive)];
        if (name.isEmpty() ||
            std::any_of(rows.begin(), rows.end(), [&](const IMAGE_ROW& r) { return r.nDrive == drive; }))
            continue;
        UNPLACED_DRIVE unplaced;
        unplaced.nDrive = drive;
        unplaced.strName = name;
        // Looks up the name in the order the passes used: the exact spelling first, then one that
        // differs in case.
        auto holder =
            std::find_if(rows.begin(), rows.end(), [&](const IMAGE_ROW& r) { return r.strName == name; });
        if (holder == rows.end())
            holder = std::find_if(rows.begin(), rows.end(),
                                  [&](const IMAGE_ROW& r)
                                  { return r.strName.compare(name, Qt::CaseInsensitive) == 0; });
        if (holder != rows.end())
        {
            // An image found here is already held, since a free one would have gone to this drive
            // above. That leaves -1 in nHolder to mean that no image has the name.
            unplaced.nHolder = holder->nDrive;
            unplaced.strHeldImage = holder->strName;
        }
        m_Unplaced.push_back(std::move(unplaced));
    }
    SetRows(std::move(rows));
    sort(COL_NAME, Qt::AscendingOrder);
}

void CImageListModel::SetRows(std::vector<IMAGE_ROW> rows)
{
    // A reset makes the views drop their selection and indexes, as the old row numbers mean
    // nothing for the new rows.
    beginResetModel();
    m_Rows = std::move(rows);
    endResetModel();
}

int CImageListModel::DriveOwner(int drive) const
{
    // Expects a drive from 0 to 3: -1 would match the first row that has no letter.
    for (size_t i = 0; i < m_Rows.size(); i++)
        if (m_Rows[i].nDrive == drive)
            return static_cast<int>(i);
    return -1;
}

void CImageListModel::DriveChanged(int row)
{
    // Only the drive cell is announced and nothing is sorted again, so a list sorted by drive
    // keeps its row order after a change.
    emit dataChanged(index(row, COL_DRIVE), index(row, COL_DRIVE));
}

void CImageListModel::AssignDrive(int selected, int drive)
{
    if (drive < 0 || drive >= kDrives)
        return;
    // A row past the end counts as no selection, so the call then frees the drive.
    if (selected >= static_cast<int>(m_Rows.size()))
        selected = -1;
    const int owner = DriveOwner(drive);
    if (owner < 0 && selected < 0)
        return;
    // The old holder gives up the letter before the new one gets it, so no two rows hold the same
    // drive even while the views handle dataChanged.
    if (owner >= 0)
    {
        m_Rows[static_cast<size_t>(owner)].nDrive = -1;
        DriveChanged(owner);
    }
    // When the selected row is the owner it stays released, so assigning the same drive to the
    // same row twice switches it on and off. Otherwise the new letter overwrites the row's former
    // one: a row with B: that is given A: leaves B: free.
    if (selected >= 0 && selected != owner)
    {
        m_Rows[static_cast<size_t>(selected)].nDrive = drive;
        DriveChanged(selected);
    }
}

void CImageListModel::ClearAll()
{
    // Rows without a letter send no signal.
    for (size_t i = 0; i < m_Rows.size(); i++)
        if (m_Rows[i].nDrive >= 0)
        {
            m_Rows[i].nDrive = -1;
            DriveChanged(static_cast<int>(i));
        }
}

CImageListModel::ASSIGNMENTS CImageListModel::Assignments() const
{
    ASSIGNMENTS result;
    for (int drive = 0; drive < kDrives; drive++)
    {
        const int owner = DriveOwner(drive);
        // The name comes from the file, not from the settings: a drive saved as "game.img" that
        // took "Game.img" is returned with the file's spelling. A free drive keeps the empty
        // string.
        if (owner >= 0)
            result[static_cast<size_t>(drive)] = m_Rows[static_cast<size_t>(owner)].strName;
    }
    return result;
}

int CImageListModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_Rows.size());
}

int CImageListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : COL_COUNT;
}

QString CImageListModel::Text(const IMAGE_ROW& row, int column) const
{
    switch (column)
    {
    case COL_DRIVE:
        return DriveText(row.nDrive);
    case COL_NAME:
        return row.strName;
    case COL_FORMAT:
        return row.strFormat;
    case COL_BOOT:
        return row.strBoot;
    case COL_ACCESS:
        return row.bReadOnly ? QString::fromUtf8(kReadOnly) : QString();
    default:
        return {};
    }
}

QVariant CImageListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(m_Rows.size()))
        return {};
    if (role == Qt::DisplayRole)
        return Text(m_Rows[static_cast<size_t>(index.row())], index.column());
    return {};
}

QVariant CImageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < COL_COUNT)
        return QString::fromUtf8(kHeaders[section]);
    return {};
}

void CImageListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= COL_COUNT)
        return;
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Row numbers are sorted instead of the rows, because the old positions are needed below to
    // move the persistent indexes. The texts are built once up front, not at each comparison.
    std::vector<int> permutation(m_Rows.size());
    std::iota(permutation.begin(), permutation.end(), 0);
    std::vector<QString> keys(m_Rows.size());
    for (size_t i = 0; i < m_Rows.size(); i++)
        keys[i] = Text(m_Rows[i], column);
    std::stable_sort(permutation.begin(), permutation.end(),
                     [&](int a, int b)
                     {
                         const int c =
                             collator.compare(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
                         // Both directions compare strictly, so equal texts count as equal and the
                         // stable sort keeps their previous order. Sorting by name and then by
                         // format therefore leaves the names in order within a format.
                         return order == Qt::AscendingOrder ? c < 0 : c > 0;
                     });

    // Has to come before the rows move, so that views can note what they must keep across the
    // change.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(m_Rows.size());
    std::vector<IMAGE_ROW> sorted;
    sorted.reserve(m_Rows.size());
    for (size_t i = 0; i < permutation.size(); i++)
    {
        // Inverts the permutation: with {2, 0, 1} the old row 2 comes first, so newRowOf[2] = 0,
        // newRowOf[0] = 1 and newRowOf[1] = 2.
        newRowOf[static_cast<size_t>(permutation[i])] = static_cast<int>(i);
        sorted.push_back(std::move(m_Rows[static_cast<size_t>(permutation[i])]));
    }
    m_Rows = std::move(sorted);
    // These indexes still carry the old row numbers. Mapping them through newRowOf makes a
    // selection follow its image instead of staying at its position.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& index : before)
        after.push_back(this->index(newRowOf[static_cast<size_t>(index.row())], index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
