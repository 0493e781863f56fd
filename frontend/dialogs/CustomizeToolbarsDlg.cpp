/*
 * Edits a CToolbarSet in place through three lists. Most handlers follow one path: change the set,
 * then on success emit Changed and refill the lists from it, or on refusal pass the set's reason
 * to Report. FillBars goes on to FillButtons, which ends in UpdateButtons, so the enabled buttons
 * follow the selection. The rows of the bars and buttons are used as indexes into the set, so a
 * change that adds, removes or moves something must be followed by a refill.
 */
#include "dialogs/CustomizeToolbarsDlg.h"

#include "base/FrontendStrings.h"
#include "common/MessageBox.h"
#include "dialogs/QXMessageBox.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
// The constructor reads the geometry under this group and the destructor writes it there, so both
// must use the same name.
constexpr const char* kStateGroup = "CustomizeToolbars";

QPushButton* MakeButton(int textId, const QIcon& icon, QWidget* parent)
{
    auto* pButton = new QPushButton(icon, QxText(textId), parent);
    // Push buttons in a dialog are auto-default unless told otherwise, and Return could then press
    // one of them; in the lists Return is meant to activate an item.
    pButton->setAutoDefault(false);
    return pButton;
}

} // namespace

// The set is held by reference and must outlive the dialog. isShown may be empty: the bars then
// all appear unticked.
CCustomizeToolbarsDlg::CCustomizeToolbarsDlg(CToolbarSet& set, std::vector<TOOLBAR_COMMAND> commands,
                                             QString strStateFile,
                                             std::function<bool(const QString&)> isShown, QWidget* parent)
    : QDialog(parent), m_Set(set), m_CommandInfo(std::move(commands)),
      m_strStateFile(std::move(strStateFile)), m_IsShown(std::move(isShown))
{
    setObjectName("CustomizeToolbarsDlg");
    setWindowTitle(QxText(IDS_CUSTOMIZE_TITLE));
    setWindowIcon(Picture("configure-toolbars", "customize"));

    m_pBars = new QListWidget(this);
    m_pBars->setObjectName("Bars");
    m_pCommands = new QListWidget(this);
    m_pCommands->setObjectName("Commands");
    m_pButtons = new QListWidget(this);
    m_pButtons->setObjectName("Buttons");
    for (QListWidget* pList : {m_pBars, m_pCommands, m_pButtons})
        pList->setIconSize(QSize(16, 16));

    // The separator is the first row and carries kSeparator where the others carry a command's id,
    // so OnAdd inserts it like any command.
    auto* pSeparator = new QListWidgetItem(QxText(IDS_CUSTOMIZE_SEPARATOR), m_pCommands);
    pSeparator->setData(Qt::UserRole, CToolbarSet::kSeparator);
    for (const TOOLBAR_COMMAND& c : m_CommandInfo)
    {
        auto* pItem = new QListWidgetItem(c.icon, c.strText, m_pCommands);
        // The id travels with the item; OnAdd reads it back from this role, so the row number of a
        // command has no meaning elsewhere.
        pItem->setData(Qt::UserRole, c.nId);
        if (!c.strShortcut.isEmpty())
            pItem->setToolTip(c.strShortcut);
    }
    // With a row chosen from the start, Add has something to insert at once.
    m_pCommands->setCurrentRow(0);

    m_pNew = MakeButton(IDS_CUSTOMIZE_NEW, Picture("list-add", "toolbar-new"), this);
    m_pRename = MakeButton(IDS_CUSTOMIZE_RENAME, Picture("edit-rename", "toolbar-rename"), this);
    m_pDelete = MakeButton(IDS_CUSTOMIZE_DELETE, Picture("edit-delete", "toolbar-delete"), this);
    m_pReset = MakeButton(IDS_CUSTOMIZE_RESET, Picture("edit-undo", "toolbar-reset"), this);
    m_pResetAll = MakeButton(IDS_CUSTOMIZE_RESET_ALL, Picture("edit-clear", "toolbar-reset"), this);
    m_pAdd = MakeButton(IDS_CUSTOMIZE_ADD, Picture("go-next", "button-add"), this);
    m_pRemove = MakeButton(IDS_CUSTOMIZE_REMOVE, Picture("go-previous", "button-remove"), this);
    m_pUp = MakeButton(IDS_CUSTOMIZE_UP, Picture("go-up", "move-up"), this);
    m_pDown = MakeButton(IDS_CUSTOMIZE_DOWN, Picture("go-down", "move-down"), this);
    m_pAdd->setToolTip("Insert");
    m_pRemove->setToolTip("Delete");
    // The keys as the dialog's own hint names them: the key caps' words, the
    // arrows as arrows.
    m_pUp->setToolTip(QString::fromUtf8("Ctrl+↑"));
    m_pDown->setToolTip(QString::fromUtf8("Ctrl+↓"));

    auto label = [this](int textId, QWidget* pBuddy)
    {
        auto* pLabel = new QLabel(QxText(textId), this);
        // The buddy gets the keyboard when the label's mnemonic is pressed.
        pLabel->setBuddy(pBuddy);
        return pLabel;
    };
    auto* pGrid = new QGridLayout;
    pGrid->addWidget(label(IDS_CUSTOMIZE_BARS, m_pBars), 0, 0);
    pGrid->addWidget(label(IDS_CUSTOMIZE_COMMANDS, m_pCommands), 0, 1);
    pGrid->addWidget(label(IDS_CUSTOMIZE_BUTTONS, m_pButtons), 0, 3);
    pGrid->addWidget(m_pBars, 1, 0);
    pGrid->addWidget(m_pCommands, 1, 1);
    auto* pMiddle = new QVBoxLayout;
    pMiddle->addStretch();
    pMiddle->addWidget(m_pAdd);
    pMiddle->addWidget(m_pRemove);
    pMiddle->addStretch();
    pGrid->addLayout(pMiddle, 1, 2);
    pGrid->addWidget(m_pButtons, 1, 3);
    auto* pBarButtons = new QGridLayout;
    pBarButtons->addWidget(m_pNew, 0, 0);
    pBarButtons->addWidget(m_pRename, 0, 1);
    pBarButtons->addWidget(m_pDelete, 1, 0);
    pBarButtons->addWidget(m_pReset, 1, 1);
    pBarButtons->addWidget(m_pResetAll, 2, 1);
    pGrid->addLayout(pBarButtons, 2, 0, Qt::AlignTop);
    auto* pMoveButtons = new QHBoxLayout;
    pMoveButtons->addWidget(m_pUp);
    pMoveButtons->addWidget(m_pDown);
    pGrid->addLayout(pMoveButtons, 2, 3, Qt::AlignTop);
    // The commands' names are long ("Старт QX0011М + контроллер SMK512"): the
    // two lists of buttons get the room.
    pGrid->setColumnStretch(0, 2);
    // Column 2, which holds Add and Remove, has no stretch and stays narrow; the lists share the
    // spare width 2:4:4.
    pGrid->setColumnStretch(1, 4);
    pGrid->setColumnStretch(3, 4);

    auto* pHint = new QLabel(QxText(IDS_CUSTOMIZE_HINT), this);
    pHint->setWordWrap(true);
    auto* pClose = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // In the program's words, not the toolkit's, which are English without its translations.
    pClose->button(QDialogButtonBox::Close)->setText(QString::fromUtf8("Закрыть"));
    connect(pClose, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGrid, 1);
    pLayout->addWidget(pHint);
    pLayout->addWidget(pClose);

    connect(m_pNew, &QPushButton::clicked, this, &CCustomizeToolbarsDlg::OnNewBar);
    connect(m_pRename, &QPushButton::clicked, this, &CCustomizeToolbarsDlg::OnRenameBar);
    connect(m_pDelete, &QPushButton::clicked, this, &CCustomizeToolbarsDlg::OnDeleteBar);
    connect(m_pReset, &QPushButton::clicked, this, &CCustomizeToolbarsDlg::OnResetBar);
    connect(m_pResetAll, &QPushButton::clicked, this, &CCustomizeToolbarsDlg::OnResetAll);
    connect(m_pAdd, &QPushButton::clicked, this, &CCustomizeToolbarsDlg::OnAdd);
    connect(m_pRemove, &QPushButton::clicked, this, &CCustomizeToolbarsDlg::OnRemove);
    connect(m_pUp, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(m_pDown, &QPushButton::clicked, this, [this] { OnMove(+1); });
    connect(m_pBars, &QListWidget::currentRowChanged, this, [this] { FillButtons(0); });
    connect(m_pBars, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* pItem)
            {
                // itemChanged also comes when FillBars sets flags and ticks. Without this check
                // each refill would send ShowBar as if the user had ticked the bars.
                if (m_bFilling)
                    return;
                const int bar = m_pBars->row(pItem);
                if (bar >= 0 && bar < m_Set.BarCount())
                    emit ShowBar(m_Set.Bar(bar).strObjectName, pItem->checkState() == Qt::Checked);
            });
    // Activating an item, by Return or a double click on most desktops, does the work of the
    // button between the lists: a command is added, a button removed.
    connect(m_pCommands, &QListWidget::itemActivated, this, &CCustomizeToolbarsDlg::OnAdd);
    connect(m_pButtons, &QListWidget::itemActivated, this, &CCustomizeToolbarsDlg::OnRemove);
    connect(m_pButtons, &QListWidget::currentRowChanged, this, &CCustomizeToolbarsDlg::UpdateButtons);
    // The filter sees a key before the list does, so the dialog's keys win over the list's own use
    // of them, such as Ctrl with an arrow.
    for (QListWidget* pList : {m_pBars, m_pCommands, m_pButtons})
        pList->installEventFilter(this);

    // Must come after all the buttons are made, since the refill ends in UpdateButtons, which uses
    // them.
    FillBars(0);
    // The size for a first opening; a saved geometry replaces it below. An empty state file name
    // means nothing is read or kept.
    resize(980, 520);
    if (!m_strStateFile.isEmpty())
    {
        QSettings state(m_strStateFile, QSettings::IniFormat);
        const QByteArray geometry = state.value(QString(kStateGroup) + "/Geometry").toByteArray();
        if (!geometry.isEmpty())
            restoreGeometry(geometry);
    }
    m_pCommands->setFocus();
}

