#pragma once
// The machine's picture: a 512x256 pixel buffer that the emulation thread paints
// from video memory, byte by byte in step with the raster (DrawByte) or a whole
// page at once while the machine is paused (DrawScreen), and hands over frame by
// frame (PresentFrame). The window that shows it lives in the front end.
//
// Threads. The emulation thread alone draws: the back buffer is its own and the
// pixel tables never change after construction, so the modes need no rebuild and
// nothing can pull a table from under DrawByte. A finished frame becomes the front
// buffer under a mutex (the two buffers change places); the UI copies it out under
// the same mutex, so it always gets one whole frame and the newest one wins. The
// mode fields below are atomics: the board sets palette, scroll and short screen
// (also from the UI thread, e.g. a register edit), the UI sets colour, grey and
// full-screen mode, and each run of drawn bytes reads them afresh.
#include "common/ZeroedBuffer.h"
#include "picture/Palettes.h"
#include "screen/ScreenPresenter.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

struct SCREEN_RECT
{
    int x;
    int y;
    int width;
    int height;

    bool operator==(const SCREEN_RECT&) const = default;
};

class CScreen
{
public:
    // Millisecond clock for the frames-per-second count; steady_clock by default.
    using TickSource = std::function<uint64_t()>;

    explicit CScreen(TickSource tickSource = {});
    ~CScreen();
    CScreen(const CScreen&) = delete;
    CScreen& operator=(const CScreen&) = delete;

    // --- Emulation thread ---

    // The 8 pixels of one video byte: video line 0-255, byte column 0-63. The
    // line goes to bottom-up buffer row (scroll - line + 39) & 255, i.e. to screen
    // row (line - scroll + 216) & 255 counted from the top; in short-screen mode a
    // byte landing on screen row 64 or below is drawn black.
    void DrawByte(int line, int column, uint8_t value);

    // count consecutive bytes of one video line from column on, as count calls of
    // DrawByte would draw them; column >= 0 and column + count <= 64. Inline: the
    // raster calls it after nearly every instruction.
    void DrawBytes(int line, int column, const uint8_t* pValues, int count)
    {
        if (count <= 0)
            return;
        const int row = (m_nScroll.load(std::memory_order_relaxed) - line + 39) & 255; // bottom-up
        uint32_t* dest = m_pPixels.get() + row * SCREEN_WIDTH + column * 8;
        m_DrawnCells[row] |= (count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1) << column;
        uint16_t* keys = m_pCellKeys.get() + row * kCellsPerRow + column;
        const uint16_t* frontKeys = m_pFrontCellKeys.get() + row * kCellsPerRow + column;
        // Short screen: only the top 64 rows, i.e. buffer rows 192-255.
        if (m_bShortScreen.load(std::memory_order_relaxed) && row < SCREEN_HEIGHT - 64)
        {
            for (int i = 0; i < count; i++)
            {
                m_bCellsDiffer |= frontKeys[i] != kBlackCellKey;
                if (keys[i] != kBlackCellKey)
                    std::fill_n(dest + 8 * i, 8, COLOR_BLACK);
                keys[i] = kBlackCellKey;
            }
            return;
        }
        const int tableId = CurrentTableId();
        const int palette = m_nPalette.load(std::memory_order_relaxed) & (PALETTE_COUNT - 1);
        const uint32_t* table = TableOf(tableId) + PixelTableIndex(palette, 0);
        const uint16_t keyBase = static_cast<uint16_t>((tableId << 12) | (palette << 8));
        bool differ = false;
        // A cell of the back buffer that already holds what it is drawn from
        // (it was drawn so two frames ago) keeps its pixels.
        for (int i = 0; i < count; i++)
        {
            const uint16_t key = static_cast<uint16_t>(keyBase | pValues[i]);
            differ |= key != frontKeys[i];
            if (keys[i] != key)
            {
                keys[i] = key;
                std::memcpy(dest + 8 * i, table + (static_cast<size_t>(pValues[i]) << 3),
                            8 * sizeof(uint32_t));
            }
        }
        m_bCellsDiffer |= differ;
    }

    // The whole 16384-byte video page at once, then PresentFrame. Latches scroll
    // and short screen from reg177664 (the board's 0177664) first, as the raster
    // does at the end of a frame, so the picture matches what DrawByte would paint.
    void DrawScreen(const uint8_t* pPage, uint16_t reg177664);

    // The finished back buffer becomes the front buffer, the frame is counted and
    // the presenter is told. The back buffer then goes on holding that picture:
    // bytes not drawn again before the next present show as they were.
    void PresentFrame();

    // m_nScroll := low byte of 0177664, m_bShortScreen := bit 9 of it clear.
    void LatchScroll(uint16_t reg177664);

    // --- Any thread ---

    // The presenter that is told of every frame (nullptr: nobody). Non-owning;
    // change it only while no emulation thread draws on this screen.
    void SetPresenter(CScreenPresenter* pPresenter);

