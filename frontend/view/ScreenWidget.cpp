#include "view/ScreenWidget.h"

#include "base/QueuedCall.h"
#include "view/DDrawWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>

#include <cmath>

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

namespace
{
// The pixels of the device the painter's engine paints, at the device
// rectangle the target covers, when the picture can be scaled straight into
// them (a widget's painter paints the window's backing store, an image): an
// image of 32-bit pixels, drawn one to one or at its device pixel ratio, with
// no clip or blending of the painter's own and the whole rectangle inside the
// region being painted. Null otherwise.
uint32_t* DevicePixels(QPainter& painter, const QRect& target, const QSize& size, size_t& stride)
{
    QPaintDevice* pDevice = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    if (!pDevice || pDevice->devType() != QInternal::Image || painter.hasClipping() ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0)
        return nullptr;
    const QImage* pImage = static_cast<const QImage*>(pDevice);
    const QImage::Format format = pImage->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    const QTransform& transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxScale || transform.m11() <= 0 || transform.m22() <= 0)
        return nullptr;
    const QRectF mapped = transform.mapRect(QRectF(target));
    const QRect device(qRound(mapped.x()), qRound(mapped.y()), size.width(), size.height());
    if (std::abs(mapped.x() - device.x()) > 1e-6 || std::abs(mapped.y() - device.y()) > 1e-6 ||
        qRound(mapped.width()) != size.width() || qRound(mapped.height()) != size.height() ||
        !pImage->rect().contains(device))
        return nullptr;
    const QRegion painted = painter.paintEngine()->systemClip();
    if (!painted.isEmpty() && !(QRegion(device) - painted).isEmpty())
        return nullptr;
    stride = static_cast<size_t>(pImage->bytesPerLine()) / sizeof(uint32_t);
    // The painter's own engine writes these very pixels: nothing detaches them.
    auto* pPixels = reinterpret_cast<uint32_t*>(const_cast<uchar*>(pImage->constBits()));
    return pPixels + static_cast<size_t>(device.y()) * stride + static_cast<size_t>(device.x());
}
} // namespace

void CScreenWidget::PaintFrame(QPainter& painter, const QRect& target)
{
    if (target.isEmpty())
        return;
    // Scaled here to the device pixels it covers and drawn one to one: the
    // paint engine's own stretch takes several times as long for the same
    // pixels.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QSize size(qRound(target.width() * ratio), qRound(target.height() * ratio));
    m_Scaler.SetTarget(size.width(), size.height());
    // Either way the picture's format wants the top byte of every pixel set.
    size_t stride = 0;
    if (uint32_t* pDevice = DevicePixels(painter, target, size, stride))
    {
        // Straight into the window's picture: no copy in between.
        m_nPaintedFrame = m_Screen.ReadNewerFrame(kNoFrame, [&](ScreenFrameSpan frame)
                                                  { m_Scaler.Scale(frame, pDevice, stride, 0xFF000000u); });
        emit FramePainted();
        return;
    }
    // Otherwise through a picture of its own, kept: an expose or a pane moved
    // repaints without scaling again.
    if (m_Scaled.size() != size)
    {
        // Not cleared: with no frame of its own yet, the screen's picture is
        // read into all of it at once below.
        m_Scaled = QImage(size, QImage::Format_RGB32);
        m_nScaledFrame = kNoFrame;
    }
    m_Scaled.setDevicePixelRatio(ratio);
    uint32_t* pScaled = reinterpret_cast<uint32_t*>(m_Scaled.bits());
    stride = static_cast<size_t>(m_Scaled.bytesPerLine()) / sizeof(uint32_t);
    m_nScaledFrame = m_Screen.ReadNewerFrame(m_nScaledFrame, [&](ScreenFrameSpan frame)
                                             { m_Scaler.Scale(frame, pScaled, stride, 0xFF000000u); });
    painter.drawImage(target.topLeft(), m_Scaled);
    m_nPaintedFrame = m_nScaledFrame;
    emit FramePainted();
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
