#pragma once
// The in-place editor of an editable list: a line editor over the cell. Enter
// commits through the list (which lets its owner veto); Esc, Tab or the focus
// going elsewhere cancels. Either way the editor closes and the cell's editing
// flag is cleared, so an abandoned edit never keeps a cell from being updated.
#include <QStyledItemDelegate>

class CMultiEditListCtrl;

class CMultiEditDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CMultiEditDelegate(CMultiEditListCtrl* pList);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Nothing: a value reaches the owner only through Enter.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    // The selection shows only while the list has the focus, so that the red
    // marks of the rows selected earlier stay visible.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    CMultiEditListCtrl* m_pList;
};
