// The LZW coder: any codes decode or are refused without writing past the
// output; any bytes encode to codes that decode to the same bytes, also with
// one coder used both ways in turn.
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "common/LittleEndian.h"
#include "tape/LzwCoder.h"

using namespace qxfuzz;

QX_FUZZ_TARGET(Lzw)
{
    static CLzwCoder coder; // kept, as the tape keeps its own: its tables outlive one use
    CFuzzInput input(data, size);
    const size_t capacity = input.Word();
    std::vector<uint16_t> codes(input.RestSize() / 2);
    for (size_t i = 0; i < codes.size(); i++)
        codes[i] = GetLE16(input.Rest() + 2 * i);
    std::vector<uint8_t> out(capacity);
    size_t produced = 0;
    if (coder.Decode(codes.data(), codes.size(), out.data(), out.size(), produced))
    {
        QX_FUZZ_CHECK(produced <= capacity && produced <= CLzwCoder::MaxDecodedSize(codes.size()));
        QX_FUZZ_CHECK(produced >= codes.size());
    }

    const std::vector<uint8_t> bytes = input.RestBytes();
    const std::vector<uint16_t> encoded = coder.Encode(bytes.data(), bytes.size());
    for (uint16_t code : encoded)
        QX_FUZZ_CHECK(code != 256 && code < CLzwCoder::kCodeLimit);
    std::vector<uint8_t> decoded(bytes.size());
    QX_FUZZ_CHECK(coder.Decode(encoded.data(), encoded.size(), decoded.data(), decoded.size(), produced));
    QX_FUZZ_CHECK(produced == bytes.size() && decoded == bytes);
    static CLzwCoder encoder; // one that only ever encodes
    QX_FUZZ_CHECK(encoder.Encode(bytes.data(), bytes.size()) == encoded);
}

QX_FUZZ_SEEDS(Lzw)
{
    std::vector<std::vector<uint8_t>> seeds;
    CLzwCoder coder;
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41}, std::vector<uint8_t>(300, 0x7E),
          std::vector<uint8_t>{0xFF, 0x00, 0xFF, 0x0F, 0xF0}})
    {
        const std::vector<uint16_t> codes = coder.Encode(bytes.data(), bytes.size());
        std::vector<uint8_t> seed;
        PutLE16(seed, static_cast<uint16_t>(bytes.size()));
        for (uint16_t code : codes)
            PutLE16(seed, code);
        seeds.push_back(seed);
    }
    return seeds;
}
