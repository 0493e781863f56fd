// Files opened by their kind: dropped on the window (or the screen in it),
// named alone on the command line or handed over by the desktop. The kind
// decides the pending names and whether the machine is kept or replaced; a
// file of no kind changes nothing, one that cannot be read is reported.
// Displays that change take the screen out of full screen.
#include "FrontendTestSupport.h"
#include "board/MotherBoard.h"
#include "commands/CommandTable.h"
#include "session/UiMessageBoxHost.h"
#include "shell/DesktopFileTypes.h"
#include "shell/FileDropTarget.h"
#include "support/Files.h"
#include "support/RecordingMessageBoxHost.h"
#include "view/ScreenWidget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

using namespace qxtest;

namespace
{
constexpr uint16_t kMarkAddress = 0700;
constexpr uint16_t kMark = 0123456;

class OpenFileTest : public CMainWindowTest<>
{
protected:
    void SetUp() override
    {
        g_Config.m_strProgramDir = Dir("programs");
        g_Config.m_strMemoryDir = Dir("memory");
        g_Config.m_strTapesDir = Dir("tapes");
        g_Config.m_strScriptsDir = Dir("scripts");
        g_Config.m_bEmulateLoadTape = false;
        // The script a program file starts, as the program ships it.
        WriteText(Dir("scripts/autorun") + "monitor_load.qxscript", "M\n");
    }
    std::string Dir(const std::string& name)
    {
        std::filesystem::create_directories(m_Dir / name);
        return (m_Dir / name).string() + "/";
    }
    CMainFrame& NewFrame(bool bPaused)
    {
        m_pFrame.reset();
        g_Config.m_bPauseCPUAfterStart = bPaused;
        return CreatedFrame();
    }
    // A word in the running machine's memory, to tell it from a new one.
    void Mark(CMainFrame& frame)
    {
        CMotherBoard* pBoard = frame.Board();
        ASSERT_TRUE(frame.Session().EmulationThread().RunAtFrameBoundary(
            [pBoard] { pBoard->SetWordIndirect(kMarkAddress, kMark); }));
    }
    // Read between two frames.
    bool IsMarked(CMainFrame&) { return Word(kMarkAddress) == kMark; }
    // The state of a QX-0010-01 a few frames after its start, saved.
    void SaveState(const std::string& path)
    {
        CMainFrame& frame = NewFrame(false);
        ASSERT_TRUE(WaitUntil([&] { return frame.Session().EmulationThread().GetFrameCount() > 3; }));
        frame.Session().StopEmulation();
        ASSERT_EQ(frame.Board()->SaveStateFile(path, nullptr, 0, 0), MSF_OK);
        m_pFrame.reset();
    }
    static QString StatusText(CMainFrame& frame) { return frame.StatusPane(0)->text(); }
};

TEST_F(OpenFileTest, KindDecidesPendingNamesAndWhetherTheMachineIsKept)
{
    const std::string files = Dir("files");
    WriteFile(files + "game.bin", WordsToBytes({01000, 2, 0777}));
    WriteFile(files + "GAME.BIN", WordsToBytes({01000, 2, 0777}));
    SaveState(files + "saved.msf");
    std::filesystem::copy_file(files + "saved.msf", files + "Saved.MSF");
    CTape tape;
    ASSERT_TRUE(tape.ResizeWaveBuffer(int64_t{CTape::kSampleRate} * 4 * 60));
    ASSERT_TRUE(tape.SaveWaveFile(files + "side.wav"));
    ASSERT_TRUE(tape.SaveWaveFile(files + "SIDE.Wav"));
    ASSERT_TRUE(tape.SaveTapFile(files + "side.tap"));
    ASSERT_TRUE(tape.SaveTapFile(files + "Side.TAP"));
    WriteText(files + "boot.qxscript", "PRINT 1\n");
    WriteText(files + "BOOT.QxScript", "PRINT 1\n");
    WriteText(files + "image.rom", "x");
    WriteText(files + "README", "x");
    const std::string folder = files;

    enum BOARD
    {
        KEPT,
        NEW,
    };
    struct CASE
    {
        const char* file;
        bool bPaused;
        // What is pending afterwards ("old.bin": the earlier program still waits).
        const char* bin;
        const char* msf;
        const char* tape;
        const char* script;
        BOARD board;
        bool bRunning;      // afterwards
        const char* status; // in the status bar; "" for no message there
        const char* box;    // in a message box; "" for none
    };
    const char* autorun = "autorun/monitor_load.qxscript";
    // clang-format off
    const CASE cases[] = {
        // A program file: a new QX-0010-01, whose monitor the autorun script tells to load it.
        {"game.bin",      false, "game.bin", "", "", autorun, NEW, true, "", ""},
        {"GAME.BIN",      true,  "GAME.BIN", "", "", autorun, NEW, false, "", ""}, // the pause option holds
        // A state file: the machine it holds, running, also after a paused one.
        {"saved.msf",     false, "", "saved.msf", "", "", NEW, true, "", ""},
        {"Saved.MSF",     true,  "", "Saved.MSF", "", "", NEW, true, "", ""},
        // A tape goes into the machine there is, running or paused as it was.
        {"side.wav",      false, "", "", "side.wav", "", KEPT, true, "", ""},
        {"SIDE.Wav",      true,  "", "", "SIDE.Wav", "", KEPT, false, "", ""},
        {"side.tap",      false, "", "", "side.tap", "", KEPT, true, "", ""},
        {"Side.TAP",      true,  "", "", "Side.TAP", "", KEPT, false, "", ""},
        // A script is typed into the machine there is.
        {"boot.qxscript", false, "", "", "", "boot.qxscript", KEPT, true, "", ""},
        {"BOOT.QxScript", true,  "", "", "", "BOOT.QxScript", KEPT, false, "", ""},
        // Another kind changes nothing; the program that waits still waits.
        {"image.rom",     false, "old.bin", "", "", autorun, KEPT, true, "image.rom", ""},
        {"README",        true,  "old.bin", "", "", autorun, KEPT, false, "README", ""},
        // A file of a kind that is not there: said so, nothing changes.
        {"gone.tap",      false, "old.bin", "", "", autorun, KEPT, true, "", "не найден"},
        {"gone.MSF",      true,  "old.bin", "", "", autorun, KEPT, false, "", "не найден"},
    };
    // clang-format on
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + (c.bPaused ? " paused" : " running"));
        CMainFrame& frame = NewFrame(c.bPaused);
        ASSERT_EQ(frame.Board()->IsRunning(), !c.bPaused);
        Mark(frame);
        // A program file handed over earlier that the monitor has not asked for yet.
        ASSERT_TRUE(frame.ParseCommandLine({"qx", "/b", "old.bin"}, QString::fromStdString(folder)));
        g_Config.m_bEmulateLoadTape = false;
        m_Boxes->m_texts.clear();
        const QString statusBefore = StatusText(frame);

