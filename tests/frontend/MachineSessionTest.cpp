// The machine session on its own, without any window: it makes and runs a
// board, reports a stop once and only where the processor stands still, saves
// and loads a state, refuses a good state of a model whose ROM images are
// missing without calling the file damaged, and plays a tape into the machine.
#include "session/MachineSession.h"
#include "board/MotherBoard.h"
#include "session/FileMessages.h"
#include "settings/Config.h"
#include "sound/NullWaveDevice.h"
#include "support/BoardFixture.h"
#include "support/BoardInside.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"
#include "support/RecordingMessageBoxHost.h"
#include "support/TempFolder.h"
#include "support/VariantRoms.h"

#include <QApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace qxtest;

namespace
{
// At 0100000: counts in R3 the changes of the tape input (bit 5 of 0177716),
// and in R4 the passes of its loop.
std::vector<uint16_t> TapeListenerMonitor()
{
    return {
        012706, 001000,  // MOV #1000, SP
        005003,          // CLR R3
        005002,          // CLR R2
        013701, 0177716, // loop: MOV @#177716, R1
        042701, 0177737, // BIC #177737, R1
        005204,          // INC R4
        020102,          // CMP R1, R2
        001402,          // BEQ next
        005203,          // INC R3
        010102,          // MOV R1, R2
        000766,          // next: BR loop
    };
}

// A 16-bit stereo WAV file at the tape's rate: a square wave of the period.
std::vector<uint8_t> SquareWave(int frames, int period)
{
    std::vector<uint8_t> bytes;
    auto put32 = [&](uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v)
    {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    };
    const uint32_t dataSize = static_cast<uint32_t>(frames) * 4;
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    put32(36 + dataSize);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1); // PCM
    put16(2);
    put32(CTape::kSampleRate);
    put32(CTape::kSampleRate * 4);
    put16(4);
    put16(16);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put32(dataSize);
    for (int i = 0; i < frames; i++)
    {
        const uint16_t level = (i / (period / 2)) % 2 ? 0x6000 : 0xA000;
        put16(level);
        put16(level);
    }
    return bytes;
}

class MachineSessionTest : public ::testing::Test
{
protected:
    MachineSessionTest()
    {
        ResetFrontendSettings();
        AddBaseRomsWith(m_Roms, BandsMonitor());
    }
    ~MachineSessionTest() override
    {
        // The session, with its thread, before the settings and the ROM folder.
        m_pSession.reset();
        ResetFrontendSettings();
    }

    CMachineSession& Session()
    {
        if (!m_pSession)
        {
            m_pSession = std::make_unique<CMachineSession>(nullptr, []
                                                           { return std::make_unique<CNullWaveDevice>(); });
            m_pSession->OpenSound();
        }
        return *m_pSession;
    }
    CMotherBoard& Board() { return *Session().Board(); }
    // A register read between two frames.
    uint16_t Register(int n)
    {
        uint16_t value = 0;
        EXPECT_TRUE(Session().EmulationThread().RunAtFrameBoundary([&] { value = Board().Cpu().m_R[n]; }));
        return value;
    }
    bool WaitForFrames(uint64_t n)
    {
        const uint64_t start = Session().EmulationThread().GetFrameCount();
        return WaitUntil([&] { return Session().EmulationThread().GetFrameCount() >= start + n; });
    }

    CSavedFolders m_SavedFolders;
    CTempFolder m_Dir;
    CFixtureRoms m_Roms;
    CRecordingMessageBoxHost m_Boxes;
    std::unique_ptr<CMachineSession> m_pSession;
};

TEST_F(MachineSessionTest, RunsABoardAndReportsEachStopOnceWhereTheProcessorStandsStill)
{
    m_Roms.Add("QX10 Monitor", MonitorImage(TapeListenerMonitor()));
    ASSERT_TRUE(Session().CreateBoard(BOARD_10, true));
    ASSERT_TRUE(Board().IsRunning());
    ASSERT_TRUE(WaitForFrames(3));
    EXPECT_GT(Register(4), 0) << "the monitor runs";

    // In the listener the processor must stand still: the thread waits on the
    // report, or runs no more. What it reads there is what it finds afterwards.
    struct REPORT
    {
        bool bStill = false;
        uint16_t pc = 0;
        uint16_t loops = 0;
    };
    std::vector<REPORT> reports;
    QObject::connect(&Session(), &CMachineSession::CpuStopped,
                     [&]
                     {
                         REPORT r;
                         r.bStill = Session().RequestChannel().IsServing() ||
                                    !Session().EmulationThread().IsRunning();
                         r.pc = Board().Cpu().m_R[7];
                         r.loops = Board().Cpu().m_R[4];
                         reports.push_back(r);
                     });
    struct CASE
    {
        const char* what;
        std::function<void()> stop;
    };
    const CASE cases[] = {
        {"the Stop command", [&] { Session().Stop(); }},
        // The emulation thread stops itself there, inside a frame.
        {"a stop address reached", [&] { Session().EditMachine([&] { Board().RunToAddress(0100010); }); }},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        reports.clear();
        Session().EditMachine([&] { Board().RunCPU(); });
        ASSERT_TRUE(WaitForFrames(2));
        c.stop();
        ASSERT_TRUE(WaitUntil([&] { return !reports.empty(); }));
        // More passes of the thread bring no second report.
        const uint64_t passes = Session().EmulationThread().GetPassCount();
        ASSERT_TRUE(WaitUntil([&] { return Session().EmulationThread().GetPassCount() > passes + 3; }));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].bStill);
        EXPECT_FALSE(Board().IsRunning());
        EXPECT_EQ(Register(7), reports[0].pc);
        EXPECT_EQ(Register(4), reports[0].loops);
    }
    EXPECT_EQ(Register(7), 0100010);
}

