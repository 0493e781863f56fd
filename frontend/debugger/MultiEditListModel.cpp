/*
 * Serves a grid of cells to Qt's views and tells them which cells to read again. The colour and
 * text setters hand their change to m_Cells, which holds the texts, colours and editable flags,
 * and then signal the cell or the whole column. The views answer by calling data() and flags(),
 * which read the same cells back. The read-only and editing calls go to m_Cells without a signal.
 */
#include "debugger/MultiEditListModel.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

CMultiEditListModel::CMultiEditListModel(QObject* parent) : QAbstractTableModel(parent) {}

void CMultiEditListModel::Reset(int rows, int columns)
{
    // The pair makes the views drop their indexes and selection and ask for the counts again;
    // without it they would keep indexes into the old grid.
    beginResetModel();
    m_Cells.Reset(rows, columns);
    endResetModel();
}

void CMultiEditListModel::CellChanged(int row, int column)
{
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
}

void CMultiEditListModel::ColumnChanged(int column)
{
    // An empty grid has no last row: RowCount() - 1 would be -1 and the index invalid. With 8
    // rows, column 2 is signalled as (0, 2) to (7, 2).
    if (m_Cells.RowCount() > 0 && column >= 0 && column < m_Cells.ColumnCount())
        emit dataChanged(index(0, column), index(m_Cells.RowCount() - 1, column));
}

void CMultiEditListModel::SetReadOnly(int column, int row)
{
    // The column comes first here, unlike in the colour and text setters.
    m_Cells.SetReadOnly(column, row);
}

void CMultiEditListModel::SetColumnReadOnly(int column)
{
    m_Cells.SetColumnReadOnly(column);
}

void CMultiEditListModel::SetTextColour(uint32_t colour, int row, int column)
{
    m_Cells.SetTextColour(colour, row, column);
    // A null cell means there is nothing at that position, so nothing is signalled.
    if (m_Cells.Cell(row, column))
        CellChanged(row, column);
}

void CMultiEditListModel::SetBackColour(uint32_t colour, int row, int column)
{
    m_Cells.SetBackColour(colour, row, column);
    if (m_Cells.Cell(row, column))
        CellChanged(row, column);
}

void CMultiEditListModel::SetColumnBackground(uint32_t colour, int column)
{
    m_Cells.SetColumnBackground(colour, column);
    ColumnChanged(column);
}

void CMultiEditListModel::PutText(int row, int column, const std::string& text)
{
    m_Cells.PutText(row, column, text);
    if (m_Cells.Cell(row, column))
        CellChanged(row, column);
}

bool CMultiEditListModel::SetCellValue(uint16_t value, int row, int column, bool markChanges)
{
    // Here the cells' own result decides on the signal, while PutText signals any cell that
    // exists.
    if (!m_Cells.SetCellValue(value, row, column, markChanges))
        return false;
    CellChanged(row, column);
    return true;
}

bool CMultiEditListModel::SetCellText(int row, int column, const std::string& text)
{
    if (!m_Cells.SetCellText(row, column, text))
        return false;
    CellChanged(row, column);
    return true;
}

bool CMultiEditListModel::BeginEdit(int row, int column)
{
    return m_Cells.BeginEdit(row, column);
}

void CMultiEditListModel::ClearEditing(int row, int column)
{
    m_Cells.ClearEditing(row, column);
}

int CMultiEditListModel::rowCount(const QModelIndex& parent) const
{
    // A cell of a table has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : m_Cells.RowCount();
}

int CMultiEditListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_Cells.ColumnCount();
}

namespace
{
// A palette role of the cell colours, or the colour itself; invalid for the
// roles the view takes from its own palette anyway.
QVariant CellColour(uint32_t colour)
{
    switch (colour)
    {
    case CELL_COLOUR_TEXT:
    case CELL_COLOUR_BASE:
        return {};
    case CELL_COLOUR_FACE:
        return QGuiApplication::palette().color(QPalette::Button);
    default:
        // The low 24 bits are red, green and blue: 0xFF8000 gives 255, 128, 0, always opaque.
        return QColor::fromRgb(colour & 0xFFFFFF);
    }
}
} // namespace

QVariant CMultiEditListModel::data(const QModelIndex& index, int role) const
{
    const EDIT_CELL* c = m_Cells.Cell(index.row(), index.column());
    if (!c)
        return {};
    switch (role)
    {
    case Qt::DisplayRole:
    // The editor opens with the same text the cell shows.
    case Qt::EditRole:
        return QString::fromStdString(c->text);
    case Qt::ForegroundRole:
        return CellColour(c->textColour);
    case Qt::BackgroundRole:
        return CellColour(c->backColour);
    default:
        return {};
    }
}

Qt::ItemFlags CMultiEditListModel::flags(const QModelIndex& index) const
{
    const EDIT_CELL* c = m_Cells.Cell(index.row(), index.column());
    if (!c)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (c->editable)
        f |= Qt::ItemIsEditable;
    return f;
}