        const bool taken = frame.OpenFileByExtension(QString::fromStdString(folder + c.file));
        EXPECT_EQ(taken, !*c.status && !*c.box);
        EXPECT_EQ(frame.PendingBin(), c.bin);
        EXPECT_EQ(frame.PendingMsf(), c.msf);
        EXPECT_EQ(frame.PendingTape(), c.tape);
        EXPECT_EQ(frame.PendingScript(), c.script);
        ASSERT_NE(frame.Board(), nullptr);
        EXPECT_EQ(IsMarked(frame), c.board == KEPT);
        EXPECT_EQ(frame.Board()->IsRunning(), c.bRunning);
        EXPECT_TRUE(frame.Session().EmulationThread().IsRunning());
        if (*c.status)
        {
            EXPECT_TRUE(StatusText(frame).contains(c.status)) << StatusText(frame).toStdString();
        }
        else
        {
            EXPECT_EQ(StatusText(frame), statusBefore);
        }
        if (*c.box)
        {
            ASSERT_EQ(m_Boxes->m_texts.size(), 1u);
            EXPECT_NE(m_Boxes->m_texts[0].find(c.box), std::string::npos) << m_Boxes->m_texts[0];
            EXPECT_NE(m_Boxes->m_texts[0].find(c.file), std::string::npos) << m_Boxes->m_texts[0];
        }
        else
        {
            EXPECT_TRUE(m_Boxes->m_texts.empty()) << m_Boxes->m_texts[0];
        }

