#pragma once
// A list of cells that can be edited in place, one cell at a time: a double
// click (or Ctrl+E on the selected row, a key no command of the window has)
// opens an editor over an editable cell; Enter, or leaving the cell with a
// changed text, offers the text to the owner, which may refuse it, and then
// hands it over; Esc closes the editor without a change. A text the cell's
// validator refuses is not offered: the editor stays open and says so. Each
// cell has its own colours and a red "changed" mark (see CMultiEditCells).
// The list knows nothing of what its cells mean.
#include "debugger/MultiEditListModel.h"

#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

#include <functional>

class QValidator;

class CMultiEditListCtrl : public QTableView
{
    Q_OBJECT
public:
    explicit CMultiEditListCtrl(QWidget* parent = nullptr);

    CMultiEditListModel& Model() { return m_Model; }
    const CMultiEditListModel& Model() const { return m_Model; }
    // Opens the editor on a cell, as a double click does.
    using QTableView::edit;

    // Asked first when Enter is pressed in an editor: false refuses the text
    // (the editor closes, nothing changes).
    using ChangingHandler = std::function<bool(int row, int column, const QString& text)>;
    // Then told the row, column and text.
    using ChangedHandler = std::function<void(int row, int column, const QString& text)>;
    void SetCommitHandlers(ChangingHandler changing, ChangedHandler changed);
    // A validator for the editors of a cell (nullptr: any text). A text it
    // does not accept keeps the editor open, marked as refused.
    using ValidatorFactory = std::function<QValidator*(int row, int column, QObject* parent)>;
    void SetValidatorFactory(ValidatorFactory factory) { m_MakeValidator = std::move(factory); }

    // The open editor and its cell; nullptr and an invalid index when none is open.
    QLineEdit* Editor() const { return m_pEditor; }
    QModelIndex EditIndex() const { return m_EditIndex; }
    // Closes the open editor without a change.
    void CancelEdit();
    // Opens the editor on the selected row's current cell, or on the row's
    // first editable cell when that one is not (Ctrl+E). False when none opened.
    [[nodiscard]] bool EditCurrentRow();
    // Why the open editor's text was not taken (empty: it was not refused, or
    // no editor is open). Shown on the editor, which turns red, until its
    // text changes.
    const QString& Refusal() const { return m_strRefusal; }
    void ShowRefusal(QLineEdit* pEditor);

    // Column widths that fit texts of the given numbers of characters, and
    // the height that shows every row without scrolling.
    void SetColumnCharacters(std::initializer_list<int> characters);
    int FullHeight() const;

    // The delegate's commit: the owner's two answers. True when accepted.
    [[nodiscard]] bool Commit(int row, int column, const QString& text);
    // The delegate's editor life.
    void EditorOpened(QLineEdit* pEditor, const QModelIndex& index);
    void EditorClosed(const QModelIndex& index);
    QValidator* MakeValidator(int row, int column, QObject* parent) const;

signals:
    // An editor closed, after a commit or without one; the cell takes updates again.
    void EditorClosedAt(int row, int column);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    // Ctrl+E opens the editor; keys the list does not use (Enter, Esc) stop
    // here: they never reach the emulated keyboard behind the pane.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CMultiEditListModel m_Model;
    ChangingHandler m_Changing;
    ChangedHandler m_Changed;
    ValidatorFactory m_MakeValidator;
    QPointer<QLineEdit> m_pEditor;
    QPersistentModelIndex m_EditIndex;
    QString m_strRefusal;
};
