// Program files: any bytes load as a program or are refused; a program that
// loads is coded as a tape signal the decoder reads back to the same program,
// and saved it is the file's plain form.
#include "FuzzSeeds.h"
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "tape/Tape.h"

#include <cstring>

using namespace qxfuzz;

QX_FUZZ_TARGET(Bin)
{
    // The file name gives the tape name: the first bytes choose one of a few forms.
    static const char* const kNames[] = {"game.bin", "GAME.COD.bin", "x.cod", "ДЛИННОЕ ИМЯ ФАЙЛА.BIN",
                                         ".bin"};
    CFuzzInput input(data, size);
    const std::string path =
        WriteScratchFile(kNames[input.Byte() % std::size(kNames)], input.Rest(), input.RestSize());
    CTape tape;
    TAPE_RECORD_INFO record;
    if (!tape.LoadBinFile(path, record))
        return;
    const std::vector<uint8_t> file(input.Rest(), input.Rest() + input.RestSize());
    const size_t dataOffset = file.size() == size_t{record.nLength} + 4 ? 4 : 20;
    QX_FUZZ_CHECK(tape.GetProgramData() == std::vector<uint8_t>(file.begin() + dataOffset,
                                                                file.begin() + dataOffset + record.nLength));
    const std::string copy = ScratchFolder() + "copy.bin";
    QX_FUZZ_CHECK(tape.SaveBinFile(record, copy));
    std::vector<uint8_t> plain(file.begin(), file.begin() + 4);
    plain.insert(plain.end(), tape.GetProgramData().begin(), tape.GetProgramData().end());
    QX_FUZZ_CHECK(ReadFileBytes(copy) == plain);

    CTape decoded;
    QX_FUZZ_CHECK(decoded.ResizeWaveBuffer(int64_t{tape.GetSampleCount()} * 4));
    std::copy(tape.GetSamples(), tape.GetSamples() + 2 * int64_t{tape.GetSampleCount()},
              decoded.GetSamples());
    decoded.SetThreshold(tape.GetThreshold());
    TAPE_RECORD_INFO found;
    QX_FUZZ_CHECK(decoded.FindRecord(found, false));
    QX_FUZZ_CHECK(found.nAddress == record.nAddress && found.nLength == record.nLength &&
                  std::memcmp(found.name, record.name, 16) == 0 && found.nChecksum == record.nChecksum);
    QX_FUZZ_CHECK(decoded.GetProgramData() == tape.GetProgramData());
    QX_FUZZ_CHECK(decoded.CalcChecksum(found, true));
}

QX_FUZZ_SEEDS(Bin)
{
    std::vector<std::vector<uint8_t>> seeds;
    uint8_t form = 0;
    for (const std::vector<uint8_t>& program : SeedPrograms())
    {
        if (program.size() > 16)
            continue; // each byte is 300 frames of signal: keep the inputs short
        CTape tape;
        tape.SetProgramData(program.data(), program.size());
        TAPE_RECORD_INFO record;
        std::memset(&record, 0, sizeof(record));
        record.nAddress = 01000;
        record.nLength = static_cast<uint16_t>(program.size());
        const std::string path = ScratchFolder() + "seed.bin";
        if (!tape.SaveBinFile(record, path))
            continue;
        std::vector<uint8_t> seed = {form++};
        const std::vector<uint8_t> file = ReadFileBytes(path);
        seed.insert(seed.end(), file.begin(), file.end());
        seeds.push_back(seed);
        // The form with a name: 16 name bytes after the length, two bytes after the data.
        std::vector<uint8_t> named(seed.begin(), seed.begin() + 5);
        named.insert(named.end(), 16, 'N');
        named.insert(named.end(), seed.begin() + 5, seed.end());
        named.insert(named.end(), {0, 0});
        seeds.push_back(named);
    }
    return seeds;
}
