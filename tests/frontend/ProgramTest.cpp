// The real program under a virtual X server: a fixture program folder whose
// monitor paints three colour bands into video memory; a screenshot taken from
// outside the program must show those colours.
#include "FrontendTestSupport.h"
#include "settings/Config.h"
#include "shell/SingleInstance.h"
#include "support/XvfbSession.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <filesystem>

using namespace qxtest;

namespace
{
struct COLOUR_COUNT
{
    int blue = 0, green = 0, red = 0;
};

COLOUR_COUNT CountBandColours(const QImage& shot)
{
    COLOUR_COUNT n;
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); y++)
    {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x++)
        {
            const QRgb p = line[x] & 0xFFFFFF;
            n.blue += p == 0x0000FF;
            n.green += p == 0x00FF00;
            n.red += p == 0xFF0000;
        }
    }
    return n;
}

TEST(ProgramUnderXvfb, ShowsTheMonitorsPictureInItsWindowAndEndsCleanly)
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";

    CTempFolder dir;
    const std::filesystem::path program = dir / "qx";
    std::filesystem::copy_file(QX_PROGRAM_PATH, program);
    std::filesystem::create_directories(dir / "ROM");
    for (const ROM_MODULE_INFO& rom : g_RomModules)
        WriteFile(dir / "ROM" / rom.strDefaultFile, std::vector<uint8_t>(8192, 0));
    WriteFile(dir / "ROM" / g_RomModules[ROM_QX10_MONITOR].strDefaultFile, MonitorImage(BandsMonitor()));

    QProcess server;
    const QString display = StartXvfb(server, xvfb, "1024x768x24");
    ASSERT_FALSE(display.isEmpty());

    QProcessEnvironment env = XDisplayEnvironment(display, dir.Path());
    QProcess qx;
    qx.setProcessEnvironment(env);
    qx.setWorkingDirectory("/");
    qx.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    qx.start(QString::fromStdString(program.string()), {});
    ASSERT_TRUE(qx.waitForStarted());

    const QString shotPath = QString::fromStdString((dir / "shot.png").string());
    COLOUR_COUNT seen;
    // Each band covers thousands of window pixels once the picture is shown.
    const int kEnough = 5000;
    const bool shown = WaitUntil(
        [&]
        {
            const QImage shot = GrabXScreen(env, shotPath);
            if (shot.isNull())
                return false;
            seen = CountBandColours(shot);
            return seen.blue > kEnough && seen.green > kEnough && seen.red > kEnough;
        });
    EXPECT_TRUE(shown) << "blue " << seen.blue << " green " << seen.green << " red " << seen.red;
    EXPECT_EQ(qx.state(), QProcess::Running);

    // A terminating signal closes the window in order: the machine stops and
    // the settings are written next to the program.
    qx.terminate();
    EXPECT_TRUE(qx.waitForFinished(kHangLimitMs));
    EXPECT_EQ(qx.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(qx.exitCode(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "qx.ini"));

    server.terminate();
    server.waitForFinished(kHangLimitMs);
}

TEST(Program, HelpWithoutADisplayIsPrintedToTheTerminal)
{
    CTempFolder dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.Path()));
    for (const char* option : {"/h", "-?", "--help"})
    {
        SCOPED_TRACE(option);
        QProcess qx;
        qx.setProcessEnvironment(env);
        qx.start(QX_PROGRAM_PATH, {option});
        ASSERT_TRUE(qx.waitForFinished(kHangLimitMs));
        EXPECT_EQ(qx.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(qx.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(qx.readAllStandardOutput());
        EXPECT_TRUE(out.contains("/b") && out.contains("/m")) << out.toStdString();
    }
}
// From a terminal (here the pseudo-terminal of script(1)) help is printed there,
// with a display and while another emulator runs: nothing is handed to it.
TEST(Program, HelpFromATerminalIsPrintedThereAlsoWhileAnotherEmulatorRuns)
{
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        GTEST_SKIP() << "script(1) is not installed";
    PrivateDir run;
    CSingleInstance running(run.Path());
    ASSERT_TRUE(running.TryOwn());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", run.Path());
    // A display that is not there: a program that tried to open a window would fail.
    env.insert("DISPLAY", ":4711");
    env.remove("QT_QPA_PLATFORM");
    for (const char* option : {"/h", "/?"})
    {
        SCOPED_TRACE(option);
        QProcess qx;
        qx.setProcessEnvironment(env);
        qx.start(script, {"-qec", QString("'%1' %2").arg(QX_PROGRAM_PATH, option), "/dev/null"});
        ASSERT_TRUE(qx.waitForFinished(60000));
        EXPECT_EQ(qx.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(qx.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(qx.readAllStandardOutput());
        EXPECT_TRUE(out.contains("/b") && out.contains("/m")) << out.toStdString();
        QApplication::processEvents();
        EXPECT_EQ(running.ReceivedCount(), 0);
    }
}
} // namespace
