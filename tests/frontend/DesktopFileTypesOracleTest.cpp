// The emulator's file types as the desktop's own tools see them: the real
// program writes them into a fresh data folder ("qx --install-desktop"), then
// shared-mime-info and xdg-utils name our types for our files and our entry as
// their program, desktop-file-validate accepts the entry, GLib starts what
// its Exec line says, and "--uninstall-desktop" leaves the folder as it was.
#include "shell/DesktopFileTypes.h"
#include "support/Files.h"
#include "support/OutsideTools.h"
#include "support/Patience.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <map>

using namespace qxtest;
namespace fs = std::filesystem;

namespace
{
// Every file and folder below the root with the files' contents.
std::map<std::string, std::string> Tree(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        tree[fs::relative(entry.path(), root).generic_string()] =
            entry.is_directory() ? "<folder>" : ReadText(entry.path());
    return tree;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

class DesktopFileTypesOracle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveTools(
                "xdg-mime mimetype update-mime-database update-desktop-database desktop-file-validate"))
            GTEST_SKIP()
                << "shared-mime-info, xdg-utils, libfile-mimeinfo-perl or desktop-file-utils missing";
        fs::create_directories(m_Config / "empty");
    }
    // A command with the desktop's folders set to ours: the user's data and
    // settings in the test's folders, the system's types from /usr/share, no
    // system-wide defaults.
    TOOL_RESULT Run(const std::string& command) const
    {
        return RunTool(
            "env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION XDG_DATA_HOME=" + ShellQuote(m_Home.Path()) +
            " XDG_CONFIG_HOME=" + ShellQuote((m_Config / "user").string()) + " XDG_CONFIG_DIRS=" +
            ShellQuote((m_Config / "empty").string()) + " XDG_DATA_DIRS=/usr/share " + command);
    }
    std::string FileType(const std::string& name, const std::string& content = std::string("\0\0\1\0", 4))
    {
        const fs::path path = m_Files / name;
        WriteText(path, content);
        return Trimmed(Run("xdg-mime query filetype " + ShellQuote(path.string())).output);
    }

    CTempFolder m_Home{"qx-xdg-home"};
    CTempFolder m_Config{"qx-xdg-config"};
    CTempFolder m_Files{"qx-xdg-files"};
};