CCustomizeToolbarsDlg::~CCustomizeToolbarsDlg()
{
    if (!m_strStateFile.isEmpty())
    {
        // Written in the destructor, so the geometry is kept however the dialog was closed. The
        // settings reach the file when this local object is destroyed.
        QSettings state(m_strStateFile, QSettings::IniFormat);
        state.setValue(QString(kStateGroup) + "/Geometry", saveGeometry());
    }
}

bool CCustomizeToolbarsDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    // The lists' own keys: each acts on the list that has the keyboard.
    const auto* pKey = static_cast<QKeyEvent*>(event);
    const int key = pKey->key();
    // Compared as a whole, so Ctrl+Shift+Up is not taken for Ctrl+Up.
    const bool ctrl = pKey->modifiers() == Qt::ControlModifier;
    // Keys of the numeric pad carry a modifier of their own; letting it through makes Insert and
    // Delete work there too.
    const bool plain = pKey->modifiers() == Qt::NoModifier || pKey->modifiers() == Qt::KeypadModifier;
    std::function<void()> action;
    if (watched == m_pCommands && plain && key == Qt::Key_Insert)
        action = [this] { OnAdd(); };
    else if (watched == m_pButtons && plain && key == Qt::Key_Delete)
        action = [this] { OnRemove(); };
    else if (watched == m_pButtons && ctrl && (key == Qt::Key_Up || key == Qt::Key_Down))
        action = [this, key] { OnMove(key == Qt::Key_Up ? -1 : +1); };
    else if (watched == m_pBars && plain && key == Qt::Key_F2)
        action = [this] { OnRenameBar(); };
    else if (watched == m_pBars && plain && key == Qt::Key_Delete)
        action = [this] { OnDeleteBar(); };
    else if (watched == m_pBars && plain && key == Qt::Key_Insert)
        action = [this] { OnNewBar(); };
    // No match: the key goes on to the list, which still needs it for moving and searching.
    if (!action)
        return QDialog::eventFilter(watched, event);
    // Keys get here even while the matching button is disabled, so the handlers check the bar and
    // the row themselves. Returning true afterwards keeps the list from acting on the same key.
    action();
    return true;
}

