// Where the settings file and its folders go: next to a portable copy, in the
// user's settings and data folders for an installed program.
#include "location/SettingsLocation.h"
#include "support/Files.h"
#include "support/OutsideTools.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
    // The relative path starts from bin, the folder the tests below hand over as the program's
    // own.
    fs::create_directories(dir / "bin" / CSettingsLocation::InstalledToolsRelative());
}

// Each case builds a tree on disk and passes the environment to Find as a value, so the variables
// of the test process play no part and need no restoring.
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
        // Counts only where home is empty or relative; the "/elsewhere" row shows that an absolute
        // HOME goes before it.
        const char* passwordHome;
        // expected; "" = the program's folder, "-" = none (no place found)
        bool portable;
        const char* settingsFolder;
        // Usually chosen apart from the settings folder, but with no home and only XDG_CONFIG_HOME
        // set it is the same folder.
        const char* dataFolder;
    };
    // In these rows a program is portable unless the tools folder is there and its own folder
    // lacks the settings file. Otherwise an absolute XDG variable gives the base, and home is the
    // fallback: config "c" with home "<h>" is relative, so it is passed over and the result is
    // "<h>/.config/qx/".
    const CASE cases[] = {
        {"a build or a copy: its folder", false, false, "<h>/c", "<h>/d", "<h>", "", true, "", ""},
        {"a copy that holds its file", false, true, "<h>/c", "<h>/d", "<h>", "", true, "", ""},
        {"installed: the user's folders", true, false, "<h>/c", "<h>/d", "<h>", "", false, "<h>/c/qx/",
         "<h>/d/qx/"},
        {"installed, a file put beside it wins", true, true, "<h>/c", "<h>/d", "<h>", "", true, "", ""},
        {"installed, no XDG variables: below home", true, false, "", "", "<h>", "", false, "<h>/.config/qx/",
         "<h>/.local/share/qx/"},
        {"relative XDG variables are ignored", true, false, "c", "d", "<h>", "", false, "<h>/.config/qx/",
         "<h>/.local/share/qx/"},
        {"one variable set, the other from home", true, false, "", "<h>/d", "<h>", "", false,
         "<h>/.config/qx/", "<h>/d/qx/"},
        {"HOME before the password database", true, false, "", "", "<h>", "/elsewhere", false,
         "<h>/.config/qx/", "<h>/.local/share/qx/"},
        {"no HOME: the password database's home", true, false, "", "", "", "<h>", false, "<h>/.config/qx/",
         "<h>/.local/share/qx/"},
        {"a relative HOME: the password database's home", true, false, "", "", "home", "<h>", false,
         "<h>/.config/qx/", "<h>/.local/share/qx/"},
        {"no home, XDG_CONFIG_HOME taken with the database's home", true, false, "<h>/c", "", "", "<h>",
         false, "<h>/c/qx/", "<h>/.local/share/qx/"},
        {"no home anywhere, both XDG variables: they do", true, false, "<h>/c", "<h>/d", "", "", false,
         "<h>/c/qx/", "<h>/d/qx/"},
        {"no home anywhere, XDG_CONFIG_HOME alone: the folders beside the file", true, false, "<h>/c", "", "",
         "", false, "<h>/c/qx/", "<h>/c/qx/"},
        {"no home anywhere, XDG_DATA_HOME alone: no place for the file", true, false, "", "<h>/d", "", "",
         false, "-", "-"},
        {"no home at all: no place, not the program's folder", true, false, "", "", "", "", false, "-", "-"},
        {"a relative home in the database counts as none", true, false, "", "", "", "home", false, "-", "-"},
        {"no home, but a portable copy needs none", false, false, "", "", "", "", true, "", ""},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh tree for each case, since a tools folder or a qx.ini left by one row would
        // decide the next.
        CTempFolder dir;
        // Only a name: this test never makes the folder, so a place must be found without it being
        // there.
        const std::string home = dir.Path() + "home";
        // Replaces only a leading "<h>", so "<h>/c" becomes an absolute path while "c" and "home"
        // stay relative, as their rows need.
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
        // An empty file will do: its being there is what makes the place portable, not what it
        // says.
        if (c.holdsFile)
            WriteText(programDir + "qx.ini", "");

        // Filled by position with four strings of one type, so a swapped pair would still compile:
        // config, data, home, password database's home.
        const SETTINGS_ENVIRONMENT env{expand(c.config), expand(c.data), expand(c.home),
                                       expand(c.passwordHome)};
        const CSettingsLocation place = CSettingsLocation::Find(programDir, "qx.ini", env);
        EXPECT_EQ(place.IsPortable(), c.portable);
        // Tells the two special marks apart: "-" stands for an empty result, while "" stands for
        // the program's folder. Anything else is expanded.
        const auto expected = [&](const char* folder) {
            return std::string(folder) == "-" ? std::string() : *folder ? expand(folder) : programDir;
        };
        EXPECT_EQ(place.SettingsFolder(), expected(c.settingsFolder));
        EXPECT_EQ(place.DataFolder(), expected(c.dataFolder));
        // The rows with "-" have it in both folder columns, so testing one of them is enough.
        if (std::string(c.settingsFolder) == "-")
        {
            EXPECT_FALSE(place.IsFound());
            EXPECT_NE(place.Problem().find("HOME"), std::string::npos) << place.Problem();
            EXPECT_EQ(place.SettingsFile(), "") << "no name the program could write relative to anything";
            EXPECT_FALSE(place.MakeFolders());
            // Holds because no row of this kind puts a settings file there and the tools folder
            // lies outside bin.
            EXPECT_TRUE(fs::is_empty(programDir)) << "nothing made next to the program";
        }
        else
        {
            EXPECT_TRUE(place.IsFound()) << place.Problem();
            EXPECT_EQ(place.SettingsFile(), place.SettingsFolder() + "qx.ini");
        }
    }
}

