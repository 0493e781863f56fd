/*
 * Carries frames from the emulation thread to the widget or the full-screen window. Present queues
 * a call to the UI thread, OnFrameArrived asks for a repaint of whichever window is in use, and
 * that repaint ends in PaintFrame. Both windows draw through PaintFrame, so they share one pixel
 * buffer and one frame number.
 */
#include "screen/ScreenWidget.h"

#include "app/QueuedCall.h"
#include "screen/DDrawWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

// The image does not copy the pixels but reads m_Pixels in place, so the vector must be built
// before it and must not be reallocated while the image lives.
CScreenWidget::CScreenWidget(QWidget* parent)
    : QWidget(parent), m_Pixels(SCREEN_PIXELS, 0),
      m_Image(reinterpret_cast<uchar*>(m_Pixels.data()), SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_WIDTH * 4,
              QImage::Format_RGB32)
{
    setObjectName("QXScreen");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    resize(768, 576);
    m_pFullScreen = std::make_unique<CDDrawWindow>(this);
    m_Screen.SetPresenter(this);
}

CScreenWidget::~CScreenWidget()
{
    // The emulation thread has been stopped by now; nothing presents any more.
    m_Screen.SetPresenter(nullptr);
}

void CScreenWidget::Present(ScreenFrameSpan, uint64_t)
{
    // exchange returns the old value: true means a call is already queued, and its repaint will
    // pick up this frame too.
    if (m_bRepaintPending.exchange(true))
        return;
    QueueCall(this, [this] { OnFrameArrived(); });
}

void CScreenWidget::OnFrameArrived()
{
    // Cleared first, so that a frame presented while this runs queues a call of its own.
    m_bRepaintPending = false;
    if (IsFullScreen())
        m_pFullScreen->update();
    else
        update();
    emit FramePresented(m_Screen.GetFrameNumber());
}

const QImage& CScreenWidget::CurrentImage()
{
    // The screen gives 0x00RRGGBB; the image format wants the top byte set. A
    // paint without a new frame (an expose, a pane moved) copies nothing.
    m_nImageFrame = m_Screen.CopyNewerFrame(
        std::span<uint32_t, SCREEN_PIXELS>(m_Pixels.data(), SCREEN_PIXELS), m_nImageFrame, 0xFF000000u);
    return m_Image;
}

void CScreenWidget::PaintFrame(QPainter& painter, const QRect& target)
{
    const QImage& image = CurrentImage();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, image);
    m_nPaintedFrame = m_nImageFrame;
}

void CScreenWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintFrame(painter, rect());
}

void CScreenWidget::mousePressEvent(QMouseEvent* event)
{
    // The keyboard always belongs to the main window.
    if (window())
        window()->setFocus();
    QWidget::mousePressEvent(event);
}

void CScreenWidget::AdjustLayout()
{
    QWidget* pParent = parentWidget();
    if (!pParent)
        return;
    const SCREEN_RECT r = CScreen::AdjustLayout(pParent->width(), pParent->height());
    setGeometry(r.x, r.y, r.width, r.height);
}

void CScreenWidget::EnterFullScreen()
{
    if (m_pMainWindow && m_pMainWindow->isVisible())
    {
        m_pMainWindow->hide();
        m_bMainWindowHidden = true;
    }
    // From here OnFrameArrived sends its updates to the full-screen window.
    m_Screen.m_bFullScreen = true;
    m_pFullScreen->showFullScreen();
    m_pFullScreen->update();
}

QWidget* CScreenWidget::FullScreenWindow() const
{
    return m_pFullScreen.get();
}

void CScreenWidget::LeaveFullScreen()
{
    m_pFullScreen->hide();
    m_Screen.m_bFullScreen = false;
    // Only a window that EnterFullScreen hid is shown again; one hidden before that stays hidden.
    if (m_bMainWindowHidden && m_pMainWindow)
    {
        m_pMainWindow->show();
        m_bMainWindowHidden = false;
    }
    update();
}
