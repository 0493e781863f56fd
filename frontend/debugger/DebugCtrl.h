#pragma once
// The listing pane: the disassembly from the debugger's top address, exactly
// as many rows as fit, with the breakpoint and current-instruction markers.
// The list never scrolls inside itself: Up on the first row moves the top
// address back two bytes, Down on the last row forward one instruction, the
// wheel three rows at a time and the page keys a page (Page Up as many two-byte
// steps as rows). The selected row is the cursor of "run to cursor" and the
// breakpoint toggle.
#include "debugger/ListingModel.h"

#include <QTableView>

class CDebugger;
class CListingDelegate;

class CDebugCtrl : public QTableView
{
    Q_OBJECT
public:
    static constexpr int kWheelRows = 3;

    explicit CDebugCtrl(QWidget* parent = nullptr);

    void SetDebugger(CDebugger* pDebugger);
    CDebugger* Debugger() const { return m_pDebugger; }
    CListingModel& Model() { return m_Model; }
    // Reads the rows again (the top address, the PC, a breakpoint or memory
    // has changed).
    void Refresh();
    // The rows that fit.
    int RowCount() const { return m_Model.rowCount(); }
    // The row that holds the selection; -1 when none does.
    int CursorRow() const;
    // Selects a row of the page (-1: none).
    void SelectRow(int row);

    // The column widths, as the window state keeps them.
    QByteArray SaveColumns() const;
    void RestoreColumns(const QByteArray& state);
    // Wide enough for every column.
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void FitRows();
    void OnSelectionChanged();
    void ScrollRows(int rows);

    CDebugger* m_pDebugger = nullptr;
    CListingModel m_Model;
    CListingDelegate* m_pDelegate = nullptr;
    // The row last selected; it is selected again when the page grows back to it.
    int m_nSelectedRow = -1;
    bool m_bFitting = false;
    int m_nWheelDelta = 0;
};
