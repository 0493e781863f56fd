// frame x-real-time: unthrottled frames per second of a QX-0010-01 board
// running the fixture monitor's idle loop with the screen drawing, over 50.
// The "+sound" figures add the sound chain with the default options (speaker
// and AY on, Covox off) mixing into a wave device that never waits.
#include "BenchBoard.h"
#include "Figure.h"
#include "support/BoardFixture.h"

#include <cstdio>

namespace
{
double FramesPerSecond(int frequency, int frames, bool withSound)
{
    qxtest::CFixtureRoms roms;
    qxtest::AddBaseRoms(roms);
    CMotherBoard board;
    BenchDevices devices;
    if (!devices.Start(board, withSound))
        return 0;
    board.SetClock(frequency, 1.0);
    return TimeFrames(board, frames);
}
} // namespace

QX_FIGURE("frame")
{
    struct Run
    {
        const char* name;
        int frequency, frames;
        bool sound;
        const char* target;
    };
    const Run runs[] = {{"frame", 3000000, 500, false, ""},
                        {"frame-44mhz", 44100000, 100, false, ""},
                        {"frame+sound", 3000000, 500, true, " (target >= 300)"},
                        {"frame-44mhz+sound", 44100000, 100, true, ""}};
    for (const Run& r : runs)
    {
        double best = 0;
        for (int i = 0; i < 3; i++)
            best = std::max(best, FramesPerSecond(r.frequency, r.frames, r.sound));
        std::printf("%s x-real-time: %.1f%s\n", r.name, best / 50, r.target);
    }
}