QIcon CCustomizeToolbarsDlg::Picture(const char* theme, const char* fallback) const
{
    // The desktop's icon theme comes first; the program's own picture is used where the theme has
    // none.
    return QIcon::fromTheme(theme, QIcon(QString(":/icons/%1.svg").arg(fallback)));
}

const TOOLBAR_COMMAND* CCustomizeToolbarsDlg::Command(int id) const
{
    // Null for an id that is not in the list, the separator's included; FillButtons relies on that
    // to tell separators from commands.
    for (const TOOLBAR_COMMAND& c : m_CommandInfo)
        if (c.nId == id)
            return &c;
    return nullptr;
}

int CCustomizeToolbarsDlg::CurrentBar() const
{
    // -1 stands for no bar chosen, and also for a row the set has no bar for; the handlers test
    // for it before using the index.
    const int bar = m_pBars->currentRow();
    return bar >= 0 && bar < m_Set.BarCount() ? bar : -1;
}

void CCustomizeToolbarsDlg::SelectBar(int bar)
{
    m_pBars->setCurrentRow(bar);
}

void CCustomizeToolbarsDlg::FillBars(int current)
{
    // Raised only while the items are made, so that their ticks are not taken for the user's.
    m_bFilling = true;
    m_pBars->clear();
    for (const TOOLBAR_LAYOUT& bar : m_Set.Bars())
    {
        auto* pItem = new QListWidgetItem(bar.strTitle, m_pBars);
        pItem->setFlags(pItem->flags() | Qt::ItemIsUserCheckable);
        pItem->setCheckState(m_IsShown && m_IsShown(bar.strObjectName) ? Qt::Checked : Qt::Unchecked);
    }
    m_bFilling = false;
    // The clamp lets callers pass a row just outside the list: deleting bar 0 asks for -1 and gets
    // 0. The set must hold at least one bar, or the upper bound falls below the lower.
    m_pBars->setCurrentRow(std::clamp(current, 0, m_Set.BarCount() - 1));
    // Choosing the row fills the buttons through currentRowChanged, but that signal comes only
    // when the row changes; this call covers the other case.
    FillButtons(0);
}

