// Pictures of memory (the sprite viewer, the memory map's pages, the
// explorer's picture of a file): any data in any view width, zoom, mode and
// palette gives rows whose every byte is drawn through the pixel tables and
// every dot after the data black, with nothing written outside the rows asked
// for and nothing read outside the data.
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "picture/SpritePicture.h"

#include <cstring>
#include <vector>

using namespace qxfuzz;

QX_FUZZ_TARGET(SpritePicture)
{
    CFuzzInput input(data, size);
    const int viewWidth = input.Word() % 4200;
    const int zoom = 1 + input.Byte() % CSpritePicture::kMaxZoom;
    const uint8_t modes = input.Byte();
    const int firstRow = input.Word() % 600;
    const int rowCount = 1 + input.Byte() % 16;
    // The data on the heap, exactly its size, so a read past it is seen.
    const std::vector<uint8_t> bytes = input.RestBytes();

    const SPRITE_GEOMETRY geometry = CSpritePicture::Geometry(viewWidth, zoom, bytes.size());
    QX_FUZZ_CHECK(geometry.nRowDots >= 8 && geometry.nRowDots % 8 == 0);
    QX_FUZZ_CHECK(geometry.nBytesPerRow == geometry.nRowDots / 8);
    QX_FUZZ_CHECK(geometry.nRowDots == 8 || geometry.nRowDots * zoom <= viewWidth);
    const size_t perRow = size_t(geometry.nBytesPerRow);
    QX_FUZZ_CHECK(size_t(geometry.nRows) * perRow >= bytes.size());
    QX_FUZZ_CHECK(geometry.nRows == 0 || size_t(geometry.nRows - 1) * perRow < bytes.size());

    CSpritePicture picture;
    picture.SetColor(modes & 1);
    picture.SetGrey(modes & 2);
    picture.SetPalette(modes >> 2);
    // Each row with a guard on both sides, to see a write outside it.
    const size_t stride = perRow * 8 + 2;
    constexpr uint32_t kGuard = 0x12345678;
    std::vector<uint32_t> pixels(stride * size_t(rowCount) + 1, kGuard);
    picture.BuildRows(bytes, geometry.nBytesPerRow, firstRow, rowCount, pixels.data() + 1, stride);
    QX_FUZZ_CHECK(pixels.front() == kGuard);
    for (int r = 0; r < rowCount; r++)
    {
        const uint32_t* row = pixels.data() + 1 + size_t(r) * stride;
        for (size_t b = 0; b < perRow; b++)
        {
            const size_t at = (size_t(firstRow) + size_t(r)) * perRow + b;
            for (int dot = 0; dot < 8; dot++)
            {
                const uint32_t expected =
                    at < bytes.size() ? picture.BytePixels(bytes[at])[dot] : CSpritePicture::kOpaque;
                QX_FUZZ_CHECK(row[b * 8 + size_t(dot)] == expected);
                QX_FUZZ_CHECK((row[b * 8 + size_t(dot)] & CSpritePicture::kOpaque) ==
                              CSpritePicture::kOpaque);
            }
        }
        QX_FUZZ_CHECK(row[perRow * 8] == kGuard && row[perRow * 8 + 1] == kGuard);
    }
}

QX_FUZZ_SEEDS(SpritePicture)
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const uint16_t width : {512, 511, 8, 0, 4096})
    {
        std::vector<uint8_t> seed;
        PutLE16(seed, width);
        seed.push_back(static_cast<uint8_t>(width % 4));
        seed.push_back(0x05);
        PutLE16(seed, 0);
        seed.push_back(4);
        for (int i = 0; i < 200; i++)
            seed.push_back(static_cast<uint8_t>(i * 29));
        seeds.push_back(std::move(seed));
    }
    return seeds;
}