TEST_F(MachineSessionTest, SavesAndLoadsAStateAndSaysWhichDrivesAndOptionsItReplaced)
{
    const std::string driveA = g_Config.m_strDrives[0];
    const bool bLoadTape = g_Config.m_bEmulateLoadTape.load();
    g_Config.m_strDrives[0] = "saved.img";
    g_Config.m_bEmulateLoadTape = true;
    ASSERT_TRUE(Session().CreateBoard(BOARD_10, true));
    ASSERT_TRUE(WaitForFrames(3));
    Session().Stop();
    Session().EditMachine([&] { Board().SetWordIndirect(02000, 012345); });
    const std::string path = (m_Dir / "saved.msf").string();
    ASSERT_TRUE(Session().SaveStateFile(QString::fromStdString(path)));

    Session().EditMachine([&] { Board().SetWordIndirect(02000, 0); });
    g_Config.m_strDrives[0] = "mine.img";
    g_Config.m_bEmulateLoadTape = false;
    QStringList notes;
    QObject::connect(&Session(), &CMachineSession::StatusNote, [&](const QString& text) { notes << text; });
    ASSERT_TRUE(Session().LoadStateFile(QString::fromStdString(path)));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains("A: saved.img")) << notes[0].toStdString();
    EXPECT_TRUE(notes[0].contains(QStringLiteral("эмуляция загрузки ленты вкл."))) << notes[0].toStdString();
    EXPECT_FALSE(notes[0].contains("B:")) << "an unchanged drive is not named";
    MSF_CONFIG_SNAPSHOT none, empty;
    empty.strDrives[0] = none.strDrives[1] = "<empty>";
    EXPECT_EQ(StateSettingsChangeText(none, empty), QString())
        << "no name and \"<empty>\" are both an empty drive";
    g_Config.m_strDrives[0] = driveA;
    g_Config.m_bEmulateLoadTape = bLoadTape;
    ASSERT_NE(Session().Board(), nullptr);
    uint16_t word = 0;
    ASSERT_TRUE(Session().EmulationThread().RunAtFrameBoundary([&] { word = Board().PeekWord(02000); }));
    EXPECT_EQ(word, 012345);
    EXPECT_TRUE(Board().IsRunning()) << "the loaded machine runs";
    EXPECT_TRUE(m_Boxes.m_texts.empty());
}

TEST_F(MachineSessionTest, AGoodStateOfAModelWithoutItsRomsIsRefusedAsASwitchNotCalledDamaged)
{
    // A QX-0011 state, saved while its images were there.
    AddAllMarkedRoms(m_Roms);
    ASSERT_TRUE(Session().CreateBoard(BOARD_11, true));
    ASSERT_TRUE(WaitForFrames(2));
    const std::string path = (m_Dir / "q11.msf").string();
    ASSERT_TRUE(Session().SaveStateFile(QString::fromStdString(path)));
    // Back on the QX-0010-01, then two of the QX-0011's images gone.
    ASSERT_TRUE(Session().CreateBoard(BOARD_10, true));
    m_Roms.AddMissing("QX11 Basic2");
    m_Roms.AddMissing("QX11 MSTD");
    CMotherBoard* before = Session().Board();
    m_Boxes.m_texts.clear();

    EXPECT_FALSE(Session().LoadStateFile(QString::fromStdString(path)));
    ASSERT_EQ(m_Boxes.m_texts.size(), 1u) << "one box, the switch's";
    const std::string& text = m_Boxes.m_texts[0];
    EXPECT_NE(text.find("QX-0011"), std::string::npos) << text;
    EXPECT_NE(text.find(m_Roms.GetRomFileName("QX11 Basic2")), std::string::npos) << text;
    EXPECT_NE(text.find(m_Roms.GetRomFileName("QX11 MSTD")), std::string::npos) << text;
    EXPECT_NE(text.find(m_Roms.GetRomFolder()), std::string::npos) << text;
    EXPECT_NE(text.find(path), std::string::npos) << "the file is named: " << text;
    EXPECT_EQ(text.find("повреждённый"), std::string::npos) << text;
    // The running machine goes on.
    EXPECT_EQ(Session().Board(), before);
    EXPECT_TRUE(Board().IsRunning());
    EXPECT_TRUE(WaitForFrames(2));
}

TEST_F(MachineSessionTest, PlaysATapeIntoTheMachine)
{
    m_Roms.Add("QX10 Monitor", MonitorImage(TapeListenerMonitor()));
    ASSERT_TRUE(Session().CreateBoard(BOARD_10, true));
    ASSERT_TRUE(WaitForFrames(2));
    // The first read may differ from the loop's start value; nothing more changes.
    const uint16_t quiet = Register(3);
    ASSERT_TRUE(WaitForFrames(2));
    EXPECT_EQ(Register(3), quiet) << "no tape, no change at the input";

    const std::string path = (m_Dir / "square.wav").string();
    WriteFile(path, SquareWave(CTape::kSampleRate, 40));
    ASSERT_TRUE(Session().LoadTape(QString::fromStdString(path)));
    ASSERT_TRUE(WaitForFrames(5));
    // 5 frames at 50 per second hear at least 5 * 882 / 20 edges of the wave.
    EXPECT_GT(Register(3) - quiet, 200) << "the machine hears the tape";
    EXPECT_TRUE(m_Boxes.m_texts.empty());
}
} // namespace
