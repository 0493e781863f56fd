// The script runner: what it types frame by frame, its waits, the alphabet
// codes, a machine that is not ready, scripts it refuses, and a script typed
// into a running machine through the main frame.
#include "input/ScriptRunner.h"
#include "FrontendTestSupport.h"
#include "board/MotherBoard.h"
#include "session/UiMessageBoxHost.h"
#include "support/BoardInside.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace qxtest;

namespace
{
constexpr uint32_t kFrameMs = 20;

struct Typed
{
    uint32_t time; // ms since the first tick
    uint16_t code;
    bool operator==(const Typed&) const = default;
};

// A runner on a bare board whose "machine" reads each code at the end of the
// frame it arrived in (unless told otherwise), on a clock of 20 ms per frame.
class ScriptMachine
{
public:
    ScriptMachine()
    {
        Inside(m_Board).m_Reg177660 = 0;
        Inside(m_Board).m_Reg177716In = 0300;
        Inside(m_Board).m_CPU.m_nPSW = 0;
        m_Runner.SetBoard(&m_Board);
        m_Runner.SetClock([this] { return m_nNow; });
    }

    void StartText(const std::string& text)
    {
        const std::string name = "s" + std::to_string(m_nScripts++) + ".qxscript";
        WriteFile(m_Dir / name, std::vector<uint8_t>(text.begin(), text.end()));
        m_Runner.Start(m_Dir.Path(), name);
    }

    // One frame: the runner's tick, then the machine takes a waiting code
    // when it reads the keyboard in this frame.
    void Frame(bool machineReads = true)
    {
        m_Runner.Tick();
        if (machineReads && (Inside(m_Board).m_Reg177660 & 0200))
        {
            m_Typed.push_back({m_nNow, static_cast<uint16_t>(Inside(m_Board).m_Reg177662In)});
            EXPECT_EQ(Inside(m_Board).m_CPU.m_nQueued.load(), 1);
            EXPECT_EQ(Inside(m_Board).m_CPU.m_Queue[0], 060);
            EXPECT_EQ(Inside(m_Board).m_Reg177716In & 0100, 0) << "a key is down while it is typed";
            Inside(m_Board).m_CPU.m_nQueued = 0;
            Inside(m_Board).m_Reg177660 &= ~0200;
        }
        m_nNow += kFrameMs;
    }
    // Frames until the script has ended (bounded).
    void RunToEnd(int limit = 5000)
    {
        for (int i = 0; i < limit && m_Runner.IsRunning(); i++)
            Frame();
        EXPECT_FALSE(m_Runner.IsRunning());
    }
    std::vector<uint16_t> Codes() const
    {
        std::vector<uint16_t> codes;
        for (const Typed& t : m_Typed)
            codes.push_back(t.code);
        return codes;
    }

    CTempFolder m_Dir;
    CMotherBoard m_Board;
    CScriptRunner m_Runner;
    uint32_t m_nNow = 0;
    int m_nScripts = 0;
    std::vector<Typed> m_Typed;
};
} // namespace

