#pragma once
// The window half of the screen: shows the frames the core's CScreen presents,
// scaled without smoothing to the widget (4:3 inside the view, at most 768 x 576)
// or, in full-screen mode, to the 4:3 target of a borderless full-screen window.
//
// The emulation thread only tells the widget that a frame with a new picture is
// there (a queued repaint, at most one outstanding; a frame that repeats the
// picture asks for nothing); when it paints, on the UI thread, the widget scales
// the newest frame straight out of the screen's front buffer into the window's
// backing store, or, where it cannot write there, into a picture of the size
// shown, which it keeps until the next picture or size.
#include "common/ZeroedBuffer.h"
#include "screen/Screen.h"
#include "view/FrameScaler.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <memory>

class CDDrawWindow;

class CScreenWidget : public QWidget, public CScreenPresenter
{
    Q_OBJECT
public:
    explicit CScreenWidget(QWidget* parent = nullptr);
    ~CScreenWidget() override;

    CScreen& Screen() { return m_Screen; }

    // CScreenPresenter, emulation thread.
    void Present(ScreenFrameSpan frame, uint64_t nFrameNumber) override;

    // UI thread.
    void EnterFullScreen();
    // Back to the window; the main window is shown again also when it was
    // never shown (a start in full screen), unless bShowMainWindow is false
    // (the program is closing).
    void LeaveFullScreen(bool bShowMainWindow = true);
    // The full-screen window (hidden while not in full screen): dialogs opened
    // in full screen belong to it, so that they show above it.
    QWidget* FullScreenWindow() const;
    bool IsFullScreen() const { return m_Screen.m_bFullScreen.load(); }
    // Sizes and centres the widget in its parent (the view).
    void AdjustLayout();

    // The newest frame at its own size (top line first, opaque), for printing,
    // screenshots and the clipboard.
    const QImage& CurrentImage();
    // Frame number of the newest frame on the screen: the one painted last, or
    // a later one that repeats its picture (0: none yet).
    uint64_t PaintedFrame() const;

    // Draws the current picture into target (used by the full-screen window too).
    void PaintFrame(QPainter& painter, const QRect& target);

    // The main window full-screen mode hides and shows again.
    void SetMainWindow(QWidget* pMainWindow) { m_pMainWindow = pMainWindow; }

signals:
    // A presented frame reached the UI thread.
    void FramePresented(quint64 nFrameNumber);
    // The picture was painted into the window (or the full-screen window),
    // inside its paint.
    void FramePainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnFrameArrived();

    CScreen m_Screen;
    // No frame read yet: the next read takes whatever the screen has.
    static constexpr uint64_t kNoFrame = ~0ull;
    ZeroedBuffer<uint32_t> m_Pixels; // black until the first frame is copied in
    QImage m_Image;
    uint64_t m_nImageFrame = kNoFrame;
    // The picture as painted: the newest frame scaled to the target's size in
    // device pixels.
    CFrameScaler m_Scaler;
    QImage m_Scaled;
    uint64_t m_nScaledFrame = kNoFrame;
    uint64_t m_nPaintedFrame = 0;
    std::atomic<bool> m_bRepaintPending{false};
    // The picture (its first frame) a repaint was last asked for.
    std::atomic<uint64_t> m_nPostedPicture{0};
    std::unique_ptr<CDDrawWindow> m_pFullScreen;
    QWidget* m_pMainWindow = nullptr;
    bool m_bMainWindowHidden = false;
};
