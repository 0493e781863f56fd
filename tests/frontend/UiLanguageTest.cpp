// The windows of the front end's dialogs, panes and viewers speak the UI's
// language: every text a user reads in them (titles, labels, buttons, tool
// tips, menus, lists and their headers) is Russian, but for the system's own
// Latin names, which stay as they are spelled: window titles such as
// "Memory Map " and "SpriteView: ", the drive names of the settings, the
// folder picker's "Select folder to copy", register, device and file-system
// names, file types and the names of keys. So are the message boxes' buttons,
// whether or not the toolkit's translations are installed.
#include "debugger/DebugAddressDlg.h"
#include "debugger/MemoryDumpCtrl.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/CustomizeToolbarsDlg.h"
#include "dialogs/ImageManagerDlg.h"
#include "dialogs/PrintDlg.h"
#include "dialogs/QXMessageBox.h"
#include "dialogs/ToolbarSet.h"
#include "sharedwidgets/SprWnd.h"
#include "support/DiskFixture.h"
#include "support/RecordingMessageBoxHost.h"
#include "support/TempFolder.h"
#include "tapetools/TapeControlDlg.h"
#include "tapetools/TapeManagerDlg.h"
#include "viewers/MemoryFeed.h"
#include "viewers/QXMEMView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPrinter>
#include <QRegularExpression>
#include <QTabBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace qxtest;

namespace
{
// Latin texts of the system's own, kept as they are spelled; longest first, so
// that a phrase goes before a word inside it.
const char* const kOwnLatin[] = {
    "QX Emulator for Windows",
    "Select folder to copy",
    "Electronica QX",
    "Microsoft Wave",
    "SpriteView: ",
    "Memory Map ",
    "Drive A:",
    "Drive B:",
    "Drive C:",
    "Drive D:",
    "MSF TAPE",
    "UNKNOWN",
    "WAVE",
    "Wave",
    // registers, devices, models and file systems
    "A16M",
    "SMK512",
    "SMK",
    "PSW",
    "CPU",
    "FDD",
    "CRC",
    "err",
    "ANDOS",
    "AODOS",
    "MKDOS",
    "MicroDOS",
    "NORD",
    "CSIDOS3",
    "HC-DOS",
    "DX-DOS",
    "RT-11",
    // keys
    "Ctrl",
    "Shift",
    "Alt",
    "Insert",
    "Delete",
    "Enter",
    "Esc",
    "PgUp",
    "PgDown",
    "Space",
    "Tab",
};
// The memory map's page names ("pgQX10_n0") and file types (*.tap, .wav).
const char* const kOwnPatterns[] = {R"(\bpg\w+_n\d+\b)", R"(\*?\.[a-z]{3}\b)"};

// Every text the window shows a user.
QStringList TextsOf(QWidget* pRoot)
{
    QStringList texts;
    std::function<void(const QList<QAction*>&)> actions = [&](const QList<QAction*>& list)
    {
        for (QAction* pAction : list)
        {
            texts << pAction->text() << pAction->toolTip() << pAction->statusTip();
            if (pAction->menu())
                actions(pAction->menu()->actions());
        }
    };
    QList<QWidget*> widgets = pRoot->findChildren<QWidget*>();
    widgets.prepend(pRoot);
    for (QWidget* w : widgets)
    {
        if (w->isWindow() || qobject_cast<QMenu*>(w))
            texts << w->windowTitle();
        texts << w->toolTip() << w->statusTip() << w->whatsThis();
        actions(w->actions());
        if (auto* p = qobject_cast<QLabel*>(w))
            texts << p->text();
        if (auto* p = qobject_cast<QAbstractButton*>(w))
            texts << p->text();
        if (auto* p = qobject_cast<QGroupBox*>(w))
            texts << p->title();
        if (auto* p = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < p->count(); i++)
                texts << p->itemText(i);
        if (auto* p = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < p->count(); i++)
                texts << p->tabText(i) << p->tabToolTip(i);
        if (auto* p = qobject_cast<QAbstractItemView*>(w); p && p->model())
        {
            const QAbstractItemModel* m = p->model();
            for (int c = 0; c < m->columnCount(); c++)
                texts << m->headerData(c, Qt::Horizontal).toString()
                      << m->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString();
            for (int r = 0; r < m->rowCount(); r++)
                for (int c = 0; c < m->columnCount(); c++)
                    texts << m->index(r, c).data().toString()
                          << m->index(r, c).data(Qt::ToolTipRole).toString();
        }
    }
    texts.removeAll(QString());
    return texts;
}

// The Latin words of three letters or more left in a text once the system's
// own names and file types are taken out ("OK", "SP", "x4" are short enough).
QString ForeignWords(QString text)
{
    // A link's target is a path of this machine.
    if (text.startsWith('/'))
        return {};
    for (const char* own : kOwnLatin)
        text.replace(QString::fromUtf8(own), " ");
    for (const char* own : kOwnPatterns)
        text.remove(QRegularExpression(own));
    QStringList words;
    for (const QRegularExpressionMatch& m : QRegularExpression("[A-Za-z]{3,}").globalMatch(text))
        words << m.captured();
    return words.join(' ');
}

class NoSoundInput : public CSoundInput
{
public:
    bool ListDevices(std::vector<std::string>& names) override
    {
        names = {"Микрофон"};
        return true;
    }
    bool Open(const std::string&) override { return false; }
    bool IsOpen() const override { return false; }
    size_t Read(int16_t*, size_t) override { return 0; }
    void Close() override {}
};

struct WINDOW
{
    const char* what;
    std::function<std::unique_ptr<QWidget>()> make;
    // The part that is ours (empty: all of it).
    std::function<QWidget*(QWidget*)> ours = {};
};
} // namespace

