// The memory-map viewer on a real X server: this test program runs itself
// again as a child under a virtual X server, where a main frame on a fixture
// monitor fills video memory with three bands and page 0 with stripes, and
// opens the map; a screenshot taken from outside must show both patterns in
// their colours where the child says its pages are.
#include "FrontendTestSupport.h"
#include "session/UiMessageBoxHost.h"
#include "support/XvfbSession.h"
#include "viewers/16KPageScr.h"
#include "viewers/16KPageView.h"
#include "viewers/BoardViewers.h"
#include "viewers/QXMEMView.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

using namespace qxtest;

namespace
{
constexpr const char* kChildVariable = "QX_MEMORY_MAP_CHILD";

// The bands monitor, then 020000-037777 filled with 0146314 (bytes 0314:
// black, red, black, red in pairs of dots), then the wait.
std::vector<uint16_t> BandsAndStripesMonitor()
{
    std::vector<uint16_t> words = BandsMonitor();
    words.pop_back(); // BR .
    const std::vector<uint16_t> stripes = {
        012700, 020000,                          // MOV #20000, R0
        012701, 010000, 012720, 0146314, 077103, // 4096 words of 0146314
        000777,                                  // BR .
    };
    words.insert(words.end(), stripes.begin(), stripes.end());
    return words;
}

TEST(MemoryMapUnderXvfb, AScreenshotShowsBothPagesPatternsInTheirColours)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the child runs the other test";
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";

    CTempFolder dir;
    QProcess server;
    const QString display = StartXvfb(server, xvfb, "1280x1024x24");
    ASSERT_FALSE(display.isEmpty());

    QProcessEnvironment env = XDisplayEnvironment(display, dir.Path());
    env.insert(kChildVariable, FolderName(dir));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=MemoryMapUnderXvfb.ChildShowsTheMap"});
    ASSERT_TRUE(child.waitForStarted());

    // The child writes where its two pages are on the screen.
    const std::filesystem::path placeFile = dir / "pages.txt";
    ASSERT_TRUE(
        WaitUntil([&] { return std::filesystem::exists(placeFile) || child.state() != QProcess::Running; }));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::ifstream(placeFile) >> x0 >> y0 >> x1 >> y1;

    // The child has its pictures; the server has them once it has painted, which
    // a busy machine may take a while over: screenshots until one shows a dot of
    // both patterns where they belong (or a hang), then every check on that one.
    const QString shotPath = QString::fromStdString((dir / "shot.png").string());
    QImage shot;
    auto at = [&](int x, int y) { return shot.pixel(x, y) & 0xFFFFFF; };
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            shot = GrabXScreen(env, shotPath).convertToFormat(QImage::Format_RGB32);
            return !shot.isNull() && shot.rect().contains(x0 + 8 * 63 + 6, y0 + 255) &&
                   shot.rect().contains(x1 + 511, y1 + 200) && at(x1 + 511, y1 + 200) == 0xFF0000u &&
                   at(x0 + 8 * 63 + 6, y0 + 255) == 0xFF0000u;
        }));
    ASSERT_FALSE(shot.isNull());

    // Page 1, the screen: 80 lines blue, 80 green, 96 red (palette 0).
    for (int x : {0, 100, 511})
    {
        EXPECT_EQ(at(x1 + x, y1 + 40), 0x0000FFu) << x;
        EXPECT_EQ(at(x1 + x, y1 + 120), 0x00FF00u) << x;
        EXPECT_EQ(at(x1 + x, y1 + 200), 0xFF0000u) << x;
    }
    // Page 0 from 020000 (line 128): pairs of black and red dots.
    for (int k : {0, 31, 63})
    {
        EXPECT_EQ(at(x0 + 8 * k, y0 + 200), 0u) << k;
        EXPECT_EQ(at(x0 + 8 * k + 1, y0 + 200), 0u) << k;
        EXPECT_EQ(at(x0 + 8 * k + 2, y0 + 200), 0xFF0000u) << k;
        EXPECT_EQ(at(x0 + 8 * k + 3, y0 + 200), 0xFF0000u) << k;
        EXPECT_EQ(at(x0 + 8 * k + 6, y0 + 255), 0xFF0000u) << k;
    }

    std::ofstream(dir / "done") << "done\n";
    EXPECT_TRUE(child.waitForFinished(kHangLimitMs));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    server.terminate();
    server.waitForFinished(kHangLimitMs);
}

TEST(MemoryMapUnderXvfb, ChildShowsTheMap)
{
    const QString shared = qEnvironmentVariable(kChildVariable);
    if (shared.isEmpty())
        GTEST_SKIP() << "run by the test above as its child";
    ResetFrontendSettings();
    CTempFolder dir;
    CFixtureRoms roms;
    AddBaseRomsWith(roms, BandsAndStripesMonitor());
    CRecordingMessageBoxHost boxes;
    CUiMessageBoxHost host;
    std::unique_ptr<CMainFrame> pFrame = MakeFrame(&host, dir);
    ASSERT_TRUE(pFrame->Create());
    pFrame->show();
    pFrame->Action(32850)->trigger();
    CQXMEMView* pMap = pFrame->Viewers().MemoryMap();
    ASSERT_NE(pMap, nullptr);
    ASSERT_EQ(pMap->ShownPages().size(), 2u);
    C16KPageScr* pPage0 = pMap->ShownPages()[0]->Screen();
    C16KPageScr* pPage1 = pMap->ShownPages()[1]->Screen();
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            return (pPage1->Image().pixel(0, 200) & 0xFFFFFF) == 0xFF0000 &&
                   (pPage0->Image().pixel(2, 255) & 0xFFFFFF) == 0xFF0000 && pMap->isVisible();
        }));
    const QPoint p0 = pPage0->mapToGlobal(QPoint(0, 0));
    const QPoint p1 = pPage1->mapToGlobal(QPoint(0, 0));
    const std::filesystem::path folder = shared.toStdString();
    {
        std::ofstream out(folder / "pages.tmp");
        out << p0.x() << " " << p0.y() << " " << p1.x() << " " << p1.y() << "\n";
    }
    std::filesystem::rename(folder / "pages.tmp", folder / "pages.txt");
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(folder / "done"); }, 3 * kHangLimitMs));
    pFrame->close();
}
} // namespace
