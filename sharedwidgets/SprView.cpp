/*
 * Draws bytes as rows of dots. Relayout turns the view's size, the zoom and the data length into a
 * row geometry and scroll ranges; when the geometry changes it calls Rebuild, which lets m_Refresh
 * update the bytes and marks the cached band stale. The next paintEvent works out the visible rows
 * from the scroll bars, has BuildBand fill m_Band if it no longer matches, and scales it onto the
 * viewport.
 */
#include "sharedwidgets/SprView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

CSprView::CSprView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName("QXSprView");
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Qt does not clear the viewport before painting, so paintEvent has to cover all of the area
    // it is asked for.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setBackgroundRole(QPalette::Dark);
    setFocusPolicy(Qt::StrongFocus);
}

void CSprView::SetData(std::vector<uint8_t> data)
{
    m_Data = std::move(data);
    m_bBandStale = true;
    Relayout();
    viewport()->update();
}

void CSprView::SetZoom(int zoom, bool bDeferLayout)
{
    zoom = std::clamp(zoom, 1, CSpritePicture::kMaxZoom);
    if (zoom == m_nZoom)
        return;
    m_nZoom = zoom;
    if (bDeferLayout)
        viewport()->update();
    else
        Relayout();
}

QSize CSprView::PictureSize() const
{
    return QSize(viewport()->width() / m_nZoom, viewport()->height() / m_nZoom);
}

QSize CSprView::sizeHint() const
{
    // A screen page at zoom 1, and room for the scroll bar when the data is
    // taller, so that the rows are 64 bytes either way.
    const SPRITE_GEOMETRY g = CSpritePicture::Geometry(512, 1, m_Data.size());
    const int bar = g.nRows > 256 ? verticalScrollBar()->sizeHint().width() : 0;
    return QSize(512 + bar, 256);
}

void CSprView::Rebuild()
{
    if (m_Refresh)
        m_Refresh(m_Data);
    m_bBandStale = true;
    viewport()->update();
}

void CSprView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

void CSprView::SetFixedArea(const QSize& zoomOneArea)
{
    m_FixedArea = zoomOneArea;
    Relayout();
}

void CSprView::Relayout()
{
    // Changing a scroll bar policy resizes the viewport, which comes back here through
    // resizeEvent; the flag stops that nested call.
    if (m_bInLayout)
        return;
    m_bInLayout = true;
    const QRect area = contentsRect();
    // A fixed area the view has grown to hold whole is fixed no more.
    if (!m_FixedArea.isEmpty() && area.width() >= m_FixedArea.width() * m_nZoom &&
        area.height() >= m_FixedArea.height() * m_nZoom)
        m_FixedArea = QSize();
    SPRITE_GEOMETRY g;
    bool bBar = false, bWide = false;
    if (!m_FixedArea.isEmpty())
    {
        // The rows keep their width; the view scrolls over them both ways.
        g = CSpritePicture::Geometry(m_FixedArea.width() * m_nZoom, m_nZoom, m_Data.size());
        // Each bar takes room from the other direction, so the width is tested again once a
        // vertical bar is needed. With 256 rows of 512 dots, zoom 3, 16-pixel bars and an area of
        // 1540 x 700, the width 1536 fits, the height 768 does not, and the 1524 then left needs
        // the horizontal bar too.
        bWide = g.nRowDots * m_nZoom > area.width();
        const int high = area.height() - (bWide ? horizontalScrollBar()->sizeHint().height() : 0);
        bBar = static_cast<int64_t>(g.nRows) * m_nZoom > high;
        if (bBar && !bWide)
            bWide = g.nRowDots * m_nZoom > area.width() - verticalScrollBar()->sizeHint().width();
    }
    else
    {
        // Whether the scroll bar is needed is decided on the whole area, so that
        // showing it (which narrows the rows) cannot make it unneeded again.
        g = CSpritePicture::Geometry(area.width(), m_nZoom, m_Data.size());
        bBar = static_cast<int64_t>(g.nRows) * m_nZoom > area.height();
        if (bBar)
            g = CSpritePicture::Geometry(area.width() - verticalScrollBar()->sizeHint().width(), m_nZoom,
                                         m_Data.size());
    }
    setVerticalScrollBarPolicy(bBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(bWide ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const bool bChanged = g.nRowDots != m_Geometry.nRowDots || g.nRows != m_Geometry.nRows;
    m_Geometry = g;
    const int height = g.nRows * m_nZoom;
    // The ranges come after the policies, because showing or hiding a bar changes the viewport's
    // size.
    QScrollBar* pBar = verticalScrollBar();
    pBar->setRange(0, std::max(0, height - viewport()->height()));
    pBar->setPageStep(std::max(1, viewport()->height()));
    pBar->setSingleStep(8 * m_nZoom);
    QScrollBar* pWideBar = horizontalScrollBar();
    pWideBar->setRange(0, bWide ? std::max(0, g.nRowDots * m_nZoom - viewport()->width()) : 0);
    pWideBar->setPageStep(std::max(1, viewport()->width()));
    pWideBar->setSingleStep(8 * m_nZoom);
    m_bInLayout = false;
    // Unchanged rows need only the repaint below. The guard is down by now, so a LayoutChanged
    // handler can cause another layout.
    if (bChanged)
    {
        Rebuild();
        emit LayoutChanged();
    }
    viewport()->update();
}

void CSprView::scrollContentsBy(int, int)
{
    // Nothing is shifted: paintEvent reads the bars' positions afresh.
    viewport()->update();
}

void CSprView::BuildBand(int firstRow, int rowCount)
{
    if (!m_bBandStale && firstRow == m_nBandFirst && rowCount == m_Band.height() &&
        m_Band.width() == m_Geometry.nRowDots)
        return;
    if (m_Band.width() != m_Geometry.nRowDots || m_Band.height() != rowCount)
        m_Band = QImage(m_Geometry.nRowDots, rowCount, QImage::Format_RGB32);
    // The last argument is the distance between rows in pixels of four bytes, not in bytes.
    if (rowCount > 0)
        m_Picture.BuildRows(m_Data, m_Geometry.nBytesPerRow, firstRow, rowCount,
                            reinterpret_cast<uint32_t*>(m_Band.bits()),
                            static_cast<size_t>(m_Band.bytesPerLine() / 4));
    m_nBandFirst = firstRow;
    m_bBandStale = false;
    m_nBuilds++;
}

void CSprView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->isVisible() ? horizontalScrollBar()->value() : 0;
    // first rounds down and last rounds up, so partly visible rows are included. With zoom 3, top
    // 10 and a viewport 20 high, rows 3 to 9 are built and row 3 starts at y -1.
    const int first = top / m_nZoom;
    const int last = std::min(m_Geometry.nRows, (top + viewport()->height() + m_nZoom - 1) / m_nZoom);
    BuildBand(first, std::max(0, last - first));
    const QRect picture(-left, first * m_nZoom - top, m_Band.width() * m_nZoom, m_Band.height() * m_nZoom);
    // Without smoothing each dot stays a sharp square when enlarged.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!m_Band.isNull())
        painter.drawImage(picture, m_Band);
    // What the rows do not cover.
    const QRegion rest = QRegion(event->rect()) - QRegion(picture);
    for (const QRect& r : rest)
        painter.fillRect(r, palette().color(QPalette::Dark));
}
