// The toolbars as the user arranges them: the set's edits and what it refuses
// (with the reason), what it keeps in the window state and how it reads back a
// state it did not write; then the customisation dialog on the real main
// window, its keys, and the bars coming back in a new window.
#include "FrontendTestSupport.h"
#include "commands/CommandTable.h"
#include "dialogs/CustomizeToolbarsDlg.h"
#include "dialogs/ToolbarSet.h"
#include "session/UiMessageBoxHost.h"
#include "support/RecordingMessageBoxHost.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QSlider>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

using namespace qxtest;

namespace
{
using Items = std::vector<int>;

// Two program bars over the commands 1 to 6.
CToolbarSet MakeSet()
{
    // An item of 0 is a separator, the rest are command ids. The last list holds the ids the set
    // accepts: 5 and 6 are in it but start on no bar, so a test can insert them without meeting
    // the refusal of duplicates.
    return CToolbarSet({{"A", "Первая", false, {1, 2, 0, 3}}, {"B", "Вторая", false, {4}}},
                       {1, 2, 3, 4, 5, 6});
}

// Each case is one edit on a fresh set, so the rows don't depend on each other and can be added or
// reordered freely.
TEST(ToolbarSet, EditsChangeTheBarOrChangeNothingAndSayWhy)
{
    struct CASE
    {
        // Printed with a failed expectation, since the loop below would otherwise not tell which
        // row failed.
        const char* what;
        // Returns whether the edit was done and may fill the reason. Remove and Move take no
        // reason, so their lambdas leave the second argument unnamed and the reason stays empty.
        std::function<bool(CToolbarSet&, QString*)> edit;
        bool bDone;
        Items after;        // bar A afterwards
        const char* strWhy; // part of the reason, "" for none
    };
    // Insert takes the bar, the position and the command. The new item goes before the one at that
    // position: 5 at position 1 turns {1, 2, 0, 3} into {1, 5, 2, 0, 3}, while -1 appends. Move
    // swaps an item with its neighbour, separators included: item 3 moved up gives {1, 2, 3, 0}. A
    // command may stand once on a bar but on several bars, whereas separators may repeat.
    const CASE cases[] = {
        {"insert in the middle",
         [](CToolbarSet& s, QString* w) { return s.Insert(0, 1, 5, w); },
         true,
         {1, 5, 2, 0, 3},
         ""},
        {"insert at the end",
         [](CToolbarSet& s, QString* w) { return s.Insert(0, -1, 6, w); },
         true,
         {1, 2, 0, 3, 6},
         ""},
        {"a second separator",
         [](CToolbarSet& s, QString* w) { return s.Insert(0, 0, 0, w); },
         true,
         {0, 1, 2, 0, 3},
         ""},
        {"a command already on the bar",
         [](CToolbarSet& s, QString* w) { return s.Insert(0, 0, 2, w); },
         false,
         {1, 2, 0, 3},
         "уже есть на панели «Первая»"},
        {"no such command",
         [](CToolbarSet& s, QString* w) { return s.Insert(0, 0, 99, w); },
         false,
         {1, 2, 0, 3},
         ""},
        {"on the other bar too",
         [](CToolbarSet& s, QString* w) { return s.Insert(1, 0, 1, w); },
         true,
         {1, 2, 0, 3},
         ""},
        {"remove", [](CToolbarSet& s, QString*) { return s.Remove(0, 1); }, true, {1, 0, 3}, ""},
        {"remove past the end",
         [](CToolbarSet& s, QString*) { return s.Remove(0, 4); },
         false,
         {1, 2, 0, 3},
         ""},
        {"down", [](CToolbarSet& s, QString*) { return s.Move(0, 0, +1); }, true, {2, 1, 0, 3}, ""},
        {"up", [](CToolbarSet& s, QString*) { return s.Move(0, 3, -1); }, true, {1, 2, 3, 0}, ""},
        {"up from the top",
         [](CToolbarSet& s, QString*) { return s.Move(0, 0, -1); },
         false,
         {1, 2, 0, 3},
         ""},
        {"down from the bottom",
         [](CToolbarSet& s, QString*) { return s.Move(0, 3, +1); },
         false,
         {1, 2, 0, 3},
         ""},
        {"the program's bar renamed",
         [](CToolbarSet& s, QString* w) { return s.Rename(0, "X", w); },
         false,
         {1, 2, 0, 3},
         "панель программы"},
        {"the program's bar deleted",
         [](CToolbarSet& s, QString* w) { return s.DeleteUserBar(0, w); },
         false,
         {1, 2, 0, 3},
         "панель программы"},
    };
    for (const CASE& c : cases)
    {
        CToolbarSet set = MakeSet();
        QString why;
        EXPECT_EQ(c.edit(set, &why), c.bDone) << c.what;
        // Bar A is compared even for the case that edits bar B, which shows that inserting command
        // 1 there leaves it on A as well.
        EXPECT_EQ(set.Bar(0).items, c.after) << c.what;
        // Needed beside the next check, because every string contains the empty one: a row
        // expecting no reason would otherwise accept any text. Refusal and reason are separate
        // matters, as an unknown command is refused with no reason given.
        EXPECT_EQ(why.isEmpty(), !*c.strWhy) << c.what << ": " << why.toStdString();
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.strWhy))) << c.what << ": " << why.toStdString();
    }

    // A bar holds a bounded number of buttons (separators count).
    CToolbarSet set = MakeSet();
    // Separators are used as filler because they may repeat, while six commands would run out. The
    // assertion leaves the test if an insert fails, as the size would then stop growing and the
    // loop would not end.
    while (set.Bar(0).items.size() < size_t(CToolbarSet::kMaxItems))
        ASSERT_TRUE(set.Insert(0, -1, 0));
    QString why;
    // The bar is exactly full here, so one more separator is refused and the reason names the
    // limit.
    EXPECT_FALSE(set.Insert(0, -1, 0, &why));
    EXPECT_TRUE(why.contains(QString::number(CToolbarSet::kMaxItems))) << why.toStdString();
}