TEST(ScriptRunner, TypesTheTextOneCodePerFrameAfterTheFirstWait)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<uint16_t> codes;
    };
    const Case cases[] = {
        {"a BASIC line", "10 PRINT 1", {061, 060, 040, 0120, 0122, 0111, 0116, 0124, 040, 061, 012}},
        {"Cyrillic ДА, then a blank and Latin", "\xC4\xC0 1", {016, 0144, 0141, 017, 040, 061, 012}},
        {"the line feed after Cyrillic does not switch back", "\xC4\xC0", {016, 0144, 0141, 012}},
        {"CR LF line ends are one line feed", "A\r\nB\n", {0101, 012, 0102, 012}},
        {"a carriage return that ends no line is typed", "A\rB", {0101, 015, 0102, 012}},
        {"bytes 0200-0277 never switch", "\x85\xC0\x85", {005, 016, 0141, 005, 012}},
        {"control codes keep Cyrillic", "\xC0\t\xC0", {016, 0141, 011, 0141, 012}},
        {"an empty line is a line feed", "\n\n", {012, 012}},
        {"UTF-8 ДА, then a blank and Latin", "\xD0\x94\xD0\x90 1", {016, 0144, 0141, 017, 040, 061, 012}},
        {"UTF-8 with a byte-order mark",
         "\xEF\xBB\xBF\xD0\x94"
         "A",
         {016, 0144, 017, 0101, 012}},
        {"a letter Windows-1251 lacks",
         "\xE4\xB8\xAD"
         "A",
         {077, 0101, 012}},
    };
    for (const Case& c : cases)
    {
        ScriptMachine m;
        m.StartText(c.text);
        m.RunToEnd();
        EXPECT_EQ(m.Codes(), c.codes) << c.what;
        ASSERT_FALSE(m.m_Typed.empty()) << c.what;
        EXPECT_EQ(m.m_Typed.front().time, 5000u) << c.what << ": 5 s after the first tick";
        for (size_t i = 1; i < m.m_Typed.size(); i++)
            EXPECT_EQ(m.m_Typed[i].time, m.m_Typed[i - 1].time + kFrameMs) << c.what << ", code " << i;
        EXPECT_NE(Inside(m.m_Board).m_Reg177716In & 0100, 0)
            << c.what << ": no key left held after the script";
    }
}

TEST(ScriptRunner, VerticalBarWaitsAgainAndAnEmptyFileEndsAfterTheFirstWait)
{
    ScriptMachine bar;
    bar.StartText("A|B");
    bar.RunToEnd();
    const std::vector<Typed> expected = {{5000, 0101}, {5000 + kFrameMs + 5000, 0102}, {10040, 012}};
    EXPECT_EQ(bar.m_Typed, expected);

    ScriptMachine empty;
    empty.StartText("");
    for (int i = 0; i < 250; i++) // up to 4980 ms
        empty.Frame();
    EXPECT_TRUE(empty.m_Runner.IsRunning());
    empty.Frame();
    EXPECT_FALSE(empty.m_Runner.IsRunning()) << "the end of the file is found at 5000 ms";
    EXPECT_TRUE(empty.m_Typed.empty());
}

TEST(ScriptRunner, WaitsWhileTheMachineIsNotReadyAndLosesNothing)
{
    // The machine takes the previous code only every third frame.
    ScriptMachine slow;
    slow.StartText("AB");
    for (int i = 0; i < 400 && slow.m_Runner.IsRunning(); i++)
        slow.Frame(i % 3 == 0);
    EXPECT_FALSE(slow.m_Runner.IsRunning());
    slow.Frame(); // the last code may still wait for the machine
    EXPECT_EQ(slow.Codes(), (std::vector<uint16_t>{0101, 0102, 012}));

    // Priority 4 or more: nothing is typed until the mask is lowered.
    ScriptMachine masked;
    Inside(masked.m_Board).m_CPU.m_nPSW = 0200;
    masked.StartText("A");
    for (int i = 0; i < 300; i++)
        masked.Frame();
    EXPECT_TRUE(masked.m_Typed.empty());
    EXPECT_EQ(Inside(masked.m_Board).m_Reg177660 & 0200, 0);
    Inside(masked.m_Board).m_CPU.m_nPSW = 0340 & ~0200;
    masked.RunToEnd();
    EXPECT_EQ(masked.Codes(), (std::vector<uint16_t>{0101, 012}));

    // The keyboard interrupt masked by the machine: the code is still offered.
    ScriptMachine noInterrupt;
    Inside(noInterrupt.m_Board).m_Reg177660 = 0100;
    noInterrupt.StartText("Z");
    for (int i = 0; i < 251; i++)
    {
        noInterrupt.m_Runner.Tick();
        noInterrupt.m_nNow += kFrameMs;
    }
    EXPECT_EQ(Inside(noInterrupt.m_Board).m_Reg177660, 0300);
    EXPECT_EQ(Inside(noInterrupt.m_Board).m_Reg177662In, 0132);
    EXPECT_EQ(Inside(noInterrupt.m_Board).m_CPU.m_nQueued.load(), 0);
}

