/*
 * Passes sound from the emulation thread to the painting. DrawWave overwrites the pending frame
 * under the lock and queues one repaint; paintEvent takes a copy of that frame, converts it with
 * ScopeTraces and draws both traces. Frames that arrive faster than they are painted replace each
 * other.
 */
#include "viewers/QXOSCDlg.h"

#include "base/QueuedCall.h"

#include <QPainter>

#include <algorithm>

CQXOSCDlg::CQXOSCDlg(QWidget* parent) : QWidget(parent), m_Pending(2 * kMaxSamples, 0)
{
    setObjectName("Oscillator");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 48);
}

void CQXOSCDlg::DrawWave(size_t byteCount, const int16_t* pSamples)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Whole stereo samples of 4 bytes, cut to the buffer's size: 3530 bytes become 3528, or
        // 882 samples.
        m_nPendingBytes = std::min(byteCount / 4, kMaxSamples) * 4;
        std::copy(pSamples, pSamples + m_nPendingBytes / 2, m_Pending.begin());
    }
    // A hidden pane paints nothing; the copy is there when it is shown.
    if (m_bShown.load() && !m_bRepaintPosted.exchange(true))
        QueueCall(this, [this] { update(); });
}

void CQXOSCDlg::RecreateContext()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // With no bytes pending, the next paint draws the three lines without traces.
        m_nPendingBytes = 0;
    }
    update();
}

void CQXOSCDlg::showEvent(QShowEvent* event)
{
    m_bShown = true;
    QWidget::showEvent(event);
}

void CQXOSCDlg::hideEvent(QHideEvent* event)
{
    m_bShown = false;
    QWidget::hideEvent(event);
}

void CQXOSCDlg::paintEvent(QPaintEvent*)
{
    // Cleared before the frame is copied, so a frame that arrives during painting can queue
    // another repaint.
    m_bRepaintPosted = false;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_nBytes = m_nPendingBytes;
        m_Samples.assign(m_Pending.begin(), m_Pending.begin() + static_cast<ptrdiff_t>(m_nBytes / 2));
    }
    ScopeTraces(m_Samples.data(), m_nBytes, m_Left, m_Right);

    QPainter painter(this);
    const double w = width(), h = height();
    // Turns y upside down for the widget: at a height of 200, 0.5 lands at 50 and -0.5 at 150.
    auto at = [w, h](double x, double y) { return QPointF((x + 1.0) * 0.5 * w, (1.0 - y) * 0.5 * h); };
    painter.fillRect(rect(), Qt::black);
    painter.setPen(QPen(Qt::white, 0));
    painter.drawLine(at(-1, 0.5), at(1, 0.5));
    painter.drawLine(at(-1, -0.5), at(1, -0.5));
    painter.setPen(QPen(QColor(128, 128, 128), 0));
    painter.drawLine(at(-1, 0), at(1, 0));
    painter.setPen(QPen(QColor(0, 255, 0), 0));
    for (const std::vector<SCOPE_POINT>* pTrace : {&m_Left, &m_Right})
    {
        m_Polyline.resize(static_cast<qsizetype>(pTrace->size()));
        for (size_t i = 0; i < pTrace->size(); i++)
            m_Polyline[static_cast<qsizetype>(i)] = at((*pTrace)[i].x, (*pTrace)[i].y);
        painter.drawPolyline(m_Polyline);
    }
    m_nPaints++;
}
