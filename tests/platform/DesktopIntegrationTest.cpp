// A program's file types in a user's data folder: the package, entry and
// icons written only where they differ, the databases rebuilt only for what
// changed, and removal taking away exactly what the install made. The
// database tools are stand-ins here that record their calls and leave the
// caches they would write.
#include "platform/DesktopIntegration.h"
#include "support/Files.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <map>

using namespace qxtest;
namespace fs = std::filesystem;

namespace
{
DESKTOP_FILE_TYPES SampleTypes(const std::string& program = "/opt/qx/qx")
{
    DESKTOP_FILE_TYPES types;
    types.strId = "sample-app";
    types.strName = "Sample";
    types.strGenericName = "Sample emulator";
    types.strProgram = program;
    types.strIcon = "sample-app";
    types.categories = {"Game", "Emulator"};
    DESKTOP_MIME_TYPE state;
    state.strType = "application/x-sample-state";
    state.strComment = "Sample state & <more>";
    state.strCommentRu = "Состояние";
    state.strIcon = "application-x-sample-state";
    state.globs = {"*.sst"};
    state.nGlobWeight = 10;
    DESKTOP_MIME_TYPE script = state;
    script.strType = "application/x-sample-script";
    script.strSubClassOf = "text/plain";
    script.globs = {"*.sscript"};
    script.nGlobWeight = 50;
    types.types = {state, script};
    types.icons = {{"sample-app", "apps", "<svg/>"}, {"application-x-sample-state", "mimetypes", "<svg/>"}};
    return types;
}

// The stand-in tools: each call recorded, and the cache a real tool makes.
class ToolCalls
{
public:
    CDesktopIntegration::ToolRunner Runner(int code = 0)
    {
        return [this, code](const std::vector<std::string>& argv)
        {
            m_Calls.push_back(argv[0]);
            const fs::path cache =
                fs::path(argv[1]) / (argv[0] == "update-mime-database" ? "mime.cache" : "mimeinfo.cache");
            if (code == 0 && !fs::exists(cache))
                WriteText(cache, "cache");
            return code;
        };
    }
    std::vector<std::string> Take() { return std::exchange(m_Calls, {}); }

private:
    std::vector<std::string> m_Calls;
};

// Every file and folder below the root with the files' contents.
std::map<std::string, std::string> Tree(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        tree[fs::relative(entry.path(), root).generic_string()] =
            entry.is_directory() ? "<folder>" : ReadText(entry.path());
    return tree;
}

TEST(DesktopIntegration, ExecArgumentsAreQuotedAndEscapedByTheEntryRules)
{
    struct CASE
    {
        const char* argument;
        const char* written; // as it stands in the entry's file
    };
    const CASE cases[] = {
        {"/usr/bin/qx", R"("/usr/bin/qx")"},
        {"/home/u/My Programs/qx", R"("/home/u/My Programs/qx")"},
        // Inside the quotes " ` $ and \ take a backslash; the file's string
        // escaping then doubles every backslash.
        {R"(/a"b/qx)", R"("/a\\"b/qx")"},
        {"/a`b$c/qx", R"("/a\\`b\\$c/qx")"},
        {R"(/a\b/qx)", R"("/a\\\\b/qx")"},
        // A literal per cent sign is doubled, or it would be a field code.
        {"/100%/qx", R"("/100%%/qx")"},
        {"/x'y;z&|<>*?#~()/qx", R"("/x'y;z&|<>*?#~()/qx")"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(CDesktopIntegration::QuoteExecArgument(c.argument), c.written) << c.argument;
}

TEST(DesktopIntegration, EntryAndPackageSayWhatTheyOpen)
{
    const std::string entry = CDesktopIntegration::DesktopEntryText(SampleTypes("/opt/my qx/qx"));
    EXPECT_NE(entry.find("\nExec=\"/opt/my qx/qx\" %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nTryExec=/opt/my qx/qx\n"), std::string::npos);
    EXPECT_NE(entry.find("\nMimeType=application/x-sample-state;application/x-sample-script;\n"),
              std::string::npos);
    EXPECT_NE(entry.find("\nCategories=Game;Emulator;\n"), std::string::npos);
    // A program path an entry cannot hold gives no entry (and so no install).
    for (const char* program : {"qx", "", "/opt/q\nx", "/opt/q\tx"})
        EXPECT_EQ(CDesktopIntegration::DesktopEntryText(SampleTypes(program)), "") << program;

    const std::string package = CDesktopIntegration::MimePackageText(SampleTypes());
    EXPECT_NE(package.find("<comment>Sample state &amp; &lt;more&gt;</comment>"), std::string::npos);
    EXPECT_NE(package.find("<glob pattern=\"*.sst\" weight=\"10\"/>"), std::string::npos);
    EXPECT_NE(package.find("<sub-class-of type=\"text/plain\"/>"), std::string::npos);
}

TEST(DesktopIntegration, InstallWritesOnlyWhatDiffersAndRebuildsOnlyWhatThatChanges)
{
    CTempFolder home("qx-xdg");
    ToolCalls tools;
    CDesktopIntegration desktop(fs::path(home.Path()));
    desktop.SetToolRunner(tools.Runner());

    DESKTOP_REPORT report = desktop.Install(SampleTypes());
    ASSERT_TRUE(report.bOk) << report.strMessage;
    EXPECT_TRUE(report.bChanged);
    EXPECT_EQ(report.written.size(), 4u);
    EXPECT_EQ(tools.Take(), (std::vector<std::string>{"update-mime-database", "update-desktop-database"}));
    EXPECT_TRUE(desktop.IsInstalled(SampleTypes()));
    EXPECT_EQ(ReadText(home / "applications/sample-app.desktop"),
              CDesktopIntegration::DesktopEntryText(SampleTypes()));
    EXPECT_EQ(ReadText(home / "icons/hicolor/scalable/mimetypes/application-x-sample-state.svg"), "<svg/>");
    // The default-program choices are the user's: nothing of them is written.
    EXPECT_FALSE(fs::exists(home / "applications/mimeapps.list"));

    // Again: nothing to do, no file touched, no tool run.
    const auto written = fs::last_write_time(home / "mime/packages/sample-app.xml");
    report = desktop.Install(SampleTypes());
    EXPECT_TRUE(report.bOk);
    EXPECT_FALSE(report.bChanged);
    EXPECT_TRUE(tools.Take().empty());
    EXPECT_EQ(fs::last_write_time(home / "mime/packages/sample-app.xml"), written);

    // The program moved: only the entry is new, and only its database is rebuilt.
    EXPECT_FALSE(desktop.IsInstalled(SampleTypes("/usr/local/bin/qx")));
    report = desktop.Install(SampleTypes("/usr/local/bin/qx"));
    EXPECT_TRUE(report.bChanged);
    ASSERT_EQ(report.written.size(), 1u);
    EXPECT_EQ(report.written[0], home / "applications/sample-app.desktop");
    EXPECT_EQ(tools.Take(), std::vector<std::string>{"update-desktop-database"});

    // A database someone removed is made again, though no file changed.
    fs::remove(home / "mime/mime.cache");
    report = desktop.Install(SampleTypes("/usr/local/bin/qx"));
    EXPECT_TRUE(report.bChanged);
    EXPECT_TRUE(report.written.empty());
    EXPECT_EQ(tools.Take(), std::vector<std::string>{"update-mime-database"});
}

TEST(DesktopIntegration, UninstallTakesAwayExactlyWhatTheInstallMade)
{
    ToolCalls tools;
    {
        // An empty data folder is empty again.
        CTempFolder home("qx-xdg");
        CDesktopIntegration desktop(fs::path(home.Path()));
        desktop.SetToolRunner(tools.Runner());
        ASSERT_TRUE(desktop.Install(SampleTypes()).bOk);
        tools.Take();
        const DESKTOP_REPORT report = desktop.Uninstall(SampleTypes());
        EXPECT_TRUE(report.bOk) << report.strMessage;
        EXPECT_TRUE(report.bChanged);
        EXPECT_TRUE(Tree(home.Path()).empty()) << Tree(home.Path()).begin()->first;
        // Nothing of others' was left to need the databases.
        EXPECT_TRUE(tools.Take().empty());
        EXPECT_FALSE(desktop.Uninstall(SampleTypes()).bChanged);
    }

    // A data folder in use: others' entries, packages and databases, and a
    // folder that was there empty. All of it stays; the databases are rebuilt
    // for the others' files.
    CTempFolder home("qx-xdg");
    fs::create_directories(home / "applications");
    fs::create_directories(home / "mime/packages");
    fs::create_directories(home / "icons");
    WriteText(home / "applications/other.desktop", "[Desktop Entry]\n");
    WriteText(home / "applications/mimeinfo.cache", "[MIME Cache]\n");
    WriteText(home / "mime/packages/other.xml", "<mime-info/>");
    WriteText(home / "mime/mime.cache", "theirs");
    const auto before = Tree(home.Path());
    CDesktopIntegration desktop(fs::path(home.Path()));
    desktop.SetToolRunner(tools.Runner());
    ASSERT_TRUE(desktop.Install(SampleTypes()).bOk);
    tools.Take();
    EXPECT_TRUE(desktop.Uninstall(SampleTypes()).bOk);
    EXPECT_EQ(Tree(home.Path()), before);
    EXPECT_EQ(tools.Take(), (std::vector<std::string>{"update-mime-database", "update-desktop-database"}));
}

TEST(DesktopIntegration, TheInstallListCannotMakeUninstallRemoveOthersFiles)
{
    CTempFolder outside("qx-outside");
    WriteText(outside / "keep.txt", "keep");
    CTempFolder home("qx-xdg");
    fs::create_directories(home / "applications");
    WriteText(home / "applications/other.desktop", "[Desktop Entry]\n");
    ToolCalls tools;
    CDesktopIntegration desktop(fs::path(home.Path()));
    desktop.SetToolRunner(tools.Runner());
    ASSERT_TRUE(desktop.Install(SampleTypes()).bOk);
    // The list says this install made folders and files it did not.
    WriteText(home / "sample-app/desktop-install.list",
              "applications\napplications/other.desktop\n../" +
                  fs::path(outside.Path()).parent_path().filename().string() + "\n" + outside.Path() +
                  "keep.txt\n" + outside.Path() + "\nmime\n");
    EXPECT_TRUE(desktop.Uninstall(SampleTypes()).bOk);
    EXPECT_EQ(ReadText(outside / "keep.txt"), "keep");
    EXPECT_EQ(ReadText(home / "applications/other.desktop"), "[Desktop Entry]\n");
    EXPECT_FALSE(fs::exists(home / "applications/sample-app.desktop"));
    EXPECT_FALSE(fs::exists(home / "sample-app"));
}

TEST(DesktopIntegration, FailuresSayWhatCouldNotBeDone)
{
    ToolCalls tools;
    {
        // A file where a folder must be: nothing is written past it.
        CTempFolder home("qx-xdg");
        WriteText(home / "applications", "not a folder");
        CDesktopIntegration desktop(fs::path(home.Path()));
        desktop.SetToolRunner(tools.Runner());
        const DESKTOP_REPORT report = desktop.Install(SampleTypes());
        EXPECT_FALSE(report.bOk);
        EXPECT_NE(report.strMessage.find(home.Path() + "applications/sample-app.desktop"), std::string::npos)
            << report.strMessage;
        EXPECT_TRUE(tools.Take().empty());
    }
    {
        // The database tools are not installed: the files are there, and the
        // user is told which package brings the tool.
        CTempFolder home("qx-xdg");
        CDesktopIntegration desktop(fs::path(home.Path()));
        desktop.SetToolRunner(tools.Runner(-1));
        const DESKTOP_REPORT report = desktop.Install(SampleTypes());
        EXPECT_FALSE(report.bOk);
        EXPECT_TRUE(report.bChanged);
        EXPECT_NE(report.strMessage.find("update-mime-database"), std::string::npos);
        EXPECT_NE(report.strMessage.find("shared-mime-info"), std::string::npos);
        EXPECT_TRUE(desktop.IsInstalled(SampleTypes()));
    }
    for (const char* home : {"", "relative/share"})
    {
        CDesktopIntegration desktop{fs::path(home)};
        EXPECT_FALSE(desktop.Install(SampleTypes()).bOk);
        EXPECT_FALSE(desktop.Uninstall(SampleTypes()).bOk);
    }
    CDesktopIntegration desktop(fs::path("/nonexistent-home"));
    const DESKTOP_REPORT report = desktop.Install(SampleTypes("relative/qx"));
    EXPECT_FALSE(report.bOk);
    EXPECT_NE(report.strMessage.find("relative/qx"), std::string::npos);
}

TEST(DesktopIntegration, DataFolderFollowsTheXdgVariable)
{
    ASSERT_NE(std::getenv("HOME"), nullptr);
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string keep = saved ? saved : "";
    setenv("XDG_DATA_HOME", "/tmp/data-home", 1);
    EXPECT_EQ(CDesktopIntegration::DefaultDataHome(), fs::path("/tmp/data-home"));
    // A relative value is to be ignored.
    setenv("XDG_DATA_HOME", "relative", 1);
    EXPECT_EQ(CDesktopIntegration::DefaultDataHome(), fs::path(std::getenv("HOME")) / ".local/share");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(CDesktopIntegration::DefaultDataHome(), fs::path(std::getenv("HOME")) / ".local/share");
    if (saved)
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
}
} // namespace
