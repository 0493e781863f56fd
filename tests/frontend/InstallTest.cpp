// The installed tree: cmake --install into an empty folder gives programs that
// run from there and keep the user's settings in the user's folders (here the
// test's), never in the tree; uninstalling leaves the folder empty again.
#include "FrontendTestSupport.h"
#include "location/SettingsLocation.h"
#include "settings/Config.h"
#include "support/OutsideTools.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>

using namespace qxtest;
namespace fs = std::filesystem;

#ifdef QX_CMAKE_COMMAND
namespace
{
// Every entry below the root: a file's size and time of change, a link's
// target, or a folder mark; a write into the tree changes one of them.
std::map<std::string, std::string> Tree(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        const std::string name = fs::relative(entry.path(), root).generic_string();
        if (entry.is_symlink())
            tree[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            tree[name] = "<folder>";
        else
            tree[name] = std::to_string(entry.file_size()) + " bytes, changed " +
                         std::to_string(entry.last_write_time().time_since_epoch().count());
    }
    return tree;
}

// The signals the process has a handler for, from the kernel's own account.
unsigned long long CaughtSignals(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

struct RUN_RESULT
{
    int exitCode = -1;
    std::string output;
};

class InstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* folder : {"prefix", "config", "data", "home", "run"})
            fs::create_directory(m_Dir / folder);
        fs::permissions(m_Dir / "run", fs::perms::owner_all);
        m_Env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DESTDIR"})
            m_Env.remove(name);
        m_Env.insert("XDG_CONFIG_HOME", Q(m_Dir / "config"));
        m_Env.insert("XDG_DATA_HOME", Q(m_Dir / "data"));
        m_Env.insert("HOME", Q(m_Dir / "home"));
        // Its own instance lock: an emulator the user runs must not take the command line.
        m_Env.insert("XDG_RUNTIME_DIR", Q(m_Dir / "run"));
        m_Env.insert("SDL_AUDIODRIVER", "dummy");
        m_Env.insert("LSAN_OPTIONS",
                     QString("suppressions=%1/tests/frontend/lsan-system.supp").arg(QX_SOURCE_DIR));
    }

    static QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }
    fs::path Prefix() const { return m_Dir / "prefix"; }

    RUN_RESULT Run(const fs::path& program, const QStringList& args) const
    {
        QProcess process;
        process.setProcessEnvironment(m_Env);
        process.setWorkingDirectory(Q(m_Dir / "home"));
        process.start(Q(program), args);
        RUN_RESULT result;
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
            return result;
        result.exitCode = process.exitCode();
        result.output = (process.readAllStandardOutput() + process.readAllStandardError()).toStdString();
        return result;
    }

    CTempFolder m_Dir{"qx-install"};
    QProcessEnvironment m_Env;
};

