#pragma once
// The toolbar customisation dialog (command 126, "Настройка..."): on the left
// the toolbars, each ticked while it is shown, with buttons to make, rename and
// delete the user's own and to give the program's bars back their buttons; in
// the middle the commands a bar can show; on the right the buttons of the bar
// chosen, in order. Every change is made at once on the set and reported by
// Changed, so the window's bars follow while the dialog is open.
#include "dialogs/ToolbarSet.h"

#include <QDialog>
#include <QIcon>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

struct TOOLBAR_COMMAND
{
    int nId;
    QString strText; // without the mnemonic's "&"
    QString strShortcut;
    QIcon icon;
};

class CCustomizeToolbarsDlg : public QDialog
{
    Q_OBJECT
public:
    // commands: every command of set.Commands(), in the order the list shows
    // them. isShown tells whether a bar (by object name) is shown now.
    CCustomizeToolbarsDlg(CToolbarSet& set, std::vector<TOOLBAR_COMMAND> commands, QString strStateFile,
                          std::function<bool(const QString&)> isShown, QWidget* parent = nullptr);
    ~CCustomizeToolbarsDlg() override;

    // What the dialog asks the user; tests answer for the user. A name: the
    // name, or nothing when the user cancels.
    using NameAsker = std::function<std::optional<QString>(const QString& title, const QString& proposed)>;
    using Question = std::function<bool(const QString& text)>;
    using Reporter = std::function<void(const QString& text)>;
    void SetNameAsker(NameAsker asker) { m_AskName = std::move(asker); }
    void SetQuestion(Question question) { m_Ask = std::move(question); }
    void SetReporter(Reporter reporter) { m_Report = std::move(reporter); }

    // The row of the bar chosen, and the lists (for the keyboard and for tests).
    int CurrentBar() const;
    void SelectBar(int bar);
    QListWidget* BarList() const { return m_pBars; }
    QListWidget* CommandList() const { return m_pCommands; }
    QListWidget* ButtonList() const { return m_pButtons; }

    // The buttons' work.
    void OnNewBar();
    void OnRenameBar();
    void OnDeleteBar();
    void OnResetBar();
    void OnResetAll();
    void OnAdd();
    void OnRemove();
    void OnMove(int delta);

signals:
    void Changed();
    void ShowBar(const QString& objectName, bool bShow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillBars(int current);
    void FillButtons(int current);
    void UpdateButtons();
    void Report(const QString& text);
    std::optional<QString> AskName(const QString& title, const QString& proposed);
    QIcon Picture(const char* theme, const char* fallback) const;
    const TOOLBAR_COMMAND* Command(int id) const;

    CToolbarSet& m_Set;
    std::vector<TOOLBAR_COMMAND> m_CommandInfo;
    QString m_strStateFile;
    std::function<bool(const QString&)> m_IsShown;
    NameAsker m_AskName;
    Question m_Ask;
    Reporter m_Report;
    bool m_bFilling = false;

    QListWidget* m_pBars = nullptr;
    QListWidget* m_pCommands = nullptr;
    QListWidget* m_pButtons = nullptr;
    QPushButton* m_pNew = nullptr;
    QPushButton* m_pRename = nullptr;
    QPushButton* m_pDelete = nullptr;
    QPushButton* m_pReset = nullptr;
    QPushButton* m_pResetAll = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pRemove = nullptr;
    QPushButton* m_pUp = nullptr;
    QPushButton* m_pDown = nullptr;
};
