// Pictures of memory: the row layout a view of a given width gets, and rows
// built from data that ends inside a row, read from an exact-size heap buffer
// so that the sanitizer sees any byte read past the end.
#include "picture/SpritePicture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
constexpr uint32_t kBlack = CSpritePicture::kOpaque;

TEST(SpritePicture, RowWidthFollowsTheViewAndTheZoomAndTheRowsHoldEveryByte)
{
    struct CASE
    {
        int width, zoom;
        size_t length;
        int dots, bytes, rows;
    };
    // clang-format off
    const CASE cases[] = {
        {512, 1, 16384, 512, 64, 256},  // a screen page
        {1024, 2, 16384, 512, 64, 256}, // the same page at x2
        {100, 1, 100,   96, 12, 9},     // rounded down to whole bytes; the last row part-filled
        {600, 3, 1000,  200, 25, 40},
        {7, 1, 10,      8, 1, 10},      // narrower than a byte: still one byte a row
        {31, 4, 5,      8, 1, 5},       // narrower than 8 x zoom
        {32, 4, 5,      8, 1, 5},
        {0, 1, 3,       8, 1, 3},
        {-5, 2, 3,      8, 1, 3},
        {512, 1, 0,     512, 64, 0},    // no data, no rows
        {512, 9, 64,    128, 16, 4},    // the zoom is 1 to 4
    };
    // clang-format on
    for (const CASE& c : cases)
    {
        const SPRITE_GEOMETRY g = CSpritePicture::Geometry(c.width, c.zoom, c.length);
        EXPECT_EQ(g.nRowDots, c.dots) << c.width << " dots at x" << c.zoom;
        EXPECT_EQ(g.nBytesPerRow, c.bytes) << c.width << " dots at x" << c.zoom;
        EXPECT_EQ(g.nRows, c.rows) << c.width << " dots at x" << c.zoom << ", " << c.length << " bytes";
    }
}

// The pixels the picture gives a byte, as a vector.
std::vector<uint32_t> Pixels(const CSpritePicture& picture, uint8_t value)
{
    const uint32_t* p = picture.BytePixels(value);
    return std::vector<uint32_t>(p, p + 8);
}

TEST(SpritePicture, DataEndingInsideARowLeavesTheRestBlackAndIsNotReadPastItsEnd)
{
    // 100 bytes at 12 a row: 8 full rows, then 4 bytes and 8 bytes' worth of black.
    const size_t length = 100;
    std::unique_ptr<uint8_t[]> data(new uint8_t[length]);
    for (size_t i = 0; i < length; i++)
        data[i] = static_cast<uint8_t>(i * 37 + 1);
    const std::span<const uint8_t> bytes(data.get(), length);
    CSpritePicture picture;
    const SPRITE_GEOMETRY g = CSpritePicture::Geometry(100, 1, length);
    ASSERT_EQ(g.nRows, 9);

    // The whole picture, then the last rows alone, then rows wholly past the data.
    const int stride = g.nRowDots + 5; // a stride wider than the row is kept
    std::vector<uint32_t> out(static_cast<size_t>(stride) * 11, 0x12345678);
    picture.BuildRows(bytes, g.nBytesPerRow, 0, g.nRows, out.data(), stride);
    for (int r = 0; r < g.nRows; r++)
        for (int k = 0; k < g.nBytesPerRow; k++)
        {
            const size_t i = static_cast<size_t>(r * g.nBytesPerRow + k);
            const uint32_t* at = out.data() + r * stride + 8 * k;
            const std::vector<uint32_t> want =
                i < length ? Pixels(picture, data[i]) : std::vector<uint32_t>(8, kBlack);
            EXPECT_EQ(std::vector<uint32_t>(at, at + 8), want) << "row " << r << " byte " << k;
        }
    EXPECT_EQ(out[static_cast<size_t>(stride) - 1], 0x12345678u) << "the stride's tail is left alone";

    std::vector<uint32_t> tail(static_cast<size_t>(g.nRowDots) * 3);
    picture.BuildRows(bytes, g.nBytesPerRow, 8, 3, tail.data(), g.nRowDots);
    EXPECT_EQ(std::vector<uint32_t>(tail.begin(), tail.begin() + 8), Pixels(picture, data[96]));
    EXPECT_EQ(std::vector<uint32_t>(tail.begin() + 32, tail.end()),
              std::vector<uint32_t>(tail.size() - 32, kBlack));
}

TEST(SpritePicture, ModesAndPalettesGiveTheScreensPixels)
{
    CSpritePicture picture;
    EXPECT_TRUE(picture.IsColor());
    EXPECT_TRUE(picture.IsGrey());
    // 0344: bit pairs 00, 01, 10, 11 from the left.
    const uint8_t v = 0344;
    auto pairs = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    { return std::vector<uint32_t>{a, a, b, b, c, c, d, d}; };
    auto opaque = [](uint32_t rgb) { return rgb | CSpritePicture::kOpaque; };
    EXPECT_EQ(Pixels(picture, v), pairs(opaque(0), opaque(0x0000FF), opaque(0x00FF00), opaque(0xFF0000)));

    EXPECT_FALSE(picture.SetPalette(16)) << "palette 16 is palette 0";
    EXPECT_TRUE(picture.SetPalette(17));
    EXPECT_EQ(picture.GetPalette(), 1);
    EXPECT_EQ(Pixels(picture, v), pairs(opaque(0), opaque(0xFFFF00), opaque(0xFF00FF), opaque(0xFF0000)));
    EXPECT_FALSE(picture.SetPalette(1)) << "the same palette changes nothing";

    EXPECT_TRUE(picture.SetColor(false));
    EXPECT_FALSE(picture.SetColor(false));
    // Grey: the pairs 01 and 10 become two grey dots; the palette does not count.
    EXPECT_EQ(Pixels(picture, v), pairs(opaque(0), opaque(0x999999), opaque(0xCCCCCC), opaque(0xFFFFFF)));
    EXPECT_TRUE(picture.SetGrey(false));
    // Plain: every bit one dot, the lowest leftmost.
    EXPECT_EQ(Pixels(picture, v),
              (std::vector<uint32_t>{kBlack, kBlack, opaque(0xFFFFFF), kBlack, kBlack, opaque(0xFFFFFF),
                                     opaque(0xFFFFFF), opaque(0xFFFFFF)}));
    // The grey flag outlives colour mode.
    EXPECT_TRUE(picture.SetColor(true));
    EXPECT_FALSE(picture.IsGrey());
    EXPECT_TRUE(picture.SetColor(false));
    EXPECT_EQ(Pixels(picture, 1), (std::vector<uint32_t>{opaque(0xFFFFFF), kBlack, kBlack, kBlack, kBlack,
                                                         kBlack, kBlack, kBlack}));
}
} // namespace
