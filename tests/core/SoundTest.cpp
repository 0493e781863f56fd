// The sound output: buffer hand-over, conversion, waiting for the device.
#include "sound/QxSound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// What the device saw; it outlives the device, which dies with the sound output.
struct DeviceLog
{
    void Finish(int n = 1) { nFree.fetch_add(n); }
    std::vector<int16_t> Buffer(size_t i)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return buffers.at(i);
    }
    size_t BufferCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return buffers.size();
    }

    bool bFailOpen = false;
    WAVE_OUT_FORMAT format;
    std::atomic<int> nFree{0};
    std::atomic<int> nRejected{0};
    std::atomic<uint32_t> nVolume{0};
    std::atomic<int> nFreeAtClose{-1};
    std::atomic<int> nPriorityRaised{0};
    std::mutex mutex;
    std::vector<std::vector<int16_t>> buffers;
};

// A device that holds every buffer until the test gives it back.
class CHoldingWaveDevice : public CWaveDevice
{
public:
    explicit CHoldingWaveDevice(std::shared_ptr<DeviceLog> log) : m_Log(std::move(log)) {}
    bool Open(const WAVE_OUT_FORMAT& format) override
    {
        if (m_Log->bFailOpen)
            return false;
        m_Log->format = format;
        m_Log->nFree = format.nBufferCount;
        return true;
    }
    bool Write(const int16_t* p, size_t n) override
    {
        if (m_Log->nFree.load() == 0 || n != static_cast<size_t>(m_Log->format.nValuesPerBuffer))
        {
            m_Log->nRejected++;
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(m_Log->mutex);
            m_Log->buffers.emplace_back(p, p + n);
        }
        m_Log->nFree.fetch_sub(1);
        return true;
    }
    int GetFreeBufferCount() const override { return m_Log->nFree.load(); }
    void SetVolume(uint32_t volume) override { m_Log->nVolume = volume; }
    void RaiseCallerPriority() override { m_Log->nPriorityRaised++; }
    void Close() override { m_Log->nFreeAtClose = m_Log->nFree.load(); }

private:
    std::shared_ptr<DeviceLog> m_Log;
};

struct SoundFixture : ::testing::Test
{
    SoundFixture() { m_pSound = std::make_unique<CQxSound>(std::make_unique<CHoldingWaveDevice>(m_pLog)); }
    ~SoundFixture() override
    {
        m_pLog->nFree = 8; // everything played: the close does not wait
        m_pSound.reset();
    }
    // One tick whose left sample is n and right sample is -n.
    void Tick(int n)
    {
        m_pSound->m_fAccLeft = n / 65536.0;
        m_pSound->m_fAccRight = -n / 65536.0;
        int16_t l, r;
        m_pSound->OutputSample(l, r);
    }
    void Frames(int first, int count)
    {
        for (int i = 0; i < count; i++)
            Tick((first + i) % 30000);
    }

    std::shared_ptr<DeviceLog> m_pLog = std::make_shared<DeviceLog>();
    std::unique_ptr<CQxSound> m_pSound;
};

TEST_F(SoundFixture, OpensWithTheFormatAndHalfVolume)
{
    ASSERT_TRUE(m_pSound->IsOpen());
    EXPECT_EQ(m_pLog->format.nSamplesPerSec, 44100);
    EXPECT_EQ(m_pLog->format.nChannels, 2);
    EXPECT_EQ(m_pLog->format.nBitsPerSample, 16);
    EXPECT_EQ(m_pLog->format.nBufferCount, 8);
    EXPECT_EQ(m_pLog->format.nValuesPerBuffer, 1322);
    EXPECT_EQ(m_pLog->nVolume.load(), 0x7FFF7FFFu);
}

TEST_F(SoundFixture, HandsOverEachBufferAtItsLastValue)
{
    Frames(0, 660);
    EXPECT_EQ(m_pLog->BufferCount(), 0u);
    Tick(660); // values 1321 and 1322 fill the buffer
    ASSERT_EQ(m_pLog->BufferCount(), 1u);
    std::vector<int16_t> b = m_pLog->Buffer(0);
    ASSERT_EQ(b.size(), 1322u);
    for (int i = 0; i < 661; i++)
    {
        ASSERT_EQ(b[2 * i], i) << i;
        ASSERT_EQ(b[2 * i + 1], -i) << i;
    }
    EXPECT_EQ(m_pLog->nFree.load(), 7);
    // The 1323rd value starts the next buffer at position 0.
    Frames(661, 661);
    ASSERT_EQ(m_pLog->BufferCount(), 2u);
    b = m_pLog->Buffer(1);
    EXPECT_EQ(b[0], 661);
    EXPECT_EQ(b[1], -661);
    EXPECT_EQ(b[1321], -1321);
}

