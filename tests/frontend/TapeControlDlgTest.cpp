// The tape pane on a running fixture board: what the machine plays out of its
// tape port is recorded into the main frame's tape, stopped by a button or by
// its detected end, and saved by the name's extension.
#include "tapetools/TapeControlDlg.h"
#include "FrontendTestSupport.h"
#include "base/FrontendStrings.h"
#include "commands/CommandTable.h"
#include "session/UiMessageBoxHost.h"
#include "support/Files.h"
#include "support/TapeSignals.h"
#include "support/TempFolder.h"
#include "support/Umask.h"
#include "text/MachineCharset.h"

#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

using namespace qxtest;

namespace
{
class TapeControlDlgTest : public CMainWindowTest<>
{
protected:
    void SetUp() override
    {
        m_bSaved[0] = g_Config.m_bEmulateSaveTape;
        m_bSaved[1] = g_Config.m_bSpeaker;
        m_bSaved[2] = g_Config.m_bCovox;
        m_bSaved[3] = g_Config.m_bAY8910;
        // Only the tape is heard: the recording is what the tape plays.
        g_Config.m_bSpeaker = false;
        g_Config.m_bCovox = false;
        g_Config.m_bAY8910 = false;
        g_Config.m_bEmulateSaveTape = false;
        ASSERT_TRUE(Frame().Create());
        m_pPane = m_pFrame->TapeControl();
        ASSERT_NE(m_pPane, nullptr);
        m_pPane->SetSaveChooser(
            [this](const QString& folder)
            {
                // A second start's tape must wait until the recording is saved.
                m_bBusyWhileAsked = m_pFrame->Session().Guard().IsBusy();
                m_Folders << folder;
                return m_Answers.isEmpty() ? QString() : m_Answers.takeFirst();
            });

        const std::string bin = m_Tapes.Path() + "GAME.bin";
        WriteFile(bin, ProgramFileBytes(01000, m_Data));
        CTape tape;
        TAPE_RECORD_INFO record;
        ASSERT_TRUE(tape.LoadBinFile(bin, record));
        ASSERT_TRUE(tape.SaveTapFile(m_Tapes.Path() + "GAME.tap"));
    }
    void TearDown() override
    {
        CMainWindowTest::TearDown();
        g_Config.m_bEmulateSaveTape = m_bSaved[0];
        g_Config.m_bSpeaker = m_bSaved[1];
        g_Config.m_bCovox = m_bSaved[2];
        g_Config.m_bAY8910 = m_bSaved[3];
    }
    QString Path(const char* name) const { return QString::fromStdString(m_Tapes.Path()) + name; }
    void PlayGame() { ASSERT_TRUE(m_pFrame->Session().LoadTape(Path("GAME.tap"))); }
    // The program the saved file holds, as the tape decoder finds it.
    std::vector<uint8_t> ProgramIn(const QString& path, bool wave) const
    {
        CTape tape;
        const bool loaded =
            wave ? tape.LoadWaveFile(path.toStdString()) : tape.LoadTapFile(path.toStdString());
        TAPE_RECORD_INFO record;
        if (!loaded || !tape.FindRecord(record, false))
            return {};
        return tape.GetProgramData();
    }

    const std::vector<uint8_t> m_Data = {1, 2, 3, 0377, 0200, 0177, 0, 42};
    CTempFolder m_Tapes{"qx-tapepane"};
    CTapeControlDlg* m_pPane = nullptr;
    QStringList m_Answers;
    QStringList m_Folders;
    bool m_bSaved[4] = {};
    bool m_bBusyWhileAsked = false;
};
} // namespace

