// Nothing re-enters the front end: a second start's command line that arrives
// while the running emulator shows a box or dialog in the middle of something
// (the tape routine's file dialog and its "cannot open" question, the error of
// a state load, the memory-access question) is kept, and started once that is
// over. Each case must neither hang nor trip the sanitizers, and its sender is
// told at once that the command line is held, while the box is still open.
// Every wait is for an event; the deadlines are only for a hang.
#include "FrontendTestSupport.h"
#include "board/BoardFactory.h"
#include "board/MotherBoard.h"
#include "session/UiMessageBoxHost.h"
#include "shell/SingleInstance.h"
#include "tape/Tape.h"

#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qxtest;
namespace fs = std::filesystem;

namespace
{
enum MODAL
{
    TAPE_CHOOSER,     // the tape routine asks for a file (and then says it cannot open none)
    TAPE_CANNOT_OPEN, // the tape routine's "cannot open" question
    STATE_LOAD_ERROR, // a state file that does not load
    ACCESS_QUESTION,  // the memory-access question of the emulation thread
};

const char* ModalName(MODAL m)
{
    switch (m)
    {
    case TAPE_CHOOSER:
        return "TapeChooser";
    case TAPE_CANNOT_OPEN:
        return "TapeCannotOpen";
    case STATE_LOAD_ERROR:
        return "StateLoadError";
    default:
        return "AccessQuestion";
    }
}

QMessageBox* OpenBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// Only a hang reaches these.
constexpr int kSenderDeadlineMs = kHangLimitMs;
constexpr int kWaitMs = kHangLimitMs;

class ReentryTest : public CMainWindowTest<::testing::TestWithParam<std::tuple<MODAL, char>>>
{
protected:
    void SetUp() override
    {
        // The real boxes, as the program shows them (the test installs them).
        m_Boxes.reset();
        g_Config.m_strProgramDir = Files("").string();
        g_Config.m_bEmulateLoadTape = true;
        g_Config.m_bUseSavesDir = false;

        // A good state file, saved by a board of the banded monitor.
        std::unique_ptr<CMotherBoard> saver = CreateMotherBoard(BOARD_10);
        ASSERT_TRUE(saver->InitBoard());
        ASSERT_EQ(saver->SaveStateFile(Files("good.msf").string(), nullptr, 0, 0), MSF_OK);
        // One that opens but does not load: a header without blocks.
        WriteFile(Files("bad.msf"), WordsToBytes({0, 1, 12, 0, 1, 0}));
        WriteFile(Files("game.bin"), {0x00, 0x06, 3, 0, 1, 2, 3}); // 3 bytes at 03000
        CTape tape;
        ASSERT_TRUE(tape.ResizeWaveBuffer(int64_t{CTape::kSampleRate} * 4));
        ASSERT_TRUE(tape.SaveWaveFile(Files("tape.wav").string()));

        switch (Modal())
        {
        case TAPE_CHOOSER:
            UseMonitor(TapeReaderMonitor(""));
            break;
        case TAPE_CANNOT_OPEN:
            UseMonitor(TapeReaderMonitor("NOPE"));
            break;
        case STATE_LOAD_ERROR:
            break;
        case ACCESS_QUESTION:
            UseMonitor(RomWriterMonitor());
            g_Config.m_bShowAccessViolationDialog = true;
            break;
        }
        const char option = std::get<1>(GetParam());
        const char* file = option == 't' ? "tape.wav" : option == 'b' ? "game.bin" : "good.msf";
        m_Args = {"qx", QString("/%1").arg(option), QString::fromStdString(Files(file).string())};
    }
    void TearDown() override
    {
        if (m_Sender.joinable())
            m_Sender.join();
        CMainWindowTest::TearDown();
    }
    MODAL Modal() const { return std::get<0>(GetParam()); }
    fs::path Files(const char* name) const { return m_Files / name; }

    void StartSender()
    {
        if (m_bSent.exchange(true))
            return;
        m_Sender = std::thread(
            [this]
            {
                CSingleInstance sender(m_Run.Path());
                m_nResult = int(sender.SendToOwner(m_Args, "/", kSenderDeadlineMs));
            });
    }
    // The command line is kept, and the sender has had its answer (while the
    // box is still open).
    bool SenderAnswered()
    {
        if (m_pFrame->Session().Guard().HeldCount() >= 1)
            m_bWasHeld = true;
        return m_bWasHeld && m_nResult.load() >= 0;
    }

