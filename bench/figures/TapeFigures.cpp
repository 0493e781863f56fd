// tape decode x-real-time: how many times faster than it plays a recorded
// program is found and decoded (pilot, markers, header, data, checksum), with
// the noise and level jitter of a real recording around it.
#include "Figure.h"
#include "tape/Tape.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace
{
double TapeDecodeTimesRealTime()
{
    std::mt19937 random(2024);
    std::vector<uint8_t> data(8192);
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(random());
    TAPE_RECORD_INFO record;
    std::memset(&record, 0, sizeof(record));
    record.nAddress = 01000;
    record.nLength = static_cast<uint16_t>(data.size());
    std::memcpy(record.name, "BENCH.COD", 9);

    CTape coder;
    coder.SetProgramData(data.data(), data.size());
    coder.WriteRecord(record);
    coder.ResizeWaveBuffer(int64_t{coder.GetSignalPosition()} * 4);
    coder.WriteRecord(record);

    // Three seconds of hiss before and after; levels that wander around the two
    // levels of the square wave.
    const int32_t lead = 3 * CTape::kSampleRate;
    const int32_t frames = coder.GetSampleCount() + 2 * lead;
    CTape tape;
    tape.ResizeWaveBuffer(int64_t{frames} * 4);
    std::normal_distribution<double> hiss(0.0, 600.0);
    int16_t* out = tape.GetSamples();
    for (int32_t i = 0; i < frames; i++)
    {
        const int32_t j = i - lead;
        const bool high = j >= 0 && j < coder.GetSampleCount() && coder.GetSamples()[2 * j] > 0;
        const double level = (high ? 26000.0 : -26000.0) * (j >= 0 && j < coder.GetSampleCount() ? 1.0 : 0.0);
        for (int c = 0; c < 2; c++)
            out[2 * i + c] =
                static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, level + hiss(random))));
    }
    tape.CalcThreshold();

    TAPE_RECORD_INFO found;
    if (!tape.FindRecord(found, false) || tape.GetProgramData() != data || !tape.CalcChecksum(found, true))
    {
        std::printf("(tape decode: the program was not found)\n");
        return 0.0;
    }
    int runs = 0;
    const auto start = std::chrono::steady_clock::now();
    double seconds = 0.0;
    while (seconds < 1.0)
    {
        tape.FindRecord(found, false);
        runs++;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double played = static_cast<double>(frames) / CTape::kSampleRate * runs;
    return played / seconds;
}
} // namespace

QX_FIGURE("tape decode")
{
    std::printf("tape decode x-real-time: %.0f\n", TapeDecodeTimesRealTime());
}
