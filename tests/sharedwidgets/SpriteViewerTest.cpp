// The sprite viewer as a user works it: the row width follows the window, the
// zoom resizes the window and keeps the rows, the toolbar keeps the modes in
// step, and only the rows on screen are built, also for data far taller than
// a window can be.
#include "sharedwidgets/SprView.h"
#include "sharedwidgets/SprWnd.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

namespace
{
std::vector<uint8_t> Ramp(size_t length)
{
    std::vector<uint8_t> data(length);
    for (size_t i = 0; i < length; i++)
        data[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return data;
}

// A shown viewer on the bytes; closing it deletes it.
struct VIEWER
{
    QPointer<CSprWnd> pWnd = new CSprWnd;
    explicit VIEWER(std::vector<uint8_t> data)
    {
        pWnd->SetData(std::move(data));
        pWnd->ShowCentred();
        QApplication::processEvents();
    }
    ~VIEWER() { delete pWnd.data(); }
    CSprView& View() { return *pWnd->View(); }
};

TEST(SpriteViewer, OpensOnAScreenPageAtItsSizeAndZoomResizesTheWindowKeepingTheRows)
{
    VIEWER v(Ramp(16384));
    EXPECT_EQ(v.View().viewport()->size(), QSize(512, 256));
    EXPECT_EQ(v.View().Geometry().nBytesPerRow, 64);
    EXPECT_EQ(v.View().Geometry().nRows, 256);
    EXPECT_FALSE(v.View().verticalScrollBar()->isVisible()) << "a page fits at x1";
    const QSize size1 = v.pWnd->size();

    v.pWnd->OnZoom(2);
    QApplication::processEvents();
    EXPECT_EQ(v.View().Zoom(), 2);
    EXPECT_EQ(v.View().Geometry().nBytesPerRow, 64);
    EXPECT_EQ(v.pWnd->ZoomList()->currentIndex(), 1);

    v.pWnd->OnZoom(1);
    QApplication::processEvents();
    EXPECT_EQ(v.pWnd->size(), size1);
    EXPECT_EQ(v.View().Geometry().nBytesPerRow, 64);

    // A narrower window makes narrower rows, and more of them: now they scroll.
    v.pWnd->resize(v.pWnd->width() - 256, v.pWnd->height());
    QApplication::processEvents();
    EXPECT_LT(v.View().Geometry().nBytesPerRow, 64);
    EXPECT_TRUE(v.View().verticalScrollBar()->isVisible());
    EXPECT_GE(v.View().Geometry().nRowDots + v.View().verticalScrollBar()->width(), 512 - 256 - 8);
    EXPECT_LE(v.View().Geometry().nRowDots, v.View().viewport()->width());
}

TEST(SpriteViewer, EveryViewerOpensOnAScreenPageOnTheScreenWhateverTheLastWasZoomedTo)
{
    for (int pass = 0; pass < 2; pass++)
    {
        VIEWER v(Ramp(16384));
        EXPECT_EQ(v.View().Zoom(), 1) << "pass " << pass;
        EXPECT_EQ(v.View().viewport()->size(), QSize(512, 256)) << "pass " << pass;
        EXPECT_EQ(v.View().Geometry().nBytesPerRow, 64) << "pass " << pass;
        EXPECT_TRUE(v.pWnd->screen()->availableGeometry().contains(v.pWnd->geometry())) << "pass " << pass;
        v.pWnd->OnZoom(4);
        QApplication::processEvents();
        ASSERT_EQ(v.View().Zoom(), 4);
        v.pWnd->close();
    }
}

TEST(SpriteViewer, ToolbarKeepsTheModesInStepAndRebuildsOnlyOnAChange)
{
    VIEWER v(Ramp(4096));
    int refreshes = 0;
    v.pWnd->SetRefresh([&](std::vector<uint8_t>&) { refreshes++; });
    QAction* pColour = v.pWnd->ColourAction();
    QAction* pGrey = v.pWnd->GreyAction();
    EXPECT_TRUE(pColour->isChecked());
    EXPECT_FALSE(pGrey->isEnabled()) << "grey means nothing in colour";
    EXPECT_TRUE(pGrey->isChecked());

    pColour->trigger();
    EXPECT_FALSE(v.View().Picture().IsColor());
    EXPECT_TRUE(pGrey->isEnabled());
    pGrey->trigger();
    EXPECT_FALSE(v.View().Picture().IsGrey());
    EXPECT_FALSE(pGrey->isChecked());
    pColour->trigger();
    EXPECT_FALSE(pGrey->isEnabled());
    EXPECT_FALSE(pGrey->isChecked()) << "the grey flag keeps its state while colour is on";
    EXPECT_EQ(refreshes, 3);

    v.pWnd->OnPalette(5);
    EXPECT_EQ(v.pWnd->PaletteList()->currentIndex(), 5);
    EXPECT_EQ(v.pWnd->PaletteList()->currentText(), QString::fromUtf8("Палитра #05"));
    EXPECT_EQ(refreshes, 4);
    v.pWnd->OnPalette(5);
    EXPECT_EQ(refreshes, 4) << "the same palette rebuilds nothing";
}

TEST(SpriteViewer, DrawsOnlyTheRowsOnScreenOfDataTallerThanAWindowCanBe)
{
    // 4 MB at 64 bytes a row and x2: 131072 rows, 262144 pixels tall.
    const size_t length = 4 * 1024 * 1024 + 10;
    VIEWER v(Ramp(length));
    v.pWnd->OnZoom(2);
    QApplication::processEvents();
    CSprView& view = v.View();
    ASSERT_EQ(view.Geometry().nBytesPerRow, 64);
    EXPECT_EQ(view.Geometry().nRows, static_cast<int>((length + 63) / 64));
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 2 * view.Geometry().nRows - view.viewport()->height());

    // The last screenful: the picture shows the data's last bytes, then black.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    const QImage shown = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_LE(view.VisibleRows().height(), view.viewport()->height() / 2 + 1);
    const int lastRow = view.Geometry().nRows - 1;
    const int y = 2 * lastRow - view.verticalScrollBar()->value();
    const std::vector<uint8_t>& data = view.Data();
    // Byte 8 of the last row is the data's last (length = 64 k + 10).
    for (int k : {0, 9})
    {
        const uint32_t* want = view.Picture().BytePixels(data[static_cast<size_t>(lastRow) * 64 + k]);
        for (int d = 0; d < 8; d++)
            EXPECT_EQ(shown.pixel(2 * (8 * k + d), y), want[d]) << "byte " << k << " dot " << d;
    }
    EXPECT_EQ(shown.pixel(2 * 8 * 10, y) & 0xFFFFFF, 0u) << "black after the data";
    EXPECT_EQ(shown.pixel(shown.width() - 1, y + 1) & 0xFFFFFF, 0u);
}
} // namespace

