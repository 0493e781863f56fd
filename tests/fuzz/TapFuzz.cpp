// Packed tape files: any bytes load or are refused, a refused file leaves the
// tape as it was, and what loads packs and unpacks to the same bits again.
#include "FuzzSeeds.h"
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "tape/Tape.h"

using namespace qxfuzz;

QX_FUZZ_TARGET(Tap)
{
    const std::string path = WriteScratchFile("tape.tap", data, size);
    static CTape tape; // kept, as the program keeps its tape: its coder outlives one file
    QX_FUZZ_CHECK(tape.ResizeWaveBuffer(4 * 5));
    tape.GetSamples()[3] = 999;
    tape.SetThreshold(12);
    if (!tape.LoadTapFile(path))
    {
        QX_FUZZ_CHECK(tape.GetSampleCount() == 5 && tape.GetSamples()[3] == 999 && tape.GetThreshold() == 12);
        return;
    }
    const std::vector<int16_t> frames(tape.GetSamples(),
                                      tape.GetSamples() + 2 * int64_t{tape.GetSampleCount()});
    for (int16_t s : frames)
        QX_FUZZ_CHECK(s == 0 || s == 0x7FFF);
    const std::string copy = ScratchFolder() + "copy.tap";
    QX_FUZZ_CHECK(tape.SaveTapFile(copy));
    // The same coder again: the direction just used must not disturb the other.
    QX_FUZZ_CHECK(tape.LoadTapFile(copy));
    QX_FUZZ_CHECK(std::vector<int16_t>(tape.GetSamples(),
                                       tape.GetSamples() + 2 * int64_t{tape.GetSampleCount()}) == frames);
    TAPE_RECORD_INFO record;
    tape.FindRecord(record, false);
}

QX_FUZZ_SEEDS(Tap)
{
    return PackedTapeSeeds();
}
