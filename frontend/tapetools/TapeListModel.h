#pragma once
// The tape manager's file list as a table for its view: eight columns (kind
// picture, tape name, address, length, playing time, length in frames, checksum
// state, path), texts made from the units on the UI thread when the view asks.
#include "tapetools/TapeFileList.h"

#include <QAbstractTableModel>

class CTapeListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum COLUMN
    {
        COLUMN_ICON,
        COLUMN_NAME,
        COLUMN_ADDRESS,
        COLUMN_LENGTH,
        COLUMN_TIME,
        COLUMN_WAVE_LENGTH,
        COLUMN_CRC,
        COLUMN_PATH,
        COLUMN_COUNT
    };

    explicit CTapeListModel(QObject* parent = nullptr);

    uint64_t Add(const CTapeUnit& unit);
    void RemoveRows(const std::vector<int>& rows);
    void Clear();
    // A result from the worker; the row it landed in, -1 when its row is gone.
    int ApplyResult(uint64_t id, const CTapeUnit& unit, bool ok);
    std::vector<std::pair<uint64_t, CTapeUnit>> TakeWork() { return m_List.TakeWork(); }
    const CTapeFileList& List() const { return m_List; }
    const CTapeUnit& Unit(int row) const { return m_List.GetRow(row).unit; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The text a cell shows.
    static QString CellText(const CTapeUnit& unit, int column);

private:
    CTapeFileList m_List;
};