        if (taken)
        {
            // The file's folder becomes the folder of its kind.
            const bool bProgram = c.board == NEW && *c.bin;
            EXPECT_EQ(g_Config.m_bEmulateLoadTape.load(), bProgram);
            if (*c.bin)
            {
                EXPECT_EQ(g_Config.m_strProgramDir, folder);
            }
            if (*c.msf)
            {
                EXPECT_EQ(g_Config.m_strMemoryDir, folder);
            }
            if (*c.tape)
            {
                EXPECT_EQ(g_Config.m_strTapesDir, folder);
                EXPECT_TRUE(frame.Session().Tape().IsPlaying());
                EXPECT_EQ(frame.Session().Tape().GetSampleCount(), int64_t{CTape::kSampleRate} * 60);
            }
            if (*c.script && !*c.bin)
            {
                EXPECT_EQ(g_Config.m_strScriptsDir, folder);
                EXPECT_EQ(frame.StartedScript(), c.script);
                EXPECT_EQ(frame.StartedScriptFolder().toStdString(), folder);
            }
        }
        else
        {
            EXPECT_FALSE(g_Config.m_bEmulateLoadTape.load());
            EXPECT_EQ(frame.Session().Tape().GetSampleCount(), 0);
        }
        g_Config.m_strProgramDir = Dir("programs");
        g_Config.m_strMemoryDir = Dir("memory");
        g_Config.m_strTapesDir = Dir("tapes");
        g_Config.m_strScriptsDir = Dir("scripts");
    }
}

TEST_F(OpenFileTest, ATapeThatDoesNotLoadIsReportedAndChangesNothing)
{
    const std::string files = Dir("files");
    CTape tape;
    ASSERT_TRUE(tape.ResizeWaveBuffer(int64_t{CTape::kSampleRate} * 4));
    ASSERT_TRUE(tape.SaveTapFile(files + "good.tap"));
    WriteText(files + "broken.tap", "not a tape");
    WriteText(files + "Broken.WAV", "RIFF....WAVE");
    std::vector<uint8_t> cut = ReadFile(files + "good.tap");
    cut.resize(cut.size() - 8);
    WriteFile(files + "cut.tap", cut);

    CMainFrame& frame = NewFrame(false);
    ASSERT_TRUE(frame.OpenFileByExtension(QString::fromStdString(files + "good.tap")));
    ASSERT_TRUE(frame.Session().Tape().IsPlaying());
    const int64_t samples = frame.Session().Tape().GetSampleCount();
    frame.Session().Tape().SetPlaying(false);
    Mark(frame);
    for (const char* name : {"broken.tap", "Broken.WAV", "cut.tap"})
    {
        SCOPED_TRACE(name);
        m_Boxes->m_texts.clear();
        static_cast<void>(frame.OpenFileByExtension(QString::fromStdString(files + name))); // the box counts
        ASSERT_EQ(m_Boxes->m_texts.size(), 1u);
        EXPECT_NE(m_Boxes->m_texts[0].find(name), std::string::npos) << m_Boxes->m_texts[0];
        EXPECT_NE(m_Boxes->m_texts[0].find("не загружен"), std::string::npos) << m_Boxes->m_texts[0];
        // The tape there was stays, not playing; the machine runs on.
        EXPECT_EQ(frame.Session().Tape().GetSampleCount(), samples);
        EXPECT_FALSE(frame.Session().Tape().IsPlaying());
        EXPECT_TRUE(IsMarked(frame));
        EXPECT_TRUE(frame.Board()->IsRunning());
    }
}

