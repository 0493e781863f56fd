// tape capture ms per block: what one second of the sound input costs the tape
// manager's UI thread, listening (the header search over the last five seconds)
// and capturing (the write and the end test), on a signal with hiss.
#ifdef QX_HAVE_FRONTEND
#include "Figure.h"
#include "support/TapeSignals.h"
#include "support/TempFolder.h"
#include "tapetools/TapeCapture.h"

#include <chrono>
#include <cstdio>
#include <random>

namespace
{
// Milliseconds per block for the blocks of the signal fed from the first on.
double MsPerBlock(CTapeCapture& capture, const std::vector<int16_t>& signal, int64_t& blocks)
{
    const auto start = std::chrono::steady_clock::now();
    const int64_t before = capture.GetBlockCount();
    capture.Feed(signal.data(), signal.size());
    blocks = capture.GetBlockCount() - before;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return blocks > 0 ? ms / static_cast<double>(blocks) : 0.0;
}

void AddHiss(std::vector<int16_t>& values, std::mt19937& random)
{
    std::normal_distribution<double> hiss(0.0, 300.0);
    for (int16_t& v : values)
        v = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v + hiss(random))));
}
} // namespace

QX_FIGURE("tape capture")
{
    qxtest::CTempFolder dir("qx-capture-figure");
    std::mt19937 random(7);
    CTapeCapture capture;
    capture.SetFolder(dir.Path());

    std::vector<int16_t> hiss;
    qxtest::AppendSilence(hiss, 20 * CTapeCapture::kBlockFrames);
    AddHiss(hiss, random);
    int64_t blocks = 0;
    const double listening = MsPerBlock(capture, hiss, blocks);

    // A program of 16 KB: about 75 seconds of signal, captured block by block.
    std::vector<uint8_t> data(16000);
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(random());
    std::vector<int16_t> tape = qxtest::LineSignal(01000, data, "FIGURE");
    AddHiss(tape, random);
    const double capturing = MsPerBlock(capture, tape, blocks);
    if (!capture.IsCapturing())
        std::printf("(tape capture: the program's header was not found)\n");
    std::printf("tape capture ms per block: listening %.2f, capturing %.2f\n", listening, capturing);
}
#endif
