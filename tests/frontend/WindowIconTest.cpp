// The window icon drawn ahead on another thread: at every size the window
// system is given it in, the picture the SVG icon draws itself there, and
// the icon made of them offers exactly those sizes.
#include "shell/DesktopFileTypes.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <thread>

namespace
{
TEST(WindowIcon, DrawnAheadOnAnotherThreadIsTheSvgIconAtEverySide)
{
    std::vector<QImage> pictures;
    std::thread([&pictures] { pictures = DrawEmulatorIcon(); }).join();
    ASSERT_EQ(pictures.size(), std::size(kWindowIconSides));

    const QIcon svg = EmulatorIcon();
    const QIcon made = EmulatorIconFrom(pictures);
    QList<QSize> offered = made.availableSizes();
    ASSERT_EQ(offered.size(), static_cast<qsizetype>(std::size(kWindowIconSides)));
    for (size_t i = 0; i < pictures.size(); i++)
    {
        const int side = kWindowIconSides[i];
        EXPECT_TRUE(offered.contains(QSize(side, side))) << side;
        const QImage drawn = svg.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage ahead = pictures[i].convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(ahead, drawn) << side;
        EXPECT_EQ(made.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32), drawn)
            << side;
    }
}
} // namespace