TEST_F(OpenFileTest, PlainCommandLineFilesOpenByTheirKind)
{
    const std::string files = Dir("files");
    CTape tape;
    ASSERT_TRUE(tape.ResizeWaveBuffer(int64_t{CTape::kSampleRate} * 4));
    ASSERT_TRUE(tape.SaveTapFile(files + "Side A.TAP"));
    WriteText(files + "notes.txt", "x");

    // At the first start, as a file manager starts the program: a relative
    // name is taken from the folder the program was started in.
    m_pFrame.reset();
    CMainFrame& frame = Frame();
    ASSERT_TRUE(frame.Create({"qx", "Side A.TAP"}, QString::fromStdString(files)));
    EXPECT_EQ(frame.PendingTape(), "Side A.TAP");
    EXPECT_EQ(g_Config.m_strTapesDir, files);
    EXPECT_TRUE(frame.Session().Tape().IsPlaying());
    EXPECT_EQ(frame.windowTitle(), QApplication::applicationDisplayName());

    // Handed over to the running emulator, as the desktop's "open with" does:
    // a file of no kind and a missing one change nothing (the program that
    // waits still waits) and the machine goes on.
    ASSERT_TRUE(frame.ParseCommandLine({"qx", "/b", "old.bin"}, "/"));
    m_Boxes->m_texts.clear();
    Mark(frame);
    EXPECT_FALSE(frame.OnCommandLineReceived({"qx", QString::fromStdString(files + "notes.txt")}, "/"));
    EXPECT_TRUE(StatusText(frame).contains("notes.txt"));
    EXPECT_FALSE(frame.OnCommandLineReceived({"qx", "missing.msf"}, QString::fromStdString(files)));
    ASSERT_EQ(m_Boxes->m_texts.size(), 1u);
    EXPECT_NE(m_Boxes->m_texts[0].find(files + "missing.msf"), std::string::npos);
    EXPECT_EQ(frame.PendingBin(), "old.bin");
    EXPECT_TRUE(IsMarked(frame));
    EXPECT_TRUE(frame.Board()->IsRunning());
    // A tape handed over alone goes into the machine there is.
    frame.Session().Tape().SetPlaying(false);
    EXPECT_TRUE(frame.OnCommandLineReceived({"qx", QString::fromStdString(files + "Side A.TAP")}, "/"));
    EXPECT_TRUE(frame.Session().Tape().IsPlaying());
    EXPECT_TRUE(frame.PendingBin().isEmpty());
    EXPECT_TRUE(IsMarked(frame));
    m_pFrame.reset();

    // A first start with a file it cannot open still starts the configured machine.
    m_Boxes->m_texts.clear();
    ASSERT_TRUE(Frame().Create({"qx", "/x", "nothing-here.tap"}, QString::fromStdString(files)));
    EXPECT_EQ(m_pFrame->Board()->GetBoardType(), BOARD_10);
    EXPECT_EQ(m_Boxes->m_texts.size(), 1u);
}

QMimeData* UrlData(const QStringList& urls)
{
    auto* pData = new QMimeData;
    QList<QUrl> list;
    for (const QString& url : urls)
        list.push_back(QUrl(url));
    pData->setUrls(list);
    return pData;
}

// What a drag of the data over the widget and a drop on it would do: whether
// the drag was taken, and whether the drop was.
std::pair<bool, bool> DragAndDrop(QWidget* pWidget, const QMimeData* pData)
{
    const QPoint at = pWidget->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, pData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &enter);
    const bool bTaken = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, pData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &drop);
    return {bTaken, drop.isAccepted()};
}

