// The speaker, its DC remover and low-pass filter, and the tape-input
// comparator; the sound sources once they settle.
#include "sound/Speaker.h"
#include "sound/Covox.h"
#include "sound/EMU2149.h"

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

// The sources stop computing a sample once their inputs have stood still long
// enough for the DC remover and the filter to settle. What they give must stay
// exactly what the whole computation gives, sample for sample, through long
// still stretches, changes of input and of the switches, and back.
namespace
{
struct REFERENCE_FILTERS
{
    std::vector<double> ringLeft = std::vector<double>(CSpeaker::kDCRingSize, 0.0);
    std::vector<double> ringRight = std::vector<double>(CSpeaker::kDCRingSize, 0.0);
    uint32_t indexLeft = 0, indexRight = 0;
    double meanLeft = 0, meanRight = 0, lowLeft = 0, lowRight = 0;
    double Left(double x) { return CSpeaker::FilterDC(x, ringLeft.data(), indexLeft, meanLeft); }
    double Right(double x) { return CSpeaker::FilterDC(x, ringRight.data(), indexRight, meanRight); }
    // A source switched off: both removers go on with 0, and it gives 0.
    void Off(double& left, double& right)
    {
        Left(0.0);
        Right(0.0);
        left = right = 0.0;
    }
};

struct SETTING
{
    int samples;
    bool enabled, filter, stereo;
    uint16_t port;    // 0177716 for the speaker, 0177714 for the Covox
    uint8_t ayVolume; // register 8 of the AY (0: silent)
};

// clang-format off
const SETTING kSchedule[] = {
    {9000, true,  true,  false, 0,      0},
    {6000, true,  true,  false, 0144,   0x0F},
    {5000, true,  false, false, 0144,   0x0F},
    {9000, false, false, false, 0004,   0},
    {4095, true,  true,  true,  0x80FF, 0x08},
    {4097, true,  true,  true,  0x80FF, 0x08},
    {7000, true,  true,  false, 0x1234, 0},
    {9000, false, true,  true,  0040,   0x0F},
    {9000, true,  true,  true,  0040,   0},
    // A short other stretch leaves the ring holding it for a while after the
    // input is back: the outputs repeat, but the ring has yet to settle.
    {9000, true,  false, false, 0004,   0},
    {100,  true,  false, false, 0144,   0x0F},
    {9000, true,  false, false, 0004,   0},
};
// clang-format on
} // namespace

TEST(SoundSources, ASettledSourceGivesWhatTheWholeComputationGives)
{
    CSpeaker speaker;
    CCovox covox;
    CEMU2149 ay, chip; // chip: the reference's AY, rendered the same way
    for (CEMU2149* a : {&ay, &chip})
    {
        a->WriteRegister(0, 90);
        a->WriteRegister(7, 0x3E); // tone A only
    }
    REFERENCE_FILTERS refSpeaker, refCovox, refAY;
    int n = 0;
    for (const SETTING& s : kSchedule)
    {
        for (CSpeaker* source : {&speaker, static_cast<CSpeaker*>(&covox), static_cast<CSpeaker*>(&ay)})
        {
            source->SetEnabled(s.enabled);
            source->SetFilterEnabled(s.filter);
        }
        covox.SetStereo(s.stereo);
        speaker.SetReg177716Out(s.port);
        covox.SetReg177714Out(s.port);
        ay.WriteRegister(8, s.ayVolume);
        chip.WriteRegister(8, s.ayVolume);
        for (int i = 0; i < s.samples; i++, n++)
        {
            double l, r, wantLeft, wantRight;

            speaker.GetSample(l, r);
            wantLeft =
                s.enabled ? refSpeaker.Left(CSpeaker::SpeakerLevel(s.port)) : (refSpeaker.Left(0.0), 0.0);
            if (s.enabled && s.filter)
                wantLeft = refSpeaker.lowLeft = 0.75 * refSpeaker.lowLeft + 0.25 * wantLeft;
            ASSERT_EQ(l, wantLeft) << "speaker, sample " << n;
            ASSERT_EQ(r, wantLeft) << "speaker, sample " << n;

            covox.GetSample(l, r);
            if (s.enabled)
            {
                wantLeft = refCovox.Left(CCovox::ByteLevel(static_cast<uint8_t>(s.port & 0xFF)));
                wantRight = refCovox.Right(CCovox::ByteLevel(static_cast<uint8_t>(s.port >> 8)));
                if (s.filter)
                {
                    wantLeft = refCovox.lowLeft = 0.75 * refCovox.lowLeft + 0.25 * wantLeft;
                    wantRight = refCovox.lowRight = 0.75 * refCovox.lowRight + 0.25 * wantRight;
                }
                if (!s.stereo)
                    wantRight = wantLeft;
            }
            else
                refCovox.Off(wantLeft, wantRight);
            ASSERT_EQ(l, wantLeft) << "Covox, sample " << n;
            ASSERT_EQ(r, wantRight) << "Covox, sample " << n;

            ay.GetSample(l, r);
            if (s.enabled)
            {
                int16_t sl, sr;
                chip.RenderChipSample(sl, sr);
                wantLeft = refAY.Left(sl / 65536.0);
                wantRight = refAY.Right(sr / 65536.0);
                if (s.filter)
                {
                    wantLeft = refAY.lowLeft = (wantLeft + refAY.lowLeft) / 2.0;
                    wantRight = refAY.lowRight = (wantRight + refAY.lowRight) / 2.0;
                }
            }
            else
                refAY.Off(wantLeft, wantRight);
            ASSERT_EQ(l, wantLeft) << "AY, sample " << n;
            ASSERT_EQ(r, wantRight) << "AY, sample " << n;
        }
    }
}
