#pragma once
// The in-place editor of an editable list: a line editor over the cell. Enter
// hands the text to the list (which lets its owner veto); the focus going
// elsewhere in the window (a click on the screen, Tab) does the same with a
// text the user has changed, as item views do, so nothing typed is lost
// unseen; Esc cancels. A text the cell's validator does not accept is not
// handed over: the editor stays open, marked as refused, until it is mended
// or cancelled. Whenever the editor closes the cell's editing flag is
// cleared, so a closed edit never keeps a cell from being updated.
#include <QStyledItemDelegate>

class CMultiEditListCtrl;
class QLineEdit;

class CMultiEditDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CMultiEditDelegate(CMultiEditListCtrl* pList);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Nothing: a value reaches the owner only through Apply.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    // The selection shows only while the list has the focus, so that the red
    // marks of the rows selected earlier stay visible.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // A text the validator accepts goes to the list and the editor closes
    // (true); any other stays in the editor, which shows the refusal.
    [[nodiscard]] bool Apply(QLineEdit* pEditor);

    CMultiEditListCtrl* m_pList;
};
