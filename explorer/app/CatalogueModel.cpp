/*
 * Feeds a Qt table view with one directory's entries. SetRows takes the whole list, sorts it and
 * resets the model; after that data answers for a cell from the stored rows, leaving texts and
 * colours to static helpers that need no model. The extra title doubles as the switch for the
 * seventh column. Row numbers hold until the next SetRows or Clear, and the marks live inside the
 * rows, so both calls discard the old ones.
 */
#include "app/CatalogueModel.h"

#include "qxfs/ExplorerStrings.h"

#include <algorithm>

namespace
{
QString Text(int id)
{
    return QString::fromStdString(LoadQxdString(id));
}

// Indexed by column number, so the order must match the cases in CellText and the right-aligned
// range in data.
constexpr int kHeaderIds[CCatalogueModel::kColumnCount] = {IDS_QXD_COL_NAME,   IDS_QXD_COL_TYPE,
                                                           IDS_QXD_COL_BLOCKS, IDS_QXD_COL_ADDRESS,
                                                           IDS_QXD_COL_SIZE,   IDS_QXD_COL_ATTRIBUTES};
} // namespace

CCatalogueModel::CCatalogueModel(QObject* parent) : QAbstractTableModel(parent)
{
    m_BoldFont.setBold(true);
}

void CCatalogueModel::SetRows(std::vector<ROW> rows, const QString& extraTitle)
{
    // Rows and title both change inside the reset, because a new title can change the column count
    // as well; views drop their old indexes with it.
    beginResetModel();
    m_Rows = std::move(rows);
    // Rows with the same kind and name keep the order in which they came.
    std::stable_sort(m_Rows.begin(), m_Rows.end(),
                     [](const ROW& a, const ROW& b) { return CompareRows(a.item, b.item); });
    m_strExtraTitle = extraTitle;
    endResetModel();
}

void CCatalogueModel::Clear()
{
    beginResetModel();
    m_Rows.clear();
    m_strExtraTitle.clear();
    endResetModel();
}

int CCatalogueModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_Rows.size());
}

int CCatalogueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount + (HasExtraColumn() ? 1 : 0);
}

QVariant CCatalogueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !HasRow(index.row()))
        return QVariant();
    const ROW& row = m_Rows[static_cast<size_t>(index.row())];
    switch (role)
    {
    case Qt::DisplayRole:
        return CellText(row.item, index.column(), row.extraText);
    case Qt::FontRole:
        if (IsBold(row.item.attributes))
            return m_BoldFont;
        return QVariant();
    case Qt::ForegroundRole:
    {
        // With no colouring attribute the colour is invalid, and the empty variant leaves the
        // choice to the view.
        QColor colour = RowColour(row.item.attributes);
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    case Qt::TextAlignmentRole:
        if (index.column() >= 2 && index.column() <= 4)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant CCatalogueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    // Answered before the role filter below, so headings are left-aligned even over the
    // right-aligned numbers.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    if (section >= 0 && section < kColumnCount)
        return Text(kHeaderIds[section]);
    if (section == kExtraColumn && HasExtraColumn())
        return m_strExtraTitle;
    return QVariant();
}

CATALOGUE_ITEM CCatalogueModel::MakeRowItem(const CATALOGUE_ITEM& item)
{
    CATALOGUE_ITEM row = item;
    // The kind changes along with the attribute because CompareRows and CellText go by the kind;
    // otherwise a link would sort and read as a plain directory. The UP row is left alone even
    // with an address.
    if ((row.attributes & ITEM_ATTR_DIR) && row.kind != ITEM_KIND_UP && row.loadAddress != 0)
    {
        row.attributes |= ITEM_ATTR_LINK;
        row.kind = ITEM_KIND_LINK;
    }
    return row;
}

QString CCatalogueModel::CellText(const CATALOGUE_ITEM& item, int column, const QString& extra)
{
    const bool directory = (item.attributes & ITEM_ATTR_DIR) != 0;
    switch (column)
    {
    case 0:
        return QString::fromStdString(item.name);
    case 1:
        if (directory)
        {
            switch (item.kind)
            {
            case ITEM_KIND_UP:
                return "UP";
            case ITEM_KIND_DIR:
                return "DIR";
            case ITEM_KIND_LINK:
                return "LINK";
            default:
                return "???";
            }
        }
        if (item.kind == ITEM_KIND_LOGDISK)
            return "LOG";
        return item.kind == ITEM_KIND_FILE ? QString() : QString("???");
    case 2:
        return directory ? QString() : QString::number(item.blocks);
    case 3:
        // Octal, and unsigned through the cast: 512 shows as 1000.
        return directory ? QString() : QString::number(static_cast<uint32_t>(item.loadAddress), 8);
    case 4:
        return directory ? QString() : QString::number(static_cast<uint64_t>(item.length), 8);
    case 5:
        return AttributeLetters(item.attributes);
    case kExtraColumn:
        return item.kind == ITEM_KIND_UP ? QString() : extra;
    default:
        return QString();
    }
}

QString CCatalogueModel::AttributeLetters(int32_t attributes)
{
    // clang-format off
    static const struct { int32_t bit; char letter; } kLetters[] = {
        {ITEM_ATTR_DELETED, 'x'}, {ITEM_ATTR_BAD, 'B'},    {ITEM_ATTR_DIR, 'D'},       {ITEM_ATTR_LOGDISK, 'L'},
        {ITEM_ATTR_PROTECTED, 'P'}, {ITEM_ATTR_HIDDEN, 'H'}, {ITEM_ATTR_TEMPORARY, 'T'},
    };
    // clang-format on
    QString letters;
    // The table's order decides, not the bit values: a hidden and protected entry reads "PH".
    for (const auto& l : kLetters)
        if (attributes & l.bit)
            letters += QChar::fromLatin1(l.letter);
    return letters;
}

QColor CCatalogueModel::RowColour(int32_t attributes)
{
    QColor colour;
    // Each match overwrites the one before, so the last wins: a protected entry that is also bad
    // comes out red.
    if (attributes & ITEM_ATTR_PROTECTED)
        colour = QColor(0, 0, 160);
    if (attributes & ITEM_ATTR_HIDDEN)
        colour = QColor(102, 102, 102);
    if (attributes & ITEM_ATTR_LOGDISK)
        colour = QColor(0, 160, 0);
    if (attributes & ITEM_ATTR_DELETED)
        colour = QColor(204, 204, 204);
    if (attributes & ITEM_ATTR_BAD)
        colour = QColor(204, 0, 0);
    return colour;
}

bool CCatalogueModel::CompareRows(const CATALOGUE_ITEM& a, const CATALOGUE_ITEM& b)
{
    // The order of kinds is the numeric order of their constants; renumbering those would
    // rearrange the listing.
    if (a.kind != b.kind)
        return a.kind < b.kind;
    // Code units as unsigned numbers: upper case before lower case, a prefix first.
    return QString::fromStdString(a.name).compare(QString::fromStdString(b.name), Qt::CaseSensitive) < 0;
}
