// The SDL2 wave device under SDL's dummy and disk drivers.
#include "platform/SdlWaveDevice.h"
#include "platform/SdlSoundInput.h"
#include "sound/QxSound.h"
#include "support/Files.h"
#include "support/Patience.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

WAVE_OUT_FORMAT SoundFormat()
{
    WAVE_OUT_FORMAT f;
    f.nSamplesPerSec = 44100;
    f.nChannels = 2;
    f.nBufferCount = 8;
    f.nValuesPerBuffer = 1322;
    return f;
}

TEST(SdlWaveDevice, OpenFailureLeavesTheSoundOutputSilent)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        CSdlWaveDevice device;
        EXPECT_FALSE(device.Open(SoundFormat()));
        std::vector<int16_t> buffer(1322);
        EXPECT_FALSE(device.Write(buffer.data(), buffer.size()));
        device.Close();
    }
    CQxSound sound(std::make_unique<CSdlWaveDevice>());
    EXPECT_FALSE(sound.IsOpen());
    for (int i = 0; i < 10 * 661; i++)
    {
        sound.m_fAccLeft = 0.125;
        sound.m_fAccRight = -0.25;
        int16_t l, r;
        sound.OutputSample(l, r);
        ASSERT_EQ(l, 8192);
        ASSERT_EQ(r, -16384);
    }
}

TEST(SdlWaveDevice, SoundLeavesTheProgramsSignalsAlone)
{
    // SDL would put its own handlers on SIGINT and SIGTERM where the program has
    // none yet, and a signal in that while would be taken for a quit event
    // nobody reads instead of ending the program.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    struct sigaction defaults = {};
    defaults.sa_handler = SIG_DFL;
    struct sigaction oldInt, oldTerm;
    sigaction(SIGINT, &defaults, &oldInt);
    sigaction(SIGTERM, &defaults, &oldTerm);
    {
        CSdlWaveDevice device;
        ASSERT_TRUE(device.Open(SoundFormat()));
        CSdlSoundInput input;
        std::vector<std::string> names;
        // Only SDL's start matters here; there may be no capture device at all.
        (void)input.ListDevices(names);
        for (int signal : {SIGINT, SIGTERM})
        {
            struct sigaction now;
            sigaction(signal, nullptr, &now);
            EXPECT_EQ(now.sa_handler, SIG_DFL) << signal;
        }
        device.Close();
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
}

TEST(SdlWaveDevice, RejectsWrongFormatsAndSizes)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    CSdlWaveDevice device;
    WAVE_OUT_FORMAT f = SoundFormat();
    f.nBitsPerSample = 8;
    EXPECT_FALSE(device.Open(f));
    f = SoundFormat();
    f.nValuesPerBuffer = 1321; // not whole frames
    EXPECT_FALSE(device.Open(f));
    ASSERT_TRUE(device.Open(SoundFormat()));
    std::vector<int16_t> buffer(1322);
    EXPECT_FALSE(device.Write(buffer.data(), 1000));
    EXPECT_FALSE(device.Write(nullptr, 1322));
    EXPECT_TRUE(device.Write(buffer.data(), 1322));
    device.Close();
    EXPECT_EQ(device.GetFreeBufferCount(), 8);
    EXPECT_FALSE(device.Write(buffer.data(), 1322));
}

TEST(SdlWaveDevice, PacesTheSoundOutputAndGivesEveryBufferBack)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto device = std::make_unique<CSdlWaveDevice>();
    const CSdlWaveDevice* pDevice = device.get();
    CQxSound sound(std::move(device));
    ASSERT_TRUE(sound.IsOpen());
    sound.SetWaitTimeout(qxtest::kHangLimit); // generous: a slow machine is not a stall
    for (int i = 0; i < 30 * 661; i++)
    {
        int16_t l, r;
        sound.OutputSample(l, r);
        ASSERT_LE(sound.GetQueuedBufferCount(), 8);
    }
    EXPECT_FALSE(sound.IsStalled());
    // Everything handed over is played.
    EXPECT_TRUE(qxtest::PollUntil([&] { return pDevice->GetFreeBufferCount() == 8; }));
    EXPECT_EQ(pDevice->GetFreeBufferCount(), 8);
}

