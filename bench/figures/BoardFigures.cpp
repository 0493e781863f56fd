// frame-11m x-real-time: unthrottled frames per second of a QX-0011M board
// running the fixture monitor's idle loop with the 50 Hz interrupt on and the
// screen drawing, over 50. The "+sound" figure adds the sound chain with the
// default options (speaker and AY on, Covox off) into a wave device that never
// waits.
#include "Covox.h"
#include "EMU2149.h"
#include "Figure.h"
#include "MotherBoard_11M.h"
#include "NullWaveDevice.h"
#include "QxSound.h"
#include "Screen.h"
#include "Speaker.h"
#include "VariantRoms.h"

#include <chrono>
#include <cstdio>

namespace
{
double Qx11mFramesPerSecond(int frames, bool withSound)
{
    qxtest::FixtureRoms roms;
    qxtest::AddAllMarkedRoms(roms);
    CMotherBoard_11M board;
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
    board.RunCPU();
    for (int i = 0; i < 5; i++)
        board.RunFrame();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; i++)
        board.RunFrame();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The monitor must have taken its frame interrupts, or the figure measured
    // something else.
    return board.m_CPU.m_R[3] >= frames ? frames / seconds : 0;
}
} // namespace

QX_FIGURE("frame-11m")
{
    for (bool sound : {false, true})
    {
        double best = 0;
        for (int i = 0; i < 3; i++)
            best = std::max(best, Qx11mFramesPerSecond(500, sound));
        std::printf("%s x-real-time: %.1f\n", sound ? "frame-11m+sound" : "frame-11m", best / 50);
    }
}
