/*
 * Runs the path helpers over tables of literal inputs and expected results, so each row stands
 * alone and a failure names its input. Backslashes count as separators on the way in, and the
 * expected results hold forward slashes only. The last test changes the program folder, which
 * outlives the call that sets it, and clears it again before checking the default.
 */
#include "common/PathHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

TEST(PathHelpers, EnsureTrailingBackslashLeavesExactlyOneSeparator)
{
    // The empty path stays empty: a slash added to it would name the root folder.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},           {"a", "a/"}, {"a///", "a/"},
        {"a\\\\", "a/"},    {"/", "/"},  {"C:\\Emul\\", "C:/Emul/"},
        {"a/b\\/", "a/b/"},
    };
    for (auto [in, out] : cases)
    {
        std::string path = in;
        EnsureTrailingBackslash(path);
        EXPECT_EQ(path, out) << in;
    }
}

TEST(PathHelpers, SplitsPathsWithEitherSeparator)
{
    // path, folder, base name, file name, extension
    const std::tuple<const char*, const char*, const char*, const char*, const char*> cases[] = {
        {"/a/b/c.txt", "/a/b/", "c", "c.txt", ".txt"},
        {"c.txt", "", "c", "c.txt", ".txt"},
        {"Tapes\\game.tar.gz", "Tapes/", "game.tar", "game.tar.gz", ".gz"},
        {"/a/b/", "/a/b/", "", "", ""},
        {"/a.d/noext", "/a.d/", "noext", "noext", ""},
        {" /a/ b .txt ", "/a/", "b", "b.txt", ".txt"},
        {"/x", "/", "x", "x", ""},
        {"", "", "", "", ""},
    };
    for (auto [path, dir, base, name, ext] : cases)
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(GetFileDir(path), dir);
        EXPECT_EQ(GetFileBaseName(path), base);
        EXPECT_EQ(GetFileName(path), name);
        EXPECT_EQ(GetFileExt(path), ext);
    }
}

TEST(PathHelpers, JoinFolderKeepsTheNameBelowTheFolder)
{
    // An absolute name does not replace the folder: "/home/u//t/" loses its leading slash and its
    // doubled one, then goes below "/opt/qx/".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/opt/qx/", "Tapes", "/opt/qx/Tapes/"},          {"/opt/qx/", "D:\\Tapes", "/opt/qx/D:/Tapes/"},
        {"/opt/qx/", "/home/u//t/", "/opt/qx/home/u/t/"}, {"/opt/qx/", "", "/opt/qx/"},
        {"/opt/qx/", "..\\roms", "/opt/qx/../roms/"},
    };
    for (auto [folder, name, joined] : cases)
        EXPECT_EQ(JoinFolder(folder, name), joined) << folder << " + " << name;
}

TEST(PathHelpers, ProgramFolderIsSetOrTheExecutablesFolder)
{
    SetProgramFolder("/tmp/qx-program");
    EXPECT_EQ(GetProgramFolder(), "/tmp/qx-program/");
    SetProgramFolder("");
    // On Linux this link names the running binary, so the expected folder comes from the system.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(GetProgramFolder(), GetFileDir(exe));
}
