#include "view/FrameScaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Source index under the centre of each of n target pixels spanning a source of
// size pixels: the centre of target pixel i lies at (i + 1/2) * size / n. The
// position is kept in 16.16 fixed point, starting from the first centre (rounded
// up, less one unit) and advancing by the truncated step, exactly as the paint
// engine advances it; so both pick the same pixel even where the exact centre
// falls on a pixel border.
std::vector<uint16_t> SourceMap(int n, int size)
{
    std::vector<uint16_t> map(static_cast<size_t>(n));
    const double scale = static_cast<double>(size) / n;
    const uint32_t step = static_cast<uint32_t>(static_cast<int32_t>(65536.0 * scale));
    uint32_t position = static_cast<uint32_t>(static_cast<int32_t>(std::ceil(0.5 * scale * 65536.0)) - 1);
    for (int i = 0; i < n; i++, position += step)
        map[static_cast<size_t>(i)] = static_cast<uint16_t>(std::min<uint32_t>(position >> 16, size - 1));
    return map;
}
} // namespace

void CFrameScaler::SetTarget(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == m_nWidth && height == m_nHeight)
        return;
    m_nWidth = width;
    m_nHeight = height;
    m_SourceColumn = width > 0 ? SourceMap(width, SCREEN_WIDTH) : std::vector<uint16_t>();
    m_SourceLine = height > 0 ? SourceMap(height, SCREEN_HEIGHT) : std::vector<uint16_t>();
    // The window's usual widths take every pixel, every other one, or two of
    // every three twice: those rows are built without looking each pixel up.
    auto follows = [&](auto column)
    {
        for (int x = 0; x < width; x++)
            if (m_SourceColumn[static_cast<size_t>(x)] != column(x))
                return false;
        return true;
    };
    m_nRowKind = ROW_LOOKED_UP;
    if (width == SCREEN_WIDTH && follows([](int x) { return x; }))
        m_nRowKind = ROW_WHOLE;
    else if (width == SCREEN_WIDTH / 2 && follows([](int x) { return 2 * x; }))
        m_nRowKind = ROW_HALF;
    else if (width == SCREEN_WIDTH * 3 / 2 && follows([](int x) { return x / 3 * 2 + (x % 3 == 2 ? 1 : 0); }))
        m_nRowKind = ROW_THREE_HALVES;
}

void CFrameScaler::ScaleRow(const uint32_t* __restrict src, uint32_t* __restrict out, uint32_t setBits) const
{
    switch (m_nRowKind)
    {
    case ROW_WHOLE:
        for (int x = 0; x < SCREEN_WIDTH; x++)
            out[x] = src[x] | setBits;
        break;
    case ROW_HALF:
        for (int x = 0; x < SCREEN_WIDTH / 2; x++)
            out[x] = src[2 * x] | setBits;
        break;
    case ROW_THREE_HALVES:
        for (int x = 0; x < SCREEN_WIDTH / 2; x++)
        {
            const uint32_t a = src[2 * x] | setBits;
            out[3 * x] = a;
            out[3 * x + 1] = a;
            out[3 * x + 2] = src[2 * x + 1] | setBits;
        }
        break;
    default:
    {
        const uint16_t* columns = m_SourceColumn.data();
        const int width = m_nWidth;
        for (int x = 0; x < width; x++)
            out[x] = src[columns[x]] | setBits;
        break;
    }
    }
}

void CFrameScaler::Scale(ScreenFrameSpan frame, uint32_t* pDest, size_t stride, uint32_t setBits) const
{
    const int width = m_nWidth;
    const int height = m_nHeight;
    if (width <= 0 || height <= 0 || pDest == nullptr)
        return;
    const uint32_t* previous = nullptr;
    int previousLine = -1;
    for (int y = 0; y < height; y++)
    {
        uint32_t* out = pDest + static_cast<size_t>(y) * stride;
        const int line = m_SourceLine[static_cast<size_t>(y)];
        if (line == previousLine)
        {
            // Most rows of an enlarged picture repeat the one above.
            std::memcpy(out, previous, static_cast<size_t>(width) * sizeof(uint32_t));
            continue;
        }
        // The frame is stored bottom-up: screen line 0 is its last row.
        ScaleRow(frame.data() + static_cast<size_t>(SCREEN_HEIGHT - 1 - line) * SCREEN_WIDTH, out, setBits);
        previous = out;
        previousLine = line;
    }
}