TEST(Sound, AQueueLimitKeepsThatManyBuffersAheadAndWaitsForTheRest)
{
    // The device plays one buffer each time the emulation side waits: whatever
    // the clock does, the queue the device saw never grows past the limit.
    auto log = std::make_shared<DeviceLog>();
    {
        CQxSound sound(std::make_unique<CHoldingWaveDevice>(log), 3);
        ASSERT_EQ(sound.GetQueueLimit(), 3);
        sound.SetWaitTimeout(std::chrono::seconds(600)); // a slow machine is not a stall
        std::atomic<bool> done{false};
        std::atomic<int> most{0};
        std::atomic<int> played{0};
        std::thread player(
            [&]
            {
                while (!done.load())
                {
                    const int queued = 8 - log->nFree.load();
                    int seen = most.load();
                    while (queued > seen && !most.compare_exchange_weak(seen, queued))
                    {
                    }
                    if (queued >= 3)
                    {
                        played++;
                        log->Finish();
                    }
                    std::this_thread::yield();
                }
            });
        for (int i = 0; i < 20 * 661; i++)
        {
            sound.m_fAccLeft = sound.m_fAccRight = 0;
            int16_t l, r;
            sound.OutputSample(l, r);
            ASSERT_LT(sound.GetQueuedBufferCount(), 3) << i; // each hand-over waited for room
        }
        done = true;
        player.join();
        EXPECT_EQ(log->BufferCount(), 20u);
        EXPECT_LE(most.load(), 3);
        EXPECT_EQ(played.load(), 18); // the first two were never waited for
        EXPECT_FALSE(sound.IsStalled());
        log->nFree = 8;
    }
}

TEST(Sound, TheQueueComesDownWhileTheDeviceKeepsSoundAndGoesUpWhenItRunsDry)
{
    // The test plays the device itself: before each hand-over it leaves one
    // buffer queued (the device has sound to play), or none (it ran dry).
    auto log = std::make_shared<DeviceLog>();
    CQxSound sound(std::make_unique<CHoldingWaveDevice>(log), 6);
    sound.SetWaitTimeout(std::chrono::seconds(600)); // a slow machine is not a stall
    auto handOver = [&](int nQueued)
    {
        log->nFree = 8 - nQueued;
        for (int i = 0; i < CQxSound::kFramesPerBuffer; i++)
        {
            sound.m_fAccLeft = sound.m_fAccRight = 0;
            int16_t l, r;
            sound.OutputSample(l, r);
        }
    };
    EXPECT_EQ(sound.GetQueueLimit(), 6);
    EXPECT_EQ(sound.GetLargestQueueLimit(), 6);
    // A buffer less after each run of safe hand-overs, down to the limit of 3
    // (the test never lets the queue run low enough to wait).
    for (int expected = 5; expected >= 3; expected--)
    {
        for (int i = 0; i < CQxSound::kSafeHandOvers - 1; i++)
            handOver(1);
        EXPECT_EQ(sound.GetQueueLimit(), expected + 1);
        handOver(1);
        EXPECT_EQ(sound.GetQueueLimit(), expected);
    }
    // Dry: two buffers more at once, up to where it started; and from then
    // on the way down takes 20 s of sound a buffer, twice that after it had
    // to grow again.
    handOver(0);
    EXPECT_EQ(sound.GetQueueLimit(), 5);
    handOver(0);
    EXPECT_EQ(sound.GetQueueLimit(), 6);
    handOver(0);
    EXPECT_EQ(sound.GetQueueLimit(), 6);
    for (int i = 0; i < 2 * CQxSound::kSafeHandOversAfterGrowing - 1; i++)
        handOver(1);
    EXPECT_EQ(sound.GetQueueLimit(), 6);
    handOver(1);
    EXPECT_EQ(sound.GetQueueLimit(), 5);
    EXPECT_FALSE(sound.IsStalled());
    log->nFree = 8;
}

