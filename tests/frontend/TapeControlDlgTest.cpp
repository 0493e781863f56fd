// The tape pane on a running fixture board: what the machine plays out of its
// tape port is recorded into the main frame's tape, stopped by a button or by
// its detected end, and saved by the name's extension.
#include "tape/TapeControlDlg.h"
#include "FrontendTestSupport.h"
#include "app/CommandTable.h"
#include "app/UiMessageBoxHost.h"
#include "base/FrontendStrings.h"
#include "support/Files.h"
#include "support/TapeSignals.h"
#include "support/TempFolder.h"

#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace qxtest;

namespace
{
class TapeControlDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetFrontendSettings();
        m_bSaved[0] = g_Config.m_bEmulateSaveTape;
        m_bSaved[1] = g_Config.m_bSpeaker;
        m_bSaved[2] = g_Config.m_bCovox;
        m_bSaved[3] = g_Config.m_bAY8910;
        // Only the tape is heard: the recording is what the tape plays.
        g_Config.m_bSpeaker = false;
        g_Config.m_bCovox = false;
        g_Config.m_bAY8910 = false;
        g_Config.m_bEmulateSaveTape = false;
        AddBaseRomsWith(m_Roms, BandsMonitor());
        m_pFrame = MakeFrame(&m_Host, m_State);
        ASSERT_TRUE(m_pFrame->Create());
        m_pPane = m_pFrame->TapeControl();
        ASSERT_NE(m_pPane, nullptr);
        m_pPane->SetSaveChooser(
            [this](const QString& folder)
            {
                // A second start's tape must wait until the recording is saved.
                m_bBusyWhileAsked = m_pFrame->Guard().IsBusy();
                m_Folders << folder;
                return m_Answers.isEmpty() ? QString() : m_Answers.takeFirst();
            });

        const std::string bin = m_Dir.Path() + "GAME.bin";
        WriteFile(bin, ProgramFileBytes(01000, m_Data));
        CTape tape;
        TAPE_RECORD_INFO record;
        ASSERT_TRUE(tape.LoadBinFile(bin, record));
        ASSERT_TRUE(tape.SaveTapFile(m_Dir.Path() + "GAME.tap"));
    }
    void TearDown() override
    {
        m_pFrame.reset();
        g_Config.m_bEmulateSaveTape = m_bSaved[0];
        g_Config.m_bSpeaker = m_bSaved[1];
        g_Config.m_bCovox = m_bSaved[2];
        g_Config.m_bAY8910 = m_bSaved[3];
        ResetFrontendSettings();
    }
    QString Path(const char* name) const { return QString::fromStdString(m_Dir.Path()) + name; }
    void PlayGame() { ASSERT_TRUE(m_pFrame->LoadTape(Path("GAME.tap"))); }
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
    CTempFolder m_Dir{"qx-tapepane"};
    CTempFolder m_State;
    CFixtureRoms m_Roms;
    CRecordingMessageBoxHost m_Boxes;
    CUiMessageBoxHost m_Host;
    std::unique_ptr<CMainFrame> m_pFrame;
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
    // The buttons follow the tape-save emulation option; so does the record key.
    g_Config.m_bEmulateSaveTape = true;
    m_pFrame->UpdateCommandStates();
    EXPECT_FALSE(m_pPane->RecordButton()->isEnabled());
    m_pFrame->Action(ID_TAPE_RECORD)->trigger();
    EXPECT_FALSE(m_pFrame->Tape().IsRecording());
    g_Config.m_bEmulateSaveTape = false;
    m_pFrame->UpdateCommandStates();
    ASSERT_TRUE(m_pPane->RecordButton()->isEnabled());

    m_pPane->SetAutoDetection(false, false);
    m_pFrame->Action(ID_TAPE_RECORD)->trigger(); // Alt+R
    EXPECT_TRUE(m_pPane->RecordButton()->isChecked());
    EXPECT_TRUE(m_pFrame->Tape().IsRecording());
    PlayGame();
    ASSERT_TRUE(WaitUntil([&] { return !m_pFrame->Tape().IsPlaying(); }, 60000));

    // A name in capitals still ends in ".wav": a WAV file.
    m_Answers = {Path("REC.WAV")};
    m_pPane->StopButton()->click();
    EXPECT_FALSE(m_pPane->RecordButton()->isChecked());
    EXPECT_FALSE(m_pFrame->Tape().IsRecording());
    ASSERT_EQ(m_Folders.size(), 1);
    EXPECT_TRUE(m_bBusyWhileAsked);
    EXPECT_FALSE(m_pFrame->Guard().IsBusy());
    EXPECT_EQ(ProgramIn(Path("REC.WAV"), true), m_Data);
    EXPECT_TRUE(ProgramIn(Path("REC.WAV"), false).empty());
    // The next question starts in the folder of this answer.
    EXPECT_EQ(m_pPane->SaveFolder(), QString::fromStdString(m_Dir.Path()).chopped(1));
}

TEST_F(TapeControlDlgTest, DetectedEndPopsTheButtonAndAFailedSaveIsAskedAgain)
{
    m_pPane->SetAutoDetection(true, true);
    EXPECT_TRUE(g_Config.m_bTapeAutoStartDetection.load());
    EXPECT_FALSE(m_pPane->IsCheckingRecording()); // an idle pane has nothing to check
    m_pPane->RecordButton()->click();
    ASSERT_TRUE(m_pFrame->Tape().IsRecording());
    EXPECT_TRUE(m_pPane->IsCheckingRecording());
    EXPECT_TRUE(m_pFrame->Tape().IsAutoStartPending());
    PlayGame();

    // The silence after the program ends the recording; the pane notices it,
    // and the first answer cannot be written: the box, then the question again.
    m_Answers = {Path("no/such/folder/x.tap"), Path("x.tap")};
    ASSERT_TRUE(WaitUntil([&] { return m_Folders.size() == 2; }, 60000));
    EXPECT_FALSE(m_pPane->RecordButton()->isChecked());
    EXPECT_FALSE(m_pPane->IsCheckingRecording());
    ASSERT_EQ(m_Boxes.m_texts.size(), 1u);
    EXPECT_NE(m_Boxes.m_texts[0].find("no/such/folder/x.tap"), std::string::npos);
    EXPECT_EQ(m_Boxes.m_flags[0], unsigned{MB_OK | MB_ICONERROR});
    EXPECT_EQ(ProgramIn(Path("x.tap"), false), m_Data);
}

TEST_F(TapeControlDlgTest, StopWhileOnlyPlayingEndsThePlaybackWithoutAQuestion)
{
    PlayGame();
    ASSERT_TRUE(m_pFrame->Tape().IsPlaying());
    m_pPane->StopButton()->click();
    EXPECT_FALSE(m_pFrame->Tape().IsPlaying());
    QApplication::processEvents();
    EXPECT_TRUE(m_Folders.isEmpty());
}
