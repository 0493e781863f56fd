/*
 * Paints video bytes into a back buffer and publishes each finished frame by swapping it with a
 * front buffer that other threads read under a mutex. Drawing marks the cells it touches and
 * records a key for what each was drawn from. PresentFrame first fills the unmarked cells from the
 * front buffer, then uses the keys, or the pixels if a key differs, to tell a repeated picture
 * from a new one, swaps, counts the frame and calls the presenter. Drawing and presenting belong
 * to one thread.
 */
#include "screen/Screen.h"

#include "picture/Palettes.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

namespace
{
constexpr int BYTES_PER_LINE = SCREEN_WIDTH / 8; // 64
constexpr int SHORT_SCREEN_ROWS = 64;

uint64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Bottom-up buffer row of screen row r (0 = top).
constexpr int BufferRow(int screenRow)
{
    return SCREEN_HEIGHT - 1 - screenRow;
}
} // namespace

CScreen::CScreen(TickSource tickSource)
    : m_TickSource(tickSource ? std::move(tickSource) : TickSource(SteadyMilliseconds)),
      // The tables and keys are filled below; the pictures start black.
      m_pColorTable(std::make_unique_for_overwrite<uint32_t[]>(PIXEL_TABLE_SIZE)),
      m_pBlackWhiteTable(std::make_unique_for_overwrite<uint32_t[]>(PIXEL_TABLE_SIZE)),
      m_pGreyTable(std::make_unique_for_overwrite<uint32_t[]>(PIXEL_TABLE_SIZE)),
      m_pPixels(MakeZeroedBuffer<uint32_t>(SCREEN_PIXELS)),
      m_pCellKeys(std::make_unique_for_overwrite<uint16_t[]>(SCREEN_HEIGHT * kCellsPerRow)),
      m_pFrontCellKeys(std::make_unique_for_overwrite<uint16_t[]>(SCREEN_HEIGHT * kCellsPerRow)),
      m_pFrontPixels(MakeZeroedBuffer<uint32_t>(SCREEN_PIXELS))
{
    // DrawBytes compares a cell's key before it writes the pixels, so the keys must be set before
    // anything is drawn. The unknown key matches no drawn cell, which makes the first drawing
    // write its pixels.
    std::fill_n(m_pCellKeys.get(), SCREEN_HEIGHT * kCellsPerRow, kUnknownCellKey);
    std::fill_n(m_pFrontCellKeys.get(), SCREEN_HEIGHT * kCellsPerRow, kUnknownCellKey);
    BuildColorPixelTable(PixelTableSpan(m_pColorTable.get(), PIXEL_TABLE_SIZE));
    BuildBlackWhitePixelTable(PixelTableSpan(m_pBlackWhiteTable.get(), PIXEL_TABLE_SIZE), false);
    BuildBlackWhitePixelTable(PixelTableSpan(m_pGreyTable.get(), PIXEL_TABLE_SIZE), true);
    // Starts the first counting interval now; from zero, the first frame would usually end it at
    // once and report a rate of 1.
    m_nLastCountTime = m_TickSource();
}

CScreen::~CScreen() = default;

void CScreen::LatchScroll(uint16_t reg177664)
{
    // Octal 01330 gives scroll 216 with the full screen; 0330 gives the same scroll with the short
    // one.
    m_nScroll.store(reg177664 & 0377, std::memory_order_relaxed);
    m_bShortScreen.store((reg177664 & 01000) == 0, std::memory_order_relaxed);
}

void CScreen::DrawByte(int line, int column, uint8_t value)
{
    const int scroll = m_nScroll.load(std::memory_order_relaxed);
    const int row = (scroll - line + 39) & 255; // bottom-up
    const int cell = column & (BYTES_PER_LINE - 1);
    uint32_t* dest = m_pPixels.get() + row * SCREEN_WIDTH + cell * 8;
    m_DrawnCells[row] |= uint64_t(1) << cell;
    const int at = row * kCellsPerRow + cell;
    // BufferRow is its own inverse, so here it turns the buffer row back into a screen row.
    if (m_bShortScreen.load(std::memory_order_relaxed) && BufferRow(row) >= SHORT_SCREEN_ROWS)
    {
        std::fill_n(dest, 8, COLOR_BLACK);
        m_bCellsDiffer |= m_pFrontCellKeys[at] != kBlackCellKey;
        m_pCellKeys[at] = kBlackCellKey;
        return;
    }
    const int tableId = CurrentTableId();
    const int palette = m_nPalette.load(std::memory_order_relaxed) & (PALETTE_COUNT - 1);
    // Colour, palette 2 and byte 0x1B give 0x121B. Table ids end at 3, so a key stays below 0x4000
    // and cannot equal the black or the unknown key. The palette must be masked first, or its high
    // bits would run into the table id.
    const uint16_t key = static_cast<uint16_t>((tableId << 12) | (palette << 8) | value);
    m_bCellsDiffer |= m_pFrontCellKeys[at] != key;
    m_pCellKeys[at] = key;
    std::memcpy(dest, TableOf(tableId) + PixelTableIndex(palette, value), 8 * sizeof(uint32_t));
}