TEST(Sound, QueueLimitsAndDelaysAreHeldToTheDevicesBuffers)
{
    struct CASE
    {
        int nAsked;
        int nLimit;
    };
    for (const CASE& c :
         {CASE{-1, 2}, CASE{0, 2}, CASE{1, 2}, CASE{2, 2}, CASE{5, 5}, CASE{8, 8}, CASE{9, 8}})
    {
        auto log = std::make_shared<DeviceLog>();
        CQxSound sound(std::make_unique<CHoldingWaveDevice>(log), c.nAsked);
        EXPECT_EQ(sound.GetQueueLimit(), c.nLimit) << c.nAsked;
    }
    EXPECT_EQ(CQxSound().GetQueueLimit(), 8); // the most sound ahead, unless asked
    // Buffers of 15 ms: the largest limit within the delay; with none asked
    // for, all the buffers (the queue comes down to the default while the
    // device never runs dry).
    for (const CASE& c : {CASE{0, 8}, CASE{-40, 8}, CASE{10, 2}, CASE{30, 2}, CASE{44, 2}, CASE{45, 3},
                          CASE{60, 4}, CASE{120, 8}, CASE{1000000, 8}, CASE{INT32_MAX, 8}})
        EXPECT_EQ(CQxSound::QueueLimitForDelay(c.nAsked), c.nLimit) << c.nAsked << " ms";
}