TEST_F(OpenFileTest, DropTakesTheFirstLocalFileAndRefusesRemoteOnes)
{
    const std::string files = Dir("files");
    CTape tape;
    ASSERT_TRUE(tape.ResizeWaveBuffer(int64_t{CTape::kSampleRate} * 4 * 60));
    ASSERT_TRUE(tape.SaveWaveFile(files + "first.wav"));
    WriteFile(files + "second.bin", WordsToBytes({01000, 2, 0}));
    const QString first = QUrl::fromLocalFile(QString::fromStdString(files + "first.wav")).toString();
    const QString second = QUrl::fromLocalFile(QString::fromStdString(files + "second.bin")).toString();

    CMainFrame& frame = NewFrame(false);
    frame.show();
    ASSERT_TRUE(WaitUntil([&] { return frame.isVisible(); }));
    Mark(frame);

    // Remote files, and data that names no file, are not taken.
    for (const QStringList& urls : {QStringList{"https://example.org/game.bin"},
                                    QStringList{"sftp://host/tapes/side.wav"}, QStringList{}})
    {
        std::unique_ptr<QMimeData> pData(UrlData(urls));
        EXPECT_EQ(DragAndDrop(&frame, pData.get()), std::make_pair(false, false))
            << urls.join(' ').toStdString();
    }
    QApplication::processEvents();
    EXPECT_TRUE(frame.PendingTape().isEmpty());
    EXPECT_TRUE(frame.PendingBin().isEmpty());

    // Several files on the screen inside the window: the first local one is
    // opened, after the drop is over; the rest are left.
    std::unique_ptr<QMimeData> pData(UrlData({"https://example.org/x.tap", first, second}));
    EXPECT_EQ(CFileDropTarget::FirstLocalFile(pData.get()), QString::fromStdString(files + "first.wav"));
    EXPECT_EQ(DragAndDrop(frame.ScreenWidget(), pData.get()), std::make_pair(true, true));
    EXPECT_TRUE(frame.PendingTape().isEmpty()); // not yet: the drop is still under way
    ASSERT_TRUE(WaitUntil([&] { return frame.Session().Tape().IsPlaying(); }));
    EXPECT_EQ(frame.PendingTape(), "first.wav");
    EXPECT_TRUE(frame.PendingBin().isEmpty());
    EXPECT_TRUE(IsMarked(frame)); // the machine is kept

    // While the front end is busy (a board change, a served request) the drop
    // waits, then opens; here a program file, which replaces the machine.
    {
        auto busy = frame.Session().Guard().Enter();
        std::unique_ptr<QMimeData> pProgram(UrlData({second}));
        EXPECT_EQ(DragAndDrop(&frame, pProgram.get()), std::make_pair(true, true));
        for (int i = 0; i < 20; i++)
            QApplication::processEvents();
        EXPECT_EQ(frame.Session().Guard().HeldCount(), 1);
        EXPECT_TRUE(frame.PendingBin().isEmpty());
        EXPECT_TRUE(IsMarked(frame));
    }
    ASSERT_TRUE(WaitUntil([&] { return frame.PendingBin() == "second.bin"; }));
    EXPECT_FALSE(IsMarked(frame));
    EXPECT_EQ(frame.Board()->GetBoardType(), BOARD_10);

    // In full screen the main window is hidden: the full-screen window takes
    // the drop. The name is Cyrillic with a blank, as a file manager sends it:
    // a percent-encoded URI list.
    std::filesystem::copy_file(files + "first.wav", files + "Сторона А.wav");
    frame.ScreenWidget()->EnterFullScreen();
    ASSERT_FALSE(frame.isVisible());
    frame.Session().Tape().SetPlaying(false);
    auto pTape = std::make_unique<QMimeData>();
    pTape->setData("text/uri-list",
                   "file://" + QUrl::toPercentEncoding(QString::fromStdString(files) + "Сторона А.wav", "/") +
                       "\r\n");
    EXPECT_EQ(DragAndDrop(frame.ScreenWidget()->FullScreenWindow(), pTape.get()), std::make_pair(true, true));
    ASSERT_TRUE(WaitUntil([&] { return frame.Session().Tape().IsPlaying(); }));
    EXPECT_EQ(frame.PendingTape(), "Сторона А.wav");
    EXPECT_EQ(frame.Session().Tape().GetSampleCount(), int64_t{CTape::kSampleRate} * 60);
    EXPECT_TRUE(frame.ScreenWidget()->IsFullScreen());
    frame.ScreenWidget()->LeaveFullScreen();
}

TEST_F(OpenFileTest, ADisplayThatChangesEndsFullScreenButNotTheSetting)
{
    CMainFrame& frame = NewFrame(false);
    frame.show();
    CScreenWidget* pScreen = frame.ScreenWidget();
    QScreen* pDisplay = QGuiApplication::primaryScreen();
    ASSERT_NE(pDisplay, nullptr);
    g_Config.m_bFullscreenMode = true;

    // Outside full screen a change does nothing.
    emit pDisplay->geometryChanged(pDisplay->geometry());
    EXPECT_FALSE(pScreen->IsFullScreen());
    EXPECT_TRUE(frame.isVisible());

    const std::function<void()> changes[] = {
        [pDisplay] { emit pDisplay->geometryChanged(QRect(0, 0, 640, 480)); },
        [pDisplay] { emit qApp->screenAdded(pDisplay); },
        [pDisplay] { emit qApp->screenRemoved(pDisplay); },
        [pDisplay] { emit qApp->primaryScreenChanged(pDisplay); },
    };
    for (size_t i = 0; i < std::size(changes); i++)
    {
        SCOPED_TRACE(i);
        pScreen->EnterFullScreen();
        ASSERT_TRUE(pScreen->IsFullScreen());
        changes[i]();
        EXPECT_FALSE(pScreen->IsFullScreen());
        EXPECT_TRUE(frame.isVisible());
        EXPECT_TRUE(g_Config.m_bFullscreenMode.load());
    }
    EXPECT_TRUE(frame.Board()->IsRunning());
}