TEST_F(DesktopFileTypesOracle, TypesEntryAndIconsAsTheDesktopToolsSeeThem)
{
    // Before: none of our types.
    EXPECT_NE(FileType("before.msf"), "application/x-qx-state");

    const TOOL_RESULT installed = Run(ShellQuote(QX_PROGRAM_PATH) + " --install-desktop");
    ASSERT_TRUE(installed.Ok()) << installed.output;
    EXPECT_NE(installed.output.find(m_Home.Path()), std::string::npos) << installed.output;

    // Our types, whatever the letter case; WAV keeps the desktop's own type.
    EXPECT_EQ(FileType("Saved.msf"), "application/x-qx-state");
    EXPECT_EQ(FileType("SAVED.MSF"), "application/x-qx-state");
    EXPECT_EQ(FileType("side.tap"), "application/x-qx-tape");
    EXPECT_EQ(FileType("game.BIN"), "application/x-qx-program");
    EXPECT_EQ(FileType("boot.qxscript", "PRINT 1\n"), "application/x-qx-script");
    EXPECT_EQ(FileType("side.wav", "RIFF"), "audio/x-wav");

    // The only program for them in that folder, once its database is made;
    // and no default was chosen for the user.
    for (const char* type : {"application/x-qx-state", "application/x-qx-tape", "application/x-qx-program",
                             "application/x-qx-script"})
        EXPECT_EQ(Trimmed(Run(std::string("xdg-mime query default ") + type).output), "qx-emulator.desktop")
            << type;
    EXPECT_EQ(Trimmed(Run("xdg-mime query default audio/x-wav").output).find("qx-emulator"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(m_Config / "user/mimeapps.list"));
    EXPECT_FALSE(fs::exists(m_Home / "applications/mimeapps.list"));

    const fs::path entry = m_Home / "applications/qx-emulator.desktop";
    const TOOL_RESULT valid = RunTool("desktop-file-validate " + ShellQuote(entry.string()));
    EXPECT_TRUE(valid.Ok()) << valid.output;
    EXPECT_EQ(valid.output, "");
    // The entry runs this very program, and the icons it names are there.
    EXPECT_NE(ReadText(entry).find("\nExec=\"" + std::string(QX_PROGRAM_PATH) + "\" %f\n"), std::string::npos)
        << ReadText(entry);
    for (const char* icon : {"apps/qx-emulator.svg", "mimetypes/application-x-qx-state.svg",
                             "mimetypes/application-x-qx-tape.svg", "mimetypes/application-x-qx-program.svg",
                             "mimetypes/application-x-qx-script.svg"})
        EXPECT_NE(ReadText(m_Home / "icons/hicolor/scalable" / icon).find("<svg"), std::string::npos) << icon;

    // A second install changes nothing.
    const auto tree = Tree(m_Home.Path());
    const TOOL_RESULT again = Run(ShellQuote(QX_PROGRAM_PATH) + " --install-desktop");
    EXPECT_TRUE(again.Ok()) << again.output;
    EXPECT_NE(again.output.find("ничего не изменилось"), std::string::npos) << again.output;
    EXPECT_EQ(Tree(m_Home.Path()), tree);

    const TOOL_RESULT removed = Run(ShellQuote(QX_PROGRAM_PATH) + " --uninstall-desktop");
    ASSERT_TRUE(removed.Ok()) << removed.output;
    EXPECT_TRUE(Tree(m_Home.Path()).empty()) << Tree(m_Home.Path()).begin()->first;
    EXPECT_NE(FileType("after.msf"), "application/x-qx-state");
}

TEST_F(DesktopFileTypesOracle, OthersTypesAndProgramsStayWhenOursGo)
{
    // Another program's type for one of our generic extensions, and an entry for it.
    fs::create_directories(m_Home / "mime/packages");
    fs::create_directories(m_Home / "applications");
    WriteText(
        m_Home / "mime/packages/other.xml",
        "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
        "<mime-type type=\"application/x-other-tape\"><comment>Other</comment>"
        "<glob pattern=\"*.tap\"/></mime-type></mime-info>\n");
    WriteText(
        m_Home / "applications/other.desktop",
        "[Desktop Entry]\nType=Application\nName=Other\nExec=true %f\nMimeType=application/x-other-tape;\n");
    ASSERT_TRUE(Run("update-mime-database " + ShellQuote((m_Home / "mime").string())).Ok());
    ASSERT_TRUE(Run("update-desktop-database " + ShellQuote((m_Home / "applications").string())).Ok());
    const auto before = Tree(m_Home.Path());

    ASSERT_TRUE(Run(ShellQuote(QX_PROGRAM_PATH) + " --install-desktop").Ok());
    // Our weight is low: the other program's claim on ".tap" wins.
    EXPECT_EQ(FileType("side.tap"), "application/x-other-tape");
    EXPECT_EQ(FileType("saved.msf"), "application/x-qx-state");
    EXPECT_EQ(Trimmed(Run("xdg-mime query default application/x-other-tape").output), "other.desktop");

    ASSERT_TRUE(Run(ShellQuote(QX_PROGRAM_PATH) + " --uninstall-desktop").Ok());
    EXPECT_EQ(FileType("side.tap"), "application/x-other-tape");
    EXPECT_EQ(Trimmed(Run("xdg-mime query default application/x-other-tape").output), "other.desktop");
    // The databases are rebuilt for the other files; what they hold is as before.
    for (const char* file : {"mime/packages/other.xml", "applications/other.desktop", "mime/globs2",
                             "applications/mimeinfo.cache"})
        EXPECT_EQ(ReadText(m_Home / file), before.at(file)) << file;
    std::vector<std::string> names, namesBefore;
    for (const auto& [name, content] : Tree(m_Home.Path()))
        names.push_back(name);
    for (const auto& [name, content] : before)
        namesBefore.push_back(name);
    EXPECT_EQ(names, namesBefore);
}

TEST_F(DesktopFileTypesOracle, GlibStartsTheProgramTheExecLineNames)
{
    if (!HaveTools("gio"))
        GTEST_SKIP() << "GLib's gio is not installed";
    // A program whose path holds what the entry's quoting must carry through.
    const fs::path folder = m_Files / "my \"odd\" $dir `x`/b\\c";
    fs::create_directories(folder);
    const fs::path program = folder / "q x";
    // It writes its arguments aside and then renames them into place, so the
    // file is there whole or not at all.
    WriteText(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > " +
                           ShellQuote((m_Files / "args.tmp").string()) + " && mv " +
                           ShellQuote((m_Files / "args.tmp").string()) + " " +
                           ShellQuote((m_Files / "args.txt").string()) + "\n");
    fs::permissions(program, fs::perms::owner_all);
    DESKTOP_FILE_TYPES types = EmulatorDesktopFileTypes(QString::fromStdString(program.string()));
    const fs::path entry = m_Files / "qx-emulator.desktop";
    WriteText(entry, CDesktopIntegration::DesktopEntryText(types));
    const TOOL_RESULT valid = RunTool("desktop-file-validate " + ShellQuote(entry.string()));
    EXPECT_TRUE(valid.Ok()) << valid.output;

    const fs::path file = m_Files / "a saved state.msf";
    WriteText(file, "x");
    const TOOL_RESULT launched =
        RunTool("gio launch " + ShellQuote(entry.string()) + " " + ShellQuote(file.string()));
    ASSERT_TRUE(launched.Ok()) << launched.output;
    // gio returns once it has started the program, which writes when it runs.
    EXPECT_TRUE(PollUntil([&] { return fs::exists(m_Files / "args.txt"); }));
    EXPECT_EQ(ReadText(m_Files / "args.txt"), program.string() + "\n" + file.string() + "\n");
}
} // namespace
