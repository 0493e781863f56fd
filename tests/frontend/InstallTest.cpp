// The installed tree: cmake --install into an empty folder gives programs that
// run from there and keep the user's settings and window layout in the user's
// folders (here the test's), never in the tree, apart from a portable copy's;
// without any home folder the emulator says so and writes nothing; the
// desktop knows the types, entries and icons at once; uninstalling leaves the
// folder empty again.
#include "FrontendTestSupport.h"
#include "location/SettingsLocation.h"
#include "settings/Config.h"
#include "support/OutsideTools.h"

#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sys/file.h>
#include <unistd.h>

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

// One install of this build at a time, for a test's whole life: cmake
// --install keeps the list of what it wrote (install_manifest.txt) in the build
// folder, and the uninstall takes away what that list names, so two tests at
// once would take each other's trees away.
class CInstallLock
{
public:
    CInstallLock() : m_fd(::open(QX_BINARY_DIR "/install-tests.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0644))
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~CInstallLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // and with it the lock
    }
    CInstallLock(const CInstallLock&) = delete;
    CInstallLock& operator=(const CInstallLock&) = delete;

private:
    int m_fd;
};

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

    // Installs this build into the prefix; false (with the reason) when it failed.
    ::testing::AssertionResult Install() const
    {
        const RUN_RESULT installed =
            Run(QX_CMAKE_COMMAND, {"--install", QX_BINARY_DIR, "--prefix", Q(Prefix())});
        if (installed.exitCode != 0)
            return ::testing::AssertionFailure() << installed.output;
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult Uninstall() const
    {
        const RUN_RESULT removed = Run(QX_CMAKE_COMMAND, {"-P", QX_BINARY_DIR "/cmake_uninstall.cmake"});
        if (removed.exitCode != 0)
            return ::testing::AssertionFailure() << removed.output;
        if (!FilesIn(Prefix()).empty())
            return ::testing::AssertionFailure() << "left after uninstalling: " << FilesIn(Prefix()).front();
        return ::testing::AssertionSuccess();
    }

    // The ROM images where the emulator looks for them.
    static void WriteRoms(const fs::path& romDir)
    {
        fs::create_directories(romDir);
        for (const ROM_MODULE_INFO& rom : g_RomModules)
            WriteFile(romDir / rom.strDefaultFile, std::vector<uint8_t>(8192, 0));
        WriteFile(romDir / g_RomModules[ROM_QX10_MONITOR].strDefaultFile, MonitorImage(BandsMonitor()));
    }

    // The installed emulator (or a copy of it) on Qt's offscreen platform, with
    // the ROM images where it looks for them, until it runs; then ended by a
    // terminating signal as a user's desktop would end it. Its exit code.
    int RunEmulatorOnce(const fs::path& program, const fs::path& romDir) const
    {
        WriteRoms(romDir);
        return RunUntilEnded({Q(program)}, m_Dir / "home");
    }
    // The same for a command line that ends in the program and execs it in
    // its own process (setpriv, env), so that the signals reach the program.
    int RunUntilEnded(QStringList command, const fs::path& cwd) const
    {
        QProcessEnvironment env = m_Env;
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess qx;
        qx.setProcessEnvironment(env);
        qx.setWorkingDirectory(Q(cwd));
        qx.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString first = command.takeFirst();
        qx.start(first, command);
        if (!qx.waitForStarted())
            return -1;
        // Running once it ends a terminating signal in order (its last start-up step).
        const unsigned long long sigterm = 1ull << (SIGTERM - 1);
        WaitUntil([&]
                  { return qx.state() != QProcess::Running || (CaughtSignals(qx.processId()) & sigterm); },
                  120000);
        if (qx.state() != QProcess::Running)
            return -2;
        qx.terminate();
        if (!qx.waitForFinished(kHangLimitMs) || qx.exitStatus() != QProcess::NormalExit)
            return -3;
        return qx.exitCode();
    }

    CInstallLock m_Lock;
    CTempFolder m_Dir{"qx-install"};
    QProcessEnvironment m_Env;
};

TEST_F(InstallTest, TheInstalledTreeRunsFromItsFolderAndKeepsTheUsersSettingsOutOfIt)
{
    ASSERT_TRUE(Install());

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
    // the ROM images where an installed emulator looks for them. A portable
    // copy of it beside, whose layout holds a mark of its own.
    const fs::path portable = m_Dir / "portable";
    fs::create_directories(portable);
    fs::copy_file(Prefix() / "bin/qx", portable / "qx");
    const fs::path portableLayout = portable / CSettingsLocation::kWindowLayoutName;
    WriteText(portableLayout, "[Portable]\nmark=1\n");
    EXPECT_EQ(RunEmulatorOnce(Prefix() / "bin/qx", m_Dir / "data" / CSettingsLocation::kFolderName / "ROM"),
              0);
    EXPECT_EQ(RunEmulatorOnce(portable / "qx", portable / "ROM"), 0);

    // The settings file in the user's settings folder, with the keys it always has;
    // the folders it names below the user's data folder; nothing in the tree.
    const fs::path config = m_Dir / "config" / CSettingsLocation::kFolderName;
    const fs::path ini = config / "qx.ini";
    ASSERT_TRUE(fs::is_regular_file(ini));
    const std::string settings = ReadText(ini);
    for (const char* line :
         {"[Rom modules]", "Rom Directory = ROM", "Tools directory = Tools", "QX Model = QX-0010-01"})
        EXPECT_NE(settings.find(line), std::string::npos) << line;
    EXPECT_EQ(Tree(Prefix()), before) << "nothing written into the installed tree";
    // Each copy's window layout beside its own settings, none where every copy
    // once shared one.
    EXPECT_TRUE(fs::is_regular_file(portable / "qx.ini"));
    ASSERT_TRUE(fs::is_regular_file(config / CSettingsLocation::kWindowLayoutName));
    EXPECT_EQ(ReadText(config / CSettingsLocation::kWindowLayoutName).find("[Portable]"), std::string::npos);
    EXPECT_NE(ReadText(portableLayout).find("[Portable]"), std::string::npos);
    EXPECT_NE(ReadText(portableLayout).find("ApplicationLook"), std::string::npos) << "written by the copy";
    EXPECT_FALSE(fs::exists(m_Dir / "config/QX0010-01EMUL-new"));

    EXPECT_TRUE(Uninstall());
    EXPECT_TRUE(fs::is_directory(Prefix()));
}

// Started without a home folder (cron, a service, env -i) by a user the
// password database does not know, the installed emulator has nowhere to keep
// its settings: it says so and ends, and writes nothing next to itself nor in
// the folder it was started in; given XDG_CONFIG_HOME alone, it keeps
// everything there. (A user with an entry there gets that home:
// SettingsLocation's tests.)
TEST_F(InstallTest, WithoutAnyHomeTheInstalledEmulatorWritesNothingBesideItself)
{
    if (::geteuid() != 0 || !HaveTools("setpriv getent"))
        GTEST_SKIP() << "needs root and setpriv to run as a user without a password entry";
    int uid = 54321;
    while (RunTool("getent passwd " + std::to_string(uid)).Ok())
        uid++;
    ASSERT_TRUE(Install());
    // The tree is the other user's own (an install into a prefix of theirs, which
    // they may write), and so is the working folder.
    fs::permissions(m_Dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    ASSERT_TRUE(RunTool("chown -R " + std::to_string(uid) + ":" + std::to_string(uid) + " " +
                        ShellQuote(Prefix().string()))
                    .Ok());
    const fs::path cwd = m_Dir / "cwd";
    fs::create_directories(cwd);
    fs::permissions(cwd, fs::perms::all);
    const auto before = Tree(Prefix());

    const std::pair<const char*, const char*> cases[] = {{"HOME unset", nullptr}, {"HOME relative", "home"}};
    for (const auto& [name, home] : cases)
    {
        SCOPED_TRACE(name);
        // A program that went on into a box of its own would wait for ever: only
        // a hang reaches the limit.
        std::string command = "cd " + ShellQuote(cwd.string()) + " && timeout -s KILL " +
                              std::to_string(kHangLimitMs / 1000) +
                              " setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(uid) +
                              " --clear-groups env -i PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen "
                              "SDL_AUDIODRIVER=dummy LSAN_OPTIONS=" +
                              ShellQuote(m_Env.value("LSAN_OPTIONS").toStdString());
        if (home)
            command += std::string(" HOME=") + home;
        const TOOL_RESULT result = RunTool(command + " " + ShellQuote((Prefix() / "bin/qx").string()));
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_NE(result.output.find("qx: no folder for the settings"), std::string::npos) << result.output;
        EXPECT_EQ(Tree(Prefix()), before) << "nothing next to the program";
        EXPECT_TRUE(FilesIn(cwd).empty()) << "nothing in the working folder: " << FilesIn(cwd).front();
    }

    // XDG_CONFIG_HOME alone: the settings and the folders they name go there,
    // and still nothing next to the program or in the working folder.
    const fs::path xdg = m_Dir / "xdg-config";
    const fs::path run = m_Dir / "xdg-run";
    WriteRoms(xdg / CSettingsLocation::kFolderName / "ROM");
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all);
    for (const fs::path& folder : {xdg, run})
        ASSERT_TRUE(RunTool("chown -R " + std::to_string(uid) + ":" + std::to_string(uid) + " " +
                            ShellQuote(folder.string()))
                        .Ok());
    // Run so, SDL keeps a few bytes it allocated for good (only its own frames
    // in the report): leaks are looked for in the other runs.
    const int exitCode =
        RunUntilEnded({"setpriv", QString("--reuid=%1").arg(uid), QString("--regid=%1").arg(uid),
                       "--clear-groups", "env", "-i", "PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen",
                       "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0", "XDG_CONFIG_HOME=" + Q(xdg),
                       "XDG_RUNTIME_DIR=" + Q(run), Q(Prefix() / "bin/qx")},
                      cwd);
    EXPECT_EQ(exitCode, 0);
    const fs::path settings = xdg / CSettingsLocation::kFolderName;
    EXPECT_TRUE(fs::is_regular_file(settings / "qx.ini"));
    EXPECT_NE(ReadText(settings / "qx.ini").find("Rom Directory = ROM"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(settings / "Screenshots")) << "the folders beside the settings";
    EXPECT_EQ(Tree(Prefix()), before) << "nothing next to the program";
    EXPECT_TRUE(FilesIn(cwd).empty()) << "nothing in the working folder: " << FilesIn(cwd).front();

    ASSERT_TRUE(RunTool("chown -R 0:0 " + ShellQuote(Prefix().string())).Ok());
    EXPECT_TRUE(Uninstall());
}

// The desktop's view of the installed tree, through its own tools, with the
// tree's share folder first among the system's data folders: our types for
// our files (and not for other programs' .bin files), our entries as their
// programs, the icons in the cache and in their pixel sizes, valid entries and
// software-centre files; all of it gone after the uninstall.
class InstallOracle : public InstallTest
{
protected:
    TOOL_RESULT Desktop(const std::string& command) const
    {
        fs::create_directories(m_Dir / "no-config");
        return RunTool("env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION XDG_DATA_HOME=" +
                       ShellQuote((m_Dir / "data").string()) +
                       " XDG_CONFIG_HOME=" + ShellQuote((m_Dir / "no-config").string()) +
                       " XDG_CONFIG_DIRS=" + ShellQuote((m_Dir / "no-config").string()) + " XDG_DATA_DIRS=" +
                       ShellQuote((Prefix() / "share").string() + ":/usr/share") + " " + command);
    }
    std::string Trimmed(const std::string& command) const
    {
        std::string text = Desktop(command).output;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }
};

TEST_F(InstallOracle, TheDesktopKnowsTheTypesEntriesAndIconsWhileInstalledAndNoneAfterwards)
{
    if (!HaveTools("xdg-mime mimetype desktop-file-validate appstreamcli update-mime-database "
                   "update-desktop-database gtk-update-icon-cache"))
        GTEST_SKIP()
            << "xdg-utils, libfile-mimeinfo-perl, desktop-file-utils, appstream, shared-mime-info or "
               "gtk-update-icon-cache missing (scripts/install-deps test)";
    const fs::path files = m_Dir / "files";
    fs::create_directories(files);
    struct FILE_CASE
    {
        const char* name;
        const char* type;  // while installed
        const char* entry; // its default program
    };
    const FILE_CASE cases[] = {
        {"Saved.MSF", "application/x-qx-state", "qx-emulator.desktop"},
        {"side.tap", "application/x-qx-tape", "qx-emulator.desktop"},
        {"boot.qxscript", "application/x-qx-script", "qx-emulator.desktop"},
        {"floppy.qxd", "application/x-qx-disk-image", "qxde.desktop"},
    };
    for (const FILE_CASE& c : cases)
        WriteText(files / c.name, std::string("\0\0\1\0", 4));
    // Other programs' files that happen to end in .bin.
    fs::copy_file("/bin/true", files / "firmware.bin");
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(QString::fromStdString((files / "picture.bin").string()), "PNG"));
    const auto typeOf = [&](const char* name)
    { return Trimmed("xdg-mime query filetype " + ShellQuote((files / name).string())); };

    ASSERT_TRUE(Install());
    for (const FILE_CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(typeOf(c.name), c.type);
        EXPECT_EQ(Trimmed(std::string("xdg-mime query default ") + c.type), c.entry);
    }
    for (const char* name : {"firmware.bin", "picture.bin"})
        EXPECT_NE(typeOf(name), "application/x-qx-program") << name;
    EXPECT_EQ(typeOf("picture.bin"), "image/png");

    const fs::path share = Prefix() / "share";
    const std::string icons = ReadText(share / "icons/hicolor/icon-theme.cache");
    for (const char* icon : {"qx-emulator", "qxde", "application-x-qx-state", "application-x-qx-disk-image"})
    {
        SCOPED_TRACE(icon);
        EXPECT_NE(icons.find(icon), std::string::npos) << "in the icon cache";
        for (int size : {16, 48, 256})
        {
            const std::string context =
                std::string(icon).rfind("application-", 0) == 0 ? "mimetypes" : "apps";
            const QImage png(QString::fromStdString(
                (share / "icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / context /
                 (std::string(icon) + ".png"))
                    .string()));
            EXPECT_EQ(png.size(), QSize(size, size)) << size;
        }
    }
    for (const char* entry : {"qx-emulator.desktop", "qxde.desktop"})
    {
        const fs::path path = share / "applications" / entry;
        const TOOL_RESULT valid = RunTool("desktop-file-validate " + ShellQuote(path.string()));
        EXPECT_TRUE(valid.Ok() && valid.output.empty()) << entry << ": " << valid.output;
        EXPECT_NE(ReadText(path).find("\nKeywords="), std::string::npos) << entry;
    }
    EXPECT_NE(ReadText(share / "applications/qx-emulator.desktop").find("\nStartupWMClass=qx\n"),
              std::string::npos);
    for (const char* metainfo : {"qx-emulator.metainfo.xml", "qxde.metainfo.xml"})
    {
        const TOOL_RESULT valid =
            RunTool("appstreamcli validate --no-net " + ShellQuote((share / "metainfo" / metainfo).string()));
        EXPECT_TRUE(valid.Ok()) << metainfo << ": " << valid.output;
    }

    ASSERT_TRUE(Uninstall());
    for (const FILE_CASE& c : cases)
        EXPECT_NE(typeOf(c.name), c.type) << c.name << " after the uninstall";
}
} // namespace
#endif
