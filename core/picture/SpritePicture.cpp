/*
 * Renders a span of bytes as rows of opaque pixels, eight to a byte. The constructor fills a
 * colour and a black and white table; the setters choose which table and palette block the lookups
 * use, and only a grey change rebuilds a table. Geometry supplies the row width and row count a
 * caller can pass on to BuildRows.
 */
#include "picture/SpritePicture.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
void MakeOpaque(std::vector<uint32_t>& table)
{
    for (uint32_t& p : table)
        p |= CSpritePicture::kOpaque;
}
} // namespace

CSpritePicture::CSpritePicture() : m_ColorTable(PIXEL_TABLE_SIZE), m_BlackWhiteTable(PIXEL_TABLE_SIZE)
{
    BuildColorPixelTable(PixelTableSpan(m_ColorTable.data(), PIXEL_TABLE_SIZE));
    MakeOpaque(m_ColorTable);
    BuildBlackWhitePixelTable(PixelTableSpan(m_BlackWhiteTable.data(), PIXEL_TABLE_SIZE), m_bGrey);
    MakeOpaque(m_BlackWhiteTable);
}

SPRITE_GEOMETRY CSpritePicture::Geometry(int viewWidth, int zoom, size_t dataLength)
{
    zoom = std::clamp(zoom, 1, kMaxZoom);
    SPRITE_GEOMETRY g;
    // Whole bytes only: a view of 100 at zoom 3 has 33 dots, cut to 32, so 4 bytes a row; 10 bytes
    // of data then need 3 rows.
    g.nRowDots = std::max(viewWidth, 0) / zoom / 8 * 8;
    if (g.nRowDots == 0)
        g.nRowDots = 8;
    g.nBytesPerRow = g.nRowDots / 8;
    const size_t rows =
        (dataLength + static_cast<size_t>(g.nBytesPerRow) - 1) / static_cast<size_t>(g.nBytesPerRow);
    // A view's height in pixels must stay an int at the largest zoom.
    g.nRows = static_cast<int>(std::min(rows, static_cast<size_t>(INT_MAX / kMaxZoom)));
    return g;
}

bool CSpritePicture::SetColor(bool bColor)
{
    if (bColor == m_bColor)
        return false;
    m_bColor = bColor;
    return true;
}

bool CSpritePicture::SetGrey(bool bGrey)
{
    if (bGrey == m_bGrey)
        return false;
    m_bGrey = bGrey;
    // The greys are baked into the table, and the rebuild clears the top byte again, so MakeOpaque
    // has to follow it. The table is rewritten in place, so pointers from BytePixels stay valid
    // but show the new pixels.
    BuildBlackWhitePixelTable(PixelTableSpan(m_BlackWhiteTable.data(), PIXEL_TABLE_SIZE), m_bGrey);
    MakeOpaque(m_BlackWhiteTable);
    return true;
}

bool CSpritePicture::SetPalette(int palette)
{
    // Reduced before the comparison, so that 16 counts as no change from palette 0.
    palette &= PALETTE_COUNT - 1;
    if (palette == m_nPalette)
        return false;
    m_nPalette = palette;
    return true;
}

const uint32_t* CSpritePicture::BytePixels(uint8_t value) const
{
    const std::vector<uint32_t>& table = m_bColor ? m_ColorTable : m_BlackWhiteTable;
    return table.data() + PixelTableIndex(m_nPalette, value);
}

void CSpritePicture::BuildRows(std::span<const uint8_t> data, int bytesPerRow, int firstRow, int rowCount,
                               uint32_t* pixels, size_t stride) const
{
    if (bytesPerRow <= 0 || rowCount <= 0 || firstRow < 0)
        return;
    const uint32_t* table =
        (m_bColor ? m_ColorTable : m_BlackWhiteTable).data() + PixelTableIndex(m_nPalette, 0);
    const size_t rowBytes = static_cast<size_t>(bytesPerRow);
    for (int i = 0; i < rowCount; i++)
    {
        uint32_t* out = pixels + static_cast<size_t>(i) * stride;
        const size_t offset = (static_cast<size_t>(firstRow) + static_cast<size_t>(i)) * rowBytes;
        // Bytes of this row inside the data: with 10 bytes at 4 a row, row 2 starts at 8 and gets
        // 2, and its other 16 dots are filled black. A row past the end gets 0.
        const size_t count = offset < data.size() ? std::min(rowBytes, data.size() - offset) : 0;
        const uint8_t* in = data.data() + (count ? offset : 0);
        for (size_t k = 0; k < count; k++)
            std::memcpy(out + 8 * k, table + 8 * static_cast<size_t>(in[k]), 8 * sizeof(uint32_t));
        std::fill(out + 8 * count, out + 8 * rowBytes, kOpaque);
    }
}