TEST(ScriptRunner, AlphabetCarriesOverToTheNextScriptAndANewStartReplacesTheOld)
{
    ScriptMachine m;
    m.StartText("\xC0");
    m.RunToEnd();
    EXPECT_TRUE(m.m_Runner.IsCyrillicMode());
    m.m_Typed.clear();
    m.StartText("A");
    m.RunToEnd();
    EXPECT_EQ(m.Codes(), (std::vector<uint16_t>{017, 0101, 012})) << "the machine is still in Cyrillic";
    EXPECT_FALSE(m.m_Runner.IsCyrillicMode());

    // A script started while another types: the old one stops where it was,
    // the new one waits its own 5 s from the next tick.
    m.m_Typed.clear();
    const uint32_t base = m.m_nNow;
    m.StartText("ABCDEF");
    for (int i = 0; i < 252; i++)
        m.Frame();
    EXPECT_EQ(m.Codes(), (std::vector<uint16_t>{0101, 0102}));
    const uint32_t restarted = m.m_nNow;
    m.StartText("X");
    m.RunToEnd();
    const std::vector<Typed> expected = {
        {base + 5000, 0101}, {base + 5020, 0102}, {restarted + 5000, 0130}, {restarted + 5020, 012}};
    EXPECT_EQ(m.m_Typed, expected);

    // Two empty names end a script.
    m.StartText("A");
    m.m_Runner.Start({}, {});
    EXPECT_FALSE(m.m_Runner.IsRunning());
}

TEST(ScriptRunner, ScriptsThatCannotBeReadAreDroppedAndAHugeOneIsRefusedAloud)
{
    CRecordingMessageBoxHost boxes;
    ScriptMachine m;
    const std::string folder = m.m_Dir.Path();
    std::filesystem::create_directory(m.m_Dir / "folder.qxscript");
    for (const char* name : {"missing.qxscript", "folder.qxscript"})
    {
        m.m_Runner.Start(folder, name);
        m.Frame();
        EXPECT_FALSE(m.m_Runner.IsRunning()) << name;
    }
    EXPECT_TRUE(boxes.m_texts.empty()) << "a script that is not there is forgotten silently";

    {
        std::ofstream f(m.m_Dir / "huge.qxscript", std::ios::binary);
    }
    std::filesystem::resize_file(m.m_Dir / "huge.qxscript", CScriptRunner::kMaxScriptSize + 1);
    m.m_Runner.Start(folder, "huge.qxscript");
    m.Frame();
    EXPECT_FALSE(m.m_Runner.IsRunning());
    ASSERT_EQ(boxes.m_texts.size(), 1u);
    EXPECT_NE(boxes.m_texts[0].find("huge.qxscript"), std::string::npos);
    EXPECT_EQ(m.m_Runner.LastRefusal(), boxes.m_texts[0]);
    for (int i = 0; i < 300; i++)
        m.Frame();
    EXPECT_TRUE(m.m_Typed.empty());

    // Without a board the script waits; it runs once a board is wired.
    CScriptRunner unwired;
    unwired.Start(folder, "missing.qxscript");
    unwired.Tick();
    EXPECT_TRUE(unwired.IsRunning());
}

TEST(ScriptRunner, StartFromTheUiThreadWhileTheEmulationThreadTicks)
{
    ScriptMachine m;
    std::atomic<uint32_t> now{0};
    m.m_Runner.SetClock([&] { return now += 500; });
    WriteFile(m.m_Dir / "a.qxscript", std::vector<uint8_t>(2000, 'A'));
    std::atomic<bool> stop{false};
    std::thread ticker(
        [&]
        {
            while (!stop)
            {
                m.m_Runner.Tick();
                Inside(m.m_Board).m_Reg177660 &= ~0200;
                Inside(m.m_Board).m_CPU.m_nQueued = 0;
            }
        });
    for (int i = 0; i < 2000; i++)
        m.m_Runner.Start(m.m_Dir.Path(), i % 3 ? "a.qxscript" : "");
    stop = true;
    ticker.join();
    SUCCEED();
}

