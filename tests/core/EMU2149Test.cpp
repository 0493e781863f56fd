// The AY-3-8910: registers, envelope shapes, tone and noise periods, levels.
#include "sound/EMU2149.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{

// The AY-3-8910's own clock: the master clock halved.
constexpr double kChipClock = CEMU2149::kClock / 2.0;
constexpr double kStepsPerSec = CEMU2149::kClock / 16.0;

const double kVolumes[32] = {0,     0,     832,   832,   1216,  1216,  1778,  1778,  2628,  2628,  3859,
                             3859,  5392,  5392,  8830,  8830,  10399, 10399, 16718, 16718, 23329, 23329,
                             29272, 29272, 36958, 36958, 46416, 46416, 55200, 55200, 65535, 65535};

TEST(EMU2149, RegistersKeepOnlyTheirWidth)
{
    const uint8_t widths[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};
    CEMU2149 ay;
    for (int r = 0; r < 16; r++)
    {
        ay.WriteRegister(static_cast<uint8_t>(r | 0xF0), 0xFF); // the high bits of the number do not count
        EXPECT_EQ(ay.ReadRegister(static_cast<uint8_t>(r)), widths[r]) << r;
    }
}

TEST(EMU2149, ResetClearsTheChipButKeepsTheLatch)
{
    CEMU2149 ay;
    EXPECT_EQ(ay.GetAddressLatch(), 0xFF);
    ay.SetAddressLatch(7);
    ay.WriteData(0x38);
    EXPECT_EQ(ay.ReadRegister(7), 0x38);
    ay.WriteRegister(8, 0x0F);
    ay.Reset();
    EXPECT_EQ(ay.GetAddressLatch(), 7);
    for (int r = 0; r < 16; r++)
        EXPECT_EQ(ay.ReadRegister(static_cast<uint8_t>(r)), 0) << r;
    double l, r;
    ay.Step(l, r);
    EXPECT_EQ(l, 0.0);
    EXPECT_EQ(r, 0.0);
}

TEST(EMU2149, LevelTablePansTheChannels)
{
    CEMU2149 ay;
    const int pans[3][2] = {{100, 10}, {66, 66}, {10, 100}};
    for (int c = 0; c < 3; c++)
        for (int s = 0; s < 2; s++)
            for (int i = 0; i < 32; i++)
                ASSERT_DOUBLE_EQ(ay.GetLevel(c, s, i), kVolumes[i] / 65536 * pans[c][s] / 100 * 0.25);

    // Fixed volume 15 on channel A with every generator off: index 31 at every step.
    ay.WriteRegister(7, 0xFF);
    ay.WriteRegister(8, 0x0F);
    for (int n = 0; n < 100; n++)
    {
        double l, r;
        ay.Step(l, r);
        ASSERT_DOUBLE_EQ(l, 65535.0 / 262144);
        ASSERT_DOUBLE_EQ(r, 65535.0 / 262144 * 0.1);
    }
}

// The envelope as the datasheet draws it, in 32 steps per cycle: the first cycle
// rises with ATTACK set and falls otherwise; without CONTINUE the level then stays
// 0; with HOLD it stays at the first cycle's last level, inverted by ALTERNATE;
// otherwise ALTERNATE reverses the direction every cycle.
int DatasheetEnvelope(int shape, int step)
{
    bool cont = shape & 8, attack = shape & 4, alternate = shape & 2, hold = shape & 1;
    int cycle = step / 32, k = step % 32;
    if (cycle == 0)
        return attack ? k : 31 - k;
    if (!cont)
        return 0;
    if (hold)
    {
        int last = attack ? 31 : 0;
        return alternate ? 31 - last : last;
    }
    bool up = attack != (alternate && (cycle & 1));
    return up ? k : 31 - k;
}

TEST(EMU2149, EnvelopeShapesMatchTheDatasheet)
{
    const int kPeriod = 3; // chip steps per envelope step
    for (int shape = 0; shape < 16; shape++)
    {
        CEMU2149 ay;
        ay.WriteRegister(7, 0xFF);
        ay.WriteRegister(8, 0x1F); // channel A follows the envelope; the volume bits do not count
        ay.WriteRegister(11, kPeriod);
        ay.WriteRegister(12, 0);
        ay.WriteRegister(13, static_cast<uint8_t>(shape));
        for (int k = 1; k <= kPeriod * 32 * 4; k++)
        {
            double l, r;
            ay.Step(l, r);
            int expected = DatasheetEnvelope(shape, k / kPeriod);
            ASSERT_DOUBLE_EQ(l, ay.GetLevel(0, 0, expected)) << "shape " << shape << " step " << k;
        }
    }
}

