// What the load dialogs read of the file under the cursor: any bytes give a
// state file's picture of exactly 200 x 200 or none, and a tape file's kind
// and first header, whose numbers are in range and whose name is there only
// with a header.
#include "FuzzSeeds.h"
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "dialogs/FilePreviews.h"

#include <QString>

using namespace qxfuzz;

QX_FUZZ_TARGET(FilePreviews)
{
    CFuzzInput input(data, size);
    static const char* const kNames[] = {"state.msf", "tape.wav", "tape.tap", "tape.bin"};
    const uint8_t form = input.Byte() % 4;
    const QString path =
        QString::fromStdString(WriteScratchFile(kNames[form], input.Rest(), input.RestSize()));

    const QImage picture = ReadStatePreview(path);
    QX_FUZZ_CHECK(picture.isNull() || (picture.width() == 200 && picture.height() == 200));

    const TAPE_FILE_INFO info = ReadTapeInfo(path);
    QX_FUZZ_CHECK(info.nMilliseconds >= 0);
    if (!info.bHasRecord)
        QX_FUZZ_CHECK(info.strName.isEmpty() && info.nAddress == 0 && info.nLength == 0);
    else
        QX_FUZZ_CHECK(info.nKind != TAPE_FILE_INFO::UNKNOWN);
    QX_FUZZ_CHECK(!TapeKindText(info.nKind).isEmpty());
}

QX_FUZZ_SEEDS(FilePreviews)
{
    std::vector<std::vector<uint8_t>> seeds;
    const auto add = [&seeds](uint8_t form, const std::vector<uint8_t>& file)
    {
        std::vector<uint8_t> seed = {form};
        seed.insert(seed.end(), file.begin(), file.end());
        seeds.push_back(std::move(seed));
    };
    const std::vector<std::vector<uint8_t>> states = StateFileSeeds();
    for (size_t i = 0; i < states.size() && i < 3; i++)
        add(0, states[i]);
    for (const std::vector<uint8_t>& packed : PackedTapeSeeds())
        add(2, packed);
    return seeds;
}
