// The speaker, its DC remover and low-pass filter, and the tape-input comparator.
#include "sound/Speaker.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

constexpr double kFull = 32767.0 / 65536.0;

TEST(Speaker, LevelFollowsThePortBits)
{
    // Port bits 2, 5 and 6 pick the level; the other bits of 0177716 do not count.
    struct Case
    {
        uint16_t port;
        double level;
    } cases[] = {
        {0, 0.0},
        {0004, 0.07499771118164063},
        {0040, 0.14999542236328126},
        {0044, 0.19999389648437502},
        {0100, 0.3499893188476562},
        {0104, 0.39998779296875003},
        {0140, 0.46998565673828124},
        {0144, 0.4999847412109375},
        {0177633, 0.0},
        {0177777, 0.4999847412109375},
        {0010 | 0200 | 0004, 0.07499771118164063},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(CSpeaker::SpeakerLevel(c.port), c.level, 1e-16) << std::oct << c.port;
        // The first sample of a fresh speaker: the DC remover has taken 1/4096 of it.
        CSpeaker speaker;
        speaker.SetFilterEnabled(false);
        speaker.SetReg177716Out(c.port);
        double l = -1, r = -1;
        speaker.GetSample(l, r);
        EXPECT_DOUBLE_EQ(l, c.level - c.level / 4096) << std::oct << c.port;
        EXPECT_EQ(l, r);
    }
}

TEST(Speaker, ConstantLevelFallsLinearlyToZeroOver4096Samples)
{
    CSpeaker speaker;
    speaker.SetFilterEnabled(false);
    speaker.SetReg177716Out(0144);
    for (int n = 1; n <= 2 * 4096; n++)
    {
        double l, r;
        speaker.GetSample(l, r);
        double expected = n <= 4096 ? kFull * (4096 - n) / 4096 : 0.0;
        ASSERT_NEAR(l, expected, 1e-12) << n;
    }
}

TEST(Speaker, LowPassAveragesWithThePreviousOutput)
{
    CSpeaker speaker;
    speaker.SetReg177716Out(0144);
    double l, r, prev = 0;
    for (int n = 1; n <= 10; n++)
    {
        double y = kFull * (4096 - n) / 4096;
        double expected = 0.75 * prev + 0.25 * y;
        speaker.GetSample(l, r);
        ASSERT_NEAR(l, expected, 1e-15) << n;
        prev = expected;
    }
}

TEST(Speaker, DCRemoverIsLimitedToTheSampleRange)
{
    std::vector<double> ring(4096, 0.0);
    uint32_t index = 0;
    double mean = 0;
    for (int i = 0; i < 4096; i++)
        CSpeaker::FilterDC(0.5, ring.data(), index, mean);
    EXPECT_NEAR(mean, 0.5, 1e-12);
    EXPECT_EQ(index, 0u); // wrapped around the ring
    // A swing from one end to the other would come out at about -1.
    EXPECT_EQ(CSpeaker::FilterDC(-0.5, ring.data(), index, mean), -kFull);
    for (int i = 0; i < 4096; i++)
        CSpeaker::FilterDC(-0.5, ring.data(), index, mean);
    EXPECT_EQ(CSpeaker::FilterDC(0.5, ring.data(), index, mean), kFull);
    // Within the range the value is just x minus the mean.
    std::vector<double> fresh(4096, 0.0);
    uint32_t freshIndex = 0;
    double freshMean = 0;
    EXPECT_EQ(CSpeaker::FilterDC(0.3, fresh.data(), freshIndex, freshMean), 0.3 - 0.3 / 4096);
    EXPECT_EQ(CSpeaker::FilterDC(-0.2, fresh.data(), freshIndex, freshMean), -0.2 - 0.1 / 4096);
}

struct TapeInputFixture : ::testing::Test
{
    TapeInputFixture() { m_Speaker.InitTapeInput(882); }

