#include "view/ScreenWidget.h"

#include "base/QueuedCall.h"
#include "view/DDrawWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

CScreenWidget::CScreenWidget(QWidget* parent)
    : QWidget(parent), m_Pixels(MakeZeroedBuffer<uint32_t>(SCREEN_PIXELS)),
      m_Image(reinterpret_cast<uchar*>(m_Pixels.get()), SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_WIDTH * 4,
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
    // A frame that repeats the picture already sent for is not shown again:
    // the window goes on showing it, and nobody need wake for it.
    uint64_t nFrame = 0, nPicture = 0;
    m_Screen.GetFrameNumbers(nFrame, nPicture);
    if (m_nPostedPicture.exchange(nPicture, std::memory_order_relaxed) == nPicture)
        return;
    if (m_bRepaintPending.exchange(true))
        return;
    QueueCall(this, [this] { OnFrameArrived(); });
}

uint64_t CScreenWidget::PaintedFrame() const
{
    // Frames that only repeat the picture painted are on the screen as well.
    uint64_t nFrame = 0, nPicture = 0;
    m_Screen.GetFrameNumbers(nFrame, nPicture);
    return nPicture <= m_nPaintedFrame && m_nPaintedFrame <= nFrame ? nFrame : m_nPaintedFrame;
}

void CScreenWidget::OnFrameArrived()
{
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
    m_nImageFrame = m_Screen.CopyNewerFrame(std::span<uint32_t, SCREEN_PIXELS>(m_Pixels.get(), SCREEN_PIXELS),
                                            m_nImageFrame, 0xFF000000u);
    return m_Image;
}

void CScreenWidget::PaintFrame(QPainter& painter, const QRect& target)
{
    if (target.isEmpty())
        return;
    // Scaled here to the device pixels it covers and drawn one to one: the
    // paint engine's own stretch takes several times as long for the same
    // pixels, and an expose or a pane moved repaints without scaling at all.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QSize size(qRound(target.width() * ratio), qRound(target.height() * ratio));
    if (m_Scaled.size() != size)
    {
        // Not cleared: with no frame of its own yet, the screen's picture is
        // read into all of it at once below.
        m_Scaled = QImage(size, QImage::Format_RGB32);
        m_Scaler.SetTarget(size.width(), size.height());
        m_nScaledFrame = kNoFrame;
    }
    m_Scaled.setDevicePixelRatio(ratio);
    uint32_t* pScaled = reinterpret_cast<uint32_t*>(m_Scaled.bits());
    const size_t stride = static_cast<size_t>(m_Scaled.bytesPerLine()) / sizeof(uint32_t);
    // The image format wants the top byte of every pixel set.
    m_nScaledFrame = m_Screen.ReadNewerFrame(m_nScaledFrame, [&](ScreenFrameSpan frame)
                                             { m_Scaler.Scale(frame, pScaled, stride, 0xFF000000u); });
    painter.drawImage(target.topLeft(), m_Scaled);
    m_nPaintedFrame = m_nScaledFrame;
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
    m_Screen.m_bFullScreen = true;
    m_pFullScreen->showFullScreen();
    m_pFullScreen->update();
}

void CScreenWidget::LeaveFullScreen(bool bShowMainWindow)
{
    m_pFullScreen->hide();
    m_Screen.m_bFullScreen = false;
    if (bShowMainWindow && m_pMainWindow && (m_bMainWindowHidden || !m_pMainWindow->isVisible()))
        m_pMainWindow->show();
    m_bMainWindowHidden = false;
    update();
}

QWidget* CScreenWidget::FullScreenWindow() const
{
    return m_pFullScreen.get();
}