TEST(Sound, ConvertsTruncatingAndLimitsInsteadOfWrapping)
{
    struct Case
    {
        double acc;
        int16_t sample;
    } cases[] = {
        {0.0, 0},           {0.25, 16384},      {32767.0 / 65536.0, 32767},
        {0.5, 32767}, // would wrap to -32768
        {0.75, 32767},      {1.0, 32767},       {-0.5, -32768},
        {-0.9, -32768},     {3.9 / 65536.0, 3}, {-3.9 / 65536.0, -3}, // toward zero
        {0.4 / 65536.0, 0}, {HUGE_VAL, 32767},  {-HUGE_VAL, -32768},
        {std::nan(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQxSound::ToSample(c.acc), c.sample) << c.acc;
}

TEST(Sound, MixesWithoutExceedingFullScale)
{
    struct Case
    {
        double acc, x, result;
    } cases[] = {
        {0.0, 0.0, 0.0},  {0.3, 0.0, 0.3},    {1.0, 1.0, 1.0},
        {0.5, 0.5, 0.75}, {0.25, 0.5, 0.625}, {-0.25, 0.5, 0.375},
    };
    CQxSound sound;
    for (const Case& c : cases)
    {
        sound.m_fAccLeft = c.acc;
        sound.m_fAccRight = c.x;
        sound.MixSample(c.x, c.acc);
        EXPECT_DOUBLE_EQ(sound.m_fAccLeft, c.result);
        EXPECT_DOUBLE_EQ(sound.m_fAccRight, c.result);
    }
}

TEST(Sound, WithoutADeviceSamplesAreStillReturned)
{
    auto log = std::make_shared<DeviceLog>();
    log->bFailOpen = true;
    CQxSound closed(std::make_unique<CHoldingWaveDevice>(log));
    CQxSound none;
    for (CQxSound* s : {&closed, &none})
    {
        EXPECT_FALSE(s->IsOpen());
        EXPECT_EQ(s->GetQueuedBufferCount(), 0);
        s->SetVolume(0xFFFF);
        for (int i = 0; i < 20000; i++) // far more than eight buffers: nothing waits
        {
            s->m_fAccLeft = 0.25;
            s->m_fAccRight = -0.125;
            int16_t l = 1, r = 1;
            s->OutputSample(l, r);
            ASSERT_EQ(l, 16384);
            ASSERT_EQ(r, -8192);
        }
    }
}

TEST_F(SoundFixture, VolumeGoesToBothChannelsAndLeavesTheSamples)
{
    struct Case
    {
        int volume;
        uint32_t device;
    } cases[] = {{0xFFFF, 0xFFFFFFFFu}, {0x4CCC, 0x4CCC4CCCu}, {0, 0u}, {70000, 0xFFFFFFFFu}, {-5, 0u}};
    for (const Case& c : cases)
    {
        m_pSound->SetVolume(c.volume);
        EXPECT_EQ(m_pLog->nVolume.load(), c.device) << c.volume;
    }
    m_pSound->m_fAccLeft = 0.25;
    m_pSound->m_fAccRight = 0.125;
    int16_t l, r;
    m_pSound->OutputSample(l, r);
    EXPECT_EQ(l, 16384);
    EXPECT_EQ(r, 8192);
}

TEST_F(SoundFixture, EachThreadThatHandsOverAsksForPromptWakeUpsOnce)
{
    EXPECT_EQ(m_pLog->nPriorityRaised.load(), 0); // not the thread that opened it
    Frames(0, 2 * 661);
    EXPECT_EQ(m_pLog->nPriorityRaised.load(), 1);
    std::thread other([this] { Frames(0, 2 * 661); }); // a restarted emulation thread
    other.join();
    EXPECT_EQ(m_pLog->nPriorityRaised.load(), 2);
}

TEST_F(SoundFixture, TheEighthBufferWaitsUntilTheDeviceFinishesOne)
{
    m_pSound->SetWaitTimeout(std::chrono::seconds(60));
    Frames(0, 7 * 661);
    EXPECT_EQ(m_pLog->nFree.load(), 1);
    EXPECT_EQ(m_pSound->GetQueuedBufferCount(), 7);
    Frames(0, 660);

    std::atomic<bool> released{false};
    std::thread player(
        [&]
        {
            // Let the emulation side reach its wait, then play one buffer.
            while (m_pLog->nFree.load() != 0)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            released = true;
            m_pLog->Finish();
        });
    Tick(1); // the eighth hand-over
    bool wasReleased = released.load();
    player.join();
    EXPECT_TRUE(wasReleased);
    EXPECT_EQ(m_pLog->BufferCount(), 8u);
    EXPECT_EQ(m_pLog->nFree.load(), 1);
    EXPECT_FALSE(m_pSound->IsStalled());
}

TEST_F(SoundFixture, AStalledDeviceTimesOutAndRecovers)
{
    m_pSound->SetWaitTimeout(std::chrono::milliseconds(20));
    Frames(0, 8 * 661); // the eighth hand-over waits, then gives up
    EXPECT_TRUE(m_pSound->IsStalled());
    EXPECT_EQ(m_pLog->BufferCount(), 8u);

    // While stalled nothing waits; buffers that find no room are dropped.
    m_pSound->SetWaitTimeout(std::chrono::seconds(600));
    Frames(0, 5 * 661);
    EXPECT_EQ(m_pLog->BufferCount(), 8u);
    EXPECT_EQ(m_pLog->nRejected.load(), 0); // dropped before the device saw them

    // A buffer given back ends the stall: the next hand-over is queued.
    m_pLog->Finish();
    m_pSound->SetWaitTimeout(std::chrono::milliseconds(20));
    Frames(0, 661);
    EXPECT_EQ(m_pLog->BufferCount(), 9u);
    EXPECT_TRUE(m_pSound->IsStalled()); // full again and nobody plays

    m_pSound.reset(); // the drain at close gives up as well
    EXPECT_EQ(m_pLog->nFreeAtClose.load(), 0);
}

TEST_F(SoundFixture, AStopRequestEndsTheWait)
{
    std::atomic<bool> stop{true};
    m_pSound->SetStopFlag(&stop);
    m_pSound->SetWaitTimeout(std::chrono::hours(1));
    Frames(0, 10 * 661); // returns although the device never plays
    EXPECT_EQ(m_pLog->BufferCount(), 8u);
    EXPECT_FALSE(m_pSound->IsStalled());
    m_pSound.reset(); // the drain does not wait either
}

TEST_F(SoundFixture, CloseDrainsTheQueuedBuffers)
{
    m_pSound->SetWaitTimeout(std::chrono::seconds(60));
    Frames(0, 3 * 661 + 100);
    ASSERT_EQ(m_pLog->nFree.load(), 5);
    std::thread player(
        [log = m_pLog]
        {
            while (log->nFree.load() < 8)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
                log->Finish();
            }
        });
    m_pSound.reset();
    player.join();
    EXPECT_EQ(m_pLog->nFreeAtClose.load(), 8); // closed only once everything was played
    EXPECT_EQ(m_pLog->BufferCount(), 3u);      // the partly filled buffer is not played
}

} // namespace
