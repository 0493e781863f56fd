/*
 * Keeps a grid of editable cells in one row-major vector. Single cells are reached through At,
 * whose null result makes the setters ignore positions outside the grid. SetCellValue and
 * SetCellText compare new content with the stored content to mark changes, and leave a cell alone
 * between BeginEdit and ClearEditing, so a refresh does not overwrite typing.
 */
#include "qxdebug/MultiEditCells.h"

#include "common/TextHelpers.h"

void CMultiEditCells::Reset(int rows, int columns)
{
    m_nRows = rows > 0 ? rows : 0;
    m_nColumns = columns > 0 ? columns : 0;
    m_Cells.assign(static_cast<size_t>(m_nRows) * static_cast<size_t>(m_nColumns), EDIT_CELL{});
}

EDIT_CELL* CMultiEditCells::At(int row, int column)
{
    if (row < 0 || row >= m_nRows || column < 0 || column >= m_nColumns)
        return nullptr;
    // With 5 columns, row 2, column 3 is index 2 * 5 + 3 = 13.
    return &m_Cells[static_cast<size_t>(row) * static_cast<size_t>(m_nColumns) + static_cast<size_t>(column)];
}

const EDIT_CELL* CMultiEditCells::Cell(int row, int column) const
{
    return const_cast<CMultiEditCells*>(this)->At(row, column);
}

// Takes the column first, unlike the other setters; both are ints, so swapped arguments still
// compile.
void CMultiEditCells::SetReadOnly(int column, int row)
{
    if (EDIT_CELL* c = At(row, column))
        c->editable = false;
}

void CMultiEditCells::SetColumnReadOnly(int column)
{
    for (int row = 0; row < m_nRows; row++)
        SetReadOnly(column, row);
}

void CMultiEditCells::SetTextColour(uint32_t colour, int row, int column)
{
    if (EDIT_CELL* c = At(row, column))
        c->textColour = colour;
}

void CMultiEditCells::SetBackColour(uint32_t colour, int row, int column)
{
    if (EDIT_CELL* c = At(row, column))
        c->backColour = colour;
}

void CMultiEditCells::SetColumnBackground(uint32_t colour, int column)
{
    for (int row = 0; row < m_nRows; row++)
        SetBackColour(colour, row, column);
}

void CMultiEditCells::PutText(int row, int column, const std::string& text)
{
    if (EDIT_CELL* c = At(row, column))
        c->text = text;
}

bool CMultiEditCells::SetCellValue(uint16_t value, int row, int column, bool markChanges)
{
    EDIT_CELL* c = At(row, column);
    if (!c || c->editing)
        return false;
    const bool same = c->value == static_cast<int32_t>(value);
    // With marking, storing 6 over 5 marks the cell, a second 6 removes the mark, and a third
    // returns false. Without marking, a new value is written unmarked, and an equal one leaves
    // even an old mark standing.
    if (markChanges && !same)
    {
        c->textColour = CELL_COLOUR_CHANGED;
        c->changed = true;
    }
    else if (markChanges ? c->changed : !same)
    {
        c->textColour = CELL_COLOUR_TEXT;
        c->changed = false;
    }
    else
        return false;
    c->text = FormatOctalWord(value);
    c->value = value;
    return true;
}

bool CMultiEditCells::SetCellText(int row, int column, const std::string& text)
{
    EDIT_CELL* c = At(row, column);
    if (!c || c->editing)
        return false;
    // Compares text only and does not update the cell's value, so a later SetCellValue still
    // compares against the old number.
    if (text != c->text)
    {
        c->textColour = CELL_COLOUR_CHANGED;
        c->changed = true;
        c->text = text;
        return true;
    }
    if (!c->changed)
        return false;
    c->textColour = CELL_COLOUR_TEXT;
    c->changed = false;
    return true;
}

bool CMultiEditCells::BeginEdit(int row, int column)
{
    EDIT_CELL* c = At(row, column);
    // The setters ignore editable; it only decides whether an edit may begin.
    if (!c || !c->editable)
        return false;
    c->editing = true;
    return true;
}

void CMultiEditCells::ClearEditing(int row, int column)
{
    if (EDIT_CELL* c = At(row, column))
        c->editing = false;
}