// Here the real process environment is read, so HOME is changed for the whole process and put back
// at the end.
TEST(SettingsLocation, WithoutHomeTheUsersEntryInThePasswordDatabaseGivesIt)
{
    // getent asks the same databases (files, LDAP...) through the system's own tool.
    const TOOL_RESULT entry = RunTool("getent passwd $(id -u) | cut -d: -f6");
    // An entry with an empty home prints just a newline, one character, and is skipped; "/" with
    // its newline has two and passes.
    if (!entry.Ok() || entry.output.size() < 2 || entry.output[0] != '/')
        GTEST_SKIP() << "this user has no home folder in the password database";
    const std::string expected = entry.output.substr(0, entry.output.find('\n'));
    const char* saved = std::getenv("HOME");
    // Copied because setenv and unsetenv may invalidate the text getenv points to. After this, the
    // pointer serves only to tell whether HOME was set.
    const std::string savedHome = saved ? saved : "";
    // The cast gives both elements one type; a bare nullptr beside a string literal would leave
    // the list's type undeducible.
    for (const char* home : {static_cast<const char*>(nullptr), "relative/home"})
    {
        SCOPED_TRACE(home ? home : "HOME unset");
        if (home)
            ::setenv("HOME", home, 1);
        else
            ::unsetenv("HOME");
        EXPECT_EQ(CSettingsLocation::ProcessEnvironment().strPasswordHome, expected);
    }
    ::setenv("HOME", "/some/home", 1);
    // An absolute HOME is enough to leave this field empty; nothing here makes the folder it
    // names.
    EXPECT_EQ(CSettingsLocation::ProcessEnvironment().strPasswordHome, "") << "not asked while HOME says";
    // An unset HOME is restored as unset, because an empty variable is a different state.
    if (saved)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}

