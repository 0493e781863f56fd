#include "debugger/MultiEditDelegate.h"

#include "debugger/MultiEditListCtrl.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

CMultiEditDelegate::CMultiEditDelegate(CMultiEditListCtrl* pList) : QStyledItemDelegate(pList), m_pList(pList)
{
}

QWidget* CMultiEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const
{
    if (!m_pList->Model().BeginEdit(index.row(), index.column()))
        return nullptr;
    auto* pEditor = new QLineEdit(parent);
    pEditor->setFrame(false);
    pEditor->setFont(m_pList->font());
    if (QValidator* pValidator = m_pList->MakeValidator(index.row(), index.column(), pEditor))
        pEditor->setValidator(pValidator);
    m_pList->EditorOpened(pEditor, index);
    return pEditor;
}

namespace
{
// The text the editor opened with: leaving an editor whose text is the same
// hands nothing over.
constexpr const char* kOpenedTextProperty = "qxOpenedText";
} // namespace

void CMultiEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* pEditor = qobject_cast<QLineEdit*>(editor);
    if (!pEditor)
        return;
    // The text as shown, which the editing flag now keeps from changing.
    const QString text = index.data(Qt::EditRole).toString();
    pEditor->setText(text);
    pEditor->setProperty(kOpenedTextProperty, text);
    pEditor->selectAll();
}

void CMultiEditDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}

void CMultiEditDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    m_pList->EditorClosed(index);
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool CMultiEditDelegate::Apply(QLineEdit* pEditor)
{
    if (pEditor->validator() && !pEditor->hasAcceptableInput())
    {
        m_pList->ShowRefusal(pEditor);
        return false;
    }
    const QModelIndex index = m_pList->EditIndex();
    const QString text = pEditor->text();
    // Only an owner's changing handler refuses a text the validator took, and
    // it says why itself; the cell then shows its old value again.
    if (index.isValid())
        static_cast<void>(m_pList->Commit(index.row(), index.column(), text));
    emit closeEditor(pEditor, QAbstractItemDelegate::NoHint);
    return true;
}

bool CMultiEditDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* pEditor = qobject_cast<QLineEdit*>(object);
    if (!pEditor)
        return QStyledItemDelegate::eventFilter(object, event);
    switch (event->type())
    {
    case QEvent::KeyPress:
    {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key())
        {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!Apply(pEditor))
                QApplication::beep();
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // Leaving the cell by the keyboard, as by the mouse.
            if (pEditor->text() == pEditor->property(kOpenedTextProperty).toString())
                emit closeEditor(pEditor, QAbstractItemDelegate::NoHint);
            else
                static_cast<void>(Apply(pEditor)); // a refused text stays, marked with the reason
            return true;
        case Qt::Key_Escape:
            emit closeEditor(pEditor, QAbstractItemDelegate::RevertModelCache);
            return true;
        default:
            break;
        }
        break;
    }
    case QEvent::FocusOut:
    {
        // Leaving the cell applies what was typed. A context menu of the
        // editor, or another window taking the focus for a while, is not
        // leaving it: the editor waits over its cell.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
        {
            if (pEditor->text() == pEditor->property(kOpenedTextProperty).toString())
                emit closeEditor(pEditor, QAbstractItemDelegate::NoHint);
            else
                static_cast<void>(Apply(pEditor)); // a refused text stays, marked with the reason
        }
        // The editor still needs its own focus-out handling; the default
        // filter, which would commit through the model, is skipped.
        return false;
    }
    default:
        break;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void CMultiEditDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (m_pList->hasFocus() || !(option->state & QStyle::State_Selected))
        return;
    option->state &= ~QStyle::State_Selected;
    // The view has laid the row's highlight under the cells already.
    if (option->backgroundBrush.style() == Qt::NoBrush)
        option->backgroundBrush = option->palette.brush(QPalette::Base);
}
