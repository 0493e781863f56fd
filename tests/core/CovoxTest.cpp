// The parallel-port converter, mono and stereo.
#include "sound/Covox.h"

#include <gtest/gtest.h>

namespace
{

TEST(Covox, PortBytesGiveSignedLevels)
{
    struct Case
    {
        uint16_t port;
        bool stereo;
        double left, right;
    } cases[] = {
        {0x8080, false, 0.0, 0.0},
        {0x0000, false, -0.5, -0.5},
        {0x00FF, false, 127.0 / 256, 127.0 / 256},
        {0x0081, false, 1.0 / 256, 1.0 / 256},
        {0x007F, false, -1.0 / 256, -1.0 / 256},
        {0xFF00, false, -0.5, -0.5}, // mono: the high byte is not heard
        {0xFF00, true, -0.5, 127.0 / 256},
        {0x00FF, true, 127.0 / 256, -0.5},
        {0x4080, true, 0.0, -0.25},
    };
    for (const Case& c : cases)
    {
        CCovox covox;
        covox.SetFilterEnabled(false);
        covox.SetStereo(c.stereo);
        covox.SetReg177714Out(c.port);
        double l, r;
        covox.GetSample(l, r);
        // A fresh DC remover takes 1/4096 of the first value.
        EXPECT_DOUBLE_EQ(l, c.left - c.left / 4096) << std::hex << c.port;
        EXPECT_DOUBLE_EQ(r, c.right - c.right / 4096) << std::hex << c.port;
    }
}

TEST(Covox, FullSwingIsLimitedNotFolded)
{
    CCovox covox;
    covox.SetFilterEnabled(false);
    covox.SetReg177714Out(0x00FF);
    double l, r;
    for (int i = 0; i < 4096; i++)
        covox.GetSample(l, r);
    EXPECT_NEAR(l, 0.0, 1e-12);
    covox.SetReg177714Out(0x0000);
    covox.GetSample(l, r);
    EXPECT_EQ(l, -32767.0 / 65536.0);
}

TEST(Covox, MonoStillFiltersTheHighByte)
{
    // Switching to stereo after a long mono run: the right channel's remover has
    // followed the high byte all along.
    CCovox covox;
    covox.SetFilterEnabled(false);
    covox.SetReg177714Out(0xC080);
    double l, r;
    for (int i = 0; i < 4096; i++)
        covox.GetSample(l, r);
    covox.SetStereo(true);
    covox.GetSample(l, r);
    EXPECT_NEAR(r, 0.0, 1e-12);
}

TEST(Covox, DisabledGivesSilenceAndFeedsZeros)
{
    CCovox covox;
    covox.SetFilterEnabled(false);
    covox.SetReg177714Out(0x00FF);
    double l, r;
    for (int i = 0; i < 100; i++)
        covox.GetSample(l, r);
    covox.SetEnabled(false);
    for (int i = 0; i < 4096; i++)
    {
        covox.GetSample(l, r);
        ASSERT_EQ(l, 0.0);
        ASSERT_EQ(r, 0.0);
    }
    // The ring holds only zeros now: the next value comes out as from a fresh one.
    covox.SetEnabled(true);
    covox.GetSample(l, r);
    EXPECT_NEAR(l, 127.0 / 256 * 4095 / 4096, 1e-12);
}

TEST(Covox, LowPassUsesAQuarterOfTheNewValue)
{
    CCovox covox;
    covox.SetStereo(true);
    covox.SetReg177714Out(0x0000);
    double l, r;
    covox.GetSample(l, r);
    EXPECT_DOUBLE_EQ(l, 0.25 * (-0.5 + 0.5 / 4096));
    EXPECT_DOUBLE_EQ(r, 0.25 * (-0.5 + 0.5 / 4096));
}

} // namespace