// Follows two settings folders that share one older layout file. WindowLayoutFile returns the path
// beside the settings and, when no file is there yet, first fills it from the shared one.
TEST(SettingsLocation, EachCopyKeepsItsWindowLayoutBesideItsSettingsAndTakesTheSharedOneOnce)
{
    CTempFolder dir;
    const SETTINGS_ENVIRONMENT env{dir.Path() + "config", "", dir.Path() + "home", ""};
    // The shared file lies below the config folder of env, under the key and file name that the
    // lambda passes.
    const fs::path shared = dir / "config/Old-Key/Workspace.ini";
    const auto layout = [&](const fs::path& settings)
    { return CSettingsLocation::WindowLayoutFile(settings.string() + "/", "Old-Key", "Workspace.ini", env); };
    const fs::path portable = dir / "copy";
    const fs::path installed = dir / "config/qx";
    fs::create_directories(portable);
    fs::create_directories(installed);

    // No shared layout: the file beside the settings, nothing made.
    EXPECT_EQ(layout(portable), (portable / CSettingsLocation::kWindowLayoutName).string());
    // Asking for the path must not leave an empty file, which would pass for the copy's own layout
    // later.
    EXPECT_FALSE(fs::exists(portable / CSettingsLocation::kWindowLayoutName));

    // The one every copy used to write is taken by each copy once ...
    fs::create_directories(shared.parent_path());
    WriteText(shared, "[General]\nApplicationLook=207\n");
    // Both folders must get the text, so the first taking may not move or delete the shared file.
    for (const fs::path& settings : {portable, installed})
    {
        SCOPED_TRACE(settings.string());
        const fs::path file = layout(settings);
        EXPECT_EQ(file, settings / CSettingsLocation::kWindowLayoutName);
        EXPECT_EQ(ReadText(file), "[General]\nApplicationLook=207\n");
        EXPECT_FALSE(fs::exists(file.string() + ".part"));
    }
    // ... and then each copy's own changes stay its own.
    WriteText(portable / CSettingsLocation::kWindowLayoutName, "portable");
    WriteText(shared, "changed by an older program");
    EXPECT_EQ(ReadText(layout(portable)), "portable");
    // The installed copy still has the old text: had the shared file been taken twice, the change
    // made just above would show here.
    EXPECT_EQ(ReadText(layout(installed)), "[General]\nApplicationLook=207\n");
    EXPECT_EQ(ReadText(shared), "changed by an older program") << "the shared file is left alone";

    // A shared name that is no file, and a settings folder the copy cannot go
    // into, leave no layout and no half-copied file.
    const fs::path other = dir / "other";
    fs::create_directories(other);
    // With an empty name the shared path leads to the Old-Key folder itself. That exists by now,
    // so existence alone must not start a copy.
    EXPECT_FALSE(fs::exists(CSettingsLocation::WindowLayoutFile(other.string() + "/", "Old-Key", "", env)));
    // The path is returned even though the copy fails, and the missing settings folder is not
    // created for it.
    EXPECT_EQ(layout(dir / "missing"), (dir / "missing" / CSettingsLocation::kWindowLayoutName).string());
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // A place that was not found has an empty settings folder. The answer must be empty too, not a
    // bare file name that would land in the working directory.
    EXPECT_EQ(CSettingsLocation::WindowLayoutFile("", "Old-Key", "Workspace.ini", env), "");
}

TEST(SettingsLocation, AFolderTheUserCannotWriteSendsTheSettingsToTheUsersFolders)
{
    // Permission bits do not stop root from writing, so the folder below would count as writable.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes every folder";
    CTempFolder dir;
    fs::create_directories(dir / "opt");
    // Readable and enterable but not writable. There is no tools folder here, so the missing write
    // permission alone turns this copy from portable to the user's folders.
    fs::permissions(dir / "opt", fs::perms::owner_read | fs::perms::owner_exec);
    const SETTINGS_ENVIRONMENT env{dir.Path() + "c", dir.Path() + "d", dir.Path(), ""};
    const CSettingsLocation place = CSettingsLocation::Find(dir.Path() + "opt/", "qx.ini", env);
    EXPECT_FALSE(place.IsPortable());
    EXPECT_EQ(place.SettingsFolder(), dir.Path() + "c/qx/");
    EXPECT_EQ(place.DataFolder(), dir.Path() + "d/qx/");
    // Deleting the entries of a folder needs write permission on it, so this is given back before
    // the temporary folder goes. The checks above are EXPECTs so that a failed one still gets
    // here.
    fs::permissions(dir / "opt", fs::perms::owner_all);
}