// Answers the question the file-types command asks with the button of that text,
// and says whether the "Удалить" button could be pressed.
void AnswerFileTypesQuestion(const QString& button, bool& bRemoveEnabled)
{
    QTimer::singleShot(0,
                       [button, &bRemoveEnabled]
                       {
                           auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                           ASSERT_NE(box, nullptr);
                           for (QAbstractButton* b : box->buttons())
                           {
                               if (b->text() == "Удалить")
                                   bRemoveEnabled = b->isEnabled();
                           }
                           for (QAbstractButton* b : box->buttons())
                           {
                               if (b->text() == button)
                               {
                                   b->click();
                                   return;
                               }
                           }
                           ADD_FAILURE() << "no button " << button.toStdString();
                           box->reject();
                       });
}

TEST_F(OpenFileTest, FileTypesCommandWritesIntoTheUsersDataFolderAndTakesThemBack)
{
    CTempFolder data("qx-data-home");
    // The user's data folder is the test's for as long as the test runs.
    struct DATA_HOME
    {
        const bool bWasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        ~DATA_HOME()
        {
            if (bWasSet)
                qputenv("XDG_DATA_HOME", saved);
            else
                qunsetenv("XDG_DATA_HOME");
        }
    } restore;
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.Path()));
    CMainFrame& frame = NewFrame(false);
    const DESKTOP_FILE_TYPES types = EmulatorDesktopFileTypes(QCoreApplication::applicationFilePath());
    CDesktopIntegration desktop(data.Path());
    bool bRemoveEnabled = true;

    // Cancel writes nothing; with nothing written there is nothing to remove.
    AnswerFileTypesQuestion("Отмена", bRemoveEnabled);
    frame.Action(ID_OPTIONS_FILE_TYPES)->trigger();
    EXPECT_FALSE(bRemoveEnabled);
    EXPECT_TRUE(std::filesystem::is_empty(data.Path()));
    EXPECT_TRUE(m_Boxes->m_texts.empty());

    AnswerFileTypesQuestion("Записать", bRemoveEnabled);
    frame.Action(ID_OPTIONS_FILE_TYPES)->trigger();
    EXPECT_TRUE(desktop.IsInstalled(types));
    ASSERT_EQ(m_Boxes->m_texts.size(), 1u);
    EXPECT_NE(m_Boxes->m_texts[0].find(data.Path()), std::string::npos) << m_Boxes->m_texts[0];
    // The entry runs the program that wrote it.
    EXPECT_NE(ReadText(data / "applications/qx-emulator.desktop")
                  .find("Exec=\"" + QCoreApplication::applicationFilePath().toStdString() + "\" %f"),
              std::string::npos);

    AnswerFileTypesQuestion("Удалить", bRemoveEnabled);
    frame.Action(ID_OPTIONS_FILE_TYPES)->trigger();
    EXPECT_TRUE(bRemoveEnabled);
    EXPECT_FALSE(desktop.IsInstalled(types));
    EXPECT_TRUE(std::filesystem::is_empty(data.Path()));
    EXPECT_EQ(m_Boxes->m_texts.size(), 2u);
    EXPECT_TRUE(frame.Board()->IsRunning());
}
TEST_F(OpenFileTest, ARefusedFileIsSaidInWholeWordsInTheWindowAsItOpens)
{
    CMainFrame& frame = NewFrame(false);
    frame.show();
    QCoreApplication::processEvents();
    const std::string files = Dir("a folder with a rather long name for the status bar");
    WriteFile(files + "notes of the last session.txt", {'a'});
    const QString path = QString::fromStdString(files + "notes of the last session.txt");
    EXPECT_FALSE(frame.OpenFileByExtension(path));
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            const QLabel* pPane = frame.StatusPane(0);
            return QFontMetrics(pPane->font()).horizontalAdvance(pPane->text()) <=
                   pPane->contentsRect().width();
        }))
        << StatusText(frame).toStdString();
    const QString text = StatusText(frame);
    // The reason is read whole; the name may be shortened, and is whole on hover.
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("Не открыт \""))) << text.toStdString();
    EXPECT_TRUE(
        text.endsWith(QString::fromUtf8("\": эмулятор открывает файлы ") + FileKindExtensionList() + "."))
        << text.toStdString();
    EXPECT_EQ(frame.StatusPane(0)->toolTip(),
              QString::fromUtf8("Не открыт \"notes of the last session.txt\": эмулятор открывает файлы ") +
                  FileKindExtensionList() + ".");
}
} // namespace
