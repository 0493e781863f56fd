// The command line taken apart, the pending names and folders it leaves, and
// the start routine that builds the first board from them: program, state and
// tape files, and the tape the board then plays.
#include "shell/CommandLine.h"
#include "FrontendTestSupport.h"
#include "board/MotherBoard.h"
#include "common/PathHelpers.h"
#include "common/StringTable.h"
#include "session/FileMessages.h"
#include "session/UiMessageBoxHost.h"
#include "state/MSFManager.h"
#include "support/Files.h"
#include "support/TapeSignals.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <optional>

using namespace qxtest;

namespace
{
TEST(CommandLine, OptionsPathsAndPlainFiles)
{
    struct CASE
    {
        QStringList args;
        std::vector<COMMAND_LINE_ITEM> items;
    };
    const QString cwd = "/home/u/work";
    const CASE cases[] = {
        {{"qx"}, {}},
        // Case and slashes survive; a folder is made absolute, a bare name has none.
        {{"qx", "/b", "Game.BIN"}, {{'B', "Game.BIN", ""}}},
        {{"qx", "-B", "progs/Game.bin"}, {{'B', "Game.bin", "/home/u/work/progs/"}}},
        {{"qx", "/m", "/data/st/a.msf", "/T", "../tapes/x.wav"},
         {{'M', "a.msf", "/data/st/"}, {'T', "x.wav", "/home/u/tapes/"}}},
        {{"qx", "/s", "/s/boot.qxscript", "/b", "g.bin"},
         {{'S', "boot.qxscript", "/s/"}, {'B', "g.bin", ""}}},
        // Help in every spelling; it does not end the list (the frame stops at it).
        {{"qx", "/?"}, {{'H', "", ""}}},
        {{"qx", "-h", "/t", "t.tap"}, {{'H', "", ""}, {'T', "t.tap", ""}}},
        {{"qx", "--help"}, {{'H', "", ""}}},
        // Unknown letters are skipped; what follows them is a plain file.
        {{"qx", "/x", "doc.txt"}, {{0, "doc.txt", ""}}},
        // A file option without a path after it is ignored.
        {{"qx", "/b"}, {}},
        {{"qx", "/t", "/m", "s.msf"}, {{'M', "s.msf", ""}}},
        // A root path is a path, not an option: only a two-character argument is one.
        {{"qx", "/home/u/a.tap"}, {{0, "a.tap", "/home/u/"}}},
        // A folder starting with ":" is a folder of the working one, not of the program's resources.
        {{"qx", "/t", ":/icons/x.wav", ":/[a"},
         {{'T', "x.wav", "/home/u/work/:/icons/"}, {0, "[a", "/home/u/work/:/"}}},
    };
    for (const CASE& c : cases)
    {
        const std::vector<COMMAND_LINE_ITEM> items = CCommandLine::Parse(c.args, cwd);
        ASSERT_EQ(items.size(), c.items.size()) << c.args.join(' ').toStdString();
        for (size_t i = 0; i < items.size(); i++)
        {
            SCOPED_TRACE(c.args.join(' ').toStdString());
            EXPECT_EQ(items[i].cOption, c.items[i].cOption);
            EXPECT_EQ(items[i].strName, c.items[i].strName);
            EXPECT_EQ(items[i].strFolder, c.items[i].strFolder);
        }
    }
}

// Closes the real boxes the frame shows on the UI thread, keeping their texts.
class StartTest : public CMainWindowTest<>
{
protected:
    void SetUp() override
    {
        CMainWindowTest::SetUp();
        g_Config.m_strProgramDir = Dir("programs");
        g_Config.m_strMemoryDir = Dir("memory");
        g_Config.m_strTapesDir = Dir("tapes");
        g_Config.m_strScriptsDir = Dir("scripts");
        g_Config.m_bEmulateLoadTape = false;
    }
    std::string Dir(const std::string& name)
    {
        std::filesystem::create_directories(m_Dir / name);
        return (m_Dir / name).string() + "/";
    }
    // A second of silence as a WAV file.
    static void WriteWave(const std::string& path, int frames = CTape::kSampleRate)
    {
        CTape tape;
        ASSERT_TRUE(tape.ResizeWaveBuffer(int64_t{frames} * 4));
        ASSERT_TRUE(tape.SaveWaveFile(path));
    }
    // The state of a QX-0010-01 frame after a few frames of its monitor.
    std::string SaveState(const std::string& name)
    {
        const std::string path = Dir("states") + name;
        CMainFrame& frame = Frame();
        EXPECT_TRUE(frame.Create());
        EXPECT_TRUE(WaitUntil([&] { return frame.Session().EmulationThread().GetFrameCount() > 3; }));
        frame.Session().StopEmulation();
        EXPECT_EQ(frame.Board()->SaveStateFile(path, nullptr, 0, 0), MSF_OK);
        m_pFrame.reset();
        return path;
    }
};

TEST_F(StartTest, OptionsFillPendingNamesAndFolders)
{
    CMainFrame& frame = Frame();
    const std::string scripts = g_Config.m_strScriptsDir;
    const std::string tapes = g_Config.m_strTapesDir;
    // A script option before a program file: the autorun script replaces it and
    // is looked for in the configured scripts folder, not in the one it named.
    ASSERT_TRUE(frame.ParseCommandLine(
        {"qx", "/s", "/elsewhere/x.qxscript", "/b", "/progs/Game.BIN", "/t", "a.tap", "/t", "b.tap"},
        "/cwd"));
    EXPECT_EQ(frame.PendingBin(), "Game.BIN");
    EXPECT_EQ(g_Config.m_strProgramDir, "/progs/");
    EXPECT_EQ(frame.PendingScript(), "autorun/monitor_load.qxscript");
    EXPECT_EQ(g_Config.m_strScriptsDir, scripts);
    EXPECT_TRUE(g_Config.m_bEmulateLoadTape.load());
    EXPECT_EQ(frame.PendingTape(), "b.tap");  // the later one wins
    EXPECT_EQ(g_Config.m_strTapesDir, tapes); // bare names keep the folder
    EXPECT_TRUE(frame.PendingMsf().isEmpty());

    // Every parse starts from nothing pending; a script after the program replaces the autorun.
    ASSERT_TRUE(
        frame.ParseCommandLine({"qx", "/b", "g.bin", "/s", "rel/boot.qxscript", "/m", "st.msf"}, "/cwd"));
    EXPECT_EQ(frame.PendingScript(), "boot.qxscript");
    EXPECT_EQ(g_Config.m_strScriptsDir, "/cwd/rel/");
    EXPECT_EQ(frame.PendingMsf(), "st.msf");
    EXPECT_TRUE(frame.PendingTape().isEmpty());

    ASSERT_TRUE(frame.ParseCommandLine({"qx", "/q", "/b"}, "/cwd"));
    EXPECT_TRUE(frame.PendingBin().isEmpty());
    EXPECT_TRUE(frame.PendingScript().isEmpty());
}

TEST_F(StartTest, BareNameIsTheConfiguredFoldersFileOrElseTheOneWhereTheCommandCameFrom)
{
    CMainFrame& frame = Frame();
    const std::string cwd = Dir("shell");
    const std::string tapes = g_Config.m_strTapesDir;
    WriteFile(cwd + "here.msf", {1});
    WriteFile(cwd + "both.tap", {1});
    WriteFile(tapes + "both.tap", {1});
    ASSERT_TRUE(
        frame.ParseCommandLine({"qx", "/m", "here.msf", "/t", "both.tap"}, QString::fromStdString(cwd)));
    EXPECT_EQ(frame.PendingMsf(), "here.msf");
    EXPECT_EQ(g_Config.m_strMemoryDir, cwd) << "found only where the command came from";
    EXPECT_EQ(frame.PendingTape(), "both.tap");
    EXPECT_EQ(g_Config.m_strTapesDir, tapes) << "the configured folder's file comes first";

    // Found nowhere: the configured folder stays, where the start says it is missing.
    const std::string scripts = g_Config.m_strScriptsDir;
    ASSERT_TRUE(frame.ParseCommandLine({"qx", "/s", "none.qxscript"}, QString::fromStdString(cwd)));
    EXPECT_EQ(g_Config.m_strScriptsDir, scripts);
}

TEST_F(StartTest, HelpIsShownAndCreationEndsQuietlyBeforeAnyBoard)
{
    CMainFrame& frame = Frame();
    EXPECT_FALSE(frame.Create({"qx", "/t", "a.tap", "/?"}));
    EXPECT_TRUE(frame.EndsQuietly());
    EXPECT_EQ(frame.Board(), nullptr);
    ASSERT_EQ(m_Boxes->m_texts.size(), 1u);
    const QString text = QString::fromStdString(m_Boxes->m_texts[0]);
    EXPECT_TRUE(text.startsWith("QX Emulator for Windows\nКоманды:\n - /h или /? - эта справка."));
    EXPECT_TRUE(text.contains("/t путь"));
}

TEST_F(StartTest, ProgramFileStartsTheQx0010BoardWhateverIsConfigured)
{
    // The configured MSTD board cannot even be built here (its images are missing).
    g_Config.m_strModel = g_Configurations[1].strName;
    const std::string progs = Dir("progs");
    WriteFile(progs + "game.bin", ProgramFileBytes(01000, {0, 0}));
    CMainFrame& frame = Frame();
    ASSERT_TRUE(frame.Create({"qx", "/b", QString::fromStdString(progs + "game.bin")}));
    EXPECT_EQ(frame.Board()->GetBoardType(), BOARD_10);
    EXPECT_TRUE(frame.Board()->IsRunning());
    EXPECT_EQ(frame.StartedScript(), "autorun/monitor_load.qxscript");
    EXPECT_EQ(frame.StartedScriptFolder().toStdString(), g_Config.m_strScriptsDir);
    EXPECT_EQ(frame.PendingBin(), "game.bin"); // kept for the tape routine
    // The scripts folder has no autorun script: the user is told which file and where.
    const std::string script = g_Config.m_strScriptsDir + "autorun/monitor_load.qxscript";
    ASSERT_EQ(m_Boxes->m_texts.size(), 1u);
    EXPECT_NE(m_Boxes->m_texts[0].find("\"" + script + "\""), std::string::npos) << m_Boxes->m_texts[0];
    EXPECT_NE(m_Boxes->m_texts[0].find("\"game.bin\""), std::string::npos) << m_Boxes->m_texts[0];
    EXPECT_EQ(m_Boxes->m_flags[0], unsigned(MB_OK | MB_ICONWARNING));

    // With the script there, nothing is said.
    std::filesystem::create_directories(g_Config.m_strScriptsDir + "autorun");
    WriteFile(script, std::vector<uint8_t>{'M', '\n'});
    m_Boxes->m_texts.clear();
    ASSERT_TRUE(frame.ParseCommandLine({"qx", "/b", QString::fromStdString(progs + "game.bin")}, "/"));
    EXPECT_TRUE(frame.StartFromPaths(false));
    EXPECT_TRUE(m_Boxes->m_texts.empty());
}

TEST_F(StartTest, TapeOptionLoadsAndPlaysTheTapeFromTheConfiguredFolder)
{
    WriteWave(g_Config.m_strTapesDir + "Side A.WAV");
    g_Config.m_bPauseCPUAfterStart = true;
    CMainFrame& frame = Frame();
    ASSERT_TRUE(frame.Create({"qx", "/t", "Side A.WAV"}));
    EXPECT_EQ(frame.Board()->GetBoardType(), BOARD_10);
    EXPECT_FALSE(frame.Board()->IsRunning()); // the pause option holds without a state file
    CTape& tape = frame.Session().Tape();
    EXPECT_EQ(tape.GetSampleCount(), CTape::kSampleRate);
    EXPECT_TRUE(tape.IsPlaying());
    EXPECT_EQ(tape.GetPlayPosition(), 0);

    // The board's frames of samples: n stereo frames are 4n bytes of the tape.
    frame.Session().StopEmulation();
    std::vector<int16_t> samples(2 * 882, 1);
    frame.Session().PlayTapeFrame(samples.data(), 882);
    EXPECT_EQ(tape.GetPlayPosition(), 882);
    EXPECT_EQ(samples[2 * 881 + 1], 0);
    tape.StartRecord(false, false);
    frame.Session().RecordTapeFrame(samples.data(), 882);
    EXPECT_EQ(tape.GetRecordedCount(), 882);
    tape.StopRecord();
}

TEST_F(StartTest, TapeThatCannotBeReadLeavesTheTapeAsItWasAndSaysWhy)
{
    CMainFrame& frame = Frame();
    ASSERT_TRUE(frame.Create());
    const std::string good = g_Config.m_strTapesDir + "good.wav";
    WriteWave(good, 1000);
    ASSERT_TRUE(frame.Session().LoadTape(QString::fromStdString(good)));
    frame.Session().Tape().SetPlaying(false);
    const std::string bad = g_Config.m_strTapesDir + "bad.tap";
    WriteFile(bad, std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 't', 'a', 'p', 'e'});
    // A WAV file of 24-bit samples: read as such, so the box can say what it is.
    const std::string wide = g_Config.m_strTapesDir + "wide.wav";
    std::vector<uint8_t> header = {'R', 'I', 'F', 'F', 36, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                                   ' ', 16,  0,   0,   0,  1, 0,   2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1,
                                   2,   0,   6,   0,   24, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
    WriteFile(wide, header);
    m_Boxes->m_texts.clear();
    for (const std::string& path : {bad, g_Config.m_strTapesDir + "missing.wav", wide})
    {
        EXPECT_FALSE(frame.Session().LoadTape(QString::fromStdString(path)));
        EXPECT_EQ(frame.Session().Tape().GetSampleCount(), 1000);
        EXPECT_FALSE(frame.Session().Tape().IsPlaying());
    }
    // Each says which file and why.
    const std::vector<std::string>& texts = m_Boxes->m_texts;
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].find("bad.tap\" не является файлом ленты"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("missing.wav\" не найден"), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find("PCM с 24 битами на отсчёт"), std::string::npos) << texts[2];
}