namespace
{
TEST(SpriteViewer, AZoomNeverTakesTheWindowOffTheScreenTheRowsScrollInsideInstead)
{
    // A page at x4 is 2048 x 1024 dots, larger than the screen: the window keeps to the
    // screen's free area, the rows stay 64 bytes wide and scroll both ways; x1 again gives
    // the window it had.
    VIEWER v(Ramp(16384));
    const QSize size1 = v.pWnd->size();
    const QRect area = v.pWnd->screen()->availableGeometry();
    ASSERT_TRUE(area.width() < 2048 || area.height() < 1024) << "the screen would hold the page at x4";
    for (int zoom : {4, 3})
    {
        v.pWnd->OnZoom(zoom);
        QApplication::processEvents();
        EXPECT_TRUE(area.contains(v.pWnd->frameGeometry())) << "x" << zoom;
        EXPECT_EQ(v.View().Geometry().nBytesPerRow, 64) << "x" << zoom;
        EXPECT_EQ(v.View().Geometry().nRows, 256) << "x" << zoom;
        QScrollBar* pWide = v.View().horizontalScrollBar();
        EXPECT_TRUE(pWide->isVisible()) << "x" << zoom;
        EXPECT_EQ(pWide->maximum(), 512 * zoom - v.View().viewport()->width()) << "x" << zoom;
        EXPECT_EQ(v.View().verticalScrollBar()->maximum(), 256 * zoom - v.View().viewport()->height())
            << "x" << zoom;
    }
    // Scrolled to the right end: the last dots of the first row are those of its last byte.
    v.View().horizontalScrollBar()->setValue(v.View().horizontalScrollBar()->maximum());
    v.View().verticalScrollBar()->setValue(0);
    const QImage shown = v.View().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const uint32_t* last = v.View().Picture().BytePixels(v.View().Data()[63]);
    EXPECT_EQ(shown.pixel(shown.width() - 1, 0), last[7]);

    v.pWnd->OnZoom(1);
    QApplication::processEvents();
    EXPECT_EQ(v.pWnd->size(), size1);
    EXPECT_EQ(v.View().viewport()->size(), QSize(512, 256));
    EXPECT_FALSE(v.View().horizontalScrollBar()->isVisible());
    EXPECT_TRUE(v.View().FixedArea().isEmpty());
}
} // namespace