TEST_F(TapeControlDlgTest, RecordStopAndSaveAsUpperCaseWavThroughTheRunningBoard)
{
    EXPECT_EQ(m_pFrame->Pane(ID_VIEW_TAPE_PANE)->widget(), m_pPane);
    // The buttons follow the tape-save emulation option; so does the record key,
    // and both say why they do nothing.
    g_Config.m_bEmulateSaveTape = true;
    m_pFrame->UpdateCommandStates();
    EXPECT_FALSE(m_pPane->RecordButton()->isEnabled());
    EXPECT_EQ(m_pPane->RecordButton()->toolTip(), QxText(IDS_TAPE_RECORD_BLOCKED));
    m_pFrame->Action(ID_TAPE_RECORD)->trigger();
    EXPECT_FALSE(m_pFrame->Session().Tape().IsRecording());
    ASSERT_EQ(m_Boxes->m_texts.size(), 1u);
    EXPECT_EQ(QString::fromStdString(m_Boxes->m_texts[0]), QxText(IDS_TAPE_RECORD_BLOCKED));
    EXPECT_NE(m_Boxes->m_texts[0].find("Эмулировать сохранение на ленту"), std::string::npos);
    m_Boxes->Clear();
    g_Config.m_bEmulateSaveTape = false;
    m_pFrame->UpdateCommandStates();
    ASSERT_TRUE(m_pPane->RecordButton()->isEnabled());
    EXPECT_EQ(m_pPane->RecordButton()->toolTip(), "Запись на ленту (Alt+R)");

    m_pPane->SetAutoDetection(false, false);
    m_pFrame->Action(ID_TAPE_RECORD)->trigger(); // Alt+R
    EXPECT_TRUE(m_pPane->RecordButton()->isChecked());
    EXPECT_TRUE(m_pFrame->Session().Tape().IsRecording());
    PlayGame();
    ASSERT_TRUE(WaitUntil([&] { return !m_pFrame->Session().Tape().IsPlaying(); }, 60000));

    // A name in capitals still ends in ".wav": a WAV file.
    m_Answers = {Path("REC.WAV")};
    m_pPane->StopButton()->click();
    EXPECT_FALSE(m_pPane->RecordButton()->isChecked());
    EXPECT_FALSE(m_pFrame->Session().Tape().IsRecording());
    ASSERT_EQ(m_Folders.size(), 1);
    EXPECT_TRUE(m_bBusyWhileAsked);
    EXPECT_FALSE(m_pFrame->Session().Guard().IsBusy());
    EXPECT_EQ(ProgramIn(Path("REC.WAV"), true), m_Data);
    EXPECT_TRUE(ProgramIn(Path("REC.WAV"), false).empty());
    // The same recording packed keeps the program too, though it ends in silence.
    ASSERT_TRUE(m_pPane->SaveRecording(Path("REC.tap")));
    EXPECT_EQ(ProgramIn(Path("REC.tap"), false), m_Data);
    EXPECT_TRUE(m_Boxes->m_texts.empty());
    // The next question starts in the folder of this answer.
    EXPECT_EQ(m_pPane->SaveFolder(), QString::fromStdString(m_Tapes.Path()).chopped(1));
}

TEST_F(TapeControlDlgTest, DetectedEndPopsTheButtonAndAFailedSaveIsAskedAgain)
{
    m_pPane->SetAutoDetection(true, true);
    EXPECT_TRUE(g_Config.m_bTapeAutoStartDetection.load());
    EXPECT_FALSE(m_pPane->IsCheckingRecording()); // an idle pane has nothing to check
    m_pPane->RecordButton()->click();
    ASSERT_TRUE(m_pFrame->Session().Tape().IsRecording());
    EXPECT_TRUE(m_pPane->IsCheckingRecording());
    EXPECT_TRUE(m_pFrame->Session().Tape().IsAutoStartPending());
    PlayGame();

    // The silence after the program ends the recording; the pane notices it,
    // and the first answer cannot be written: the box, then the question again.
    m_Answers = {Path("no/such/folder/x.tap"), Path("x.tap")};
    ASSERT_TRUE(WaitUntil([&] { return m_Folders.size() == 2; }, 60000));
    EXPECT_FALSE(m_pPane->RecordButton()->isChecked());
    EXPECT_FALSE(m_pPane->IsCheckingRecording());
    ASSERT_EQ(m_Boxes->m_texts.size(), 1u);
    EXPECT_NE(m_Boxes->m_texts[0].find("no/such/folder/x.tap"), std::string::npos);
    EXPECT_EQ(m_Boxes->m_flags[0], unsigned{MB_OK | MB_ICONERROR});
    EXPECT_EQ(ProgramIn(Path("x.tap"), false), m_Data);
}

TEST_F(TapeControlDlgTest, StopWhileOnlyPlayingEndsThePlaybackWithoutAQuestion)
{
    PlayGame();
    ASSERT_TRUE(m_pFrame->Session().Tape().IsPlaying());
    m_pPane->StopButton()->click();
    EXPECT_FALSE(m_pFrame->Session().Tape().IsPlaying());
    QApplication::processEvents();
    EXPECT_TRUE(m_Folders.isEmpty());
}