TEST_F(StartTest, StateFileStartsItsMachineRunningWithoutPauseOrTape)
{
    const std::string path = SaveState("saved.msf");
    WriteWave(g_Config.m_strTapesDir + "t.wav");
    // A configured model that cannot be built: the state's own board is used.
    g_Config.m_strModel = g_Configurations[1].strName;
    g_Config.m_bPauseCPUAfterStart = true;
    g_Config.m_strMemoryDir = Dir("memory");
    CMainFrame& frame = Frame();
    ASSERT_TRUE(frame.Create({"qx", "/t", "t.wav", "/m", QString::fromStdString(path)}));
    EXPECT_EQ(frame.Board()->GetBoardType(), BOARD_10);
    EXPECT_TRUE(frame.Board()->IsRunning());
    EXPECT_TRUE(frame.Session().EmulationThread().IsRunning());
    EXPECT_EQ(g_Config.m_strMemoryDir, GetFileDir(path));
    EXPECT_EQ(frame.Session().Tape().GetSampleCount(), 0);
}

TEST_F(StartTest, StateFileThatFailsAtStartGivesAFreshQx0010Board)
{
    g_Config.m_strModel = g_Configurations[1].strName;
    const std::string path = Dir("states") + "broken.msf";
    // A container header of the current version naming board type 1, and no blocks.
    WriteFile(path, std::vector<uint8_t>{0x00, 0x00, 0x01, 0x00, 12, 0, 0, 0, 1, 0, 0, 0});
    CMainFrame& frame = Frame();
    ASSERT_TRUE(frame.Create({"qx", "/m", QString::fromStdString(path)}));
    EXPECT_EQ(frame.Board()->GetBoardType(), BOARD_10);
    ASSERT_EQ(m_Boxes->m_texts.size(), 1u);
    EXPECT_EQ(m_Boxes->m_texts[0],
              StateLoadErrorText(QString::fromStdString(path), IDS_MSF_BAD_FORMAT).toStdString());
    EXPECT_EQ(m_Boxes->m_flags[0], unsigned(MB_OK | MB_ICONERROR));
}

