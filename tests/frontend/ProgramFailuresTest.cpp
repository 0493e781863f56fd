// The real program where it cannot do what it was asked: an option it does not
// know, and settings it cannot write at the end. Each failure is said, with an
// exit code that tells it.
#include "FrontendTestSupport.h"
#include "common/StringTable.h"
#include "settings/Config.h"

#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

using namespace qxtest;

namespace
{
// The environment of a program started without any display.
QProcessEnvironment WithoutDisplay(const CTempFolder& dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.Path()));
    return env;
}

// Whether the process has its handlers of the terminating signals (the program
// sets them last, once it runs), as its status in /proc shows.
bool CatchesTerminatingSignals(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
        {
            const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            const unsigned long long wanted =
                (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1)) | (1ull << (SIGHUP - 1));
            return (caught & wanted) == wanted;
        }
    return false;
}
} // namespace

TEST(Program, UnknownOptionsWithoutADisplayAreSaidWithTheUsage)
{
    CTempFolder dir;
    const QProcessEnvironment env = WithoutDisplay(dir);
    for (const char* option : {"--bogus", "-V", "/q", "-"})
    {
        SCOPED_TRACE(option);
        QProcess qx;
        qx.setProcessEnvironment(env);
        qx.start(QX_PROGRAM_PATH, {option});
        ASSERT_TRUE(qx.waitForFinished(kHangLimitMs));
        EXPECT_EQ(qx.exitStatus(), QProcess::NormalExit) << "not the toolkit's abort";
        EXPECT_EQ(qx.exitCode(), 2);
        const QString err = QString::fromLocal8Bit(qx.readAllStandardError());
        EXPECT_TRUE(err.startsWith(QString("qx: unknown option '%1'\n").arg(option))) << err.toStdString();
        EXPECT_TRUE(err.contains("/b") && err.contains("--version")) << "the usage: " << err.toStdString();
    }
    // An option's path may look like an option; a start without a display is
    // then refused in words, not by the toolkit's abort.
    QProcess qx;
    qx.setProcessEnvironment(env);
    qx.start(QX_PROGRAM_PATH, {"/b", "-game.bin"});
    ASSERT_TRUE(qx.waitForFinished(kHangLimitMs));
    EXPECT_EQ(qx.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(qx.exitCode(), 1);
    EXPECT_THAT(qx.readAllStandardError().toStdString(), testing::HasSubstr("qx: no display"));
}

// Settings are written only at the end: when the disk is full then, the user
// is told which file and why, and the old file stays as it was. A terminating
// signal ended this run, so there is nobody to close a box: it is the standard
// error, and the exit code says it.
TEST(Program, SettingsThatCannotBeWrittenAtTheEndAreSaid)
{
    CTempFolder dir;
    const std::filesystem::path program = PortableProgramWithRoms(dir);
    std::string settings = "[Rom modules]\r\n";
    for (const ROM_MODULE_INFO& rom : g_RomModules)
        settings += LoadQxString(rom.nKeyId) + " = " + rom.strDefaultFile + "\r\n";
    settings += "[Parameters]\r\nScreenshot Number = 5\r\n";
    WriteText(dir / "qx.ini", settings);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.Path()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
    QProcess qx;
    qx.setProcessEnvironment(env);
    // A disk that takes no file of more than 1 KB: the instance's lock file can
    // be written, the settings file (some 2 KB) cannot.
    qx.setChildProcessModifier(
        []
        {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit = {1024, 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    qx.start(QString::fromStdString(program.string()), {});
    ASSERT_TRUE(qx.waitForStarted());
    ASSERT_TRUE(WaitUntil(
        [&] { return qx.state() != QProcess::Running || CatchesTerminatingSignals(qx.processId()); }));
    ASSERT_EQ(qx.state(), QProcess::Running) << qx.readAllStandardError().toStdString();
    qx.terminate();
    ASSERT_TRUE(qx.waitForFinished(kHangLimitMs));
    EXPECT_EQ(qx.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(qx.exitCode(), 1);
    const std::string err = qx.readAllStandardError().toStdString();
    EXPECT_THAT(err,
                testing::HasSubstr("qx: Настройки не сохранены в файл '" + (dir / "qx.ini").string() + "'"));
    EXPECT_THAT(err, testing::HasSubstr("File too large"));
    EXPECT_EQ(ReadText(dir / "qx.ini"), settings);
}
