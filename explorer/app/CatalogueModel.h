#pragma once
// The rows of one listed directory: copies of the catalogue entries, shown in six
// columns and, when the file system has one, a seventh of its own. Rows are kept in
// the browser's order (the ".." row, directories, links, logical disks, files; then
// by name) and carry the browser's marks.
#include "qxfs/ImageRecords.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>

#include <vector>

class CCatalogueModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kColumnCount = 6;
    static constexpr int kExtraColumn = 6;

    struct ROW
    {
        CATALOGUE_ITEM item;
        QString extraText; // the file system's text for the seventh column
    };

    explicit CCatalogueModel(QObject* parent = nullptr);

    // Replaces every row; sorts them. An empty title means no seventh column.
    void SetRows(std::vector<ROW> rows, const QString& extraTitle);
    void Clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    bool HasExtraColumn() const { return !m_strExtraTitle.isEmpty(); }
    const CATALOGUE_ITEM& Item(int row) const { return m_Rows[static_cast<size_t>(row)].item; }
    bool IsMarked(int row) const { return Item(row).selected != 0; }
    void SetMark(int row, bool mark) { m_Rows[static_cast<size_t>(row)].item.selected = mark ? 1 : 0; }
    bool HasRow(int row) const { return row >= 0 && row < static_cast<int>(m_Rows.size()); }

    // A catalogue entry as a row: a directory with a load address becomes a link.
    static CATALOGUE_ITEM MakeRowItem(const CATALOGUE_ITEM& item);
    // The text of a column for an entry already made a row (extra: the seventh's text).
    static QString CellText(const CATALOGUE_ITEM& item, int column, const QString& extra = QString());
    // The attribute letters in their fixed order; the link has none.
    static QString AttributeLetters(int32_t attributes);
    // The row's text colour (invalid: the view's own), a later attribute overriding an earlier.
    static QColor RowColour(int32_t attributes);
    static bool IsBold(int32_t attributes) { return (attributes & (ITEM_ATTR_DIR | ITEM_ATTR_LOGDISK)) != 0; }
    // The browser's order: by kind, then by name in UTF-16 code units.
    static bool CompareRows(const CATALOGUE_ITEM& a, const CATALOGUE_ITEM& b);

private:
    std::vector<ROW> m_Rows;
    QString m_strExtraTitle;
    QFont m_BoldFont;
};