TEST_F(InstallTest, TheInstalledTreeRunsFromItsFolderAndKeepsTheUsersSettingsOutOfIt)
{
    const RUN_RESULT installed = Run(QX_CMAKE_COMMAND, {"--install", QX_BINARY_DIR, "--prefix", Q(Prefix())});
    ASSERT_EQ(installed.exitCode, 0) << installed.output;

    // The tree: the programs, the explorer's hand-shake beside a link to its
    // program, the desktop's files and the manual pages.
    const fs::path tools =
        (Prefix() / "bin" / CSettingsLocation::InstalledToolsRelative()).lexically_normal();
    for (const fs::path& file :
         {Prefix() / "bin/qx", Prefix() / "bin/qxde", tools / "qxde.qxtool",
          Prefix() / "share/applications/qx-emulator.desktop", Prefix() / "share/applications/qxde.desktop",
          Prefix() / "share/mime/packages/qx-emulator.xml",
          Prefix() / "share/icons/hicolor/scalable/apps/qx-emulator.svg",
          Prefix() / "share/icons/hicolor/scalable/apps/qxde.svg",
          Prefix() / "share/icons/hicolor/scalable/mimetypes/application-x-qx-state.svg",
          Prefix() / "share/man/man1/qx.1.gz", Prefix() / "share/man/man1/qxde.1.gz"})
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    ASSERT_TRUE(fs::is_symlink(tools / "qxde"));
    EXPECT_TRUE(fs::read_symlink(tools / "qxde").is_relative()) << "the tree may be moved";
    EXPECT_TRUE(fs::equivalent(tools / "qxde", Prefix() / "bin/qxde"));
    const auto before = Tree(Prefix());

    // What the options print, without a display.
    const RUN_RESULT help = Run(Prefix() / "bin/qx", {"/h"});
    EXPECT_EQ(help.exitCode, 0) << help.output;
    EXPECT_NE(help.output.find("/b"), std::string::npos) << help.output;
    const RUN_RESULT longHelp = Run(Prefix() / "bin/qx", {"--help"});
    EXPECT_EQ(longHelp.exitCode, 0) << longHelp.output;
    EXPECT_NE(longHelp.output.find("--version"), std::string::npos) << longHelp.output;
    EXPECT_EQ(Run(Prefix() / "bin/qx", {"--version"}).output, "qx " QX_VERSION_STRING "\n");
    const RUN_RESULT explorer = Run(Prefix() / "bin/qxde", {"--version"});
    EXPECT_EQ(explorer.exitCode, 0);
    EXPECT_EQ(explorer.output, "qxde " QX_VERSION_STRING "\n");
    const RUN_RESULT explorerHelp = Run(Prefix() / "bin/qxde", {"--help"});
    EXPECT_EQ(explorerHelp.exitCode, 0);
    EXPECT_NE(explorerHelp.output.find("qxde"), std::string::npos) << explorerHelp.output;

    // The emulator for real (no display needed: Qt's offscreen platform), with
    // the ROM images where an installed emulator looks for them.
    const fs::path romDir = m_Dir / "data" / CSettingsLocation::kFolderName / "ROM";
    fs::create_directories(romDir);
    for (const ROM_MODULE_INFO& rom : g_RomModules)
        WriteFile(romDir / rom.strDefaultFile, std::vector<uint8_t>(8192, 0));
    WriteFile(romDir / g_RomModules[ROM_QX10_MONITOR].strDefaultFile, MonitorImage(BandsMonitor()));
    QProcessEnvironment env = m_Env;
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess qx;
    qx.setProcessEnvironment(env);
    qx.setWorkingDirectory(Q(m_Dir / "home"));
    qx.setProcessChannelMode(QProcess::ForwardedChannels);
    qx.start(Q(Prefix() / "bin/qx"), {});
    ASSERT_TRUE(qx.waitForStarted());
    // Running once it ends a terminating signal in order (its last start-up step).
    const unsigned long long sigterm = 1ull << (SIGTERM - 1);
    EXPECT_TRUE(WaitUntil(
        [&] { return qx.state() != QProcess::Running || (CaughtSignals(qx.processId()) & sigterm); },
        120000));
    ASSERT_EQ(qx.state(), QProcess::Running);
    qx.terminate();
    ASSERT_TRUE(qx.waitForFinished(kHangLimitMs));
    EXPECT_EQ(qx.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(qx.exitCode(), 0);

    // The settings file in the user's settings folder, with the keys it always has;
    // the folders it names below the user's data folder; nothing in the tree.
    const fs::path ini = m_Dir / "config" / CSettingsLocation::kFolderName / "qx.ini";
    ASSERT_TRUE(fs::is_regular_file(ini));
    const std::string settings = ReadText(ini);
    for (const char* line :
         {"[Rom modules]", "Rom Directory = ROM", "Tools directory = Tools", "QX Model = QX-0010-01"})
        EXPECT_NE(settings.find(line), std::string::npos) << line;
    EXPECT_EQ(Tree(Prefix()), before) << "nothing written into the installed tree";

    const RUN_RESULT removed = Run(QX_CMAKE_COMMAND, {"-P", QX_BINARY_DIR "/cmake_uninstall.cmake"});
    EXPECT_EQ(removed.exitCode, 0) << removed.output;
    EXPECT_TRUE(fs::is_directory(Prefix()));
    EXPECT_TRUE(FilesIn(Prefix()).empty()) << "left after uninstalling: " << FilesIn(Prefix()).front();
}
} // namespace
#endif