TEST_F(StartTest, LaterStartsKeepTheRunningMachineUnlessAProgramFileComes)
{
    CMainFrame& frame = Frame();
    ASSERT_TRUE(frame.Create());
    CMotherBoard* first = frame.Board();
    // Long enough not to play out while the test looks.
    const int frames = CTape::kSampleRate * 60;
    WriteWave(g_Config.m_strTapesDir + "t.wav", frames);

    // A tape goes into the running machine; no board is built.
    ASSERT_TRUE(frame.ParseCommandLine({"qx", "/t", "t.wav"}, "/"));
    EXPECT_FALSE(frame.StartFromPaths(false));
    EXPECT_EQ(frame.Board(), first);
    EXPECT_EQ(frame.Session().Tape().GetSampleCount(), frames);
    EXPECT_TRUE(frame.Session().Tape().IsPlaying());

    // A state file that cannot be loaded keeps the running machine too (after
    // the loader's message), and its tape still goes in.
    const std::string old = Dir("states") + "old.msf";
    WriteFile(old, std::vector<uint8_t>{0x00, 0x00, 0x01, 0x00, 11, 0, 0, 0, 1, 0, 0, 0});
    m_Boxes->m_texts.clear();
    frame.Session().Tape().SetPlaying(false);
    ASSERT_TRUE(frame.ParseCommandLine({"qx", "/m", QString::fromStdString(old), "/t", "t.wav"}, "/"));
    EXPECT_FALSE(frame.StartFromPaths(false));
    EXPECT_EQ(frame.Board(), first);
    EXPECT_TRUE(frame.Board()->IsRunning());
    EXPECT_TRUE(frame.Session().EmulationThread().IsRunning());
    EXPECT_TRUE(frame.Session().Tape().IsPlaying());
    ASSERT_EQ(m_Boxes->m_texts.size(), 1u);
    EXPECT_EQ(m_Boxes->m_texts[0],
              StateLoadErrorText(QString::fromStdString(old), IDS_MSF_OLD_VERSION).toStdString());

    // A program file replaces the machine.
    WriteFile(Dir("programs") + "g.bin", ProgramFileBytes(01000, {0, 0}));
    ASSERT_TRUE(frame.ParseCommandLine({"qx", "/b", "g.bin"}, Dir("programs").c_str()));
    EXPECT_TRUE(frame.StartFromPaths(false));
    EXPECT_NE(frame.Board(), nullptr);
    EXPECT_EQ(frame.Board()->GetBoardType(), BOARD_10);
    EXPECT_TRUE(frame.Session().EmulationThread().IsRunning());
}
TEST_F(StartTest, UnusableFileAfterAnOptionIsSaidAndChangesNothing)
{
    // {option, what the file holds (nullopt: no file)} x {first start, hand-over}:
    // one message naming the file; a hand-over keeps the running machine.
    struct Case
    {
        const char* option;
        const char* folder;
        std::optional<std::vector<uint8_t>> bytes;
    };
    const std::vector<uint8_t> garbage = {0x13, 0x00, 0x7F, 0x7F, 0x00, 0x41, 0x42};
    const Case cases[] = {
        {"/b", "programs", std::nullopt},
        {"/b", "programs", std::vector<uint8_t>{}},
        {"/b", "programs", garbage},
        {"/s", "scripts", std::nullopt},
        {"/s", "scripts", std::vector<uint8_t>{}},
        {"/s", "scripts", garbage},
        {"/m", "memory", std::nullopt},
        {"/m", "memory", std::vector<uint8_t>{}},
        {"/m", "memory", garbage},
        {"/t", "tapes", std::nullopt},
        {"/t", "tapes", std::vector<uint8_t>{}},
        {"/t", "tapes", garbage},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        for (bool bHandOver : {false, true})
        {
            const std::string name = "f" + std::to_string(n++) + (c.option[1] == 't' ? ".tap" : ".x");
            SCOPED_TRACE(std::string(c.option) + " " + name + (c.bytes ? "" : " (missing)") +
                         (bHandOver ? " handed over" : " at the start"));
            const std::string path = Dir(c.folder) + name;
            if (c.bytes)
                WriteFile(path, *c.bytes);
            m_pFrame.reset();
            CMainFrame& frame = Frame();
            const QStringList args = {"qx", c.option, QString::fromStdString(path)};
            CMotherBoard* before = nullptr;
            if (bHandOver)
            {
                ASSERT_TRUE(frame.Create());
                before = frame.Board();
                m_Boxes->m_texts.clear();
                ASSERT_TRUE(frame.ParseCommandLine(args, "/"));
                EXPECT_FALSE(frame.StartFromPaths(false));
                EXPECT_EQ(frame.Board(), before) << "the running machine is kept";
                EXPECT_TRUE(frame.Board()->IsRunning());
            }
            else
            {
                m_Boxes->m_texts.clear();
                EXPECT_TRUE(frame.Create(args));
                EXPECT_NE(frame.Board(), nullptr) << "the configured machine starts all the same";
            }
            ASSERT_EQ(m_Boxes->m_texts.size(), 1u);
            const std::string& text = m_Boxes->m_texts[0];
            if (c.option[1] != 'm') // the state loader's texts for old or foreign files name no file
            {
                EXPECT_NE(text.find(name), std::string::npos) << text;
            }
            if (c.option[1] == 'b')
            {
                EXPECT_EQ(frame.PendingBin(), "");
            }
        }
    }
}
} // namespace
