/*
 * Keeps its own copy of the last stereo block and, at each repaint, picks one frame per pixel
 * column and draws its two samples as vertical lines.
 */
#include "tapetools/TapeMonitor.h"

#include <QPainter>

CTapeMonitor::CTapeMonitor(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(40);
    // Qt then skips erasing the background, so paintEvent must cover every pixel, even with no
    // block set.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CTapeMonitor::SetBlock(const int16_t* frames, int count)
{
    m_Block.assign(frames, frames + 2 * static_cast<size_t>(std::max(count, 0)));
    update();
}

int CTapeMonitor::FrameOfColumn(int column, int width, int count)
{
    // Rounds down, so the last column stays below count: 557 * 44100 / 558 gives frame 44020.
    return static_cast<int>(int64_t{column} * count / width);
}

int CTapeMonitor::LineLength(int height, int16_t sample)
{
    // The division truncates towards zero: height 58 and sample -32768 give -14, a line drawn
    // downwards.
    return static_cast<int>(int64_t{height / 2} * sample / 65536);
}

void CTapeMonitor::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline extends one pixel past the rectangle's width and height, hence the -1.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect box = rect().adjusted(1, 1, -1, -1);
    p.fillRect(box, Qt::white);
    const int w = box.width();
    const int h = box.height();
    const int count = static_cast<int>(m_Block.size() / 2);
    if (w <= 0 || count == 0)
        return;
    const int x0 = box.left();
    const int q = h / 4;
    const int yLeft = box.top() + q;
    const int yRight = box.top() + 3 * q;
    for (int c = 0; c < w; c++)
    {
        const int k = FrameOfColumn(c, w, count);
        const int16_t left = m_Block[2 * static_cast<size_t>(k)];
        const int16_t right = m_Block[2 * static_cast<size_t>(k) + 1];
        p.drawLine(x0 + c, yLeft, x0 + c, yLeft - LineLength(h, left));
        p.drawLine(x0 + c, yRight, x0 + c, yRight - LineLength(h, right));
    }
}