void CCustomizeToolbarsDlg::FillButtons(int current)
{
    m_pButtons->clear();
    const int bar = CurrentBar();
    if (bar >= 0)
        for (int id : m_Set.Bar(bar).items)
        {
            // A null command is shown with the separator's text, while the item still carries the
            // id from the set.
            const TOOLBAR_COMMAND* pCommand = Command(id);
            auto* pItem = pCommand ? new QListWidgetItem(pCommand->icon, pCommand->strText, m_pButtons)
                                   : new QListWidgetItem(QxText(IDS_CUSTOMIZE_SEPARATOR), m_pButtons);
            pItem->setData(Qt::UserRole, id);
        }
    // A row past the end becomes the last one: 3 asked of 3 buttons gives row 2. An empty bar has
    // no row to choose, and the check keeps the clamp's bounds in order.
    if (m_pButtons->count() > 0)
        m_pButtons->setCurrentRow(std::clamp(current, 0, m_pButtons->count() - 1));
    // Called directly as well as by the row's signal, since an empty bar may send none.
    UpdateButtons();
}

void CCustomizeToolbarsDlg::UpdateButtons()
{
    const int bar = CurrentBar();
    const bool user = bar >= 0 && m_Set.Bar(bar).bUser;
    const int row = m_pButtons->currentRow();
    const int count = m_pButtons->count();
    m_pRename->setEnabled(user);
    m_pDelete->setEnabled(user);
    // Only a program's bar that differs from its default has something to reset.
    m_pReset->setEnabled(bar >= 0 && !user && !m_Set.IsDefault(bar));
    m_pAdd->setEnabled(bar >= 0);
    m_pRemove->setEnabled(row >= 0);
    m_pUp->setEnabled(row > 0);
    // Of 4 buttons, row 3 is the last: 3 + 1 < 4 fails and Down is off.
    m_pDown->setEnabled(row >= 0 && row + 1 < count);
}