// One set is carried through the whole test, so the order of the steps matters: later indexes and
// object names follow from the bars created and deleted before.
TEST(ToolbarSet, UserBarsAreNamedOnceEachUpToTenAndResetLeavesThem)
{
    CToolbarSet set = MakeSet();
    // The rows run in order on the same set. "МОЯ ПАНЕЛЬ" is refused only because the first row
    // has already created "Моя панель"; names are compared without regard to case. The first row
    // also shows that outer spaces are cut and inner runs become one space. The last two rows sit
    // on both sides of the length limit: 65 characters are refused, 64 accepted.
    const struct
    {
        QString name;
        QString title; // empty: refused
        const char* strWhy;
    } names[] = {
        {"  Моя   панель ", "Моя панель", ""},
        {"", "", "не может быть пустым"},
        {"   ", "", "не может быть пустым"},
        {"первая", "", "«первая» уже есть"},
        {"МОЯ ПАНЕЛЬ", "", "уже есть"},
        {QString(CToolbarSet::kMaxNameLength + 1, 'x'), "", "длиннее 64"},
        {QString(CToolbarSet::kMaxNameLength, 'x'), QString(CToolbarSet::kMaxNameLength, 'x'), ""},
    };
    for (const auto& n : names)
    {
        QString why;
        // The result is the new bar's index, or a negative number when the name is refused.
        const int bar = set.CreateUserBar(n.name, &why);
        EXPECT_EQ(bar >= 0, !n.title.isEmpty()) << n.name.toStdString();
        if (bar >= 0)
        {
            EXPECT_EQ(set.Bar(bar).strTitle, n.title);
            EXPECT_TRUE(set.Bar(bar).bUser);
            EXPECT_TRUE(set.Bar(bar).items.empty());
        }
        EXPECT_TRUE(why.contains(QString::fromUtf8(n.strWhy))) << why.toStdString();
    }
    // Two of the seven names were accepted, the first and the last. They follow the two program
    // bars, so they are at indexes 2 and 3.
    ASSERT_EQ(set.UserBarCount(), 2);
    EXPECT_EQ(set.Bar(2).strObjectName, "UserToolBar1");
    EXPECT_EQ(set.Bar(3).strObjectName, "UserToolBar2");

    // Renamed under its own name in another case, not under another bar's.
    QString why;
    // The check for a taken name has to leave out the bar being renamed, or a change of case alone
    // would be refused.
    EXPECT_TRUE(set.Rename(2, "моя панель", &why));
    EXPECT_EQ(set.Bar(2).strTitle, "моя панель");
    EXPECT_FALSE(set.Rename(2, "Вторая", &why));
    EXPECT_TRUE(why.contains("уже есть"));

    // The lowest free object name is used again; no more than ten bars.
    ASSERT_TRUE(set.DeleteUserBar(2));
    // With the first user bar deleted, UserToolBar2 is still in use and number 1 is free, so the
    // new bar takes 1 rather than 3.
    EXPECT_EQ(set.Bar(set.CreateUserBar("Снова")).strObjectName, "UserToolBar1");
    // Each suggested name must be free at that moment, or the creation fails and the assertion
    // ends the test instead of looping on.
    while (set.UserBarCount() < CToolbarSet::kMaxUserBars)
        ASSERT_GE(set.CreateUserBar(set.SuggestedName()), 0);
    EXPECT_EQ(set.CreateUserBar("Одиннадцатая", &why), -1);
    EXPECT_TRUE(why.contains("не больше 10")) << why.toStdString();

    // Reset: the program's bars get their buttons back, the user's bars stay.
    const int user = set.IndexOf("UserToolBar1");
    // Three bars are changed so the resets can be told apart: the user's bar gets {5}, bar A
    // becomes {2, 0, 3} and bar B loses its only button.
    ASSERT_TRUE(set.Insert(user, -1, 5));
    ASSERT_TRUE(set.Remove(0, 0));
    ASSERT_TRUE(set.Remove(1, 0));
    EXPECT_FALSE(set.IsDefault(0));
    // A user's bar has no original set of buttons to go back to, so Reset refuses it and gives the
    // reason.
    EXPECT_FALSE(set.Reset(user, &why));
    EXPECT_TRUE(why.contains("не имеет исходного набора"));
    EXPECT_TRUE(set.Reset(0));
    EXPECT_EQ(set.Bar(0).items, (Items{1, 2, 0, 3}));
    EXPECT_TRUE(set.IsDefault(0));
    // Bar B is still empty, which shows that Reset(0) touched bar A alone.
    EXPECT_TRUE(set.Bar(1).items.empty());
    set.ResetAll();
    EXPECT_EQ(set.Bar(1).items, (Items{4}));
    EXPECT_EQ(set.UserBarCount(), CToolbarSet::kMaxUserBars);
    // ResetAll keeps the user's bars together with their buttons, not just their names.
    EXPECT_EQ(set.Bar(user).items, (Items{5}));
}

