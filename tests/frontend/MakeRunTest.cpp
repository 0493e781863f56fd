// make run as a newcomer meets it, on a virtual X server: the start of a
// build folder whose ROM folder is empty puts the demo ROM set there, says
// so, and shows the machine running its picture (seen in a screenshot taken
// from outside the program); with one of its images gone the program shows
// the missing-ROM box, the terminal gets one line saying why, and make run
// ends as a run that has said its piece, not as a failed build.
#include "FrontendTestSupport.h"
#include "settings/Config.h"
#include "support/XvfbSession.h"

#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

using namespace qxtest;
namespace fs = std::filesystem;

#ifdef QX_DEMO_ROMS_PATH
namespace
{
// The pixels of the demo picture's three bars in palette 0: blue, green, red.
bool ShowsTheBars(const QImage& shot)
{
    int blue = 0, green = 0, red = 0;
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); y++)
    {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x++)
        {
            const QRgb p = line[x] & 0xFFFFFF;
            blue += p == 0x0000FF;
            green += p == 0x00FF00;
            red += p == 0xFF0000;
        }
    }
    // Each bar covers thousands of window pixels.
    return blue > 5000 && green > 5000 && red > 5000;
}

// The child processes of a process, from the kernel's own account.
std::vector<pid_t> ChildrenOf(qint64 pid)
{
    std::vector<pid_t> children;
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child; list >> child;)
        children.push_back(child);
    return children;
}

TEST(MakeRunUnderXvfb, AnEmptyRomFolderGetsTheDemoSetAndWithoutItsMonitorTheBoxAndOneLineSayWhy)
{
    CXvfbSession& x = CXvfbSession::Get();
    if (!x.Why().isEmpty())
        GTEST_SKIP() << x.Why().toStdString();
    // A build folder as make run finds it: the programs, no ROM folder.
    CTempFolder build;
    fs::create_directories(build / "frontend");
    fs::create_directories(build / "demoroms");
    fs::copy_file(QX_PROGRAM_PATH, build / "frontend/qx");
    fs::copy_file(QX_DEMO_ROMS_PATH, build / "demoroms/qx-demo-roms");
    const QProcessEnvironment env = XDisplayEnvironment(x.Display(), build.Path());
    const auto start = [&](QProcess& run)
    {
        run.setProcessEnvironment(env);
        run.start(QString(QX_SOURCE_DIR) + "/scripts/run-emulator", {QString::fromStdString(build.Path())});
        return run.waitForStarted();
    };

    QProcess run;
    ASSERT_TRUE(start(run));
    const QString shot = QString::fromStdString((build / "demo.png").string());
    EXPECT_TRUE(WaitUntil([&] { return ShowsTheBars(GrabXScreen(env, shot)); }, kHangLimitMs))
        << "no demo picture on the screen: " << shot.toStdString();
    const std::string said = run.readAllStandardOutput().toStdString();
    EXPECT_NE(said.find("qx-demo-roms: no ROM images were in " + build.Path() + "frontend/ROM/"),
              std::string::npos)
        << said;
    const fs::path monitor = build / "frontend/ROM" / g_RomModules[ROM_QX10_MONITOR].strDefaultFile;
    EXPECT_TRUE(fs::is_regular_file(monitor));
    // Ended as the desktop ends a program: in order, and make run with it.
    std::vector<pid_t> emulator;
    ASSERT_TRUE(WaitUntil([&] { return !(emulator = ChildrenOf(run.processId())).empty(); }, kHangLimitMs));
    ASSERT_EQ(emulator.size(), 1u);
    ::kill(emulator[0], SIGTERM);
    ASSERT_TRUE(run.waitForFinished(kHangLimitMs));
    EXPECT_EQ(run.exitCode(), 0);

    // Without the monitor (the other images stay, so the set is not put back):
    // the box, one line on the standard error, and a run that ends well.
    fs::remove(monitor);
    QProcess again;
    ASSERT_TRUE(start(again));
    QByteArray errors;
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            again.waitForReadyRead(100);
            errors += again.readAllStandardError();
            return errors.contains("cannot start");
        },
        kHangLimitMs));
    // The box is shown; Return takes it away.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return !x.Run("xdotool", {"search", "--onlyvisible", "--name", "^QX$"}).isEmpty();
        },
        kHangLimitMs));
    EXPECT_FALSE(ShowsTheBars(GrabXScreen(env, shot))) << "no machine runs";
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            x.Run("xdotool", {"key", "Return"});
            return again.waitForFinished(1000);
        },
        kHangLimitMs));
    errors += again.readAllStandardError();
    EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(again.exitCode(), 0) << "make would print its error line";
    const std::string lines = errors.toStdString();
    const std::string expected = "qx: the QX-0010-01 cannot start: ROM images missing in " + build.Path() +
                                 "frontend/ROM/: " + g_RomModules[ROM_QX10_MONITOR].strDefaultFile;
    EXPECT_NE(lines.find(expected), std::string::npos) << lines;
    EXPECT_EQ(again.readAllStandardOutput().toStdString(), "") << "the demo set is not written again";
    EXPECT_FALSE(fs::exists(monitor));
}
} // namespace
#endif