TEST(SettingsLocation, InstalledToolsFolderIsFoundFromTheProgramsFolder)
{
    CTempFolder dir;
    fs::create_directories(dir / "bin");
    EXPECT_EQ(CSettingsLocation::InstalledToolsFolder(dir.Path() + "bin/"), "") << "a plain folder";
    MakeInstalledTree(dir);
    const std::string tools = CSettingsLocation::InstalledToolsFolder(dir.Path() + "bin/");
    // The expected path is folded as text, the way "bin/../x" becomes "x", and then gets the
    // closing slash that folder strings carry here.
    EXPECT_EQ(tools, (fs::path(dir.Path() + "bin/") / CSettingsLocation::InstalledToolsRelative())
                             .lexically_normal()
                             .string() +
                         "/");
    EXPECT_EQ(tools.find(".."), std::string::npos) << tools;
    EXPECT_EQ(CSettingsLocation::InstalledToolsFolder(dir.Path() + "bin"), tools) << "without the slash";
    // An empty program folder must not turn into a search from the working directory.
    EXPECT_EQ(CSettingsLocation::InstalledToolsFolder(""), "");
}

TEST(SettingsLocation, MakeFoldersMakesPrivateFoldersAndLeavesTheOthersAlone)
{
    CTempFolder dir;
    MakeInstalledTree(dir);
    fs::create_directories(dir / "home");
    // Mode 0750 differs from the 0700 expected of new folders, so a change to this existing folder
    // would show.
    fs::permissions(dir / "home", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // Config is left empty and data is set, so one call covers both a folder derived from home and
    // one named by a variable.
    const SETTINGS_ENVIRONMENT env{"", dir.Path() + "home/data", dir.Path() + "home", ""};
    // The file name differs from the other tests, yet the folders are still called qx: they do not
    // follow the file name.
    const CSettingsLocation place = CSettingsLocation::Find(dir.Path() + "bin/", "qxde.ini", env);
    // Stops here if portable, since MakeFolders would then have none of the folders checked below
    // to make.
    ASSERT_FALSE(place.IsPortable());
    ASSERT_TRUE(place.MakeFolders());
    // The parents .config and data are listed as well, because each level that had to be made must
    // be private, not just the last.
    for (const fs::path& made :
         {dir / "home/.config", dir / "home/.config/qx", dir / "home/data", dir / "home/data/qx"})
    {
        SCOPED_TRACE(made.string());
        ASSERT_TRUE(fs::is_directory(made));
        // The mask leaves out the set-id and sticky bits, which a new folder can inherit from its
        // parent.
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    EXPECT_EQ(fs::status(dir / "home").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_TRUE(place.MakeFolders()) << "again: they are there";

    // A file where a folder must go: the folder cannot be made, and the reason
    // names the one that stood in the way.
    WriteText(dir / "home/blocked", "");
    // "blocked" is a plain file, so "blocked/c" cannot be made below it, whatever the permissions.
    const SETTINGS_ENVIRONMENT blocked{dir.Path() + "home/blocked/c", "", dir.Path() + "home", ""};
    std::string why;
    EXPECT_FALSE(CSettingsLocation::Find(dir.Path() + "bin/", "qx.ini", blocked).MakeFolders(&why));
    // Searching backwards from position 0 can only match at the start, so this tests that the
    // reason begins with the path.
    EXPECT_EQ(why.rfind(dir.Path() + "home/blocked/c", 0), 0u) << why;
    // "home/blocked/c" has 14 characters, so a length above 16 more than the base means at least
    // three characters follow the path.
    EXPECT_GT(why.size(), dir.Path().size() + 16) << "and the system's reason: " << why;
}
} // namespace