TEST(ToolbarSet, SavedSetReadsBackAndAStateItDidNotWriteLosesOnlyWhatCannotBeUsed)
{
    CTempFolder dir;
    const QString file = QString::fromStdString((dir / "Workspace.ini").string());
    {
        // The changes cover a changed list on both program bars and a user's bar with a separator:
        // A becomes {1, 2, 3} without its separator, B becomes {6, 4}, and the new bar holds {3,
        // 0, 1}.
        CToolbarSet set = MakeSet();
        ASSERT_TRUE(set.Remove(0, 2));
        ASSERT_TRUE(set.Insert(1, 0, 6));
        const int bar = set.CreateUserBar("Своя");
        ASSERT_GE(bar, 0);
        ASSERT_TRUE(set.Insert(bar, -1, 3));
        ASSERT_TRUE(set.Insert(bar, -1, 0));
        ASSERT_TRUE(set.Insert(bar, -1, 1));
        // Destroyed at the end of this block, when QSettings writes its pending changes; the next
        // block relies on finding them in the file.
        QSettings state(file, QSettings::IniFormat);
        // A key of somebody else's in the same file, to show that neither Save nor Load disturbs
        // it.
        state.setValue("Other", "kept");
        set.Save(state);
    }
    {
        // Starts from the program's defaults again, so whatever differs from them below can only
        // have come from the file.
        CToolbarSet set = MakeSet();
        QSettings state(file, QSettings::IniFormat);
        set.Load(state);
        ASSERT_EQ(set.BarCount(), 3);
        EXPECT_EQ(set.Bar(0).items, (Items{1, 2, 3}));
        EXPECT_EQ(set.Bar(1).items, (Items{6, 4}));
        EXPECT_EQ(set.Bar(2).strTitle, "Своя");
        EXPECT_EQ(set.Bar(2).strObjectName, "UserToolBar1");
        EXPECT_EQ(set.Bar(2).items, (Items{3, 0, 1}));
        EXPECT_EQ(state.value("Other").toString(), "kept");
    }

    // Written by hand (or by a damaged disk): the set takes what it can use.
    std::string many = "1";
    // Gives a list of 201 items. Separators are used because repeated commands would be dropped as
    // duplicates and the list would never reach the limit.
    for (int i = 0; i < 200; i++)
        many += " 0";
    // A missing key and an empty one differ: without "A=" the bar keeps its defaults, while "B="
    // leaves it empty. In "5 99 5 x -3 0 6 32778" the second 5 is a repeat, x is no number, and
    // 99, -3 and 32778 are not among the set's commands, which leaves {5, 0, 6}. Of the six user
    // entries only the first survives: the others repeat its object name, take a program bar's, go
    // past number 10, have no name, or have a name already taken in another case.
    const struct
    {
        const char* what;
        std::string ini;
        std::vector<Items> bars; // bar A, bar B, then the user's
        // Titles of the user's bars only, the first one belonging to bar 2.
        std::vector<QString> titles;
    } cases[] = {
        {"no group", "", {{1, 2, 0, 3}, {4}}, {}},
        {"another version", "[Toolbars]\nVersion=7\nA=5\n", {{1, 2, 0, 3}, {4}}, {}},
        {"unknown ids, repeats and words dropped",
         "[Toolbars]\nVersion=1\nA=5 99 5 x -3 0 6 32778\nB=\n",
         {{5, 0, 6}, {}},
         {}},
        {"bars of unknown names, a bar named twice, empty and taken names",
         "[Toolbars]\nVersion=1\nUser\\size=6\n"
         "User\\1\\Object=UserToolBar3\nUser\\1\\Name=Good\nUser\\1\\Buttons=1 2\n"
         "User\\2\\Object=UserToolBar3\nUser\\2\\Name=Twice\n"
         "User\\3\\Object=A\nUser\\3\\Name=Steals A\n"
         "User\\4\\Object=UserToolBar11\nUser\\4\\Name=Eleven\n"
         "User\\5\\Object=UserToolBar4\nUser\\5\\Name=\n"
         "User\\6\\Object=UserToolBar5\nUser\\6\\Name=первая\n",
         {{1, 2, 0, 3}, {4}, {1, 2}},
         {"Good"}},
        {"an overlong list is cut", "[Toolbars]\nVersion=1\nA=" + many + "\n", {Items(1, 1)}, {}},
        {"a count far beyond what is there",
         "[Toolbars]\nVersion=1\nUser\\size=100000000\n",
         {{1, 2, 0, 3}, {4}},
         {}},
    };
    for (const auto& c : cases)
    {
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before QSettings opens it. Opening it also truncates what the previous case wrote.
        std::ofstream(dir / "Hand.ini") << c.ini;
        CToolbarSet set = MakeSet();
        QSettings state(QString::fromStdString((dir / "Hand.ini").string()), QSettings::IniFormat);
        set.Load(state);
        // The expected length is a constant of the class, so this case is checked against it here
        // and skips the comparison with the table.
        if (std::string(c.what) == "an overlong list is cut")
        {
            EXPECT_EQ(set.Bar(0).items.size(), size_t(CToolbarSet::kMaxItems)) << c.what;
            EXPECT_EQ(set.Bar(0).items[0], 1) << c.what;
            continue;
        }
        // An assertion, since the loops below index the bars by the expected counts.
        ASSERT_EQ(set.BarCount(), int(c.bars.size())) << c.what;
        for (size_t i = 0; i < c.bars.size(); i++)
            EXPECT_EQ(set.Bar(int(i)).items, c.bars[i]) << c.what << " bar " << i;
        for (size_t i = 0; i < c.titles.size(); i++)
            EXPECT_EQ(set.Bar(int(2 + i)).strTitle, c.titles[i]) << c.what;
    }
}

