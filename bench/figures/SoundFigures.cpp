// sound-chain samples/s: the whole per-tick mix (speaker, Covox and an AY with
// tone, noise and envelope running) into the sound output, on the null device.
#include "Figure.h"
#include "sound/Covox.h"
#include "sound/EMU2149.h"
#include "sound/NullWaveDevice.h"
#include "sound/QxSound.h"
#include "sound/Speaker.h"

#include <chrono>
#include <cstdio>

namespace
{

double SoundChainSamplesPerSecond()
{
    CSpeaker speaker;
    CCovox covox;
    CEMU2149 ay;
    covox.SetStereo(true);
    CQxSound sound(std::make_unique<CNullWaveDevice>());
    ay.WriteRegister(0, 120);
    ay.WriteRegister(2, 211);
    ay.WriteRegister(4, 37);
    ay.WriteRegister(5, 1);
    ay.WriteRegister(6, 9);
    ay.WriteRegister(7, 0x30); // tones on all three channels, noise mixed into A and B
    ay.WriteRegister(8, 0x10);
    ay.WriteRegister(9, 0x0C);
    ay.WriteRegister(10, 0x10);
    ay.WriteRegister(11, 40);
    ay.WriteRegister(13, 14);

    const int kSamples = 44100 * 100; // 100 emulated seconds
    uint32_t checksum = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSamples; i++)
    {
        speaker.SetReg177716Out((i / 37) & 1 ? 0144 : 0004);
        covox.SetReg177714Out(static_cast<uint16_t>(i * 0x0301));
        sound.m_fAccLeft = sound.m_fAccRight = 0.0;
        double l, r;
        speaker.GetSample(l, r);
        sound.MixSample(l, r);
        covox.GetSample(l, r);
        sound.MixSample(l, r);
        ay.GetSample(l, r);
        sound.MixSample(l, r);
        int16_t sl, sr;
        sound.OutputSample(sl, sr);
        checksum += static_cast<uint16_t>(sl) ^ static_cast<uint16_t>(sr);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (checksum == 0x12345678)
        std::printf("(checksum)\n"); // keeps the loop from being optimised away
    return kSamples / seconds;
}

} // namespace

QX_FIGURE("sound-chain")
{
    std::printf("sound-chain samples/s: %.0f\n", SoundChainSamplesPerSecond());
}
