// The window icon, drawn ahead on another thread or by the icon when it is
// first asked: at every size the window system is given it in, the picture
// the toolkit's own SVG icon draws there, and both icons offer exactly those
// sizes.
#include "shell/DesktopFileTypes.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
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

    const QIcon lazy = EmulatorIcon();
    const QIcon svg(QStringLiteral(":/desktop/%1.svg").arg(kDesktopId));
    const QIcon made = EmulatorIconFrom(pictures);
    ASSERT_FALSE(lazy.isNull());
    for (const QIcon* pIcon : {&made, &lazy})
    {
        const QList<QSize> offered = pIcon->availableSizes();
        ASSERT_EQ(offered.size(), static_cast<qsizetype>(std::size(kWindowIconSides)));
        for (int side : kWindowIconSides)
            EXPECT_TRUE(offered.contains(QSize(side, side))) << side;
    }
    const auto picture = [](const QIcon& icon, int side)
    { return icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32); };
    for (size_t i = 0; i < pictures.size(); i++)
    {
        const int side = kWindowIconSides[i];
        const QImage drawn = picture(svg, side);
        ASSERT_FALSE(drawn.isNull()) << side;
        EXPECT_EQ(pictures[i].convertToFormat(QImage::Format_ARGB32), drawn) << side;
        EXPECT_EQ(picture(made, side), drawn) << side;
        EXPECT_EQ(picture(lazy, side), drawn) << side;
    }

    // Painted where a pixel is half a point, the lazy icon is drawn at the
    // device's pixels, not enlarged from the smaller picture.
    QImage sharp(64, 64, QImage::Format_ARGB32_Premultiplied);
    sharp.fill(Qt::transparent);
    sharp.setDevicePixelRatio(2);
    {
        QPainter painter(&sharp);
        lazy.paint(&painter, QRect(0, 0, 32, 32));
    }
    sharp.setDevicePixelRatio(1);
    EXPECT_EQ(sharp.convertToFormat(QImage::Format_ARGB32), picture(svg, 64));
}
} // namespace
