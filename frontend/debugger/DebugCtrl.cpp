/*
 * Shows a window onto the debugger's listing: the table holds just the rows that fit, and moving
 * past either end shifts the debugger's top address instead of a scroll bar. Resizing the viewport
 * sets the row count in the model, which passes it on to the debugger. Keys and the wheel become
 * steps of ScrollUp and ScrollDown followed by one re-read, and a change of selection is reported
 * as the debugger's cursor row. The debugger comes later through SetDebugger and may be null; the
 * selection and the row count are kept here and in the model meanwhile.
 */
#include "debugger/DebugCtrl.h"

#include "debugger/ListingDelegate.h"
#include "qxdebug/Debugger.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

CDebugCtrl::CDebugCtrl(QWidget* parent) : QTableView(parent)
{
    setObjectName("DebugListing");
    setModel(&m_Model);
    m_pDelegate = new CListingDelegate(&m_Model, this);
    setItemDelegate(m_pDelegate);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The texts have fixed colours; so has the paper they are drawn on.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);

    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A row takes the taller of the text and the marker: a font 15 pixels high gives max(19, 18) =
    // 19. FitRows divides the viewport by this same height.
    verticalHeader()->setDefaultSectionSize(
        qMax(fontMetrics().height() + 4, CListingDelegate::kIconSize + 2));
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setMinimumSectionSize(CListingDelegate::kIconSize + 4);
    horizontalHeader()->setStretchLastSection(true);

    // The widths of the columns, wide enough for their texts in this font.
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const int pad = 2 * CListingDelegate::kPadding;
    setColumnWidth(CListingModel::COLUMN_MARKERS, CListingDelegate::kIconSize + 6);
    // Six octal digits and the padding: with digits 8 pixels wide, 6 * 8 + 8 = 56, so the minimum
    // of 60 wins; with 9 it is 62.
    setColumnWidth(CListingModel::COLUMN_ADDRESS, qMax(60, 6 * digit + pad));
    setColumnWidth(CListingModel::COLUMN_MNEMONIC, qMax(60, 6 * digit + pad));
    setColumnWidth(CListingModel::COLUMN_ARGUMENTS, qMax(140, 18 * digit + pad));
    setColumnWidth(CListingModel::COLUMN_WORDS, qMax(140, 21 * digit + pad));

    // This must follow setModel, which gives the view a new selection model; a connection made
    // earlier would stay on the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &CDebugCtrl::OnSelectionChanged);
}

void CDebugCtrl::SetDebugger(CDebugger* pDebugger)
{
    m_pDebugger = pDebugger;
    m_Model.SetDebugger(pDebugger);
    if (m_pDebugger)
    {
        // The model's SetDebugger reads the page but does not announce its row count, and no
        // resize or selection event need follow, so both values are handed over here.
        m_pDebugger->SetListingRows(m_Model.rowCount());
        m_pDebugger->SetCursorRow(CursorRow());
    }
}

void CDebugCtrl::Refresh()
{
    m_Model.Refresh();
    viewport()->update();
}

