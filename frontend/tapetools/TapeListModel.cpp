/*
 * Puts a CTapeFileList behind Qt's table model interface, so each change to the list is wrapped in
 * the notification the view needs. Adding announces one row, removing and clearing reset the whole
 * model, and an analysis result repaints one row. Reading goes the other way: the view asks data
 * for a cell, which takes the unit from the list and formats it in CellText. No text is cached, so
 * a repaint shows the unit as it is now.
 */
#include "tapetools/TapeListModel.h"

#include "base/FrontendStrings.h"
#include "common/TextHelpers.h"
#include "tapetools/TapeIcons.h"

CTapeListModel::CTapeListModel(QObject* parent) : QAbstractTableModel(parent) {}

uint64_t CTapeListModel::Add(const CTapeUnit& unit)
{
    // The count before the insertion is the new row's index: with 3 rows it is 3. Qt must be told
    // before the list grows.
    const int row = m_List.GetCount();
    beginInsertRows({}, row, row);
    const uint64_t id = m_List.Add(unit);
    endInsertRows();
    return id;
}

void CTapeListModel::RemoveRows(const std::vector<int>& rows)
{
    // A reset makes the view drop its selection, so nothing is reset when there is nothing to
    // remove.
    if (rows.empty())
        return;
    beginResetModel();
    m_List.RemoveRows(rows);
    endResetModel();
}

void CTapeListModel::Clear()
{
    beginResetModel();
    m_List.Clear();
    endResetModel();
}

int CTapeListModel::ApplyResult(uint64_t id, const CTapeUnit& unit, bool ok)
{
    // The unit is replaced first, since the view reads it again after dataChanged. For -1 no cell
    // changed and no signal is sent.
    const int row = m_List.ApplyResult(id, unit, ok);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, COLUMN_COUNT - 1));
    return row;
}

int CTapeListModel::rowCount(const QModelIndex& parent) const
{
    // A cell has no children in a table, so a valid parent must give 0.
    return parent.isValid() ? 0 : m_List.GetCount();
}

int CTapeListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QString CTapeListModel::CellText(const CTapeUnit& unit, int column)
{
    const QString unknown = QxText(IDS_UNKNOWN);
    switch (column)
    {
    case COLUMN_NAME:
        return unit.GetName().empty() ? unknown : QString::fromStdString(unit.GetName());
    case COLUMN_ADDRESS:
        // The marker is tested before the value is narrowed to 16 bits, because every narrowed
        // value is shown as a real address.
        return unit.GetAddress() == CTapeUnit::kUnknown
                   ? unknown
                   : QString::fromStdString(FormatOctalWord(static_cast<uint16_t>(unit.GetAddress())));
    case COLUMN_LENGTH:
        return unit.GetLength() == CTapeUnit::kUnknown
                   ? unknown
                   : QString::fromStdString(FormatOctalWord(static_cast<uint16_t>(unit.GetLength())));
    case COLUMN_TIME:
        return unit.GetTime() == CTapeUnit::kUnknown ? unknown
                                                     : QString::fromStdString(FormatPlayTime(unit.GetTime()));
    case COLUMN_WAVE_LENGTH:
        return unit.GetWaveLength() == CTapeUnit::kUnknown
                   ? unknown
                   : QString::fromStdString(FormatThousands(unit.GetWaveLength()));
    case COLUMN_CRC:
        return QxText(unit.IsChecksumOk() ? IDS_CRC_OK : IDS_CRC_ERROR);
    case COLUMN_PATH:
        return QString::fromStdString(unit.GetPath());
    default:
        return {};
    }
}

QVariant CTapeListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_List.GetCount())
        return {};
    const CTapeUnit& unit = Unit(index.row());
    switch (role)
    {
    case Qt::DisplayRole:
        return CellText(unit, index.column());
    case Qt::ToolTipRole:
        return index.column() == COLUMN_ICON ? QVariant() : QVariant(CellText(unit, index.column()));
    case Qt::DecorationRole:
        if (index.column() != COLUMN_ICON)
            return {};
        switch (unit.GetKind())
        {
        case TAPE_UNIT_BIN:
            return TapeIcon("file-bin");
        case TAPE_UNIT_WAV:
            return TapeIcon("file-wav");
        default:
            return TapeIcon("cassette");
        }
    case Qt::TextAlignmentRole:
        // The columns from address to frame length, 2 to 5 in the enum, are right-aligned so that
        // digits line up.
        if (index.column() >= COLUMN_ADDRESS && index.column() <= COLUMN_WAVE_LENGTH)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant CTapeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Indexed by section, so the order must match the COLUMN enum.
    static const int kTitles[COLUMN_COUNT] = {IDS_COLUMN_ICON,   IDS_COLUMN_NAME, IDS_COLUMN_ADDRESS,
                                              IDS_COLUMN_LENGTH, IDS_COLUMN_TIME, IDS_COLUMN_WAVE_LENGTH,
                                              IDS_COLUMN_CRC,    IDS_COLUMN_PATH};
    return section >= 0 && section < COLUMN_COUNT ? QxText(kTitles[section]) : QVariant();
}