// --- On the main window ---

class ToolbarCustomizeTest : public CMainWindowTest<>
{
protected:
    // Hides the fixture's own NewFrame so that every window in these tests is shown as well as
    // created.
    CMainFrame& NewFrame()
    {
        CMainWindowTest::NewFrame().show();
        return *m_pFrame;
    }
    // Runs the dialog through fn, with every question answered yes.
    void Customize(CMainFrame& frame, const std::function<void(CCustomizeToolbarsDlg&)>& fn)
    {
        // The runner receives the dialog when the command is triggered and works it by direct
        // calls, so nobody has to operate it. It must be set before the trigger.
        frame.SetCustomizeRunner(
            [this, fn](CCustomizeToolbarsDlg& dialog)
            {
                dialog.SetQuestion([](const QString&) { return true; });
                // Refusals are collected as text instead of being shown. The list grows over all
                // Customize calls of a test.
                dialog.SetReporter([this](const QString& text) { m_Reports << text; });
                // Reads m_NextName at the moment the dialog asks, so a test sets it before it
                // calls Customize.
                dialog.SetNameAsker([this](const QString&, const QString&) { return m_NextName; });
                fn(dialog);
            });
        // The edits have been made by the time this returns, which the expectations after each
        // Customize call count on.
        frame.Action(ID_VIEW_CUSTOMIZE)->trigger();
    }

