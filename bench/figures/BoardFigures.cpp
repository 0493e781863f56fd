// frame-11m x-real-time: unthrottled frames per second of a QX-0011M board
// running the fixture monitor's idle loop with the 50 Hz interrupt on and the
// screen drawing, over 50. The "+sound" figure adds the sound chain with the
// default options (speaker and AY on, Covox off) into a wave device that never
// waits.
#include "BenchBoard.h"
#include "Figure.h"
#include "board/MotherBoard_11M.h"
#include "support/VariantRoms.h"

#include <cstdio>

namespace
{
double Qx11mFramesPerSecond(int frames, bool withSound)
{
    qxtest::CFixtureRoms roms;
    qxtest::AddAllMarkedRoms(roms);
    CMotherBoard_11M board;
    BenchDevices devices;
    if (!devices.Start(board, withSound))
        return 0;
    double perSecond = TimeFrames(board, frames);
    // The monitor must have taken its frame interrupts, or the figure measured
    // something else.
    return board.Cpu().m_R[3] >= frames ? perSecond : 0;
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