TEST(EMU2149, EnvelopePeriodSetsTheCycleLength)
{
    // Shape 12 (rising saw): one cycle is 256 x EP / chip clock seconds.
    for (int ep : {1, 7, 300, 0x1234})
    {
        CEMU2149 ay;
        ay.WriteRegister(7, 0xFF);
        ay.WriteRegister(8, 0x10);
        ay.WriteRegister(11, static_cast<uint8_t>(ep & 0xFF));
        ay.WriteRegister(12, static_cast<uint8_t>(ep >> 8));
        ay.WriteRegister(13, 12);
        double steps = 256.0 * ep / kChipClock * kStepsPerSec;
        int wraps = 0;
        double prev = 0.0;
        long n = static_cast<long>(steps * 5.5);
        for (long k = 0; k < n; k++)
        {
            double l, r;
            ay.Step(l, r);
            if (l < prev)
                wraps++;
            prev = l;
        }
        EXPECT_EQ(wraps, 5) << ep;
    }
}

struct ToneCase
{
    int channel;
    uint8_t fine, coarse;
    int period; // after masking the coarse register to 4 bits
};

TEST(EMU2149, ToneFrequencyFollowsTheDatasheetFormula)
{
    const ToneCase cases[] = {{0, 50, 0, 50},     {0, 100, 0, 100},      {1, 0xFE, 0, 254},
                              {2, 0xE8, 3, 1000}, {0, 0xFF, 0x0F, 4095}, {1, 0x34, 0xA1, 0x134}};
    for (const ToneCase& c : cases)
    {
        CEMU2149 ay;
        ay.WriteRegister(static_cast<uint8_t>(2 * c.channel), c.fine);
        ay.WriteRegister(static_cast<uint8_t>(2 * c.channel + 1), c.coarse);
        ay.WriteRegister(7, static_cast<uint8_t>(0x3F & ~(1 << c.channel)));
        ay.WriteRegister(static_cast<uint8_t>(8 + c.channel), 0x0F);
        const int kSeconds = 2;
        int rising = 0;
        bool high = false;
        double half = ay.GetLevel(c.channel, 1, 31) * 65536 / 2;
        for (int n = 0; n < CEMU2149::kRate * kSeconds; n++)
        {
            int16_t l, r;
            ay.RenderChipSample(l, r);
            bool now = r > half;
            if (now && !high)
                rising++;
            high = now;
        }
        double expected = kChipClock / (16.0 * c.period) * kSeconds;
        EXPECT_NEAR(rising, expected, 1.0) << "period " << c.period;
    }
}

TEST(EMU2149, TonePeriodsZeroAndOneHoldTheState)
{
    CEMU2149 ay;
    ay.WriteRegister(7, 0x3E);
    ay.WriteRegister(8, 0x0F);
    double l, r;
    for (int period : {0, 1})
    {
        ay.WriteRegister(0, static_cast<uint8_t>(period));
        for (int k = 0; k < 1000; k++)
        {
            ay.Step(l, r);
            ASSERT_EQ(l, 0.0) << period; // the state is still 0: silence
        }
    }
    ay.WriteRegister(0, 2);
    ay.Step(l, r);
    ay.Step(l, r); // the state flips to high
    ASSERT_GT(l, 0.0);
    for (int period : {0, 1})
    {
        ay.WriteRegister(0, static_cast<uint8_t>(period));
        for (int k = 0; k < 1000; k++)
        {
            ay.Step(l, r);
            ASSERT_DOUBLE_EQ(l, ay.GetLevel(0, 0, 31)) << period;
        }
    }
}

