// The UI request channel and the emulation thread, without a window.
#include "session/EmulationThread.h"
#include "FrontendTestSupport.h"
#include "session/UiRequestChannel.h"
#include "support/BoardInside.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace qxtest;

namespace
{
TEST(UiRequestChannel, CallWaitsUntilTheUiThreadHasServedIt)
{
    CUiRequestChannel channel;
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    auto result = std::async(std::launch::async,
                             [&]
                             {
                                 return channel.Call(
                                     [&]
                                     {
                                         ranOn = std::this_thread::get_id();
                                         ran = true;
                                     });
                             });
    ASSERT_TRUE(WaitUntil([&] { return channel.PendingCount() == 1; }));
    EXPECT_FALSE(ran.load()); // nothing runs until the UI thread serves it
    channel.ServePending();
    EXPECT_TRUE(result.get());
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // A call on the UI thread itself runs at once.
    bool direct = false;
    EXPECT_TRUE(channel.Call([&] { direct = true; }));
    EXPECT_TRUE(direct);
}

TEST(UiRequestChannel, CancelReleasesAWaitingCallAndRefusesLaterOnesUntilReset)
{
    CUiRequestChannel channel;
    std::atomic<int> runs{0};
    auto waiting = std::async(std::launch::async, [&] { return channel.Call([&] { runs++; }); });
    ASSERT_TRUE(WaitUntil([&] { return channel.PendingCount() == 1; }));
    channel.Cancel();
    EXPECT_FALSE(waiting.get());
    EXPECT_FALSE(std::async(std::launch::async, [&] { return channel.Call([&] { runs++; }); }).get());
    channel.ServePending(); // the dropped requests never run
    EXPECT_EQ(runs.load(), 0);

    channel.Reset();
    auto again = std::async(std::launch::async, [&] { return channel.Call([&] { runs++; }); });
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            channel.ServePending();
            return again.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        }));
    EXPECT_TRUE(again.get());
    EXPECT_EQ(runs.load(), 1);
}

TEST(EmulationThread, TimerWaitIsSkippedWhileTheSoundOutputRunsLow)
{
    struct CASE
    {
        bool bSoundPaces;
        int nQueued;
        bool bWait;
    };
    const CASE cases[] = {
        {false, 0, true}, {false, 8, true}, // no sound: the timer paces
        {true, 0, false}, {true, 3, false}, // running low: the next frame at once
        {true, 4, true},  {true, 8, true},  // half full or more: the timer
    };
    for (const CASE& c : cases)
        EXPECT_EQ(CEmulationThread::WaitForTimer(c.bSoundPaces, c.nQueued, 8), c.bWait)
            << c.bSoundPaces << " " << c.nQueued;
}

class EmulationThreadBoard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AddBaseRoms(m_Roms);
        ASSERT_TRUE(m_Board.InitBoard());
    }
    CFixtureRoms m_Roms;
    CRecordingMessageBoxHost m_Boxes;
    CMotherBoard m_Board;
};

TEST_F(EmulationThreadBoard, RunsFramesWhileRunningAndOnlyRedrawsWhilePaused)
{
    CEmulationThread thread;
    std::atomic<int> afterFrame{0}, everyPass{0};
    thread.SetAfterFrame([&] { afterFrame++; });
    thread.SetEveryPass([&] { everyPass++; });
    ASSERT_TRUE(thread.Start(&m_Board, nullptr, nullptr));
    EXPECT_FALSE(thread.Start(&m_Board, nullptr, nullptr));
    ASSERT_TRUE(WaitUntil([&] { return thread.GetPassCount() >= 3; }));
    EXPECT_EQ(thread.GetFrameCount(), 0u); // the board is not running yet

    m_Board.RunCPU();
    ASSERT_TRUE(WaitUntil([&] { return thread.GetFrameCount() >= 3; }));
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(static_cast<uint64_t>(afterFrame.load()), thread.GetFrameCount());
    EXPECT_EQ(static_cast<uint64_t>(everyPass.load()), thread.GetPassCount());
    // The monitor's loop counts in R2 (it ran).
    EXPECT_NE(Inside(m_Board).m_CPU.m_R[2], 0);
    thread.Stop(); // a second stop does nothing
}

TEST_F(EmulationThreadBoard, FrameBoundaryWorkRunsOnTheThreadEvenWhileItWaitsForTheUi)
{
    CUiRequestChannel channel;
    channel.SetUiThread(std::this_thread::get_id());
    CEmulationThread thread;
    std::atomic<bool> askUi{true};
    // Every pass first asks the UI thread something and waits for the answer.
    thread.SetEveryPass(
        [&]
        {
            if (askUi)
                channel.Call([] {});
        });
    ASSERT_TRUE(thread.Start(&m_Board, nullptr, &channel));
    std::thread::id ranOn;
    // RunAtFrameBoundary serves the channel while it waits, so the pass can end.
    EXPECT_TRUE(thread.RunAtFrameBoundary([&] { ranOn = std::this_thread::get_id(); }));
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_NE(ranOn, std::thread::id());

    // Stopping while the thread waits in a call: the call is cancelled.
    ASSERT_TRUE(WaitUntil([&] { return channel.PendingCount() == 1; }));
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(channel.IsCancelled());

    // Without a thread, work runs at once on the caller.
    bool ran = false;
    thread.Post([&] { ran = true; });
    EXPECT_TRUE(ran);
}
} // namespace
