#pragma once
// The cells of an editable list: each with its text, its colours, a "changed"
// mark (a value that differs from the one shown before is drawn red) and an
// editing flag that keeps refreshes off a cell while the user types in it.
// Plain data and the rules of setting a value or a text; the Qt list shows it.
#include <cstdint>
#include <string>
#include <vector>

// Cell colours: 0xRRGGBB, or one of the roles below, which the list takes
// from its palette so that a cell follows the application's look.
enum : uint32_t
{
    CELL_COLOUR_TEXT = 0x01000000, // the palette's text
    CELL_COLOUR_BASE = 0x02000000, // the palette's base: the background of a value
    CELL_COLOUR_FACE = 0x03000000, // the palette's button face: names and addresses
    CELL_COLOUR_CHANGED = 0xFF0000,
};

struct EDIT_CELL
{
    bool editable = true;
    bool changed = false;
    // An editor is open on the cell: value and text updates leave it alone.
    bool editing = false;
    // The last value shown; no 16-bit value equals the initial one, so the
    // first value set always counts as a change.
    int32_t value = static_cast<int32_t>(0xFFFF0000);
    uint32_t textColour = CELL_COLOUR_TEXT;
    uint32_t backColour = CELL_COLOUR_BASE;
    std::string text;
};

class CMultiEditCells
{
public:
    // Rows and columns from 0. Operations on a cell outside the grid do nothing.
    void Reset(int rows, int columns);
    int RowCount() const { return m_nRows; }
    int ColumnCount() const { return m_nColumns; }
    // nullptr outside the grid.
    const EDIT_CELL* Cell(int row, int column) const;

    void SetReadOnly(int column, int row);
    void SetColumnReadOnly(int column);
    void SetTextColour(uint32_t colour, int row, int column);
    void SetBackColour(uint32_t colour, int row, int column);
    void SetColumnBackground(uint32_t colour, int column);
    // A fixed text (a name), with no change mark.
    void PutText(int row, int column, const std::string& text);

    // The value as six octal digits. With markChanges a value that differs
    // from the stored one is shown red, and one that stayed the same returns a
    // red cell to the normal colour; without, a new value is shown in the
    // normal colour. Nothing while the cell is being edited. True when the
    // cell's text or colour changed (it must be redrawn).
    bool SetCellValue(uint16_t value, int row, int column, bool markChanges);
    // The same for a text; texts always mark changes.
    bool SetCellText(int row, int column, const std::string& text);

    // Marks the cell as being edited; false (nothing marked) when it is not
    // editable.
    [[nodiscard]] bool BeginEdit(int row, int column);
    void ClearEditing(int row, int column);

private:
    EDIT_CELL* At(int row, int column);

    int m_nRows = 0;
    int m_nColumns = 0;
    std::vector<EDIT_CELL> m_Cells;
};
