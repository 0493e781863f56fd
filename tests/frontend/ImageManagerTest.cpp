// The disk-image manager: moving drive letters between images, the list of a
// folder of images made by mformat and by the image builder, sorting, the
// settings it writes, and the remount of a floppy board's drives after it.
#include "FrontendTestSupport.h"
#include "board/MotherBoard.h"
#include "commands/CommandTable.h"
#include "dialogs/ImageListModel.h"
#include "dialogs/ImageManagerDlg.h"
#include "disk/DiskImageFile.h"
#include "session/UiMessageBoxHost.h"
#include "support/DiskFixture.h"
#include "support/Files.h"
#include "support/ImageBuilder.h"
#include "support/OutsideTools.h"
#include "support/RecordingMessageBoxHost.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <optional>

using namespace qxtest;

namespace
{
// Returns one entry per row in the model's present order, with -1 for an image without a letter
// and 0 to 3 for A: to D:, so the expected lists depend on how the model is sorted at that moment.
std::vector<int> Drives(const CImageListModel& model)
{
    std::vector<int> drives;
    for (const IMAGE_ROW& row : model.Rows())
        drives.push_back(row.nDrive);
    return drives;
}

// Reads the cells through index().data(), which is the display text a view would show, and not
// through the row structures. It takes the abstract model, so it can be used on a bare list model
// and on the dialog's model alike.
std::vector<QString> Column(const QAbstractItemModel& model, int column)
{
    std::vector<QString> texts;
    for (int r = 0; r < model.rowCount(); r++)
        texts.push_back(model.index(r, column).data().toString());
    return texts;
}

// A negative row clears the selection. Any other row replaces the former one, because
// ClearAndSelect drops what was selected before. The row counts in the model's current order, so
// it has to be worked out again after a sort.
void Select(CImageManagerDlg& dialog, int row)
{
    QItemSelectionModel* pSelection = dialog.List()->selectionModel();
    if (row < 0)
        pSelection->clearSelection();
    else
        pSelection->select(dialog.Model().index(row, 0),
                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// A boot sector: NOP first, a second word other than 5.
CImageBuilder BootMkdos()
{
    // 819200 bytes are 80 tracks of 2 sides with 10 sectors of 512 bytes, the same geometry that
    // Mformat asks for below.
    CImageBuilder d(819200);
    // The values with a leading zero are octal, while the offsets 0x100 and 0x102 are hexadecimal.
    // The second word, 0400, is 256 and so meets the condition of not being 5.
    d.PutWord(0, 0240).PutWord(2, 0400).PutWord(0x100, 0123456).PutWord(0x102, 051414);
    return d;
}

// -C creates the image file, -i names it, and "::" is the drive name mtools uses for that image.
// The path goes through a shell, hence the quoting.
std::string Mformat(const std::filesystem::path& path)
{
    return "mformat -C -t 80 -h 2 -s 10 -i " + ShellQuote(path.string()) + " ::";
}
} // namespace

// Each case sets the letters of three rows, makes one AssignDrive call and compares all three
// rows, so a letter left behind on another row is caught too. In "take it and give up one's own",
// {0, 1, -1} with row 1 and drive 0 becomes {-1, 0, -1}: the first image loses A:, and the second
// gets it and gives up B:.
TEST(ImageListModel, ALetterBelongsToOneImageAndAnImageHasOneLetter)
{
    struct CASE
    {
        const char* what;
        // Drive numbers by row, before and after the call; -1 means no letter.
        std::vector<int> before;
        // A selected value of -1 stands for no selection, and a row past the end, such as 7 of 3
        // rows, must act the same: the letter is only taken from its owner.
        int selected, drive;
        std::vector<int> after;
    };
    // clang-format off
    const CASE cases[] = {
        {"move to another letter",         {0, -1, -1},  0, 1, {1, -1, -1}},
        {"take the letter from its owner", {0, -1, -1},  1, 0, {-1, 0, -1}},
        {"take it and give up one's own",  {0, 1, -1},   1, 0, {-1, 0, -1}},
        {"the image's own letter frees it",{2, -1, -1},  0, 2, {-1, -1, -1}},
        {"nothing selected frees it",      {-1, 3, -1}, -1, 3, {-1, -1, -1}},
        {"nothing selected, letter free",  {-1, 3, -1}, -1, 0, {-1, 3, -1}},
        {"a free letter to a free image",  {-1, -1, -1}, 2, 3, {-1, -1, 3}},
        {"a row past the end is none",     {1, -1, -1},  7, 1, {-1, -1, -1}},
    };
    // clang-format on
    for (const CASE& c : cases)
    {
        // A new model for every case, so no letters carry over from the case before.
        CImageListModel model;
        std::vector<IMAGE_ROW> rows(3);
        for (size_t i = 0; i < rows.size(); i++)
        {
            rows[i].strName = QString("disk%1.img").arg(i);
            rows[i].nDrive = c.before[i];
        }
        model.SetRows(rows);
        model.AssignDrive(c.selected, c.drive);
        EXPECT_EQ(Drives(model), c.after) << c.what;
    }

    CImageListModel model;
    std::vector<IMAGE_ROW> rows(2);
    rows[0] = {"one.img", "", "", false, 2};
    rows[1] = {"two.img", "", "", false, 0};
    model.SetRows(rows);
    // Assignments turns the rows round: the position is the drive and the value is the image name.
    // one.img with drive 2 lands in the third place and two.img with drive 0 in the first, while
    // B: and D: stay empty strings.
    EXPECT_EQ(model.Assignments(), (CImageListModel::ASSIGNMENTS{"two.img", "", "one.img", ""}));
    EXPECT_EQ(Column(model, CImageListModel::COL_DRIVE), (std::vector<QString>{"C:", "A:"}));
    // Clearing frees the letters but keeps the rows, so the list of drives still has two entries.
    model.ClearAll();
    EXPECT_EQ(Drives(model), (std::vector<int>{-1, -1}));
    EXPECT_EQ(model.Assignments(), CImageListModel::ASSIGNMENTS{});
}

TEST(ImageListModel, SortsByAColumnWithoutRegardToCaseInRussianOrder)
{
    CImageListModel model;
    std::vector<IMAGE_ROW> rows(4);
    // Upper and lower case are mixed on purpose. Ordered by character code, "Яблоко" would come
    // before "арбуз", because the Russian capitals precede all the small letters.
    const char* const names[] = {"Яблоко.img", "арбуз.img", "вишня.img", "Бета.img"};
    const char* const formats[] = {"MKDOS", "ANDOS", "RT-11", "ANDOS"};
    for (size_t i = 0; i < rows.size(); i++)
    {
        rows[i].strName = QString::fromUtf8(names[i]);
        rows[i].strFormat = formats[i];
    }
    model.SetRows(rows);
    // A persistent index (the list's selection) follows its row.
    const QPersistentModelIndex cherry(model.index(2, 0));

    model.sort(CImageListModel::COL_NAME, Qt::AscendingOrder);
    EXPECT_EQ(Column(model, CImageListModel::COL_NAME),
              (std::vector<QString>{QString::fromUtf8("арбуз.img"), QString::fromUtf8("Бета.img"),
                                    QString::fromUtf8("вишня.img"), QString::fromUtf8("Яблоко.img")}));
    // The row number is 2 both before and after this sort, so this check alone does not show that
    // the index was moved. The descending sort, which puts the image at row 1, does.
    EXPECT_EQ(cherry.row(), 2);
    model.sort(CImageListModel::COL_NAME, Qt::DescendingOrder);
    EXPECT_EQ(Column(model, CImageListModel::COL_NAME).front(), QString::fromUtf8("Яблоко.img"));
    EXPECT_EQ(cherry.row(), 1);
    // Equal texts keep the order they had.
    model.sort(CImageListModel::COL_FORMAT, Qt::AscendingOrder);
    // The two ANDOS images keep the order of the descending name sort just before, "Бета" ahead of
    // "арбуз", and not the order they had in SetRows, where "арбуз" came first.
    EXPECT_EQ(Column(model, CImageListModel::COL_NAME),
              (std::vector<QString>{QString::fromUtf8("Бета.img"), QString::fromUtf8("арбуз.img"),
                                    QString::fromUtf8("Яблоко.img"), QString::fromUtf8("вишня.img")}));
    // The persistent index must still lead to the same image after three sorts; the text is read
    // back through its row to prove it.
    EXPECT_EQ(model.index(cherry.row(), CImageListModel::COL_NAME).data().toString(),
              QString::fromUtf8("вишня.img"));
}

class ImageManagerTest : public ::testing::Test
{
protected:
    // The settings are global, so they are reset on both sides of a test. Drive names set by one
    // test would otherwise show up in the next dialog that is built.
    void SetUp() override { ResetFrontendSettings(); }
    void TearDown() override { ResetFrontendSettings(); }

    std::filesystem::path Image(const std::string& name) const { return m_Disks.File(name); }

    CDiskSettings m_Disks;
    // Holds the state file that some tests hand to the dialog, apart from the folder of images.
    CTempFolder m_State;
};

// The list judged against images mtools' mformat made.
class ImageManagerOracleTest : public ImageManagerTest
{
};

TEST_F(ImageManagerOracleTest, ListNamesTheFileSystemsOfMformatAndBuiltImages)
{
    // GTEST_SKIP leaves the test at once, so without the tool none of the images below are made or
    // judged.
    if (!HaveTools("mformat"))
        GTEST_SKIP() << "mtools is not installed";
    // mformat's FAT12 with its own name is nothing the machine knows; stamped
    // with the names their formatters write it is ANDOS or DX-DOS.
    ASSERT_TRUE(RunTool(Mformat(Image("B.QXD"))).Ok());
    ASSERT_TRUE(RunTool(Mformat(Image("c.Dsk"))).Ok());
    ASSERT_TRUE(RunTool(Mformat(Image("f.img"))).Ok());
    std::vector<uint8_t> bytes = ReadFile(Image("c.Dsk"));
    // Exactly six characters are written from byte 4 on, without a closing zero. "ANDOS " below
    // carries a blank to fill the same six bytes. B.QXD gets no stamp and is therefore expected as
    // an unknown format.
    std::copy_n("DX-DOS", 6, bytes.begin() + 4);
    WriteFile(Image("c.Dsk"), bytes);
    bytes = ReadFile(Image("f.img"));
    std::copy_n("ANDOS ", 6, bytes.begin() + 4);
    WriteFile(Image("f.img"), bytes);
    MakeAndosImage().WriteTo(Image("A.IMG"));
    BootMkdos().WriteTo(Image("e.img"));
    // This image has the same word at 0x100 as the MKDOS one but is expected as NORD, so the text
    // at byte 4 has to decide. The same holds for the AO-DOS image further down.
    CImageBuilder(8192).PutWord(0x100, 0123456).PutText(4, "NORD ").WriteTo(Image("g.img"));
    CImageBuilder(8192).PutText(40, "?BOOT-U-").WriteTo(Image("h.img"));
    CImageBuilder(100).WriteTo(Image("i.img")); // shorter than a sector
    CImageBuilder(8192).PutWord(0x100, 0123456).PutText(4, " AO-DOS ").WriteTo(Image("j.IMG"));
    // Not images: another extension, and a folder with an image's name.
    WriteFile(Image("notes.txt"), {1, 2, 3});
    // A directory passes a check of the extension alone, so the list must also look at what kind
    // of entry it is.
    std::filesystem::create_directory(Image("folder.img"));
    g_Config.m_strDrives[1] = "b.qxd"; // the name in another case

    // The dialog fills its list when it is built, so the files and the drive settings must be in
    // place before this line.
    CImageManagerDlg dialog({}, {});
    const QAbstractItemModel& model = dialog.Model();
    EXPECT_EQ(Column(model, CImageListModel::COL_NAME),
              (std::vector<QString>{"A.IMG", "B.QXD", "c.Dsk", "e.img", "f.img", "g.img", "h.img", "i.img",
                                    "j.IMG"}));
    EXPECT_EQ(Column(model, CImageListModel::COL_FORMAT),
              (std::vector<QString>{"ANDOS", QString::fromUtf8("Неизвестный формат"), "DX-DOS", "MKDOS",
                                    "ANDOS", "NORD", "RT-11", QString::fromUtf8("Ошибка чтения"), "AODOS"}));
    // Only e.img, which begins with the boot sector from BootMkdos, is marked as a system disk.
    // Knowing the format is not enough for that: the ANDOS images stay blank here.
    EXPECT_EQ(Column(model, CImageListModel::COL_BOOT),
              (std::vector<QString>{"", "", "", QString::fromUtf8("Системный"), "", "", "", "", ""}));
    EXPECT_EQ(Column(model, CImageListModel::COL_DRIVE),
              (std::vector<QString>{"", "B:", "", "", "", "", "", "", ""}));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Привод"));
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QString::fromUtf8("Загрузка"));
}

TEST_F(ImageManagerTest, AnExactNameWinsOverOneInAnotherCase)
{
    // The two names differ only in case, so the test needs a file system that keeps them as two
    // files.
    WriteFile(Image("x.img"), std::vector<uint8_t>(1024));
    WriteFile(Image("X.IMG"), std::vector<uint8_t>(1024));
    g_Config.m_strDrives[0] = "X.IMG";
    g_Config.m_strDrives[2] = "x.IMG"; // matches the one left
    g_Config.m_strDrives[3] = "gone.img";
    CImageManagerDlg dialog({}, {});
    EXPECT_EQ(Column(dialog.Model(), CImageListModel::COL_NAME), (std::vector<QString>{"x.img", "X.IMG"}));
    EXPECT_EQ(Column(dialog.Model(), CImageListModel::COL_DRIVE), (std::vector<QString>{"C:", "A:"}));
    dialog.accept();
    EXPECT_EQ(g_Config.m_strDrives[0], "X.IMG");
    EXPECT_EQ(g_Config.m_strDrives[1], "<empty>");
    // The setting was "x.IMG". OK writes the name as the file itself spells it, so a match in
    // another case is corrected in the settings.
    EXPECT_EQ(g_Config.m_strDrives[2], "x.img");
    EXPECT_EQ(g_Config.m_strDrives[3], "<empty>") << "a name no longer in the folder is dropped";

    // A drive that names the image only in another case comes first; the
    // drive that names it exactly keeps it all the same.
    g_Config.m_strDrives[0] = "X.img";
    g_Config.m_strDrives[1] = "X.IMG";
    g_Config.m_strDrives[2] = "<empty>";
    CImageManagerDlg second({}, {});
    EXPECT_EQ(Column(second.Model(), CImageListModel::COL_DRIVE), (std::vector<QString>{"A:", "B:"}))
        << "the case-only name takes the image no exact name holds";
    // With x.img removed, only X.IMG is left and B: names it exactly. A: matches it only in
    // another case and gets nothing, although it comes first in the order of drives.
    g_Config.m_strDrives[0] = "x.IMG";
    g_Config.m_strDrives[1] = "X.IMG";
    std::filesystem::remove(Image("x.img"));
    CImageManagerDlg third({}, {});
    EXPECT_EQ(Column(third.Model(), CImageListModel::COL_DRIVE), (std::vector<QString>{"B:"}));
}

TEST_F(ImageManagerTest, ButtonsMenuClearAllAndOkWriteTheDrives)
{
    for (const char* name : {"a.img", "b.img", "c.img"})
        MakeAndosImage().WriteTo(Image(name));
    // Spelled unlike the file a.img on purpose: the case of this name later tells whether the
    // dialog wrote the settings.
    g_Config.m_strDrives[0] = "A.img";
    g_Config.m_strDrives[3] = "c.img";
    {
        CImageManagerDlg dialog(QString::fromStdString((m_State / "state.ini").string()), {});
        EXPECT_EQ(Column(dialog.Model(), 0), (std::vector<QString>{"A:", "", "D:"}));
        Select(dialog, 0);
        dialog.DriveButton(1)->click(); // a: moves from A: to B:
        EXPECT_EQ(Column(dialog.Model(), 0), (std::vector<QString>{"B:", "", "D:"}));
        Select(dialog, 1);
        dialog.DriveButton(3)->click(); // b: takes D: from c:
        EXPECT_EQ(Column(dialog.Model(), 0), (std::vector<QString>{"B:", "D:", ""}));

        // Without a selection the menu's items are off and do nothing; a button frees its letter.
        Select(dialog, -1);
        // No menu is opened here, so the enabled state has to be brought up to date by hand after
        // each change of the selection.
        dialog.UpdateMenuActions();
        for (int drive = 0; drive < 4; drive++)
            EXPECT_FALSE(dialog.MenuAction(drive)->isEnabled());
        // Triggering a disabled QAction does nothing. The letter button just below does act
        // without a selection: it takes B: away from a.img.
        dialog.MenuAction(1)->trigger();
        EXPECT_EQ(Column(dialog.Model(), 0), (std::vector<QString>{"B:", "D:", ""}));
        dialog.DriveButton(1)->click();
        EXPECT_EQ(Column(dialog.Model(), 0), (std::vector<QString>{"", "D:", ""}));
        Select(dialog, 2);
        dialog.UpdateMenuActions();
        EXPECT_TRUE(dialog.MenuAction(0)->isEnabled());
        dialog.MenuAction(0)->trigger();
        EXPECT_EQ(Column(dialog.Model(), 0), (std::vector<QString>{"", "D:", "A:"}));
        dialog.reject();
    }
    // Still with the capital A. Had the dialog written anything, the name would be a.img, as it is
    // after OK further down.
    EXPECT_EQ(g_Config.m_strDrives[0], "A.img") << "Cancel writes nothing";
    EXPECT_EQ(g_Config.m_strDrives[1], "<empty>");

    {
        CImageManagerDlg dialog(QString::fromStdString((m_State / "state.ini").string()), {});
        Select(dialog, 1);
        dialog.DriveButton(2)->click();
        dialog.accept();
    }
    // This drive was not touched in the dialog, yet its name now has the file's spelling, because
    // OK writes all four drives from the list.
    EXPECT_EQ(g_Config.m_strDrives[0], "a.img");
    EXPECT_EQ(g_Config.m_strDrives[2], "b.img");
    EXPECT_EQ(g_Config.m_strDrives[3], "c.img");
    {
        CImageManagerDlg dialog({}, {});
        dialog.ClearButton()->click();
        EXPECT_EQ(Column(dialog.Model(), 0), (std::vector<QString>{"", "", ""}));
        dialog.accept();
    }
    // A drive without an image is stored as the text "<empty>", not as an empty string.
    for (const std::string& drive : g_Config.m_strDrives)
        EXPECT_EQ(drive, "<empty>");
}

TEST_F(ImageManagerTest, ColumnClicksSortEachColumnOneWayThenTheOther)
{
    MakeAndosImage().WriteTo(Image("b.img"));
    BootMkdos().WriteTo(Image("a.img"));
    CImageBuilder(8192).PutText(40, "?BOOT-U-").WriteTo(Image("C.img"));
    CImageManagerDlg dialog({}, {});
    const auto names = [&] { return Column(dialog.Model(), CImageListModel::COL_NAME); };
    // The list starts sorted by name, ascending. That is why the first click on the name column
    // turns it round instead of sorting it ascending again.
    EXPECT_EQ(names(), (std::vector<QString>{"a.img", "b.img", "C.img"}));
    dialog.SortByColumn(CImageListModel::COL_NAME);
    EXPECT_EQ(names(), (std::vector<QString>{"C.img", "b.img", "a.img"}));
    dialog.SortByColumn(CImageListModel::COL_NAME);
    EXPECT_EQ(names(), (std::vector<QString>{"a.img", "b.img", "C.img"}));
    dialog.SortByColumn(CImageListModel::COL_FORMAT); // ANDOS, MKDOS, RT-11
    EXPECT_EQ(names(), (std::vector<QString>{"b.img", "a.img", "C.img"}));
    dialog.SortByColumn(CImageListModel::COL_FORMAT);
    EXPECT_EQ(names(), (std::vector<QString>{"C.img", "a.img", "b.img"}));
    // Each column keeps its own direction. The name was last sorted ascending, so it now goes
    // descending, whatever the clicks on the format column did in between.
    dialog.SortByColumn(CImageListModel::COL_NAME); // the name's own turn: descending
    EXPECT_EQ(names(), (std::vector<QString>{"C.img", "b.img", "a.img"}));
}

// The manager on a running floppy board.
class ImageManagerFrameTest : public CMainWindowTest<>
{
protected:
    // The order matters: the base fixture first, then the controller's ROM, the model and the
    // images with their drive setting, and only then Create, which builds the board and mounts
    // drive A: from them. two.img starts without a letter.
    void SetUp() override
    {
        CMainWindowTest::SetUp();
        m_Roms.Add("FDD KNGMD", std::vector<uint8_t>(8192, 0));
        g_Config.m_strModel = g_Configurations[3].strName; // the QX-0010-01 with the standard controller
        for (const char* name : {"one.img", "two.img"})
            MakeAndosImage().WriteTo(Image(name));
        g_Config.m_strDrives[0] = "one.img";
        ASSERT_TRUE(Frame().Create());
        ASSERT_NE(m_pFrame->Board(), nullptr);
        ASSERT_TRUE(IsFddBoard(static_cast<BOARD_TYPE>(m_pFrame->Board()->GetBoardType())));
        ASSERT_TRUE(m_pFrame->Board()->GetFDDController().IsMounted(0));
    }
    // Runs the command; the dialog gets work to do and then OK.
    void RunManager(const std::function<void(CImageManagerDlg&)>& work)
    {
        bool seen = false;
        // The timer has to be set before the command is triggered, because trigger() does not
        // return until the modal dialog is closed. The dialog's own event loop then runs this
        // function.
        QTimer::singleShot(0,
                           [&]
                           {
                               auto* pDialog =
                                   qobject_cast<CImageManagerDlg*>(QApplication::activeModalWidget());
                               // A failed ASSERT leaves only this function, not the test. The flag
                               // then stays false, and the check after the trigger reports it as
                               // well.
                               ASSERT_NE(pDialog, nullptr);
                               seen = true;
                               work(*pDialog);
                               pDialog->accept();
                           });
        m_pFrame->Action(ID_OPTIONS_DISK_MANAGER)->trigger();
        EXPECT_TRUE(seen);
    }
    // Asked of the frame's board at every call, so no reference to a controller is kept across a
    // run of the manager.
    const CFDDController& Controller() const { return m_pFrame->Board()->GetFDDController(); }
    std::filesystem::path Image(const std::string& name) const { return m_Disks.File(name); }

