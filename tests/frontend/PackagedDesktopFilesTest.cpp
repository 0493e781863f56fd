// The desktop's files the install and the Debian package bring (packaging/):
// the same types and entry the program writes for one user, with the entry
// running the program found on the path; and, as the desktop's own tools and
// man see them, system-wide: our types for our files, our entries as their
// programs, valid entries and manual pages that format without a warning.
#include "shell/DesktopFileTypes.h"
#include "support/Files.h"
#include "support/OutsideTools.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace qxtest;
namespace fs = std::filesystem;

namespace
{
const fs::path kPackaging = fs::path(QX_SOURCE_DIR) / "packaging";

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

TEST(PackagedDesktopFiles, AreTheTypesAndEntryTheProgramWritesForOneUser)
{
    const DESKTOP_FILE_TYPES types = EmulatorDesktopFileTypes("/usr/bin/qx");
    EXPECT_EQ(ReadText(kPackaging / "qx-emulator.xml"), CDesktopIntegration::MimePackageText(types));

    // The user's entry runs the very program that wrote it; the package's, the
    // one on the path.
    std::string expected;
    std::istringstream generated(CDesktopIntegration::DesktopEntryText(types));
    for (std::string line; std::getline(generated, line);)
    {
        if (line.rfind("TryExec=", 0) == 0)
            continue;
        expected += (line.rfind("Exec=", 0) == 0 ? std::string("Exec=qx %f") : line) + "\n";
    }
    EXPECT_EQ(ReadText(kPackaging / "qx-emulator.desktop"), expected);
    EXPECT_EQ(types.strId + ".desktop", "qx-emulator.desktop");
}

#ifdef QX_BINARY_DIR
class PackagedDesktopFilesOracle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveTools("xdg-mime update-mime-database update-desktop-database desktop-file-validate man"))
            GTEST_SKIP() << "shared-mime-info, xdg-utils, desktop-file-utils or man-db missing";
        // The package's files where a system keeps them, below a folder of ours.
        const fs::path share = m_System / "share";
        fs::create_directories(share / "mime/packages");
        fs::create_directories(share / "applications");
        fs::copy_file(kPackaging / "qx-emulator.xml", share / "mime/packages/qx-emulator.xml");
        for (const char* entry : {"qx-emulator.desktop", "qxde.desktop"})
            fs::copy_file(kPackaging / entry, share / "applications" / entry);
        // What the package's triggers run.
        EXPECT_TRUE(RunTool("update-mime-database " + ShellQuote((share / "mime").string())).Ok());
        EXPECT_TRUE(RunTool("update-desktop-database " + ShellQuote((share / "applications").string())).Ok());
        fs::create_directories(m_User / "config");
        fs::create_directories(m_User / "data");
    }
    // The desktop's tools with no user settings and the system folders ours, then Debian's.
    TOOL_RESULT Run(const std::string& command) const
    {
        return RunTool("env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION XDG_DATA_HOME=" +
                       ShellQuote((m_User / "data").string()) +
                       " XDG_CONFIG_HOME=" + ShellQuote((m_User / "config").string()) +
                       " XDG_CONFIG_DIRS=" + ShellQuote((m_User / "config").string()) + " XDG_DATA_DIRS=" +
                       ShellQuote((m_System / "share").string() + ":/usr/share") + " " + command);
    }

    CTempFolder m_System{"qx-system"};
    CTempFolder m_User{"qx-user"};
};

TEST_F(PackagedDesktopFilesOracle, TypesEntriesAndManualPagesAsTheSystemsToolsSeeThem)
{
    const std::pair<const char*, const char*> files[] = {{"game.bin", "application/x-qx-program"},
                                                         {"Saved.MSF", "application/x-qx-state"},
                                                         {"side.tap", "application/x-qx-tape"},
                                                         {"boot.qxscript", "application/x-qx-script"}};
    for (const auto& [name, type] : files)
    {
        SCOPED_TRACE(name);
        const fs::path file = m_User / name;
        WriteText(file, std::string("\0\0\1\0", 4));
        EXPECT_EQ(Trimmed(Run("xdg-mime query filetype " + ShellQuote(file.string())).output), type);
        EXPECT_EQ(Trimmed(Run(std::string("xdg-mime query default ") + type).output), "qx-emulator.desktop");
    }

    for (const char* entry : {"qx-emulator.desktop", "qxde.desktop"})
    {
        const TOOL_RESULT valid =
            RunTool("desktop-file-validate " + ShellQuote((kPackaging / entry).string()));
        EXPECT_TRUE(valid.Ok()) << entry << ": " << valid.output;
        EXPECT_EQ(valid.output, "") << entry;
    }

    // As lintian formats them: every warning of groff and man shows.
    for (const char* page : {"qx.1", "qxde.1"})
    {
        const fs::path path = fs::path(QX_BINARY_DIR) / "packaging" / page;
        const TOOL_RESULT formatted =
            RunTool("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z " +
                    ShellQuote(path.string()) + " 2>&1 >/dev/null");
        EXPECT_TRUE(formatted.Ok()) << page;
        EXPECT_EQ(formatted.output, "") << page;
        const TOOL_RESULT text = RunTool("LC_ALL=C.UTF-8 MANWIDTH=80 man -l " + ShellQuote(path.string()));
        EXPECT_NE(text.output.find("XDG_CONFIG_HOME"), std::string::npos) << page << "\n" << text.output;
    }
}
#endif
} // namespace