TEST(EMU2149, NoiseChangesOnlyAtItsPeriod)
{
    // The noise generator shifts at chip clock / (16 x NP): every 2 x NP steps here.
    for (int np : {1, 5, 31, 0x3F})
    {
        CEMU2149 ay;
        ay.WriteRegister(6, static_cast<uint8_t>(np));
        int period = 2 * (np & 0x1F);
        ay.WriteRegister(7, 0x37); // noise on channel A only
        ay.WriteRegister(8, 0x0F);
        double prev = -1;
        int changes = 0;
        const int kSteps = 200000;
        for (int k = 1; k <= kSteps; k++)
        {
            double l, r;
            ay.Step(l, r);
            if (prev >= 0 && l != prev)
            {
                ASSERT_EQ(k % period, 0) << "NP " << np << " step " << k;
                changes++;
            }
            prev = l;
        }
        // About every second shift changes the output bit.
        EXPECT_GT(changes, kSteps / period / 4) << np;
        EXPECT_LT(changes, kSteps / period * 3 / 4) << np;
    }
}

TEST(EMU2149, NoiseSequenceRepeatsAfter131071Shifts)
{
    CEMU2149 ay;
    ay.WriteRegister(6, 0); // one shift per step
    ay.WriteRegister(7, 0x37);
    ay.WriteRegister(8, 0x0F);
    const int kPeriod = 131071; // 2^17 - 1, a prime: any shorter period would be 1
    std::vector<bool> bits;
    for (int k = 0; k < 2 * kPeriod; k++)
    {
        double l, r;
        ay.Step(l, r);
        bits.push_back(l != 0.0);
    }
    int ones = 0;
    for (int k = 0; k < kPeriod; k++)
    {
        ASSERT_EQ(bits[k], bits[k + kPeriod]) << k;
        ones += bits[k];
    }
    EXPECT_EQ(ones, 65536); // a maximal-length sequence
}

TEST(EMU2149, ConstantOutputIsTakenAwayByTheDCRemover)
{
    CEMU2149 ay;
    ay.SetFilterEnabled(false);
    ay.WriteRegister(7, 0xFF);
    ay.WriteRegister(8, 0x0F);
    ay.WriteRegister(9, 0x0F);
    ay.WriteRegister(10, 0x0F);
    double l, r;
    ay.GetSample(l, r);
    int16_t expected = static_cast<int16_t>(65535.0 * 176 / 400); // A, B and C on the left
    EXPECT_DOUBLE_EQ(l, expected / 65536.0 * 4095 / 4096);
    for (int n = 0; n < 4096; n++)
        ay.GetSample(l, r);
    EXPECT_NEAR(l, 0.0, 1e-12);
    EXPECT_NEAR(r, 0.0, 1e-12);
}

TEST(EMU2149, DisabledChipIsSilentAndStandsStill)
{
    CEMU2149 a, b;
    for (CEMU2149* ay : {&a, &b})
    {
        ay->SetFilterEnabled(false);
        ay->WriteRegister(0, 200);
        ay->WriteRegister(7, 0x3E);
        ay->WriteRegister(8, 0x0F);
    }
    a.SetEnabled(false);
    double l, r;
    for (int n = 0; n < 500; n++)
    {
        a.GetSample(l, r);
        ASSERT_EQ(l, 0.0);
        ASSERT_EQ(r, 0.0);
    }
    a.SetEnabled(true);
    double bl, br;
    a.GetSample(l, r);
    b.GetSample(bl, br);
    EXPECT_EQ(l, bl);
    EXPECT_EQ(r, br);
}

// One output sample the long way: every step through Step, as a chip that is
// never silent renders it.
void ReferenceSample(CEMU2149& ay, int32_t& phase, int16_t& left, int16_t& right)
{
    const int32_t perStep = static_cast<int32_t>(2147483648.0 / (CEMU2149::kClock / 16.0));
    const int32_t perSample = static_cast<int32_t>(2147483648.0 / CEMU2149::kRate);
    double sumLeft = 0.0, sumRight = 0.0;
    int n = 0;
    do
    {
        double l, r;
        ay.Step(l, r);
        phase += perStep;
        sumLeft += l;
        sumRight += r;
        n++;
    } while (phase < perSample);
    phase -= perSample;
    left = static_cast<int16_t>(static_cast<int32_t>(sumLeft / n * 65536.0));
    right = static_cast<int16_t>(static_cast<int32_t>(sumRight / n * 65536.0));
}

