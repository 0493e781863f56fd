#pragma once
// The cells of an editable list as a Qt table model: the texts, the colours
// (palette roles resolved from the application's palette), and editable flags.
// Every change goes through the cell rules and signals only the cells that
// actually changed, so a steady machine causes no redraws.
#include "qxdebug/MultiEditCells.h"

#include <QAbstractTableModel>

#include <string>

class CMultiEditListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit CMultiEditListModel(QObject* parent = nullptr);

    // The rows and columns, every cell empty, editable and in the normal colours.
    void Reset(int rows, int columns);
    const EDIT_CELL* Cell(int row, int column) const { return m_Cells.Cell(row, column); }

    void SetReadOnly(int column, int row);
    void SetColumnReadOnly(int column);
    void SetTextColour(uint32_t colour, int row, int column);
    void SetBackColour(uint32_t colour, int row, int column);
    void SetColumnBackground(uint32_t colour, int column);
    void PutText(int row, int column, const std::string& text);
    bool SetCellValue(uint16_t value, int row, int column, bool markChanges);
    bool SetCellText(int row, int column, const std::string& text);
    [[nodiscard]] bool BeginEdit(int row, int column);
    void ClearEditing(int row, int column);

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void CellChanged(int row, int column);
    void ColumnChanged(int column);

    CMultiEditCells m_Cells;
};
