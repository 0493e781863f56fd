// The tape decoder over any signal. The input is the signal as runs: each byte
// is (byte & 0x7F) + 1 frames, high when its top bit is set, so that a short
// input holds a whole recorded program. What it finds lies inside the signal.
#include "FuzzSeeds.h"
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "tape/Tape.h"

using namespace qxfuzz;

QX_FUZZ_TARGET(TapeDecoder)
{
    std::vector<int16_t> frames;
    for (size_t i = 0; i < size; i++)
        frames.insert(frames.end(), 2 * ((data[i] & 0x7F) + 1),
                      (data[i] & 0x80) ? int16_t{0x7FFF} : int16_t{0});
    CTape tape;
    QX_FUZZ_CHECK(tape.ResizeWaveBuffer(static_cast<int64_t>(frames.size()) * 2));
    std::copy(frames.begin(), frames.end(), tape.GetSamples());
    tape.CalcThreshold();
    TAPE_RECORD_INFO record;
    if (tape.FindRecord(record, true))
        QX_FUZZ_CHECK(record.nHeaderStart >= 0 && record.nHeaderStart < tape.GetSampleCount());
    if (tape.FindRecord(record, false))
    {
        QX_FUZZ_CHECK(tape.GetProgramData().size() == record.nLength);
        QX_FUZZ_CHECK(record.nDataStart >= record.nHeaderStart &&
                      record.nChecksumEnd <= tape.GetSampleCount());
        (void)tape.CalcChecksum(record, true); // a match or not: it must only not overrun
    }
    // The same signal played out in frames of the machine.
    tape.Rewind();
    tape.SetPlaying(true);
    std::vector<int16_t> frame(2 * 882);
    for (int n = 0; n < 4 && tape.IsPlaying(); n++)
        tape.PlayFrame(frame.data(), static_cast<int>(frame.size() * 2));
}

QX_FUZZ_SEEDS(TapeDecoder)
{
    // The coder's signals, as runs.
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::vector<int16_t>& signal : ProgramSignals())
    {
        std::vector<uint8_t> runs;
        for (size_t i = 0; i < signal.size() / 2;)
        {
            const bool high = signal[2 * i] > 0;
            size_t n = 0;
            while (i < signal.size() / 2 && (signal[2 * i] > 0) == high && n < 128)
            {
                n++;
                i++;
            }
            runs.push_back(static_cast<uint8_t>((high ? 0x80 : 0) | (n - 1)));
        }
        seeds.push_back(runs);
    }
    return seeds;
}