TEST(EMU2149, ASilentChipKeepsItsGeneratorsRunningForTheNextSound)
{
    using WRITES = std::vector<std::pair<uint8_t, uint8_t>>;
    struct CASE
    {
        const char* name;
        // Each stretch of silence: the writes before it (every volume stays 0)
        // and its length in samples.
        std::vector<std::pair<WRITES, int>> silences;
        WRITES loud; // written afterwards
    };
    // A silent chip only counts its steps and takes them at the next write; the
    // long silences give the noise register more steps than its cycle and the
    // envelope hundreds of its own, of every kind of shape.
    // clang-format off
    const CASE cases[] = {
        {"tones and noise",   {{{{0, 37}, {2, 211}, {4, 90}, {6, 7}, {7, 0x00}}, 3000}},
                              {{8, 0x0F}, {9, 0x0A}, {10, 0x05}}},
        {"envelope",          {{{{0, 3}, {7, 0x3E}, {11, 40}, {13, 0x0E}}, 3000}},
                              {{8, 0x10}}},
        {"fresh chip",        {{{}, 3000}},
                              {{7, 0x37}, {8, 0x0F}, {9, 0x1F}}},
        {"noise every step",  {{{{6, 0}, {7, 0x37}}, 40000}},
                              {{8, 0x0F}}},
        {"noise, odd period", {{{{6, 13}, {7, 0x2F}, {2, 1}}, 60000}},
                              {{9, 0x0F}}},
        {"periods of two",    {{{{0, 2}, {6, 1}, {7, 0x36}}, 9999}},
                              {{8, 0x0F}}},
        {"triangle envelope", {{{{7, 0x3F}, {11, 3}, {13, 0x0A}}, 30000}},
                              {{10, 0x10}}},
        {"sawtooth envelope", {{{{7, 0x3F}, {11, 1}, {13, 0x0C}}, 30000}},
                              {{8, 0x10}}},
        {"held envelope",     {{{{7, 0x3F}, {11, 7}, {13, 0x0B}}, 30000}},
                              {{8, 0x10}}},
        // The periods fall below what the counters have reached.
        {"periods lowered",   {{{{1, 15}, {0, 255}, {6, 31}, {12, 200}, {7, 0x36}}, 20000},
                               {{{1, 0}, {0, 9}, {6, 2}, {12, 0}, {11, 5}}, 777}},
                              {{8, 0x0F}, {13, 0x0E}, {9, 0x10}}},
    };
    // clang-format on
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        CEMU2149 fast, reference;
        int32_t phase = 0;
        for (const auto& [writes, samples] : c.silences)
        {
            for (const auto& [r, v] : writes)
            {
                fast.WriteRegister(r, v);
                reference.WriteRegister(r, v);
            }
            ASSERT_TRUE(fast.IsSilent());
            for (int n = 0; n < samples; n++)
            {
                int16_t l, r, rl, rr;
                fast.RenderChipSample(l, r);
                ReferenceSample(reference, phase, rl, rr);
                ASSERT_EQ(l, 0);
                ASSERT_EQ(r, 0);
                ASSERT_EQ(rl, 0);
                ASSERT_EQ(rr, 0);
            }
        }
        for (const auto& [r, v] : c.loud)
        {
            fast.WriteRegister(r, v);
            reference.WriteRegister(r, v);
        }
        EXPECT_FALSE(fast.IsSilent());
        int heard = 0;
        for (int n = 0; n < 3000; n++)
        {
            int16_t l, r, rl, rr;
            fast.RenderChipSample(l, r);
            ReferenceSample(reference, phase, rl, rr);
            ASSERT_EQ(l, rl) << n;
            ASSERT_EQ(r, rr) << n;
            heard += l != 0;
        }
        EXPECT_GT(heard, 0);
    }
}

TEST(EMU2149, LowPassHalvesWithThePreviousOutput)
{
    CEMU2149 ay;
    ay.WriteRegister(7, 0xFF);
    ay.WriteRegister(8, 0x0F);
    double l, r;
    ay.GetSample(l, r);
    double y = 16383 / 65536.0 * 4095 / 4096;
    EXPECT_DOUBLE_EQ(l, y / 2);
}

} // namespace