void CScreen::DrawScreen(const uint8_t* pPage, uint16_t reg177664)
{
    if (pPage == nullptr)
        return;
    LatchScroll(reg177664);
    const int scroll = m_nScroll.load(std::memory_order_relaxed);
    const bool bShort = m_bShortScreen.load(std::memory_order_relaxed);
    const uint32_t* table = TableOf(CurrentTableId());
    const int palette = m_nPalette.load(std::memory_order_relaxed);

    const int rows = bShort ? SHORT_SCREEN_ROWS : SCREEN_HEIGHT;
    for (int r = 0; r < rows; r++)
    {
        const uint8_t* src = pPage + ((scroll + r + 40) & 255) * BYTES_PER_LINE;
        uint32_t* dest = m_pPixels.get() + BufferRow(r) * SCREEN_WIDTH;
        for (int column = 0; column < BYTES_PER_LINE; column++)
            std::memcpy(dest + column * 8, table + PixelTableIndex(palette, src[column]),
                        8 * sizeof(uint32_t));
    }
    for (int r = rows; r < SCREEN_HEIGHT; r++)
        std::fill_n(m_pPixels.get() + BufferRow(r) * SCREEN_WIDTH, SCREEN_WIDTH, COLOR_BLACK);
    // All cells count as drawn, so the present brings nothing over from the front buffer. The keys
    // have to be reset as well: a stale one could make a later DrawBytes keep pixels that this
    // page has replaced.
    std::fill_n(m_DrawnCells, SCREEN_HEIGHT, ~uint64_t(0));
    // Drawn without keys: the present compares the pixels.
    std::fill_n(m_pCellKeys.get(), SCREEN_HEIGHT * kCellsPerRow, kUnknownCellKey);
    m_bCellsDiffer = true;

    PresentFrame();
}

void CScreen::RestoreUndrawnCells()
{
    const uint32_t* front = m_pFrontPixels.get();
    uint32_t* back = m_pPixels.get();
    const uint16_t* frontKeys = m_pFrontCellKeys.get();
    uint16_t* backKeys = m_pCellKeys.get();
    for (int row = 0; row < SCREEN_HEIGHT; row++)
    {
        uint64_t undrawn = ~m_DrawnCells[row];
        // Clearing the marks here starts the next frame's record, so this must run exactly once
        // for each present.
        m_DrawnCells[row] = 0;
        if (undrawn == 0)
            continue;
        const size_t start = static_cast<size_t>(row) * SCREEN_WIDTH;
        const size_t keyStart = static_cast<size_t>(row) * kCellsPerRow;
        if (undrawn == ~uint64_t(0))
        {
            std::memcpy(back + start, front + start, SCREEN_WIDTH * sizeof(uint32_t));
            std::memcpy(backKeys + keyStart, frontKeys + keyStart, kCellsPerRow * sizeof(uint16_t));
            continue;
        }
        // Each pass handles the lowest set bit and clears it: 0b1010 restores cells 1 and 3. The
        // key moves with the pixels, since DrawBytes trusts it to describe them.
        for (; undrawn != 0; undrawn &= undrawn - 1)
        {
            const size_t cell = static_cast<size_t>(std::countr_zero(undrawn));
            std::memcpy(back + start + cell * 8, front + start + cell * 8, 8 * sizeof(uint32_t));
            backKeys[keyStart + cell] = frontKeys[keyStart + cell];
        }
    }
}

void CScreen::PresentFrame()
{
    // Must come before the comparison and the swap: after the last swap the undrawn cells of the
    // back buffer still hold the picture before the front one.
    RestoreUndrawnCells();
    // Only this thread writes either buffer, so the comparison needs no lock.
    // A picture that changes differs early, mostly in its first lines.
    // Cells drawn from what the front's were drawn from hold its pixels.
    const bool bRepeated =
        m_nFrameNumber > 0 && (!m_bCellsDiffer || std::memcmp(m_pPixels.get(), m_pFrontPixels.get(),
                                                              SCREEN_PIXELS * sizeof(uint32_t)) == 0);
    // Matching keys prove a repeat, but differing keys do not prove a change, as two palettes can
    // give a byte the same pixels; hence the pixel comparison above. The very first frame never
    // counts as a repeat, even when it is black like the initial front buffer.
    m_bCellsDiffer = false;
    // The keys must change places together with the pixels they describe. No other thread reads
    // them, so this needs no lock.
    std::swap(m_pCellKeys, m_pFrontCellKeys);
    uint64_t nFrameNumber;
    {
        std::lock_guard<std::mutex> lock(m_FrontMutex);
        std::swap(m_pPixels, m_pFrontPixels);
        nFrameNumber = ++m_nFrameNumber;
        if (!bRepeated)
            m_nPictureFrame = nFrameNumber;
    }
    // The lock is released by now, so a presenter may call the copying methods, which take the
    // same non-recursive mutex.
    CountFrame();
    // Only this thread swaps the buffers, so the front one is stable while the
    // presenter looks at it without the lock.
    if (CScreenPresenter* pPresenter = m_pPresenter.load(std::memory_order_acquire))
        pPresenter->Present(ScreenFrameSpan(m_pFrontPixels.get(), SCREEN_PIXELS), nFrameNumber);
}

