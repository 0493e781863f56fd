// frame x-real-time: frames of a QX-0010-01 board running the fixture
// monitor's idle loop with the screen drawing, per second of the thread's
// processor time, over 50 (so 1 is real time). The "+sound" figures add the
// sound chain with the default options (speaker and AY on, Covox off) mixing
// into a wave device that never waits. The runs with and without sound
// alternate and each figure is the median of its runs, so the ratio of
// frame+sound to frame comes from the same stretch of time.
#include "BenchBoard.h"
#include "Figure.h"
#include "support/BoardFixture.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double FramesPerCpuSecond(int frequency, int frames, bool withSound)
{
    qxtest::CFixtureRoms roms;
    qxtest::AddBaseRoms(roms);
    CMotherBoard board;
    BenchDevices devices;
    if (!devices.Start(board, withSound))
        return 0;
    board.SetClock(frequency, 1.0);
    board.RunCPU();
    for (int i = 0; i < 5; i++)
        board.RunFrame();
    const double t0 = ThreadSeconds();
    for (int i = 0; i < frames; i++)
        board.RunFrame();
    return frames / (ThreadSeconds() - t0);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
} // namespace

QX_FIGURE("frame")
{
    for (int frequency : {3000000, 44100000})
    {
        const int frames = frequency == 3000000 ? 500 : 100;
        std::vector<double> quiet, sound;
        for (int i = 0; i < 5; i++)
        {
            quiet.push_back(FramesPerCpuSecond(frequency, frames, false) / 50);
            sound.push_back(FramesPerCpuSecond(frequency, frames, true) / 50);
        }
        const char* name = frequency == 3000000 ? "frame" : "frame-44mhz";
        std::printf("%s x-real-time: %.1f\n", name, Median(quiet));
        std::printf("%s+sound x-real-time: %.1f (%.2f of %s x-real-time in the same run%s)\n", name,
                    Median(sound), Median(quiet) > 0 ? Median(sound) / Median(quiet) : 0.0, name,
                    frequency == 3000000 ? "; target >= 300" : "");
    }
}
