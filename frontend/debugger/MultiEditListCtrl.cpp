#include "debugger/MultiEditListCtrl.h"

#include "debugger/MultiEditDelegate.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

CMultiEditListCtrl::CMultiEditListCtrl(QWidget* parent) : QTableView(parent)
{
    setModel(&m_Model);
    setItemDelegate(new CMultiEditDelegate(this));
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setMinimumSectionSize(8);
    setShowGrid(false);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setTabKeyNavigation(false);
}

void CMultiEditListCtrl::SetCommitHandlers(ChangingHandler changing, ChangedHandler changed)
{
    m_Changing = std::move(changing);
    m_Changed = std::move(changed);
}

bool CMultiEditListCtrl::Commit(int row, int column, const QString& text)
{
    if (m_Changing && !m_Changing(row, column, text))
        return false;
    if (m_Changed)
        m_Changed(row, column, text);
    return true;
}

QValidator* CMultiEditListCtrl::MakeValidator(int row, int column, QObject* parent) const
{
    return m_MakeValidator ? m_MakeValidator(row, column, parent) : nullptr;
}

void CMultiEditListCtrl::EditorOpened(QLineEdit* pEditor, const QModelIndex& index)
{
    m_pEditor = pEditor;
    m_EditIndex = index;
}

void CMultiEditListCtrl::EditorClosed(const QModelIndex& index)
{
    m_Model.ClearEditing(index.row(), index.column());
    if (index == QModelIndex(m_EditIndex))
    {
        m_pEditor = nullptr;
        m_EditIndex = QPersistentModelIndex();
    }
    // The cell shows its stored text again (an update may have been held off).
    if (index.isValid())
    {
        update(index);
        emit EditorClosedAt(index.row(), index.column());
    }
}

void CMultiEditListCtrl::CancelEdit()
{
    if (m_pEditor)
        closeEditor(m_pEditor, QAbstractItemDelegate::RevertModelCache);
}

bool CMultiEditListCtrl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // One editor at a time: a new one first closes the one open elsewhere.
    if (m_pEditor && index != QModelIndex(m_EditIndex) && (editTriggers() & trigger))
    {
        const Qt::ItemFlags flags = m_Model.flags(index);
        if (flags & Qt::ItemIsEditable)
            CancelEdit();
    }
    return QTableView::edit(index, trigger, event);
}

void CMultiEditListCtrl::SetColumnCharacters(std::initializer_list<int> characters)
{
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    int column = 0;
    for (int n : characters)
        setColumnWidth(column++, n * digit + 2 * digit);
}

int CMultiEditListCtrl::FullHeight() const
{
    return m_Model.rowCount() * verticalHeader()->defaultSectionSize() + 2 * frameWidth();
}

void CMultiEditListCtrl::keyPressEvent(QKeyEvent* event)
{
    QTableView::keyPressEvent(event);
    event->accept();
}

void CMultiEditListCtrl::keyReleaseEvent(QKeyEvent* event)
{
    QTableView::keyReleaseEvent(event);
    event->accept();
}

void CMultiEditListCtrl::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    viewport()->update();
}

void CMultiEditListCtrl::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}
