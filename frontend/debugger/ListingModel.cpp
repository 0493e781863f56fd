/*
 * Keeps one page of listing rows as a snapshot, from which Row() and data() answer without
 * touching the board. Refresh rebuilds it inside the debugger's ReadBoard and tells the views; a
 * new debugger or row count ends in Refresh too.
 */
#include "debugger/ListingModel.h"

#include "qxdebug/Debugger.h"

CListingModel::CListingModel(QObject* parent) : QAbstractTableModel(parent) {}

void CListingModel::SetDebugger(CDebugger* pDebugger)
{
    m_pDebugger = pDebugger;
    Refresh();
}

void CListingModel::SetRowCount(int rows)
{
    rows = rows > 0 ? rows : 0;
    if (rows > m_nRows)
    {
        // Qt takes the first and last row inclusive and wants the count changed between begin and
        // end: growing from 10 to 15 announces rows 10 to 14, and shrinking back removes the same
        // ones.
        beginInsertRows({}, m_nRows, rows - 1);
        m_nRows = rows;
        endInsertRows();
    }
    else if (rows < m_nRows)
    {
        beginRemoveRows({}, rows, m_nRows - 1);
        m_nRows = rows;
        endRemoveRows();
    }
    if (m_pDebugger)
        m_pDebugger->SetListingRows(m_nRows);
    Refresh();
}

void CListingModel::Refresh()
{
    if (m_pDebugger)
        m_pDebugger->ReadBoard([this] { m_Page.Build(*m_pDebugger, m_nRows); });
    else
        m_Page = CListingPage();
    // With no rows there is no valid index to report, so the signal is left out.
    if (m_nRows > 0)
        emit dataChanged(index(0, 0), index(m_nRows - 1, COLUMN_COUNT - 1));
}

int CListingModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : m_nRows;
}

int CListingModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant CListingModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    const LISTING_ROW& row = m_Page.Row(index.row());
    if (!row.valid)
        return QString();
    switch (index.column())
    {
    case COLUMN_ADDRESS:
        return QString::fromStdString(row.addressText);
    case COLUMN_MNEMONIC:
        return QString::fromStdString(row.mnemonic);
    case COLUMN_ARGUMENTS:
        return QString::fromStdString(StripColourTags(row.arguments));
    case COLUMN_WORDS:
        return QString::fromStdString(row.words);
    default:
        return QString();
    }
}

QVariant CListingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const kHeadings[COLUMN_COUNT] = {" ", "Адрес", "Команда", "Аргументы", "Комментарии"};
    return section >= 0 && section < COLUMN_COUNT ? QString::fromUtf8(kHeadings[section]) : QVariant();
}