namespace
{
constexpr int kFrame = 882; // what the board hands over after each emulated frame

// The pane on a tape of its own, recording what the test plays into it as the
// board does, and saving through the pane's own question.
class TapeControlRecordingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Pane.SetTape(&m_Tape, {});
        m_Pane.SetSaveChooser(
            [this](const QString&)
            {
                m_nAsked++;
                return m_strAnswer;
            });
    }
    void Record(bool autoStart, bool autoEnd)
    {
        m_Pane.SetAutoDetection(autoStart, autoEnd);
        m_Pane.RecordButton()->click();
        ASSERT_TRUE(m_Tape.IsRecording());
    }
    // The machine's output, frame by frame, for as long as the recording runs.
    void Play(const std::vector<int16_t>& values)
    {
        for (size_t at = 0; at + 2 * kFrame <= values.size() && m_Tape.IsRecording(); at += 2 * kFrame)
            m_Tape.RecordFrame(kFrame * 4, values.data() + at);
    }
    // Ends the recording as the user or the detected end does: the stop button,
    // or the pane's check that pops the record button.
    void Stop()
    {
        if (m_Tape.IsRecording())
            m_Pane.StopButton()->click();
        else
            m_Pane.OnTimer();
        EXPECT_FALSE(m_Pane.RecordButton()->isChecked());
    }
    std::string Path(const std::string& name) const { return m_Dir.Path() + name; }
    // The program and the tape name a saved file loads back to; empty when none.
    static std::pair<std::vector<uint8_t>, std::string> Loaded(const std::string& path)
    {
        CTape tape;
        const bool wave = path.substr(path.size() - 4) == ".wav";
        TAPE_RECORD_INFO record;
        if (!(wave ? tape.LoadWaveFile(path) : tape.LoadTapFile(path)) || !tape.FindRecord(record, false))
            return {};
        return {tape.GetProgramData(), MachineNameToString(record.name)};
    }

    CTempFolder m_Dir{"qx-tapepane"};
    CRecordingMessageBoxHost m_Boxes;
    CTape m_Tape;
    CTapeControlDlg m_Pane;
    QString m_strAnswer;
    int m_nAsked = 0;
};
} // namespace

TEST_F(TapeControlRecordingTest, PackedTapeAndWaveOfARecordingLoadBackToTheSameProgram)
{
    // The machine's tape signal at our coder's levels (0 and 0x7FFF), which is
    // what the board records when a tape file plays into it.
    const std::vector<uint8_t> data = PatternBytes(100, 7);
    const std::vector<int16_t> program = CoderSignal(01000, data, "GAME");
    const size_t trailPilot = 256 * 17 * 2;
    // clang-format off
    const struct
    {
        const char* what;
        bool autoStart, autoEnd;
        bool midTone; // stopped inside the tone after the program, no silence
    } cases[] = {
        {"ends-in-silence", false, false, false},
        {"ends-mid-tone",   false, false, true},
        {"auto-start-end",  true,  true,  false},
    };
    // clang-format on
    CUmask umask(027); // what the files get follows it
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<int16_t> played;
        AppendSilence(played, 44100 / 2);
        if (c.midTone)
            played.insert(played.end(), program.begin(), program.end() - trailPilot / 2);
        else
        {
            AppendSignal(played, program);
            AppendSilence(played, 44100);
        }
        Record(c.autoStart, c.autoEnd);
        Play(played);
        EXPECT_EQ(m_Tape.IsRecording(), !c.autoEnd);
        m_nAsked = 0;
        m_strAnswer = QString::fromStdString(Path(std::string(c.what) + ".tap"));
        Stop();
        EXPECT_EQ(m_nAsked, 1);
        ASSERT_TRUE(m_Pane.SaveRecording(QString::fromStdString(Path(std::string(c.what) + ".wav"))));
        for (const char* kind : {".tap", ".wav"})
        {
            const std::string file = Path(c.what + std::string(kind));
            const auto [bytes, name] = Loaded(file);
            EXPECT_EQ(bytes, data) << kind;
            EXPECT_EQ(name, "GAME            ") << kind;
            EXPECT_EQ(FileMode(file), mode_t{0640}) << kind;
        }
    }
    EXPECT_TRUE(m_Boxes.m_texts.empty());
}

