// A look's style against the toolkit's own: the toolbars' backgrounds it
// draws in strips are the same pixels, and drawing one makes the UI thread
// wait for nobody.
#include "program/LookStyle.h"

#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <memory>

namespace
{
struct BarCase
{
    Qt::ToolBarArea area;
    QStyleOptionToolBar::ToolBarPosition line;
};

// Gives the styles a real tool bar in a main window to draw for. The window is never shown; each
// test paints into an image. The bar is the window's child and is deleted with it.
class LookStyleTest : public ::testing::Test
{
protected:
    LookStyleTest()
    {
        m_pBar = new QToolBar(&m_Window);
        m_Window.addToolBar(m_pBar);
    }

    QStyleOptionToolBar Option(const BarCase& c) const
    {
        QStyleOptionToolBar option;
        // Must come first: it fills the palette and the other fields from the widget, including
        // the rectangle and state that are then replaced by fixed ones.
        option.initFrom(m_pBar);
        const bool bAcross = c.area == Qt::TopToolBarArea || c.area == Qt::BottomToolBarArea;
        // Long enough that a whole line goes to the toolkit's painting threads.
        option.rect = bAcross ? QRect(3, 2, 700, 31) : QRect(2, 3, 31, 500);
        // Set as a whole, not added to, so the state of the hidden widget does not leak into the
        // drawing.
        option.state = QStyle::State_Enabled | (bAcross ? QStyle::State_Horizontal : QStyle::State_None);
        option.toolBarArea = c.area;
        option.positionOfLine = c.line;
        return option;
    }

    // Both styles are drawn through here, so two images can differ only by what the style painted.
    static QImage Drawn(const QStyle& style, const QStyleOptionToolBar& option, const QWidget* pWidget,
                        const QRect& clip = {})
    {
        // Room for either bar with a margin: the horizontal one ends before 703 across, the
        // vertical one before 503 down.
        QImage image(740, 540, QImage::Format_ARGB32_Premultiplied);
        // A colour of its own under the bar, so a pixel that one style paints and the other leaves
        // alone shows up as a difference.
        image.fill(QColor(10, 200, 30));
        QPainter painter(&image);
        // The default rectangle is null and means no clipping.
        if (!clip.isNull())
            painter.setClipRect(clip);
        style.drawControl(QStyle::CE_ToolBar, &option, &painter, pWidget);
        return image;
    }

    QMainWindow m_Window;
    QToolBar* m_pBar = nullptr;
};

// The kernel's count of how often the calling thread gave up the processor of its own accord, as
// it does when it blocks on a lock or sleeps. Being switched out at the end of its time slice is
// counted elsewhere, so a busy machine does not add to it.
long VoluntaryWaits()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

const BarCase kBars[] = {
    {Qt::TopToolBarArea, QStyleOptionToolBar::OnlyOne},
    {Qt::TopToolBarArea, QStyleOptionToolBar::Beginning},
    {Qt::TopToolBarArea, QStyleOptionToolBar::Middle},
    {Qt::TopToolBarArea, QStyleOptionToolBar::End},
    {Qt::BottomToolBarArea, QStyleOptionToolBar::OnlyOne},
    {Qt::BottomToolBarArea, QStyleOptionToolBar::Beginning},
    {Qt::LeftToolBarArea, QStyleOptionToolBar::OnlyOne},
    {Qt::LeftToolBarArea, QStyleOptionToolBar::End},
    {Qt::RightToolBarArea, QStyleOptionToolBar::OnlyOne},
    {Qt::RightToolBarArea, QStyleOptionToolBar::Middle},
};
} // namespace

TEST_F(LookStyleTest, AToolBarsBackgroundIsTheToolkitStylesPixelForPixelWholeAndWhereThePaintIsClipped)
{
    for (const char* name : {"Fusion", "Windows"})
    {
        // Which styles exist depends on the Qt build; a missing one is passed over.
        if (!QStyleFactory::keys().contains(name, Qt::CaseInsensitive))
            continue;
        const CLookStyle look(name);
        const std::unique_ptr<QStyle> pToolkit(QStyleFactory::create(name));
        for (const BarCase& c : kBars)
        {
            const QStyleOptionToolBar option = Option(c);
            // A failed comparison of two images says little by itself; this adds the style, area
            // and position to the message.
            SCOPED_TRACE(testing::Message() << name << ", area " << int(c.area) << ", line " << int(c.line));
            EXPECT_EQ(Drawn(look, option, m_pBar), Drawn(*pToolkit, option, m_pBar));
            // A paint of part of the bar, across a strip's border.
            const QRect part(option.rect.left() + 50, option.rect.top() + 40, 100, 120);
            EXPECT_EQ(Drawn(look, option, m_pBar, part), Drawn(*pToolkit, option, m_pBar, part));
        }
    }
}

TEST_F(LookStyleTest, DrawingAWideToolBarWaitsForNoOtherThread)
{
    const CLookStyle look("Fusion");
    QImage image(740, 540, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // Read after the image and painter are set up, so only the drawing in the loop is measured.
    const long before = VoluntaryWaits();
    for (const BarCase& c : kBars)
    {
        const QStyleOptionToolBar option = Option(c);
        look.drawControl(QStyle::CE_ToolBar, &option, &painter, m_pBar);
    }
    // The toolkit's own style hands each of these lines to its painting
    // threads and sleeps until they are done.
    EXPECT_EQ(VoluntaryWaits() - before, 0);
}