TEST(SdlWaveDevice, AFullDeviceWakesTheWaitWhenItGivesABufferBackAndCountsWhatIsQueued)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    CSdlWaveDevice device;
    WAVE_OUT_FORMAT format = SoundFormat();
    // Closed: nothing to wait for.
    EXPECT_FALSE(device.WaitForFreeBuffer(std::chrono::milliseconds(50)));
    ASSERT_TRUE(device.Open(format));
    EXPECT_GT(device.GetDeviceBufferFrames(), 0);
    std::vector<int16_t> buffer(1322);
    for (int i = 0; i < 8; i++)
        ASSERT_TRUE(device.Write(buffer.data(), buffer.size()));
    // Eight written, less what the callback has taken meanwhile.
    EXPECT_LE(device.GetQueuedFrames(), 8 * 661);
    for (int round = 0; round < 3; round++)
    {
        while (device.GetFreeBufferCount() > 0)
            ASSERT_TRUE(device.Write(buffer.data(), buffer.size()));
        // A buffer plays in 15 ms: the callback's wake ends the wait then. Only
        // a wake that never comes lets it run to half its time, however busy
        // the machine.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(device.WaitForFreeBuffer(2 * qxtest::kHangLimit));
        ASSERT_LT(std::chrono::steady_clock::now() - start, qxtest::kHangLimit);
        EXPECT_GT(device.GetFreeBufferCount(), 0);
    }
    EXPECT_TRUE(qxtest::PollUntil([&] { return device.GetFreeBufferCount() == 8; }));
    EXPECT_EQ(device.GetQueuedFrames(), 0);
    device.Close();
    EXPECT_EQ(device.GetQueuedFrames(), 0);
}

TEST(SdlWaveDevice, AQueueLimitPacesAtThatLevelWithTheDeviceBufferAsked)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto device = std::make_unique<CSdlWaveDevice>();
    const CSdlWaveDevice* pDevice = device.get();
    CQxSound sound(std::move(device), CQxSound::kDefaultQueueLimit);
    ASSERT_TRUE(sound.IsOpen());
    EXPECT_EQ(pDevice->GetDeviceBufferFrames(), CQxSound::kDeviceFrames);
    sound.SetWaitTimeout(std::chrono::seconds(30)); // generous: a slow machine is not a stall
    // Counted in what the driver took, not in time: the output never holds more
    // than the limit's worth, and everything handed over is taken.
    for (int i = 0; i < 30 * 661; i++)
    {
        int16_t l, r;
        sound.OutputSample(l, r);
        ASSERT_LT(sound.GetQueuedBufferCount(), CQxSound::kDefaultQueueLimit) << i;
        ASSERT_LE(pDevice->GetQueuedFrames(), CQxSound::kDefaultQueueLimit * 661) << i;
    }
    EXPECT_FALSE(sound.IsStalled());
    for (int i = 0; i < 30000 && pDevice->GetFreeBufferCount() < 8; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(pDevice->GetFreeBufferCount(), 8);
    EXPECT_GE(pDevice->GetPlayedFrames(), 30 * 661);
}

TEST(SdlWaveDevice, WaitsForSeveralFreeBuffersAndCountsTheSilenceOfAnUnderrun)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    CSdlWaveDevice device;
    ASSERT_TRUE(device.Open(SoundFormat()));
    std::vector<int16_t> buffer(1322);
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(device.Write(buffer.data(), buffer.size()));
    // All three played, then the callback finds nothing and plays silence.
    bool allFree = false;
    for (int i = 0; i < 100 && !allFree; i++)
        allFree = device.WaitForFreeBuffers(8, std::chrono::milliseconds(300));
    ASSERT_TRUE(allFree);
    EXPECT_EQ(device.GetFreeBufferCount(), 8);
    for (int i = 0; i < 30000 && device.GetUnderrunCount() == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(device.GetUnderrunCount(), 0u);
    EXPECT_GT(device.GetPlayedFrames(), 3 * 661); // the silence counts as played
    EXPECT_EQ(device.GetQueuedFrames(), 0);
    // Nothing left to wait for.
    EXPECT_TRUE(device.WaitForFreeBuffers(8, std::chrono::milliseconds(0)));
    EXPECT_FALSE(device.WaitForFreeBuffers(9, std::chrono::milliseconds(0)));
}

TEST(SdlWaveDevice, VolumeScalesWhatIsPlayedButNotTheReturnedSamples)
{
    qxtest::CTempFolder folder;
    const std::filesystem::path path = folder / "volume.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    {
        CQxSound sound(std::make_unique<CSdlWaveDevice>());
        ASSERT_TRUE(sound.IsOpen());
        sound.SetVolume(0x4000); // a quarter
        // Every buffer is played however far the driver's thread falls behind.
        sound.SetWaitTimeout(qxtest::kHangLimit);
        for (int i = 0; i < 8 * 661; i++)
        {
            sound.m_fAccLeft = 0.25;
            sound.m_fAccRight = -0.125;
            int16_t l, r;
            sound.OutputSample(l, r);
            ASSERT_EQ(l, 16384);
            ASSERT_EQ(r, -8192);
        }
    }
    std::vector<int16_t> played = qxtest::ReadSamples(path);
    size_t nonzero = 0;
    for (size_t i = 0; i + 1 < played.size(); i += 2)
    {
        if (played[i] == 0 && played[i + 1] == 0)
            continue; // silence before the first buffer and after the last
        ASSERT_EQ(played[i], 16384 * 0x4000 / 65535) << i;
        ASSERT_EQ(played[i + 1], -8192 * 0x4000 / 65535) << i;
        nonzero++;
    }
    EXPECT_EQ(nonzero, 8u * 661);
}

} // namespace
