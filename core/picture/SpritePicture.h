#pragma once
// Pictures of machine memory as the screen would draw them: each byte is 8 dots
// through the pixel tables, rows of a chosen number of bytes. The sprite viewer
// and the memory-map pages of the emulator and the picture view of the disk
// explorer all build their pictures here, so a stretch of memory looks the same
// in each of them.
//
// A picture keeps its own two tables (colour, and black and white with or
// without grey) and its modes; it never keeps the data, which the caller hands
// to every build, and it reads no byte outside that data.
#include "picture/Palettes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Layout of a sprite shown in a view of a given width.
struct SPRITE_GEOMETRY
{
    int nRowDots = 8;     // dots of a row at zoom 1: a multiple of 8, at least 8
    int nBytesPerRow = 1; // nRowDots / 8
    int nRows = 0;        // rows that hold every byte of the data
};

class CSpritePicture
{
public:
    // The pixels this class writes are opaque (0xFFRRGGBB), as 32-bit RGB
    // images on the desktop want them.
    static constexpr uint32_t kOpaque = 0xFF000000;
    static constexpr int kMaxZoom = 4;

    // Colour on, grey on, palette 0.
    CSpritePicture();

    // A view viewWidth dots wide at the zoom (1 to 4) shows rows of viewWidth /
    // zoom dots rounded down to a multiple of 8, and at least one byte; the rows
    // are as many as the data's bytes need, the last one possibly part-filled.
    static SPRITE_GEOMETRY Geometry(int viewWidth, int zoom, size_t dataLength);

    bool IsColor() const { return m_bColor; }
    bool IsGrey() const { return m_bGrey; }
    int GetPalette() const { return m_nPalette; }
    // Each answers whether the picture changes, that is whether it must be
    // built again. The grey flag keeps its value in colour mode, where it has
    // no effect, for when black and white comes back.
    bool SetColor(bool bColor);
    bool SetGrey(bool bGrey);
    bool SetPalette(int palette); // taken modulo 16

    // Rows [firstRow, firstRow + rowCount) of the picture of data laid out
    // bytesPerRow bytes a row: row r goes to pixels + (r - firstRow) * stride,
    // bytesPerRow * 8 pixels of it. Dots after the data's last byte are black.
    void BuildRows(std::span<const uint8_t> data, int bytesPerRow, int firstRow, int rowCount,
                   uint32_t* pixels, size_t stride) const;

    // The 8 pixels of byte value v in the current mode and palette.
    const uint32_t* BytePixels(uint8_t value) const;

private:
    bool m_bColor = true;
    bool m_bGrey = true;
    int m_nPalette = 0;
    std::vector<uint32_t> m_ColorTable;
    std::vector<uint32_t> m_BlackWhiteTable;
};
