#pragma once
// The listing pane's rows as a table model: as many rows as the pane shows,
// read from the debugger's board whenever the listing is refreshed (the top
// address, the PC, a breakpoint or memory changed), and kept between paints.
#include "qxdebug/ListingPage.h"

#include <QAbstractTableModel>

class CDebugger;

class CListingModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum COLUMN
    {
        COLUMN_MARKERS,
        COLUMN_ADDRESS,
        COLUMN_MNEMONIC,
        COLUMN_ARGUMENTS,
        COLUMN_WORDS,
        COLUMN_COUNT,
    };

    explicit CListingModel(QObject* parent = nullptr);

    void SetDebugger(CDebugger* pDebugger);
    CDebugger* Debugger() const { return m_pDebugger; }
    // The rows the pane shows; the page is read again.
    void SetRowCount(int rows);
    // Reads the page again.
    void Refresh();
    const LISTING_ROW& Row(int row) const { return m_Page.Row(row); }

    // QAbstractTableModel: the plain texts of each column (the arguments
    // without their colour tags), for whatever reads the list as text.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    CDebugger* m_pDebugger = nullptr;
    int m_nRows = 0;
    CListingPage m_Page;
};
