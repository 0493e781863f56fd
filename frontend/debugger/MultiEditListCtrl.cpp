/*
 * Runs a table that has at most one in-place editor open over its cells. A double click or Ctrl+E
 * makes the delegate create the editor and report it through EditorOpened. A text the validator
 * takes goes to Commit, any other to ShowRefusal; closing the editor leads back through the
 * delegate to EditorClosed, which frees the cell for updates. The open editor, its cell and the
 * refusal text are the state these steps share.
 */
#include "debugger/MultiEditListCtrl.h"

#include "base/FrontendStrings.h"
#include "debugger/MultiEditDelegate.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>

CMultiEditListCtrl::CMultiEditListCtrl(QWidget* parent) : QTableView(parent)
{
    setModel(&m_Model);
    // The view does not own its delegate; the list, passed as its parent, deletes it.
    setItemDelegate(new CMultiEditDelegate(this));
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Measured after setFont, since the row height follows the font: a 15 pixel font gives rows of
    // 19.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setMinimumSectionSize(8);
    setShowGrid(false);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // F2 is the window's Speaker command; the keyboard opens an editor with
    // Ctrl+E (keyPressEvent).
    setEditTriggers(QAbstractItemView::DoubleClicked);
    setTabKeyNavigation(false);
}

void CMultiEditListCtrl::SetCommitHandlers(ChangingHandler changing, ChangedHandler changed)
{
    m_Changing = std::move(changing);
    m_Changed = std::move(changed);
}

// Nothing here stores the text in the model: that is left to the changed handler, which runs while
// the editor is still open, as the delegate closes it only afterwards. Without a changing handler
// every text is accepted.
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

// The index is compared so that an editor closing on one cell cannot wipe the state of an editor
// open on another. The editing flag goes before the repaint and the signal, so both find the cell
// free.
void CMultiEditListCtrl::EditorClosed(const QModelIndex& index)
{
    if (index == QModelIndex(m_EditIndex))
        m_strRefusal.clear();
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

void CMultiEditListCtrl::ShowRefusal(QLineEdit* pEditor)
{
    m_strRefusal = QxText(IDS_CELL_VALUE_REFUSED).replace(QStringLiteral("%s"), pEditor->text());
    pEditor->setStyleSheet(QStringLiteral("QLineEdit { background: #ffd6d6; border: 1px solid #cc0000; }"));
    pEditor->setToolTip(m_strRefusal);
    QToolTip::showText(pEditor->mapToGlobal(QPoint(0, pEditor->height())), m_strRefusal, pEditor);
    // Mended or typed over: the mark goes.
    connect(
        pEditor, &QLineEdit::textChanged, this,
        [this, pEditor]
        {
            // A late change in an editor that is no longer the open one must not clear the current
            // refusal.
            if (pEditor != m_pEditor)
                return;
            m_strRefusal.clear();
            pEditor->setStyleSheet(QString());
            pEditor->setToolTip(QString());
            QToolTip::hideText();
        },
        Qt::SingleShotConnection);
}

bool CMultiEditListCtrl::EditCurrentRow()
{
    QModelIndex index = currentIndex();
    if (!index.isValid())
        return false;
    if (!(m_Model.flags(index) & Qt::ItemIsEditable))
    {
        for (int column = 0; column < m_Model.columnCount(); column++)
        {
            const QModelIndex cell = m_Model.index(index.row(), column);
            if (m_Model.flags(cell) & Qt::ItemIsEditable)
            {
                index = cell;
                break;
            }
        }
    }
    if (!(m_Model.flags(index) & Qt::ItemIsEditable))
        return false;
    setCurrentIndex(index);
    edit(index);
    // edit() returns nothing here, so success is read from the pointer that EditorOpened sets
    // while the editor is created.
    return m_pEditor != nullptr;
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
    // Two digits of padding: 6 characters at 8 pixels make 64.
    for (int n : characters)
        setColumnWidth(column++, n * digit + 2 * digit);
}

int CMultiEditListCtrl::FullHeight() const
{
    return m_Model.rowCount() * verticalHeader()->defaultSectionSize() + 2 * frameWidth();
}

void CMultiEditListCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_E && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier)
    {
        // A row without an editable cell opens nothing, as a double click on it.
        static_cast<void>(EditCurrentRow());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
    // Accepted after the base class, which may ignore the event and so let it pass to the parent.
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
    // The delegate paints the selection by focus, so the visible cells are redrawn when it
    // changes.
    viewport()->update();
}

void CMultiEditListCtrl::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}