void CCustomizeToolbarsDlg::Report(const QString& text)
{
    if (m_Report)
        m_Report(text);
    else
        RunMessageBox(this, text, MB_OK | MB_ICONWARNING);
}

std::optional<QString> CCustomizeToolbarsDlg::AskName(const QString& title, const QString& proposed)
{
    if (m_AskName)
        return m_AskName(title, proposed);
    QInputDialog input(this);
    input.setWindowTitle(title);
    input.setLabelText(QxText(IDS_CUSTOMIZE_NAME));
    input.setTextValue(proposed);
    // Room for the title and a name of some length.
    input.setMinimumWidth(380);
    // Cancelling gives no value, which differs from an empty name: that one goes to the set, which
    // accepts or refuses it.
    if (input.exec() != QDialog::Accepted)
        return std::nullopt;
    return input.textValue();
}

void CCustomizeToolbarsDlg::OnNewBar()
{
    const QString proposed = m_Set.SuggestedName();
    QString why;
    // At the limit no name is asked for; the creation is tried only to get the set's reason for
    // refusing.
    if (m_Set.UserBarCount() >= CToolbarSet::kMaxUserBars)
    {
        // Refused, and why: the set has as many of the user's bars as it takes.
        if (m_Set.CreateUserBar(proposed, &why) < 0)
            Report(why);
        return;
    }
    const std::optional<QString> name = AskName(QxText(IDS_CUSTOMIZE_NEW_TITLE), proposed);
    if (!name)
        return;
    const int bar = m_Set.CreateUserBar(*name, &why);
    if (bar < 0)
    {
        Report(why);
        return;
    }
    // Changed goes first, so a window that builds its bars on that signal has the new one by the
    // time ShowBar names it. FillBars goes last because it asks isShown for the tick.
    emit Changed();
    emit ShowBar(m_Set.Bar(bar).strObjectName, true);
    FillBars(bar);
}

void CCustomizeToolbarsDlg::OnRenameBar()
{
    const int bar = CurrentBar();
    if (bar < 0)
        return;
    QString why;
    // F2 leads here for a program's bar too, although its button is disabled. The empty name is
    // passed only to fetch the reason.
    if (!m_Set.Bar(bar).bUser)
    {
        // Refused, and why: the program's bars keep their names.
        if (!m_Set.Rename(bar, {}, &why))
            Report(why);
        return;
    }
    const std::optional<QString> name = AskName(QxText(IDS_CUSTOMIZE_TITLE), m_Set.Bar(bar).strTitle);
    if (!name)
        return;
    if (!m_Set.Rename(bar, *name, &why))
    {
        Report(why);
        return;
    }
    emit Changed();
    FillBars(bar);
}

