// The commands' pictures: every command but the items whose text is the value
// they choose has a drawing of its own in the resources, and each picture has
// a disabled and a checked look that differ from the plain one. Pictures drawn
// ahead on another thread are the ones an icon would draw itself.
#include "commands/CommandIcons.h"
#include "FrontendTestSupport.h"
#include "commands/CommandTable.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <thread>

using qxtest::OpaquePixels;

namespace
{
bool IsValueItem(int id)
{
    return IsApplicationLook(id) || (id >= ID_DEBUG_DUMP_INTERVAL_FIRST && id <= ID_DEBUG_DUMP_INTERVAL_LAST);
}

QImage Picture(const QIcon& icon, QIcon::Mode mode, QIcon::State state)
{
    return icon.pixmap(QSize(16, 16), mode, state).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(CommandIcons, EveryCommandHasADrawingWithDisabledAndCheckedLooks)
{
    for (const COMMAND_INFO& c : GetCommandTable())
    {
        const QString name = QString::fromUtf8(c.strIcon);
        if (IsValueItem(c.nId))
        {
            EXPECT_TRUE(name.isEmpty()) << c.nId;
            continue;
        }
        ASSERT_TRUE(HasCommandIcon(name)) << c.nId << " " << c.strIcon;
        const QIcon icon = CommandIcon(name);
        ASSERT_FALSE(icon.isNull()) << c.strIcon;
        const QImage normal = Picture(icon, QIcon::Normal, QIcon::Off);
        // A real drawing, not an empty or a full square.
        const int covered = OpaquePixels(normal);
        EXPECT_GT(covered, 30) << c.strIcon;
        EXPECT_LT(covered, 256) << c.strIcon;
        EXPECT_NE(Picture(icon, QIcon::Disabled, QIcon::Off), normal) << c.strIcon;
        EXPECT_NE(Picture(icon, QIcon::Normal, QIcon::On), normal) << c.strIcon;
    }
    EXPECT_FALSE(HasCommandIcon("no-such-picture"));
    EXPECT_TRUE(CommandIcon("no-such-picture").isNull());
}

TEST(CommandIcons, DisabledLookIsGreyAndFainter)
{
    const QIcon icon = CommandIcon("breakpoint"); // a red disc
    const QImage normal = Picture(icon, QIcon::Normal, QIcon::Off);
    const QImage disabled = Picture(icon, QIcon::Disabled, QIcon::Off);
    const QRgb centre = normal.pixel(8, 10), grey = disabled.pixel(8, 10);
    EXPECT_GT(qRed(centre), qGreen(centre) + 60);
    EXPECT_EQ(qRed(grey), qGreen(grey));
    EXPECT_EQ(qGreen(grey), qBlue(grey));
    EXPECT_LT(qAlpha(grey), qAlpha(centre));
}
TEST(CommandIcons, PicturesDrawnAheadOnAnotherThreadAreTheOnesDrawnWhereShown)
{
    const QStringList names = {"breakpoint", "restart", "no-such-picture"};
    // Drawn where they are shown, before anything was prepared.
    std::vector<QImage> own;
    for (const QString& name : names.mid(0, 2))
        own.push_back(Picture(CommandIcon(name), QIcon::Normal, QIcon::Off));
    std::thread ahead([&] { PrepareCommandIcons(names, 16); });
    ahead.join();
    for (int i = 0; i < 2; i++)
    {
        const QIcon icon = CommandIcon(names[i]);
        EXPECT_EQ(Picture(icon, QIcon::Normal, QIcon::Off), own[static_cast<size_t>(i)])
            << names[i].toStdString();
        EXPECT_EQ(Picture(icon, QIcon::Disabled, QIcon::Off),
                  Picture(CommandIcon(names[i]), QIcon::Disabled, QIcon::Off))
            << names[i].toStdString();
    }
}
} // namespace