    QStringList m_Reports;
    std::optional<QString> m_NextName;
};

// Writes a bar as a list that can be compared in one go: "-" for a separator, the action's object
// name for the rest. The customise button that ends each bar is included, so lengths are one more
// than the bar's own items.
std::vector<QString> BarItems(const QToolBar* pBar)
{
    std::vector<QString> items;
    for (QAction* a : pBar->actions())
        items.push_back(a->isSeparator() ? QString("-") : a->objectName());
    return items;
}

// Hands the key press straight to the widget, which needs no keyboard focus for it. sendEvent
// handles the event before it returns and does not take ownership, so the event can live on the
// stack.
void Key(QWidget* pWidget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(pWidget, &press);
}

// Finds a row by the command id kept in the item's user data; a separator is found by id 0. It
// returns the first match, or -1 when the id is not in the list.
int RowOf(QListWidget* pList, int id)
{
    for (int i = 0; i < pList->count(); i++)
        if (pList->item(i)->data(Qt::UserRole).toInt() == id)
            return i;
    return -1;
}

TEST_F(ToolbarCustomizeTest, TheCommandIsOnEveryBarInTheViewMenuAndInTheBarsContextMenu)
{
    CMainFrame& frame = NewFrame();
    QAction* pCustomize = frame.Action(ID_VIEW_CUSTOMIZE);
    ASSERT_NE(pCustomize, nullptr);
    EXPECT_EQ(pCustomize->text(), "Настройка...");
    EXPECT_TRUE(pCustomize->isEnabled());
    EXPECT_FALSE(pCustomize->icon().isNull());
    // The button stands last on each bar, so the expected lists further down end with its name,
    // ID_126.
    for (QToolBar* pBar : frame.ToolBars())
        EXPECT_EQ(pBar->actions().back(), pCustomize) << pBar->objectName().toStdString();
    // createPopupMenu leaves the menu to the caller, hence the owning pointer.
    std::unique_ptr<QMenu> pPopup(frame.createPopupMenu());
    EXPECT_TRUE(pPopup->actions().contains(pCustomize));
    EXPECT_TRUE(pPopup->actions().contains(frame.DebugToolBar()->toggleViewAction()));
    QMenu* pView = nullptr;
    // The menu is looked up by its visible text, mnemonic mark included, so renaming it in the
    // program breaks this search.
    for (QAction* a : frame.menuBar()->actions())
        if (a->text() == "&Вид")
            pView = a->menu();
    ASSERT_NE(pView, nullptr);
    // Relies on the submenu of bars and panes being the first entry of the view menu.
    QMenu* pPanes = pView->actions().first()->menu();
    ASSERT_NE(pPanes, nullptr);
    EXPECT_TRUE(pPanes->actions().contains(pCustomize));
    EXPECT_TRUE(pPanes->actions().contains(frame.SoundToolBar()->toggleViewAction()));
    EXPECT_TRUE(pPanes->actions().contains(frame.Action(ID_VIEW_STATUS_BAR)));
}