void CCustomizeToolbarsDlg::OnDeleteBar()
{
    const int bar = CurrentBar();
    if (bar < 0)
        return;
    QString why;
    if (!m_Set.Bar(bar).bUser)
    {
        // Refused, and why: the program's bars stay.
        if (!m_Set.DeleteUserBar(bar, &why))
            Report(why);
        return;
    }
    const QString text = QxText(IDS_CUSTOMIZE_DELETE_ASK).arg(m_Set.Bar(bar).strTitle);
    // A question callback, if set, replaces the box; either way, anything but a yes leaves the bar
    // in place.
    if (m_Ask ? !m_Ask(text) : RunMessageBox(this, text, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (!m_Set.DeleteUserBar(bar, &why))
    {
        Report(why);
        return;
    }
    emit Changed();
    // The bar above the deleted one is chosen; for the first bar FillBars turns -1 into 0.
    FillBars(bar - 1);
}

void CCustomizeToolbarsDlg::OnResetBar()
{
    const int bar = CurrentBar();
    if (bar < 0)
        return;
    QString why;
    // The button is disabled for a user's bar, but the method is public and can be called without
    // it.
    if (m_Set.Bar(bar).bUser)
    {
        // Refused, and why: a bar of the user's has no default.
        if (!m_Set.Reset(bar, &why))
            Report(why);
        return;
    }
    const QString text = QxText(IDS_CUSTOMIZE_RESET_ASK).arg(m_Set.Bar(bar).strTitle);
    if (m_Ask ? !m_Ask(text) : RunMessageBox(this, text, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (!m_Set.Reset(bar, &why))
    {
        Report(why);
        return;
    }
    emit Changed();
    // The list of bars is left as it stands; only the buttons of the bar chosen are read again.
    FillButtons(0);
}

void CCustomizeToolbarsDlg::OnResetAll()
{
    const QString text = QxText(IDS_CUSTOMIZE_RESET_ALL_ASK);
    if (m_Ask ? !m_Ask(text) : RunMessageBox(this, text, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Unlike Reset for one bar, this call is given no place for a reason, and Changed follows at
    // once.
    m_Set.ResetAll();
    emit Changed();
    FillButtons(0);
}

void CCustomizeToolbarsDlg::OnAdd()
{
    const int bar = CurrentBar();
    QListWidgetItem* pCommand = m_pCommands->currentItem();
    if (bar < 0)
        return;
    if (!pCommand)
    {
        Report(QxText(IDS_CUSTOMIZE_NOTHING_SELECTED));
        return;
    }
    // After the button chosen, as a new button goes in where the user looks.
    const int row = m_pButtons->currentRow();
    // With buttons A, B, C and B chosen (row 1), the position is 2 and the result A, B, new, C.
    // With no row chosen, -1 is passed.
    const int pos = row < 0 ? -1 : row + 1;
    QString why;
    if (!m_Set.Insert(bar, pos, pCommand->data(Qt::UserRole).toInt(), &why))
    {
        Report(why);
        return;
    }
    emit Changed();
    // The new button is chosen, so the next one added goes in after it and a series keeps its
    // order. Where pos is -1, the count from before the refill is the row of a button put at the
    // end.
    FillButtons(pos < 0 ? m_pButtons->count() : pos);
}

void CCustomizeToolbarsDlg::OnRemove()
{
    const int bar = CurrentBar();
    const int row = m_pButtons->currentRow();
    if (bar < 0 || row < 0 || !m_Set.Remove(bar, row))
        return;
    emit Changed();
    // The same row now holds the button that followed the removed one; after removing the last,
    // the clamp chooses the new last.
    FillButtons(row);
}

void CCustomizeToolbarsDlg::OnMove(int delta)
{
    const int bar = CurrentBar();
    const int row = m_pButtons->currentRow();
    // The row is not checked here: having none chosen, or moving past either end, is left to Move,
    // and a false from it ends the call without a message.
    if (bar < 0 || !m_Set.Move(bar, row, delta))
        return;
    emit Changed();
    // The choice follows the button: row 2 moved up is chosen as row 1, so repeated moves carry
    // the same button along.
    FillButtons(row + delta);
    // A click on Up or Down may take the keyboard from the list; giving it back keeps Ctrl with
    // the arrows working.
    m_pButtons->setFocus();
}