int CDebugCtrl::CursorRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CDebugCtrl::SelectRow(int row)
{
    // A row outside the page, -1 included, removes the selection; OnSelectionChanged then reports
    // -1 to the debugger.
    if (row < 0 || row >= m_Model.rowCount())
    {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_Model.index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CDebugCtrl::OnSelectionChanged()
{
    const int row = CursorRow();
    // The remembered row survives a lost selection, while the debugger is told -1; FitRows uses it
    // to select the row again.
    if (row >= 0)
        m_nSelectedRow = row;
    if (m_pDebugger)
        m_pDebugger->SetCursorRow(row);
}

void CDebugCtrl::FitRows()
{
    // Changing the rows, the selection or the scroll bar can bring on another resize of the
    // viewport; the flag keeps such a nested call out.
    if (m_bFitting)
        return;
    m_bFitting = true;
    const int rowHeight = verticalHeader()->defaultSectionSize();
    // The division drops a row that fits only in part: 400 pixels with rows of 19 give 21.
    const int rows = rowHeight > 0 ? viewport()->height() / rowHeight : 0;
    if (rows != m_Model.rowCount())
    {
        // Taken before SetRowCount, because removing rows can move the selection and
        // OnSelectionChanged would overwrite the field. With row 20 selected, shrinking to 15 rows
        // clears the selection but keeps 20, and growing to 25 selects it again.
        const int keep = m_nSelectedRow;
        m_Model.SetRowCount(rows);
        // The selection mark stays on its row, or is gone with it (the list
        // would move it to another row).
        if (keep >= 0 && keep < rows)
        {
            if (CursorRow() != keep)
                SelectRow(keep);
        }
        else
            selectionModel()->clear();
        m_nSelectedRow = keep;
        if (m_pDebugger)
            m_pDebugger->SetCursorRow(CursorRow());
        // The first row stays at the top: the list itself never scrolls.
        verticalScrollBar()->setValue(0);
    }
    m_bFitting = false;
}

bool CDebugCtrl::viewportEvent(QEvent* event)
{
    const bool result = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        FitRows();
    return result;
}

// Positive counts move forward and negative ones back, so at most one loop runs: -5 skips the
// first and calls ScrollUp five times. The page is read once, after the last step.
void CDebugCtrl::ScrollRows(int rows)
{
    if (!m_pDebugger || !m_pDebugger->GetBoard())
        return;
    for (int i = 0; i < rows; i++)
        m_pDebugger->ScrollDown();
    for (int i = 0; i < -rows; i++)
        m_pDebugger->ScrollUp();
    Refresh();
}

void CDebugCtrl::keyPressEvent(QKeyEvent* event)
{
    const int rows = m_Model.rowCount();
    const int cursor = CursorRow();
    switch (event->key())
    {
    case Qt::Key_Up:
        if (cursor == 0)
        {
            ScrollRows(-1);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Down:
        // Without the test of rows, an empty page would match too: no selection gives -1, and so
        // does rows - 1.
        if (rows > 0 && cursor == rows - 1)
        {
            ScrollRows(1);
            event->accept();
            return;
        }
        break;
    case Qt::Key_PageUp:
        // At least one step, so that the page keys still move when the pane is too low for a row.
        ScrollRows(-qMax(1, rows));
        event->accept();
        return;
    case Qt::Key_PageDown:
        ScrollRows(qMax(1, rows));
        event->accept();
        return;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
    // Keys the listing does not use stop here, away from the emulated keyboard.
    event->accept();
}

void CDebugCtrl::keyReleaseEvent(QKeyEvent* event)
{
    QTableView::keyReleaseEvent(event);
    event->accept();
}

void CDebugCtrl::wheelEvent(QWheelEvent* event)
{
    // A notch is 120 units, and finer wheels send less at a time, so the rest is carried over:
    // three events of 50 make one notch and leave 30. A positive delta scrolls back, hence the
    // minus sign.
    m_nWheelDelta += event->angleDelta().y();
    const int notches = m_nWheelDelta / 120;
    if (notches != 0)
    {
        m_nWheelDelta -= notches * 120;
        ScrollRows(-notches * kWheelRows);
    }
    event->accept();
}

void CDebugCtrl::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    Refresh();
}

QByteArray CDebugCtrl::SaveColumns() const
{
    return horizontalHeader()->saveState();
}

void CDebugCtrl::RestoreColumns(const QByteArray& state)
{
    if (!state.isEmpty())
        horizontalHeader()->restoreState(state);
}

QSize CDebugCtrl::sizeHint() const
{
    // The vertical header is hidden and the scroll bar off, so the frame and the columns make up
    // the whole width.
    int width = 2 * frameWidth();
    for (int c = 0; c < CListingModel::COLUMN_COUNT; c++)
        width += columnWidth(c);
    return {width, QTableView::sizeHint().height()};
}