TEST(UiLanguage, TheWindowsSpeakRussianButForTheSystemsOwnLatinNames)
{
    CRecordingMessageBoxHost boxes;
    CDiskSettings disks;
    CTempFolder dir{"qx-ui-language"};
    QPrinter printer;
    CMemoryFeed feed;
    std::vector<uint8_t> memory(32768);
    CToolbarSet bars({{"A", "Стандартная", false, {1}}}, {1});
    const WINDOW windows[] = {
        {"about box", [] { return std::make_unique<CAboutDlg>(); }},
        {"address dialog", [] { return std::make_unique<CDebugAddressDlg>(0100000, 01000); }},
        // The desktop's print dialog is Qt's; the page of options is ours.
        {"print options", [&] { return std::make_unique<CPrintDlg>(&printer, PRINT_OPTIONS{}, nullptr); },
         [](QWidget* pDialog) { return static_cast<CPrintDlg*>(pDialog)->OptionsPage(); }},
        {"image manager", [] { return std::make_unique<CImageManagerDlg>(QString(), nullptr); }},
        {"tape manager",
         [&]
         {
             TAPE_MANAGER_OPTIONS options;
             options.pInput = std::make_unique<NoSoundInput>();
             options.strStateFile = QString::fromStdString((dir / "state.ini").string());
             return std::make_unique<CTapeManagerDlg>(nullptr, std::move(options));
         }},
        {"tape pane", [] { return std::make_unique<CTapeControlDlg>(); }},
        {"register and memory pane", [] { return std::make_unique<CMemoryDumpCtrl>(); }},
        {"sprite viewer", [] { return std::make_unique<CSprWnd>(); }},
        {"memory map",
         [&]
         {
             MEMORY_MAP_BOARD board;
             board.pMain = memory.data();
             board.nMainSize = memory.size();
             return std::make_unique<CQXMEMView>(board, feed);
         }},
        {"toolbar customising",
         [&]
         {
             return std::make_unique<CCustomizeToolbarsDlg>(
                 bars, std::vector<TOOLBAR_COMMAND>{{1, QString::fromUtf8("Скриншот"), "F12", {}}}, QString(),
                 [](const QString&) { return true; });
         }},
    };
    for (const WINDOW& w : windows)
    {
        std::unique_ptr<QWidget> pWindow = w.make();
        const QStringList texts = TextsOf(w.ours ? w.ours(pWindow.get()) : pWindow.get());
        EXPECT_FALSE(texts.isEmpty()) << w.what;
        for (const QString& text : texts)
            EXPECT_EQ(ForeignWords(text), "") << w.what << ": \"" << text.toStdString() << "\"";
        pWindow.reset();
        feed.Clear();
    }
}

TEST(UiLanguage, MessageBoxButtonsAreTheProgramsOwnWords)
{
    struct CASE
    {
        unsigned flags;
        QStringList texts; // left to right as the box gives them
    };
    const CASE cases[] = {
        {MB_OK, {"OK"}},
        {MB_OKCANCEL, {"OK", "Отмена"}},
        {MB_YESNO, {"&Да", "&Нет"}},
        {MB_YESNOCANCEL, {"&Да", "&Нет", "Отмена"}},
        {MB_RETRYCANCEL, {"П&овторить", "Отмена"}},
        {MB_ABORTRETRYIGNORE, {"&Прервать", "П&овторить", "Пропу&стить"}},
    };
    for (const CASE& c : cases)
    {
        // Read from the box while it is open; whatever it answers then.
        QStringList seen;
        QTimer::singleShot(0,
                           [&]
                           {
                               auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                               ASSERT_NE(pBox, nullptr);
                               for (QAbstractButton* pButton : pBox->buttons())
                                   seen << pButton->text();
                               pBox->done(QMessageBox::Cancel);
                           });
        RunMessageBox(nullptr, QString::fromUtf8("Вопрос"), c.flags);
        seen.sort();
        QStringList wanted = c.texts;
        wanted.sort();
        EXPECT_EQ(seen, wanted) << c.flags;
    }
}
