// tape decode x-real-time: how many times faster than it plays a recorded
// program is found and decoded (pilot, markers, header, data, checksum), with
// the noise and level jitter of a real recording around it.
// tape load peak MB for a 10-minute WAV: the most memory a load of a 48 kHz
// 16-bit stereo recording takes beyond what the program held before, against
// the 44.1 kHz signal it becomes.
#include "Figure.h"
#include "support/TempFolder.h"
#include "tape/Tape.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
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
    // Written once to learn the signal's length, then into a buffer of that size.
    if (!coder.WriteRecord(record) || !coder.ResizeWaveBuffer(int64_t{coder.GetSignalPosition()} * 4) ||
        !coder.WriteRecord(record))
    {
        std::printf("(tape decode: the signal could not be made)\n");
        return 0.0;
    }

    // Three seconds of hiss before and after; levels that wander around the two
    // levels of the square wave.
    const int32_t lead = 3 * CTape::kSampleRate;
    const int32_t frames = coder.GetSampleCount() + 2 * lead;
    CTape tape;
    if (!tape.ResizeWaveBuffer(int64_t{frames} * 4))
    {
        std::printf("(tape decode: no memory for the signal)\n");
        return 0.0;
    }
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

namespace
{
void PutLE(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

// A WAV of a square wave of about 2.6 kHz (the coder's one-unit cycle) at the rate.
bool WriteLongWave(const std::string& path, uint32_t rate, uint32_t seconds)
{
    const uint32_t frames = rate * seconds;
    std::string head = "RIFF";
    PutLE(head, 36 + frames * 4, 4);
    head += "WAVEfmt ";
    PutLE(head, 16, 4);
    PutLE(head, 1, 2);
    PutLE(head, 2, 2);
    PutLE(head, rate, 4);
    PutLE(head, rate * 4, 4);
    PutLE(head, 4, 2);
    PutLE(head, 16, 2);
    head += "data";
    PutLE(head, frames * 4, 4);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    std::vector<int16_t> block(2 * rate);
    for (uint32_t s = 0; s < seconds && out; s++)
    {
        for (uint32_t i = 0; i < rate; i++)
            block[2 * i] = block[2 * i + 1] = (i * 2594 / rate) % 2 ? int16_t{-20000} : int16_t{20000};
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size() * 2));
    }
    return static_cast<bool>(out);
}

long StatusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// Peak resident memory of the load beyond what the process held before, in a
// child of its own (so nothing else the figures did counts), in MB; -1 when
// the load failed.
double LoadPeakMegabytes(const std::string& path, int32_t& frames)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(pipeFds[0]);
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
        const long before = StatusKilobytes("VmRSS:");
        CTape tape;
        const bool ok = tape.LoadWaveFile(path);
        const long peak = StatusKilobytes("VmHWM:");
        const double result[2] = {ok ? (peak - before) / 1024.0 : -1.0, double(tape.GetSampleCount())};
        (void)!::write(pipeFds[1], result, sizeof(result));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    double result[2] = {-1.0, 0.0};
    const bool got = ::read(pipeFds[0], result, sizeof(result)) == sizeof(result);
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    frames = got ? static_cast<int32_t>(result[1]) : 0;
    return got ? result[0] : -1.0;
}
} // namespace

QX_FIGURE("tape load peak")
{
    qxtest::CTempFolder folder("qx-bench");
    const std::string path = folder.Path() + "ten-minutes.wav";
    if (!WriteLongWave(path, 48000, 600))
    {
        std::printf("(tape load peak: the WAV file could not be written)\n");
        return;
    }
    int32_t frames = 0;
    const double peak = LoadPeakMegabytes(path, frames);
    const double signal = frames * 4.0 / (1024 * 1024);
    std::printf("tape load peak MB for a 10-minute WAV: %.0f (the 44.1 kHz signal it gives: %.0f MB)\n", peak,
                signal);
}