    // Copies the newest presented frame, bottom-up as stored or, for a UI that
    // wants the top line first, flipped; returns its frame number (0: nothing has
    // been presented yet and the copy is black).
    uint64_t CopyFrontBuffer(std::span<uint32_t, SCREEN_PIXELS> dest, bool bTopDown = false) const;
    // The newest frame for a window: top line first, every pixel with setBits
    // set as it is copied (an image format's opaque alpha). Copies nothing and
    // returns nHave when the newest frame is frame nHave already; else returns
    // its frame number.
    uint64_t CopyNewerFrame(std::span<uint32_t, SCREEN_PIXELS> dest, uint64_t nHave, uint32_t setBits) const;
    // Shows read the newest frame where it lies (bottom-up, as stored), under
    // the front buffer's lock, unless its picture is that of frame nHave
    // already (it is frame nHave, or repeats it); returns its frame number.
    // The next present waits for read to return: read must be quick and must
    // not wait for the emulation thread.
    uint64_t ReadNewerFrame(uint64_t nHave, const std::function<void(ScreenFrameSpan)>& read) const;

    // Number of frames presented so far.
    uint64_t GetFrameNumber() const;
    // The newest frame's number, and that of the first frame of the run of
    // frames with its picture, read together.
    void GetFrameNumbers(uint64_t& nFrame, uint64_t& nPictureFrame) const;

    // --- Layout arithmetic for the window half ---

    // The 4:3 rectangle inside a full-screen desktop of w x h pixels.
    static SCREEN_RECT FullScreenTarget(int w, int h);
    // The screen window inside its parent's client area of cw x ch pixels: the
    // largest 4:3 size that fits, at most 768 x 576, centred.
    static SCREEN_RECT AdjustLayout(int cw, int ch);

    // --- Modes ---

    // Set by the board: reset, palette register, end of each raster frame.
    std::atomic<int> m_nPalette{0};          // 0-15 (taken modulo 16)
    std::atomic<int> m_nScroll{0330};        // scroll latch, low byte of 0177664
    std::atomic<bool> m_bShortScreen{false}; // only the top 64 rows are shown
    // Set by the front end.
    std::atomic<bool> m_bColorMode{true};     // colour, else black and white
    std::atomic<bool> m_bAdaptiveGrey{false}; // grey pairs in black and white
    std::atomic<bool> m_bFullScreen{false};   // the window half shows the 4:3 target
    // Read by the status bar: frames presented in the last full second.
    std::atomic<int> m_nFPS{0};

private:
    // The pixel table of the present mode: 1 colour, 2 grey pairs, 3 black and white.
    int CurrentTableId() const
    {
        if (m_bColorMode.load(std::memory_order_relaxed))
            return 1;
        return m_bAdaptiveGrey.load(std::memory_order_relaxed) ? 2 : 3;
    }
    const uint32_t* TableOf(int id) const
    {
        return id == 1 ? m_pColorTable.get() : id == 2 ? m_pGreyTable.get() : m_pBlackWhiteTable.get();
    }
    void CountFrame();

    TickSource m_TickSource;
    std::atomic<CScreenPresenter*> m_pPresenter{nullptr};

    // Ready pixels per palette and byte value; built once, read only afterwards.
    std::unique_ptr<uint32_t[]> m_pColorTable;
    std::unique_ptr<uint32_t[]> m_pBlackWhiteTable;
    std::unique_ptr<uint32_t[]> m_pGreyTable;

    // Every raster frame paints every byte cell, so presenting swaps the buffers
    // instead of copying half a megabyte. The cells drawn since the last present
    // are marked (bit c of a row's word: byte column c); at the present the cells
    // not drawn are brought over from the front buffer first, which keeps the
    // picture exactly as a copy would have left it.
    void RestoreUndrawnCells();

    ZeroedBuffer<uint32_t> m_pPixels;          // back buffer, emulation thread only
    uint64_t m_DrawnCells[SCREEN_HEIGHT] = {}; // emulation thread only

    // What each cell of a buffer was drawn from, so that a frame that draws
    // every cell from what the front buffer's cell was drawn from is known to
    // repeat the picture without comparing half a megabyte of pixels: the
    // table id << 12 | palette << 8 | byte, kBlackCellKey for a black cell of
    // the short screen, kUnknownCellKey where it is not known. The pixel
    // tables never change, so equal keys are equal pixels; when any drawn
    // key differs, the present compares the pixels. Emulation thread only;
    // they change places with the pixel buffers.
    static constexpr int kCellsPerRow = SCREEN_WIDTH / 8;
    static constexpr uint16_t kBlackCellKey = 0x4000;
    static constexpr uint16_t kUnknownCellKey = 0xFFFF;
    std::unique_ptr<uint16_t[]> m_pCellKeys;
    std::unique_ptr<uint16_t[]> m_pFrontCellKeys;
    bool m_bCellsDiffer = true; // since the last present

    mutable std::mutex m_FrontMutex;
    // Swapped with the back buffer under the mutex, and only by the emulation
    // thread, which may therefore read it without the lock.
    ZeroedBuffer<uint32_t> m_pFrontPixels;
    uint64_t m_nFrameNumber = 0; // under the mutex
    // The first frame of the run that repeats the front picture (under the
    // mutex): a machine that waits for a key presents the same picture fifty
    // times a second, and a window need not show it again.
    uint64_t m_nPictureFrame = 0;

    // Frames-per-second count, emulation thread only.
    int m_nFrameCount = 0;
    uint64_t m_nLastCountTime = 0;
};