    CDiskSettings m_Disks;
};

TEST_F(ImageManagerFrameTest, OkRemountsTheDrivesAndTheMachineGoesOnAsItWas)
{
    ASSERT_TRUE(m_pFrame->Board()->IsRunning());
    RunManager(
        [&](CImageManagerDlg& dialog)
        {
            Select(dialog, 1); // two.img takes A: from one.img
            dialog.DriveButton(0)->click();
        });
    EXPECT_TRUE(m_pFrame->Session().EmulationThread().IsRunning());
    EXPECT_TRUE(m_pFrame->Board()->IsRunning());
    EXPECT_EQ(Controller().GetImagePath(0), Image("two.img").string());
    EXPECT_TRUE(Controller().IsMounted(0));
    // one.img lost its letter to two.img and was not given another, so no second drive may be
    // mounted.
    EXPECT_FALSE(Controller().IsMounted(1));

    // Stops the machine but not the emulation thread, which must be running again after the
    // remount while the board stays paused.
    m_pFrame->Session().Stop();
    RunManager(
        [&](CImageManagerDlg& dialog)
        {
            Select(dialog, 0); // one.img to B:
            dialog.DriveButton(1)->click();
        });
    EXPECT_TRUE(m_pFrame->Session().EmulationThread().IsRunning());
    EXPECT_FALSE(m_pFrame->Board()->IsRunning()) << "a paused machine stays paused";
    EXPECT_EQ(Controller().GetImagePath(0), Image("two.img").string());
    EXPECT_EQ(Controller().GetImagePath(1), Image("one.img").string());
    EXPECT_TRUE(Controller().IsMounted(1));
    EXPECT_TRUE(m_Boxes->m_texts.empty());
    // A running flag alone would not show that the thread still works. Passes are counted even
    // while the machine is paused, so the count must grow by at least three.
    const uint64_t passes = m_pFrame->Session().EmulationThread().GetPassCount();
    EXPECT_TRUE(WaitUntil([&] { return m_pFrame->Session().EmulationThread().GetPassCount() > passes + 2; }));
}

TEST_F(ImageManagerFrameTest, DrivesThatCannotBeMountedAreReportedAfterOk)
{
    RunManager(
        [&](CImageManagerDlg& dialog)
        {
            Select(dialog, 1);
            dialog.DriveButton(2)->click();
            // The image goes away while the dialog is open.
            std::filesystem::remove(Image("two.img"));
        });
    // The choice stays in the settings although the mount fails; the failure shows only in the
    // controller and in the message.
    EXPECT_EQ(g_Config.m_strDrives[2], "two.img");
    EXPECT_FALSE(Controller().IsMounted(2));
    // Exactly one message for the one drive that failed, with its letter and the file name in it.
    // A:, whose image is still there, must be mounted as before.
    ASSERT_EQ(m_Boxes->m_texts.size(), 1u);
    EXPECT_NE(m_Boxes->m_texts[0].find("C: "), std::string::npos) << m_Boxes->m_texts[0];
    EXPECT_NE(m_Boxes->m_texts[0].find("two.img"), std::string::npos);
    EXPECT_TRUE(Controller().IsMounted(0));
}

TEST_F(ImageManagerFrameTest, AnImageHeldForWritingElsewhereIsMountedReadOnlyAndListedSo)
{
    // Another program has two.img open for writing.
    CDiskImageFile other;
    // The file stays open until the test ends, so it is held during both runs of the manager. The
    // board has only one.img mounted at this point and does not hold two.img itself.
    ASSERT_TRUE(other.Open(Image("two.img").string(), CDiskImageFile::Access::ReadWrite));
    RunManager(
        [&](CImageManagerDlg& dialog)
        {
            // Nothing is marked yet, although the other handle is already open: two.img is not
            // mounted, and the list shows read-only access only once a drive has it that way.
            EXPECT_EQ(Column(dialog.Model(), CImageListModel::COL_ACCESS), (std::vector<QString>{"", ""}));
            Select(dialog, 1);
            dialog.DriveButton(1)->click();
        });
    EXPECT_TRUE(Controller().IsMounted(1));
    EXPECT_TRUE(Controller().IsReadOnly(1));
    EXPECT_FALSE(Controller().IsReadOnly(0));
    // This second run changes nothing. It builds a new dialog, whose list now shows the access
    // that the mount of B: ended up with.
    RunManager(
        [&](CImageManagerDlg& dialog)
        {
            EXPECT_EQ(Column(dialog.Model(), CImageListModel::COL_ACCESS),
                      (std::vector<QString>{"", QString::fromUtf8("Только чтение")}));
        });
}
