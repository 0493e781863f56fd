// Headerless frame files: the whole frames of any file become the tape.
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "common/LittleEndian.h"
#include "tape/Tape.h"

using namespace qxfuzz;

QX_FUZZ_TARGET(Raw)
{
    const std::string path = WriteScratchFile("tape.raw", data, size);
    CTape tape;
    QX_FUZZ_CHECK(tape.LoadRawFile(path));
    // A frame is two 16-bit samples, four bytes; a remainder is dropped, so 7 bytes give one
    // frame.
    QX_FUZZ_CHECK(tape.GetSampleCount() == static_cast<int32_t>(size / 4));
    // The first limit keeps the read inside the input, the second inside the tape's samples.
    for (size_t i = 0; i < size / 2 && i < 2 * size_t(tape.GetSampleCount()); i++)
        QX_FUZZ_CHECK(tape.GetSamples()[i] == static_cast<int16_t>(GetLE16(data + 2 * i)));
    TAPE_RECORD_INFO record;
    tape.FindRecord(record, true);
}

QX_FUZZ_SEEDS(Raw)
{
    std::vector<uint8_t> frames;
    for (int i = 0; i < 400; i++)
    {
        // A square wave: nine frames high, nine low, starting high.
        const uint16_t level = (i / 9) % 2 ? 0 : 0x7FFF;
        PutLE16(frames, level);
        PutLE16(frames, level);
    }
    // The second seed ends inside its second frame.
    return {frames, std::vector<uint8_t>(frames.begin(), frames.begin() + 7)};
}
