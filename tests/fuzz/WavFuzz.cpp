// WAV files: any bytes load or are refused; a refused file leaves the tape as
// it was; what loads is a tape the writer saves and the loader reads back as is.
#include "FuzzSeeds.h"
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "tape/Tape.h"

using namespace qxfuzz;

QX_FUZZ_TARGET(Wav)
{
    const std::string path = WriteScratchFile("tape.wav", data, size);
    CTape tape;
    QX_FUZZ_CHECK(tape.ResizeWaveBuffer(4 * 3));
    tape.GetSamples()[0] = 1234;
    tape.SetThreshold(77);
    if (!tape.LoadWaveFile(path))
    {
        QX_FUZZ_CHECK(tape.GetSampleCount() == 3 && tape.GetSamples()[0] == 1234 &&
                      tape.GetThreshold() == 77);
        QX_FUZZ_CHECK(tape.GetError() != TAPE_OK);
        return;
    }
    QX_FUZZ_CHECK(tape.GetErrorText().empty());
    const std::vector<int16_t> frames(tape.GetSamples(),
                                      tape.GetSamples() + 2 * int64_t{tape.GetSampleCount()});
    const std::string copy = ScratchFolder() + "copy.wav";
    QX_FUZZ_CHECK(tape.SaveWaveFile(copy));
    CTape again;
    QX_FUZZ_CHECK(again.LoadWaveFile(copy));
    QX_FUZZ_CHECK(std::vector<int16_t>(again.GetSamples(),
                                       again.GetSamples() + 2 * int64_t{again.GetSampleCount()}) == frames);
    TAPE_RECORD_INFO record;
    tape.FindRecord(record, false);
}

QX_FUZZ_SEEDS(Wav)
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::vector<int16_t>& signal : ProgramSignals())
    {
        CTape tape;
        if (!tape.ResizeWaveBuffer(static_cast<int64_t>(signal.size()) * 2))
            continue;
        std::copy(signal.begin(), signal.end(), tape.GetSamples());
        const std::string path = ScratchFolder() + "seed.wav";
        if (tape.SaveWaveFile(path))
            seeds.push_back(ReadFileBytes(path));
        if (seeds.size() == 2)
            break; // the signals are long: two programs are enough
    }
    // A short one of the same form, and its data chunk cut.
    CTape tape;
    QX_FUZZ_CHECK(tape.ResizeWaveBuffer(4 * 64));
    for (int i = 0; i < 128; i++)
        tape.GetSamples()[i] = static_cast<int16_t>(i * 500 - 30000);
    const std::string path = ScratchFolder() + "seed.wav";
    QX_FUZZ_CHECK(tape.SaveWaveFile(path));
    seeds.push_back(ReadFileBytes(path));
    seeds.push_back(std::vector<uint8_t>(seeds.back().begin(), seeds.back().begin() + 60));
    return seeds;
}