TEST_F(TapeControlRecordingTest, AnEmptyRecordingIsRefusedAndOneWithoutAProgramIsAskedAbout)
{
    const QString empty = QxText(IDS_TAPE_EMPTY);
    const std::vector<int16_t> nothing;
    std::vector<int16_t> silence;
    AppendSilence(silence, 44100);
    // A tone, but no tape header in it.
    std::vector<int16_t> tone;
    for (int i = 0; i < 44100; i++)
    {
        const int16_t v = (i / 20) % 2 ? 0x7FFF : 0;
        tone.insert(tone.end(), {v, v});
    }
    // clang-format off
    const struct
    {
        const char* what;
        bool autoStart, autoEnd;
        const std::vector<int16_t>& played;
        std::vector<int> answers; // to the boxes
        QString box;
        int asked;
    } cases[] = {
        {"auto end on a silent machine",  false, true,  silence, {},     empty + "\n" + QxText(IDS_TAPE_EMPTY_AUTO_END),   0},
        {"a start never heard",           true,  true,  silence, {},     empty + "\n" + QxText(IDS_TAPE_EMPTY_AUTO_START), 0},
        {"stopped before a frame",        false, false, nothing, {},     empty,                                            0},
        {"no program, not wanted",        false, false, tone,    {IDNO},  QxText(IDS_TAPE_NO_PROGRAM),                      0},
        {"no program, saved anyway",      false, false, tone,    {IDYES}, QxText(IDS_TAPE_NO_PROGRAM),                      1},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Boxes.Clear();
        m_Boxes.m_answers.assign(c.answers.begin(), c.answers.end());
        m_nAsked = 0;
        const std::string file = Path(std::string(c.what) + ".tap");
        m_strAnswer = QString::fromStdString(file);
        Record(c.autoStart, c.autoEnd);
        Play(c.played);
        Stop();
        ASSERT_EQ(m_Boxes.m_texts.size(), 1u);
        EXPECT_EQ(QString::fromStdString(m_Boxes.m_texts[0]), c.box);
        EXPECT_EQ(m_nAsked, c.asked);
        EXPECT_EQ(std::filesystem::exists(file), c.asked == 1);
    }
    EXPECT_EQ(m_Boxes.m_flags.back(), unsigned{MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2});
}

namespace
{
class TapePaneTest : public CMainWindowTest<>
{
protected:
    void TearDown() override
    {
        CMainWindowTest::TearDown();
        g_Config.m_bEmulateSaveTape = m_bSaved[0];
        g_Config.m_bTapeAutoStartDetection = m_bSaved[1];
    }
    const bool m_bSaved[2] = {g_Config.m_bEmulateSaveTape, g_Config.m_bTapeAutoStartDetection};
};
} // namespace

TEST_F(TapePaneTest, TheRecorderIsMadeWhenThePaneFirstShowsWithTheSettingsOfThen)
{
    ASSERT_TRUE(Frame().Create());
    m_pFrame->show();
    QDockWidget* pDock = m_pFrame->Pane(ID_VIEW_TAPE_PANE);
    ASSERT_NE(pDock, nullptr);
    EXPECT_EQ(m_pFrame->findChild<CTapeControlDlg*>(), nullptr);

    // Changed before the pane shows: the recorder starts from the settings of
    // then. Shown as the user shows it (its key, the menu).
    g_Config.m_bEmulateSaveTape = true;
    g_Config.m_bTapeAutoStartDetection = !m_bSaved[1];
    pDock->toggleViewAction()->trigger();
    auto* pPane = qobject_cast<CTapeControlDlg*>(pDock->widget());
    ASSERT_NE(pPane, nullptr);
    EXPECT_EQ(m_pFrame->TapeControl(), pPane);
    EXPECT_FALSE(pPane->RecordButton()->isEnabled());
    EXPECT_EQ(pPane->findChild<QCheckBox*>("AutoStart")->isChecked(), !m_bSaved[1]);
    // The pane takes the height its recorder asks for, not the empty pane's;
    // so does it in the next window, which shows it from the saved state.
    for (int window = 0; window < 2; window++)
    {
        ASSERT_TRUE(WaitUntil([&] { return pPane->isVisible() && pPane->height() > 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(pPane->height(), pPane->sizeHint().height()) << window;
        if (window == 1)
            break;
        m_pFrame->close(); // saves the window state
        NewFrame().show();
        pPane = qobject_cast<CTapeControlDlg*>(m_pFrame->Pane(ID_VIEW_TAPE_PANE)->widget());
        ASSERT_NE(pPane, nullptr);
    }
}
