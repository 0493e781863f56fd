#pragma once
// Scales the screen's frames to the size a window shows them at, without
// smoothing, in one pass: the rows turned the right way up, every pixel made
// opaque, each target row built once from its source row and copied to the
// rows that repeat it. The pixels taken are those the paint engine takes when
// it draws the frame stretched (the source pixel under each target pixel's
// centre, stepped in 16.16 fixed point), so the picture is the one drawImage
// would paint, at a fraction of its cost.
#include "screen/ScreenPresenter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CFrameScaler
{
public:
    // The target size in pixels; the source maps are rebuilt only when it
    // changes. Sizes below 1 make the target empty.
    void SetTarget(int width, int height);
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }

    // Writes the bottom-up frame into dest, top line first, Height() rows of
    // Width() pixels spaced stride pixels apart, each pixel or'ed with setBits.
    void Scale(ScreenFrameSpan frame, uint32_t* pDest, size_t stride, uint32_t setBits) const;

private:
    enum ROW_KIND
    {
        ROW_LOOKED_UP,    // each pixel through the column map
        ROW_WHOLE,        // 512 wide: every pixel
        ROW_HALF,         // 256 wide: every other pixel
        ROW_THREE_HALVES, // 768 wide: of each two pixels, the first twice
    };
    void ScaleRow(const uint32_t* src, uint32_t* out, uint32_t setBits) const;

    ROW_KIND m_nRowKind = ROW_LOOKED_UP;
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<uint16_t> m_SourceColumn; // per target column
    std::vector<uint16_t> m_SourceLine;   // per target row: screen line, top first
};
