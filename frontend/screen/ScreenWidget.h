#pragma once
// The window half of the screen: shows the frames the core's CScreen presents,
// scaled without smoothing to the widget (4:3 inside the view, at most 768 x 576)
// or, in full-screen mode, to the 4:3 target of a borderless full-screen window.
//
// The emulation thread only tells the widget that a frame is there (a queued
// repaint, at most one outstanding); the widget copies the newest frame out of
// the screen's front buffer when it paints, on the UI thread.
#include "screen/Screen.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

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
    void LeaveFullScreen();
    bool IsFullScreen() const { return m_Screen.m_bFullScreen.load(); }
    // The borderless window full-screen mode shows the screen in.
    QWidget* FullScreenWindow() const;
    // Sizes and centres the widget in its parent (the view).
    void AdjustLayout();

    // The newest frame as the window shows it (top line first, opaque).
    const QImage& CurrentImage();
    // Frame number of the picture painted last (0: none yet).
    uint64_t PaintedFrame() const { return m_nPaintedFrame; }

    // Draws the current picture into target (used by the full-screen window too).
    void PaintFrame(QPainter& painter, const QRect& target);

    // The main window full-screen mode hides and shows again.
    void SetMainWindow(QWidget* pMainWindow) { m_pMainWindow = pMainWindow; }

signals:
    // A presented frame reached the UI thread.
    void FramePresented(quint64 nFrameNumber);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnFrameArrived();

    CScreen m_Screen;
    std::vector<uint32_t> m_Pixels;
    QImage m_Image;
    uint64_t m_nImageFrame = ~0ull;
    uint64_t m_nPaintedFrame = 0;
    std::atomic<bool> m_bRepaintPending{false};
    std::unique_ptr<CDDrawWindow> m_pFullScreen;
    QWidget* m_pMainWindow = nullptr;
    bool m_bMainWindowHidden = false;
};
