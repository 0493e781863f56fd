// What the callgrind figures count, as a program of its own so that valgrind
// runs nothing else: one of the processor's guest programs on the frame loop,
// or frames of a QX-0010-01 board on the fixture monitor with the screen (and
// the sound chain). It prints the guest instructions or frames it ran.
//   qx_workload loop|mixed SCALE [RUNS]
//   qx_workload frames|frames+sound FRAMES
// RUNS (default 1) runs the program that many times on new boards after the
// one counting run, so that a timing of the whole process is mostly theirs.
#include "BenchBoard.h"
#include "GuestPrograms.h"
#include "support/BoardFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Callgrind counts only inside these two (--toggle-collect), so the counting
// run and the board's power-on stay out of the figure.
extern "C" [[gnu::noinline]] uint64_t QxMeasuredGuest(CMotherBoard& board, const qxfigure::GUEST_PROGRAM& p,
                                                      const qxfigure::GUEST_RESULT& expected)
{
    return qxfigure::RunGuestFrames(board, p, expected);
}

extern "C" [[gnu::noinline]] void QxMeasuredFrames(CMotherBoard& board, int frames)
{
    for (int i = 0; i < frames; i++)
        board.RunFrame();
}

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return 2;
    const int scale = std::atoi(argv[2]);
    if (std::strcmp(argv[1], "loop") == 0 || std::strcmp(argv[1], "mixed") == 0)
    {
        const qxfigure::GUEST_PROGRAM p = std::strcmp(argv[1], "loop") == 0
                                              ? qxfigure::LoopGuest(static_cast<uint16_t>(scale), 1000)
                                              : qxfigure::MixedGuest(static_cast<uint16_t>(scale));
        const qxfigure::GUEST_RESULT expected = qxfigure::CountGuest(p);
        const int runs = argc == 4 ? std::max(std::atoi(argv[3]), 1) : 1;
        uint64_t n = 0;
        for (int i = 0; i < runs; i++)
        {
            CMotherBoard board;
            const uint64_t one = QxMeasuredGuest(board, p, expected);
            if (one == 0)
                return 1;
            n += one;
        }
        std::printf("%llu\n", static_cast<unsigned long long>(n));
        return 0;
    }
    const bool sound = std::strcmp(argv[1], "frames+sound") == 0;
    if (argc != 3 || (!sound && std::strcmp(argv[1], "frames") != 0))
        return 2;
    qxtest::CFixtureRoms roms;
    qxtest::AddBaseRoms(roms);
    CMotherBoard board;
    BenchDevices devices;
    if (!devices.Start(board, sound))
        return 1;
    board.RunCPU();
    QxMeasuredFrames(board, scale);
    std::printf("%d\n", scale);
    return 0;
}