TEST_F(ToolbarCustomizeTest, ButtonsAndBarsChangedInTheDialogComeBackInANewWindow)
{
    {
        CMainFrame& frame = NewFrame();
        m_NextName = QString("Моя");
        Customize(frame,
                  [&](CCustomizeToolbarsDlg& dialog)
                  {
                      // The main bar: the speaker after the first button, by the Insert key.
                      dialog.SelectBar(0);
                      // The current row of the button list decides where an added command goes:
                      // right after it, here at position 1.
                      dialog.ButtonList()->setCurrentRow(0);
                      dialog.CommandList()->setCurrentRow(RowOf(dialog.CommandList(), 32802));
                      Key(dialog.CommandList(), Qt::Key_Insert);
                      // The about button goes (Delete), the state save moves down (Ctrl+Down).
                      dialog.ButtonList()->setCurrentRow(RowOf(dialog.ButtonList(), ID_APP_ABOUT));
                      Key(dialog.ButtonList(), Qt::Key_Delete);
                      // The first buttons are now 32778, 32802, 32780, 32779. Moving the state
                      // save, 32780, down one place puts it after 32779.
                      dialog.ButtonList()->setCurrentRow(RowOf(dialog.ButtonList(), ID_FILE_SAVE_STATE));
                      Key(dialog.ButtonList(), Qt::Key_Down, Qt::ControlModifier);
                      // The volume leaves the sound bar for a new bar of the user's.
                      dialog.SelectBar(1);
                      // Taken off the sound bar first and added to the new bar afterwards, so the
                      // slider has only one bar to live on.
                      dialog.ButtonList()->setCurrentRow(RowOf(dialog.ButtonList(), ID_SOUND_VOLUME));
                      dialog.OnRemove();
                      dialog.OnNewBar();
                      // The new bar comes after the three program bars and is selected at once, so
                      // the additions below go to it without another SelectBar.
                      EXPECT_EQ(dialog.CurrentBar(), 3);
                      dialog.CommandList()->setCurrentRow(RowOf(dialog.CommandList(), ID_SOUND_VOLUME));
                      dialog.OnAdd();
                      // Id 0 picks the separator's row in the command list.
                      dialog.CommandList()->setCurrentRow(RowOf(dialog.CommandList(), 0));
                      dialog.OnAdd();
                      dialog.CommandList()->setCurrentRow(RowOf(dialog.CommandList(), ID_CPU_RESTART));
                      dialog.OnAdd();
                      // Adding it twice says why not.
                      dialog.OnAdd();
                      // The debug bar shown from its tick.
                      dialog.BarList()->item(2)->setCheckState(Qt::Checked);
                  });
        // One report for the whole run: the repeated restart button was refused and all the other
        // edits went through silently.
        ASSERT_EQ(m_Reports.size(), 1);
        EXPECT_TRUE(m_Reports[0].contains("уже есть на панели «Моя»")) << m_Reports[0].toStdString();
        const std::vector<QString> mainBar = {"ID_32778", "ID_32802", "ID_32779", "ID_32780", "-",
                                              "ID_32781", "ID_32791", "ID_32790", "ID_32792", "-",
                                              "ID_32822", "ID_32819", "ID_32818", "-",        "ID_32842",
                                              "ID_32844", "-",        "ID_126"};
        EXPECT_EQ(BarItems(frame.MainToolBar()), mainBar);
        QToolBar* pUser = frame.ToolBar("UserToolBar1");
        ASSERT_NE(pUser, nullptr);
        EXPECT_EQ(pUser->windowTitle(), "Моя");
        // isVisibleTo asks whether the bar is shown within the window, whatever the state of the
        // window itself.
        EXPECT_TRUE(pUser->isVisibleTo(&frame));
        EXPECT_EQ(BarItems(pUser), (std::vector<QString>{"ID_32855", "-", "ID_32781", "ID_126"}));
        EXPECT_TRUE(frame.DebugToolBar()->isVisibleTo(&frame));
        // The one volume, now on the user's bar.
        ASSERT_NE(frame.VolumeSlider(), nullptr);
        // The parent shows where the slider really is; the bar's list of actions alone would not.
        EXPECT_EQ(frame.VolumeSlider()->parentWidget(), pUser);
        frame.VolumeSlider()->setValue(30000);
        EXPECT_EQ(g_Config.m_nSoundVolume, 30000);
        frame.close();
    }

    // A second window has to rebuild the bars from what the first one saved; the checks repeat
    // those made above on the first.
    CMainFrame& again = NewFrame();
    EXPECT_EQ(BarItems(again.MainToolBar())[1], "ID_32802");
    EXPECT_EQ(BarItems(again.MainToolBar()).size(), 18u);
    QToolBar* pUser = again.ToolBar("UserToolBar1");
    ASSERT_NE(pUser, nullptr);
    EXPECT_EQ(pUser->windowTitle(), "Моя");
    EXPECT_TRUE(pUser->isVisibleTo(&again));
    EXPECT_EQ(BarItems(pUser), (std::vector<QString>{"ID_32855", "-", "ID_32781", "ID_126"}));
    EXPECT_EQ(BarItems(again.SoundToolBar()).size(), 9u); // seven buttons, a separator, customise
    EXPECT_TRUE(again.DebugToolBar()->isVisibleTo(&again));
    ASSERT_NE(again.VolumeSlider(), nullptr);
    EXPECT_EQ(again.VolumeSlider()->value(), 30000);

    // Reset all: the program's bars as they came (the volume back on the sound
    // bar), the user's bar kept; then the user's bar renamed and deleted.
    m_NextName = QString("Другая");
    Customize(again,
              [&](CCustomizeToolbarsDlg& dialog)
              {
                  dialog.OnResetAll();
                  // Index 3 is still the user's bar, because the reset before it keeps such bars.
                  dialog.SelectBar(3);
                  dialog.OnRenameBar();
              });
    // The length does not tell a reset bar from the edited one, as one button had been added and
    // one removed. The next check does: position 1 holds 32780 again instead of 32802.
    EXPECT_EQ(BarItems(again.MainToolBar()).size(), 18u);
    EXPECT_EQ(BarItems(again.MainToolBar())[1], "ID_32780");
    EXPECT_EQ(BarItems(again.SoundToolBar())[8], "ID_32855");
    EXPECT_EQ(again.ToolBar("UserToolBar1")->windowTitle(), "Другая");
    // Qt takes the text of this action from the bar's title, so the menus show the new name too.
    EXPECT_EQ(again.ToolBar("UserToolBar1")->toggleViewAction()->text(), "Другая");
    Customize(again,
              [&](CCustomizeToolbarsDlg& dialog)
              {
                  dialog.SelectBar(3);
                  // Delete in the list of bars removes the selected bar, while in the list of
                  // buttons it removes a button.
                  Key(dialog.BarList(), Qt::Key_Delete);
              });
    EXPECT_EQ(again.ToolBar("UserToolBar1"), nullptr);
    EXPECT_EQ(again.ToolBars().size(), 3u);
    again.close();
    // A third window shows that the reset and the deletion were saved as well, not only applied to
    // the open window.
    CMainFrame& third = NewFrame();
    EXPECT_EQ(third.ToolBars().size(), 3u);
    EXPECT_EQ(BarItems(third.SoundToolBar())[8], "ID_32855");
}