    // Plays one frame of tape whose levels are (left, right) pairs from the pattern
    // and returns the comparator's output of every tick.
    std::vector<bool> PlayFrame(const std::vector<std::pair<int16_t, int16_t>>& pattern)
    {
        std::vector<int16_t> frame(2 * 882);
        for (int i = 0; i < 882; i++)
        {
            frame[2 * i] = pattern[i % pattern.size()].first;
            frame[2 * i + 1] = pattern[i % pattern.size()].second;
        }
        m_Speaker.Reset(); // the board does this at the first tick of every frame
        m_Speaker.LoadTapeInput(frame.data(), 882);
        std::vector<bool> bits;
        for (int i = 0; i < 882; i++)
        {
            double l, r;
            m_Speaker.GetSample(l, r);
            bits.push_back(m_Speaker.GetTapeInputBit());
        }
        return bits;
    }

    CSpeaker m_Speaker;
};

TEST_F(TapeInputFixture, SilentFrameSetsTheBitOnEverySample)
{
    std::vector<bool> bits = PlayFrame({{0, 0}});
    EXPECT_EQ(m_Speaker.GetTapeThreshold(), 0);
    for (bool b : bits)
        ASSERT_TRUE(b);
}

TEST_F(TapeInputFixture, ComparesTheLargerChannelWithTheFrameMean)
{
    struct Case
    {
        std::vector<std::pair<int16_t, int16_t>> pattern;
        int16_t threshold;
        std::vector<bool> bits; // per pattern position
    } cases[] = {
        {{{1000, -1000}, {-1000, -1000}}, 0, {true, false}},
        {{{-5, 3}, {-7, -9}}, -2, {true, false}},            // max is signed: 3 and -7
        {{{-100, -100}, {-300, -300}}, -200, {true, false}}, // below zero, still split
        {{{-1, -1}, {-2, -2}}, -1, {true, false}},           // -1.5 truncated toward zero
        {{{32767, 32767}, {32767, 0}, {-32768, -32768}}, 10922, {true, true, false}},
    };
    for (const Case& c : cases)
    {
        std::vector<bool> bits = PlayFrame(c.pattern);
        EXPECT_EQ(m_Speaker.GetTapeThreshold(), c.threshold);
        for (size_t i = 0; i < bits.size(); i++)
            ASSERT_EQ(bits[i], c.bits[i % c.bits.size()]) << "tick " << i << " threshold " << c.threshold;
    }
}

TEST_F(TapeInputFixture, DisabledSpeakerIsSilentButStillComparesTheTape)
{
    m_Speaker.SetEnabled(false);
    m_Speaker.SetReg177716Out(0144);
    std::vector<bool> bits = PlayFrame({{500, 0}, {500, 0}, {-500, 0}, {-500, -600}});
    for (size_t i = 0; i < bits.size(); i++)
        ASSERT_EQ(bits[i], i % 4 < 2) << i;
    double l = 1, r = 1;
    m_Speaker.GetSample(l, r);
    EXPECT_EQ(l, 0.0);
    EXPECT_EQ(r, 0.0);
}

TEST_F(TapeInputFixture, TicksPastTheFrameKeepTheLastBit)
{
    PlayFrame({{0, 0}, {-9, -9}}); // ends on a cleared bit
    EXPECT_FALSE(m_Speaker.GetTapeInputBit());
    for (int i = 0; i < 1000; i++) // a frame that runs long, or no reset at all
    {
        double l, r;
        m_Speaker.GetSample(l, r);
    }
    EXPECT_FALSE(m_Speaker.GetTapeInputBit());

    CSpeaker fresh; // no levels at all before the board is attached
    std::vector<int16_t> frame(2 * 882, 100);
    fresh.LoadTapeInput(frame.data(), 882);
    double l, r;
    fresh.GetSample(l, r);
    EXPECT_FALSE(fresh.GetTapeInputBit());
    EXPECT_EQ(fresh.GetTapeThreshold(), 0);
}

TEST_F(TapeInputFixture, AShortFrameCountsTheMissingSamplesAsSilence)
{
    std::vector<int16_t> frame(2 * 441, 882);
    m_Speaker.Reset();
    m_Speaker.LoadTapeInput(frame.data(), 441);
    EXPECT_EQ(m_Speaker.GetTapeThreshold(), 441);
}

} // namespace
