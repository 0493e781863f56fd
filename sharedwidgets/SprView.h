#pragma once
// The sprite viewer's view: the picture of a stretch of bytes, its row width
// taken from the view's width and the zoom, scrolled vertically. Only the rows
// that are on screen are built and drawn, so data of any length (a whole disk
// file) makes no widget taller than the window system allows. A window that a
// zoom would make larger than the screen keeps its rows at their width and
// scrolls both ways instead (SetFixedArea).
#include "picture/SpritePicture.h"

#include <QAbstractScrollArea>
#include <QImage>

#include <cstdint>
#include <functional>
#include <vector>

class CSprView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit CSprView(QWidget* parent = nullptr);

    // The bytes shown; the view keeps its own copy.
    void SetData(std::vector<uint8_t> data);
    const std::vector<uint8_t>& Data() const { return m_Data; }
    // Called before every rebuild of the picture (a change of size, zoom,
    // palette or mode) to bring the copy up to date; scrolling does not call
    // it. Empty: the copy stays as it was given.
    void SetRefresh(std::function<void(std::vector<uint8_t>&)> fn) { m_Refresh = std::move(fn); }

    CSpritePicture& Picture() { return m_Picture; }
    const CSpritePicture& Picture() const { return m_Picture; }
    int Zoom() const { return m_nZoom; }
    // bDeferLayout: the caller resizes the view next, and the resize lays the
    // rows out; the rows keep their width meanwhile.
    void SetZoom(int zoom, bool bDeferLayout = false);
    const SPRITE_GEOMETRY& Geometry() const { return m_Geometry; }
    // The part of the view the picture may fill, in dots at zoom 1.
    QSize PictureSize() const;
    // The picture's mode or palette changed: build it again and repaint.
    void Rebuild();
    // Lays the rows out as for a view of this size at zoom 1 (times the zoom), whatever
    // the view's own size; the picture then scrolls both ways. An empty size: the rows
    // follow the view's width again, as they also do once the view has grown to the
    // whole picture area.
    void SetFixedArea(const QSize& zoomOneArea);
    const QSize& FixedArea() const { return m_FixedArea; }

    // The rows on screen as they were last drawn (at zoom 1), and how many
    // builds there have been.
    const QImage& VisibleRows() const { return m_Band; }
    int VisibleFirstRow() const { return m_nBandFirst; }
    int BuildCount() const { return m_nBuilds; }

    QSize sizeHint() const override;

signals:
    void LayoutChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void Relayout();
    void BuildBand(int firstRow, int rowCount);

    std::vector<uint8_t> m_Data;
    std::function<void(std::vector<uint8_t>&)> m_Refresh;
    CSpritePicture m_Picture;
    SPRITE_GEOMETRY m_Geometry;
    int m_nZoom = 1;
    QSize m_FixedArea;
    bool m_bInLayout = false;
    // The rows on screen, at zoom 1; rebuilt when the picture changes or other
    // rows come into view.
    QImage m_Band;
    int m_nBandFirst = -1;
    bool m_bBandStale = true;
    int m_nBuilds = 0;
};