TEST_F(ToolbarCustomizeTest, ABarsStateThatCannotBeWrittenIsReportedOnce)
{
    CMainFrame& frame = NewFrame();
    // The state file cannot be written any more: a folder stands in its place
    // (which stops root too).
    const std::filesystem::path file = m_Dir / "Workspace.ini";
    // The file has to go first, as a folder cannot be created under a name that is taken.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    QStringList boxes;
    // Set directly instead of through Customize, which would send the dialog's reports to
    // m_Reports; this test looks for a real message box.
    frame.SetCustomizeRunner(
        [&](CCustomizeToolbarsDlg& dialog)
        {
            dialog.SetQuestion([](const QString&) { return true; });
            for (int i = 0; i < 2; i++)
            {
                // Armed before the change, because a modal box holds up OnRemove in its own event
                // loop. The timer fires inside that loop, notes the text and closes the box;
                // without it the test would wait there for ever.
                QTimer::singleShot(0,
                                   [&]
                                   {
                                       auto* pBox =
                                           qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                                       if (!pBox)
                                           return; // none was shown: the second change is not told again
                                       boxes << pBox->text();
                                       pBox->accept();
                                   });
                // Each pass removes the first button. The bar begins 32778, 32780, 32779, so after
                // two passes 32779 is in front, as the last check expects.
                dialog.SelectBar(0);
                dialog.ButtonList()->setCurrentRow(0);
                dialog.OnRemove();
            }
        });
    frame.Action(ID_VIEW_CUSTOMIZE)->trigger();
    std::filesystem::remove(file);
    // Let the second timer run off without a box.
    QApplication::processEvents();
    // Two changes, one box. A second box would have been caught by the second timer and counted
    // here.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("Не удалось запомнить вид панелей")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("Workspace.ini"));
    // The bar changed all the same, both times.
    EXPECT_EQ(BarItems(frame.MainToolBar())[0], "ID_32779");
}
} // namespace
