// frame x-real-time: unthrottled frames per second of a QX-0010-01 board
// running the fixture monitor's idle loop with the screen drawing, over 50.
// The "+sound" figures add the sound chain with the default options (speaker
// and AY on, Covox off) mixing into a wave device that never waits.
#include "BoardFixture.h"
#include "Covox.h"
#include "EMU2149.h"
#include "Figure.h"
#include "NullWaveDevice.h"
#include "QxSound.h"
#include "Screen.h"
#include "Speaker.h"

#include <chrono>
#include <cstdio>

namespace
{
double FramesPerSecond(int frequency, int frames, bool withSound)
{
    qxtest::FixtureRoms roms;
    qxtest::AddBaseRoms(roms);
    CMotherBoard board;
    CScreen screen;
    CQxSound sound(std::make_unique<CNullWaveDevice>());
    CSpeaker speaker;
    CCovox covox;
    CEMU2149 ay;
    for (CSpeaker* s : {&speaker, static_cast<CSpeaker*>(&covox), static_cast<CSpeaker*>(&ay)})
        s->InitTapeInput(882);
    speaker.SetEnabled(true);
    covox.SetEnabled(false);
    ay.SetEnabled(true);
    board.m_pScreen = &screen;
    if (withSound)
    {
        board.m_pSound = &sound;
        board.m_pSpeaker = &speaker;
        board.m_pCovox = &covox;
        board.m_pAY = &ay;
    }
    board.InitFrameBuffer();
    if (!board.InitBoard())
        return 0;
    board.m_nFrequency = frequency;
    board.RunCPU();
    for (int i = 0; i < 5; i++)
        board.RunFrame();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; i++)
        board.RunFrame();
    return frames / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

QX_FIGURE("frame")
{
    struct Run
    {
        const char* name;
        int frequency, frames;
        bool sound;
    };
    const Run runs[] = {{"frame", 3000000, 500, false},
                        {"frame-44mhz", 44100000, 100, false},
                        {"frame+sound", 3000000, 500, true},
                        {"frame-44mhz+sound", 44100000, 100, true}};
    for (const Run& r : runs)
    {
        double best = 0;
        for (int i = 0; i < 3; i++)
            best = std::max(best, FramesPerSecond(r.frequency, r.frames, r.sound));
        std::printf("%s x-real-time: %.1f\n", r.name, best / 50);
    }
}
