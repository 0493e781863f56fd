#pragma once
// Where the screen hands a finished frame. The program window implements it to
// schedule a repaint, a test to look at the frame; the default shows nothing.
#include <cstdint>
#include <span>

constexpr int SCREEN_WIDTH = 512;
constexpr int SCREEN_HEIGHT = 256;
constexpr int SCREEN_PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT;

// A whole picture: 256 rows of 512 pixels, 0x00RRGGBB, bottom-up (row 0 is the
// bottom line on screen), as the state files' preview expects it.
using ScreenFrameSpan = std::span<const uint32_t, SCREEN_PIXELS>;

class CScreenPresenter
{
public:
    CScreenPresenter() = default;
    virtual ~CScreenPresenter() = default;
    CScreenPresenter(const CScreenPresenter&) = delete;
    CScreenPresenter& operator=(const CScreenPresenter&) = delete;

    // Called on the emulation thread just after the frame became the screen's
    // front buffer; nFrameNumber counts the frames presented so far. The frame
    // stays valid and unchanged for the duration of the call only. No lock is
    // held, so the call may take the front buffer's lock (CopyFrontBuffer), but it
    // must not wait for the UI thread: a UI that needs the picture later posts a
    // repaint and copies the front buffer on its own thread.
    virtual void Present(ScreenFrameSpan frame, uint64_t nFrameNumber) {}
};
