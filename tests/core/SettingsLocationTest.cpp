// Where the settings file and its folders go: next to a portable copy, in the
// user's settings and data folders for an installed program.
#include "location/SettingsLocation.h"
#include "support/Files.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace qxtest;
namespace fs = std::filesystem;

namespace
{
// A tree as the install lays it out: DIR/bin, and the tools folder beside it.
void MakeInstalledTree(const CTempFolder& dir)
{
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "bin" / CSettingsLocation::InstalledToolsRelative());
}

TEST(SettingsLocation, PortableCopyOrUserFoldersByTheProgramsFolder)
{
    struct CASE
    {
        const char* name;
        bool installed;     // the tools folder of an installed tree beside the program's
        bool holdsFile;     // the program's folder holds the settings file
        const char* config; // XDG_CONFIG_HOME; "<h>": the test's home folder below
        const char* data;   // XDG_DATA_HOME
        const char* home;   // HOME
        // expected; "" = the program's folder
        bool portable;
        const char* settingsFolder;
        const char* dataFolder;
    };
    const CASE cases[] = {
        {"a build or a copy: its folder", false, false, "<h>/c", "<h>/d", "<h>", true, "", ""},
        {"a copy that holds its file", false, true, "<h>/c", "<h>/d", "<h>", true, "", ""},
        {"installed: the user's folders", true, false, "<h>/c", "<h>/d", "<h>", false, "<h>/c/qx/",
         "<h>/d/qx/"},
        {"installed, a file put beside it wins", true, true, "<h>/c", "<h>/d", "<h>", true, "", ""},
        {"installed, no XDG variables: below home", true, false, "", "", "<h>", false, "<h>/.config/qx/",
         "<h>/.local/share/qx/"},
        {"relative XDG variables are ignored", true, false, "c", "d", "<h>", false, "<h>/.config/qx/",
         "<h>/.local/share/qx/"},
        {"one variable set, the other from home", true, false, "", "<h>/d", "<h>", false, "<h>/.config/qx/",
         "<h>/d/qx/"},
        {"no home at all: the program's folder", true, false, "", "", "", true, "", ""},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTempFolder dir;
        const std::string home = dir.Path() + "home";
        const auto expand = [&](const char* text)
        {
            std::string s = text;
            if (s.rfind("<h>", 0) == 0)
                s = home + s.substr(3);
            return s;
        };
        std::string programDir = dir.Path() + "bin/";
        if (c.installed)
            MakeInstalledTree(dir);
        else
            fs::create_directories(programDir);
        if (c.holdsFile)
            WriteText(programDir + "qx.ini", "");

        const SETTINGS_ENVIRONMENT env{expand(c.config), expand(c.data), expand(c.home)};
        const CSettingsLocation place = CSettingsLocation::Find(programDir, "qx.ini", env);
        EXPECT_EQ(place.IsPortable(), c.portable);
        EXPECT_EQ(place.SettingsFolder(), *c.settingsFolder ? expand(c.settingsFolder) : programDir);
        EXPECT_EQ(place.DataFolder(), *c.dataFolder ? expand(c.dataFolder) : programDir);
        EXPECT_EQ(place.SettingsFile(), place.SettingsFolder() + "qx.ini");
    }
}

TEST(SettingsLocation, AFolderTheUserCannotWriteSendsTheSettingsToTheUsersFolders)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes every folder";
    CTempFolder dir;
    fs::create_directories(dir / "opt");
    fs::permissions(dir / "opt", fs::perms::owner_read | fs::perms::owner_exec);
    const SETTINGS_ENVIRONMENT env{dir.Path() + "c", dir.Path() + "d", dir.Path()};
    const CSettingsLocation place = CSettingsLocation::Find(dir.Path() + "opt/", "qx.ini", env);
    EXPECT_FALSE(place.IsPortable());
    EXPECT_EQ(place.SettingsFolder(), dir.Path() + "c/qx/");
    EXPECT_EQ(place.DataFolder(), dir.Path() + "d/qx/");
    fs::permissions(dir / "opt", fs::perms::owner_all);
}

TEST(SettingsLocation, InstalledToolsFolderIsFoundFromTheProgramsFolder)
{
    CTempFolder dir;
    fs::create_directories(dir / "bin");
    EXPECT_EQ(CSettingsLocation::InstalledToolsFolder(dir.Path() + "bin/"), "") << "a plain folder";
    MakeInstalledTree(dir);
    const std::string tools = CSettingsLocation::InstalledToolsFolder(dir.Path() + "bin/");
    EXPECT_EQ(tools, (fs::path(dir.Path() + "bin/") / CSettingsLocation::InstalledToolsRelative())
                             .lexically_normal()
                             .string() +
                         "/");
    EXPECT_EQ(tools.find(".."), std::string::npos) << tools;
    EXPECT_EQ(CSettingsLocation::InstalledToolsFolder(dir.Path() + "bin"), tools) << "without the slash";
    EXPECT_EQ(CSettingsLocation::InstalledToolsFolder(""), "");
}

TEST(SettingsLocation, MakeFoldersMakesPrivateFoldersAndLeavesTheOthersAlone)
{
    CTempFolder dir;
    MakeInstalledTree(dir);
    fs::create_directories(dir / "home");
    fs::permissions(dir / "home", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const SETTINGS_ENVIRONMENT env{"", dir.Path() + "home/data", dir.Path() + "home"};
    const CSettingsLocation place = CSettingsLocation::Find(dir.Path() + "bin/", "qxde.ini", env);
    ASSERT_FALSE(place.IsPortable());
    ASSERT_TRUE(place.MakeFolders());
    for (const fs::path& made :
         {dir / "home/.config", dir / "home/.config/qx", dir / "home/data", dir / "home/data/qx"})
    {
        SCOPED_TRACE(made.string());
        ASSERT_TRUE(fs::is_directory(made));
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    EXPECT_EQ(fs::status(dir / "home").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_TRUE(place.MakeFolders()) << "again: they are there";

    // A file where a folder must go: the folder cannot be made.
    WriteText(dir / "home/blocked", "");
    const SETTINGS_ENVIRONMENT blocked{dir.Path() + "home/blocked/c", "", dir.Path() + "home"};
    EXPECT_FALSE(CSettingsLocation::Find(dir.Path() + "bin/", "qx.ini", blocked).MakeFolders());
}
} // namespace