    PrivateDir m_Run;
    CTempFolder m_Files;
    QStringList m_Args;
    std::thread m_Sender;
    std::atomic<bool> m_bSent{false};
    std::atomic<int> m_nResult{-1};
    bool m_bWasHeld = false;
    bool m_bAnsweredWhileOpen = false;
};

TEST_P(ReentryTest, HandOverDuringTheBoxIsKeptAndStartedAfterIt)
{
    const char option = std::get<1>(GetParam());
    Watchdog dog(std::string(ModalName(Modal())) + " with /" + option, std::chrono::seconds(240));
    m_Host.Install(); // the real boxes, as the program shows them

    m_pInstance = std::make_shared<CSingleInstance>(m_Run.Path());
    CMainFrame& frame = Frame();
    frame.Session().TapeRoutine().SetFileChooser(
        [&](bool, const QString&)
        {
            StartSender();
            EXPECT_TRUE(WaitUntil([&] { return SenderAnswered(); }, kWaitMs));
            m_bAnsweredWhileOpen = true;
            return QString(); // cancelled: the "cannot open" question follows
        });
    // Whatever box opens, even inside the first start (the start routine sets
    // the machine going at a frame boundary, and a tape read that asks at once
    // asks there): the hand-over is sent from inside it, and the box is closed
    // (as cancelled) once the command line is kept and its sender answered.
    CMotherBoard* before = nullptr; // the board the box opened over
    bool bBoardKept = true;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout,
                     [&]
                     {
                         QMessageBox* box = OpenBox();
                         if (!box)
                             return;
                         if (!before)
                             before = frame.Board();
                         if (!m_bSent)
                         {
                             StartSender();
                             return;
                         }
                         // (A state load has the old board aside until it knows.) A
                         // box once the kept command line has started is its own.
                         if (Modal() != STATE_LOAD_ERROR &&
                             (!m_bWasHeld || frame.Session().Guard().HeldCount() > 0))
                             bBoardKept = bBoardKept && frame.Board() == before;
                         if (!SenderAnswered())
                             return;
                         m_bAnsweredWhileOpen = true;
                         // The boards made afterwards do not ask again.
                         g_Config.m_bShowAccessViolationDialog = false;
                         box->done(-1);
                     });
    poll.start();
    ASSERT_TRUE(frame.Create({"qx"}));
    ASSERT_TRUE(m_pInstance->IsOwner());
    frame.show();
    if (!before)
        before = frame.Board();
    if (Modal() == STATE_LOAD_ERROR)
    {
        EXPECT_FALSE(frame.Session().LoadStateFile(QString::fromStdString(Files("bad.msf").string())));
        EXPECT_EQ(frame.Board(), before); // the machine that ran goes on
    }
    ASSERT_TRUE(WaitUntil([&] { return m_nResult.load() >= 0; }, kWaitMs));
    m_Sender.join();
    // The sender was told at once, and went; the command line runs once the box
    // is closed and what opened it is over.
    EXPECT_EQ(m_nResult.load(), CSingleInstance::HAND_OVER_HELD);
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            return m_bAnsweredWhileOpen && frame.Session().Guard().HeldCount() == 0 &&
                   !frame.Session().Guard().IsBusy();
        },
        kWaitMs));
    poll.stop();

    EXPECT_TRUE(m_bWasHeld);
    EXPECT_TRUE(bBoardKept);
    EXPECT_EQ(frame.Session().Guard().HeldCount(), 0);
    EXPECT_FALSE(frame.Session().Guard().IsBusy());
    ASSERT_NE(frame.Board(), nullptr);
    EXPECT_TRUE(frame.Session().EmulationThread().IsRunning());
    switch (option)
    {
    case 't':
        EXPECT_EQ(frame.Board(), before);
        EXPECT_EQ(frame.Session().Tape().GetSampleCount(), CTape::kSampleRate);
        EXPECT_TRUE(frame.Session().Tape().IsPlaying());
        break;
    case 'b':
        EXPECT_NE(frame.Board(), before);
        EXPECT_EQ(frame.Board()->GetBoardType(), BOARD_10);
        EXPECT_EQ(g_Config.m_strProgramDir, m_Files.Path());
        if (Modal() == TAPE_CHOOSER || Modal() == TAPE_CANNOT_OPEN)
        {
            // The new machine reads it through its tape routine.
            EXPECT_TRUE(WaitUntil([&] { return frame.PendingBin().isEmpty(); }, kWaitMs));
            frame.Session().StopEmulationThread();
            EXPECT_EQ(frame.Board()->GetByteIndirect(03000), 1);
            EXPECT_EQ(frame.Board()->GetByteIndirect(03002), 3);
        }
        break;
    case 'm':
        EXPECT_NE(frame.Board(), before);
        // The loaded state runs, also after the answer Abort stopped the machine.
        EXPECT_TRUE(frame.Board()->IsRunning());
        break;
    }
    EXPECT_EQ(OpenBox(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    EveryBoxAndOption, ReentryTest,
    ::testing::Combine(::testing::Values(TAPE_CHOOSER, TAPE_CANNOT_OPEN, STATE_LOAD_ERROR, ACCESS_QUESTION),
                       ::testing::Values('t', 'b', 'm')),
    [](const auto& info)
    { return std::string(ModalName(std::get<0>(info.param))) + "_" + std::get<1>(info.param); });

// A command line handed over while the running emulator is still starting (its
// missing-ROM report, say) is kept and started once its window is there.
class HandOverBeforeTheWindow : public CMainWindowTest<>
{
};

TEST_F(HandOverBeforeTheWindow, IsKeptAndStartedOnceTheFrameExists)
{
    PrivateDir run;
    CTempFolder files;
    CTape tape;
    ASSERT_TRUE(tape.ResizeWaveBuffer(int64_t{CTape::kSampleRate} * 4 * 2));
    ASSERT_TRUE(tape.SaveWaveFile((files / "early.wav").string()));

    m_pInstance = std::make_shared<CSingleInstance>(run.Path());
    ASSERT_TRUE(m_pInstance->TryOwn());
    std::atomic<int> result{-1};
    std::thread sender(
        [&]
        {
            CSingleInstance second(run.Path());
            result = int(second.SendToOwner(
                {"qx", "/t", QString::fromStdString((files / "early.wav").string())}, "/", kHangLimitMs));
        });
    // Taken, but nobody is there to start it yet.
    ASSERT_TRUE(WaitUntil([&] { return m_pInstance->ReceivedCount() == 1; }));
    EXPECT_EQ(result.load(), -1);

    CMainFrame& frame = Frame();
    ASSERT_TRUE(frame.Create({"qx"}));
    ASSERT_TRUE(WaitUntil([&] { return result.load() >= 0; }));
    sender.join();
    EXPECT_EQ(result.load(), CSingleInstance::HAND_OVER_NOT_STARTED);
    EXPECT_EQ(frame.Session().Tape().GetSampleCount(), CTape::kSampleRate * 2);
    // Gone before the lock's folder is.
    m_pFrame.reset();
    m_pInstance.reset();
}
} // namespace