void CScreen::CountFrame()
{
    m_nFrameCount++;
    const uint64_t now = m_TickSource();
    // Frames 20 ms apart end the interval at 1000 ms with a count of 50. A clock that steps back
    // also ends it, since the unsigned difference would otherwise wrap.
    if (now < m_nLastCountTime || now - m_nLastCountTime > 999)
    {
        m_nFPS.store(m_nFrameCount, std::memory_order_relaxed);
        m_nFrameCount = 0;
        m_nLastCountTime = now;
    }
}

void CScreen::SetPresenter(CScreenPresenter* pPresenter)
{
    m_pPresenter.store(pPresenter, std::memory_order_release);
}

uint64_t CScreen::CopyFrontBuffer(std::span<uint32_t, SCREEN_PIXELS> dest, bool bTopDown) const
{
    std::lock_guard<std::mutex> lock(m_FrontMutex);
    if (!bTopDown)
    {
        std::memcpy(dest.data(), m_pFrontPixels.get(), SCREEN_PIXELS * sizeof(uint32_t));
    }
    else
    {
        for (int r = 0; r < SCREEN_HEIGHT; r++)
            std::memcpy(dest.data() + r * SCREEN_WIDTH, m_pFrontPixels.get() + BufferRow(r) * SCREEN_WIDTH,
                        SCREEN_WIDTH * sizeof(uint32_t));
    }
    return m_nFrameNumber;
}

uint64_t CScreen::CopyNewerFrame(std::span<uint32_t, SCREEN_PIXELS> dest, uint64_t nHave,
                                 uint32_t setBits) const
{
    std::lock_guard<std::mutex> lock(m_FrontMutex);
    // Tests for equality only, so a repeated picture with a new number is still copied. Before the
    // first present, nHave 0 returns 0 and leaves dest untouched.
    if (m_nFrameNumber == nHave)
        return nHave;
    // One pass: the flip and the bits together.
    for (int r = 0; r < SCREEN_HEIGHT; r++)
    {
        const uint32_t* src = m_pFrontPixels.get() + BufferRow(r) * SCREEN_WIDTH;
        uint32_t* out = dest.data() + r * SCREEN_WIDTH;
        for (int x = 0; x < SCREEN_WIDTH; x++)
            out[x] = src[x] | setBits;
    }
    return m_nFrameNumber;
}

uint64_t CScreen::ReadNewerFrame(uint64_t nHave, const std::function<void(ScreenFrameSpan)>& read) const
{
    std::lock_guard<std::mutex> lock(m_FrontMutex);
    // If the picture dates from frame 7 and the newest is 10, a caller with frame 8 is up to date
    // and read is not called; one with frame 6 gets the picture. A number above the newest also
    // leads to a read.
    if (m_nPictureFrame <= nHave && nHave <= m_nFrameNumber)
        return m_nFrameNumber;
    read(ScreenFrameSpan(m_pFrontPixels.get(), SCREEN_PIXELS));
    return m_nFrameNumber;
}

void CScreen::GetFrameNumbers(uint64_t& nFrame, uint64_t& nPictureFrame) const
{
    std::lock_guard<std::mutex> lock(m_FrontMutex);
    nFrame = m_nFrameNumber;
    nPictureFrame = m_nPictureFrame;
}

uint64_t CScreen::GetFrameNumber() const
{
    std::lock_guard<std::mutex> lock(m_FrontMutex);
    return m_nFrameNumber;
}

SCREEN_RECT CScreen::FullScreenTarget(int w, int h)
{
    // Floating-point 4/3: integer division would make it 1.
    const double aspect = 4.0 / 3.0;
    const int d = static_cast<int>(h * aspect);
    // At 1920 x 1080 the full height fits, giving 1440 x 1080 at x 240. At 1280 x 1024 it would
    // need 1365 columns, so the width decides: 1280 x 960 at y 32.
    if (h >= w || w < d)
    {
        const int height = static_cast<int>(w / aspect);
        return {0, (h - height) / 2, w, height};
    }
    return {(w - d) / 2, 0, d, h};
}

SCREEN_RECT CScreen::AdjustLayout(int cw, int ch)
{
    // 64-bit products: a huge client area must not overflow into a wrong size.
    const int64_t w64 = cw;
    const int64_t h64 = ch;
    int64_t width;
    int64_t height;
    // Cross-multiplied to compare the ratios without rounding. An area of 400 x 600 is too narrow
    // and gives 400 x 300 at (0, 150); 1000 x 600 gives 800 x 600, capped to 768 x 576 at (116,
    // 12).
    if (w64 * 576 < h64 * 768)
    {
        width = w64;
        height = w64 * 576 / 768;
    }
    else
    {
        width = h64 * 768 / 576;
        height = h64;
    }
    width = std::min<int64_t>(width, 768);
    height = std::min<int64_t>(height, 576);
    const int iw = static_cast<int>(width);
    const int ih = static_cast<int>(height);
    return {(cw - iw) / 2, (ch - ih) / 2, iw, ih};
}