class ScriptRunnerFrameTest : public CMainWindowTest<>
{
protected:
    void SetUp() override
    {
        AddBaseRoms(m_Roms); // the monitor stores the key codes from 02000 on
        Frame();
    }
    uint8_t PeekByte(uint16_t address)
    {
        const uint16_t value = Word(static_cast<uint16_t>(address & ~1));
        return static_cast<uint8_t>(address & 1 ? value >> 8 : value);
    }
};

TEST_F(ScriptRunnerFrameTest, ScriptOnTheCommandLineIsTypedIntoTheRunningMonitor)
{
    const auto script = m_Dir / "boot.qxscript";
    WriteFile(script, {'R', 'U', 'N', ' ', 0xC4, 0xC0, '\r', '\n'});
    // A clock that runs fast, so the first wait is a few frames long.
    auto now = std::make_shared<std::atomic<uint32_t>>(0);
    m_pFrame->Session().ScriptRunner().SetClock([now] { return now->fetch_add(1000); });
    ASSERT_TRUE(m_pFrame->Create({"qx", "/s", QString::fromStdString(script.string())}));
    EXPECT_EQ(m_pFrame->StartedScript(), "boot.qxscript");

    const std::vector<uint8_t> expected = {'R', 'U', 'N', 040, 016, 0144, 0141, 012};
    ASSERT_TRUE(WaitUntil([&] { return !m_pFrame->Session().ScriptRunner().IsRunning(); }));
    ASSERT_TRUE(
        WaitUntil([&] { return PeekByte(static_cast<uint16_t>(02000 + expected.size() - 1)) == 012; }));
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_EQ(PeekByte(static_cast<uint16_t>(02000 + i)), expected[i]) << "code " << i;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            uint16_t reg = 0;
            m_pFrame->Session().EmulationThread().RunAtFrameBoundary(
                [&] { reg = Inside(*m_pFrame->Board()).m_Reg177716In; });
            return (reg & 0100) != 0;
        }))
        << "the key goes up after the script";
}

TEST_F(ScriptRunnerFrameTest, TapeHandedOverWhileAScriptTypesLeavesTheScriptTyping)
{
    const auto script = m_Dir / "boot.qxscript";
    WriteFile(script, {'R', 'U', 'N', '\n'});
    CTape tape;
    ASSERT_TRUE(tape.ResizeWaveBuffer(int64_t{CTape::kSampleRate} * 4));
    ASSERT_TRUE(tape.SaveWaveFile((m_Dir / "side.wav").string()));
    // A clock that stands still: the script stays in its first wait.
    m_pFrame->Session().ScriptRunner().SetClock([] { return 0u; });
    ASSERT_TRUE(m_pFrame->Create({"qx", "/s", QString::fromStdString(script.string())}));
    ASSERT_TRUE(m_pFrame->Session().ScriptRunner().IsRunning());

    const QString cwd = QString::fromStdString(m_Dir.Path());
    ASSERT_TRUE(m_pFrame->ParseCommandLine({"qx", "/t", cwd + "/side.wav"}, cwd));
    EXPECT_FALSE(m_pFrame->StartFromPaths(false)) << "the machine is kept";
    EXPECT_TRUE(m_pFrame->Session().Tape().IsPlaying());
    EXPECT_TRUE(m_pFrame->Session().ScriptRunner().IsRunning());
    EXPECT_EQ(m_pFrame->StartedScript(), "boot.qxscript");

    // A program file replaces the machine, and its script the one typing.
    WriteFile(m_Dir / "game.bin", {0, 2, 2, 0, 0, 0});
    ASSERT_TRUE(m_pFrame->ParseCommandLine({"qx", "/b", cwd + "/game.bin"}, cwd));
    EXPECT_TRUE(m_pFrame->StartFromPaths(false));
    EXPECT_EQ(m_pFrame->StartedScript(), "autorun/monitor_load.qxscript");
}
