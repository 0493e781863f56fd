// The desktop's files the install and the Debian package bring (packaging/):
// the types and entry the program writes for one user, except that no .bin
// file is claimed for every user, with the entry running the program found
// on the path and the keys a system-wide entry has besides; and, as the
// desktop's own tools and man see them, system-wide: our types for our files
// and not for other programs' .bin files, our entries as their programs (the
// explorer's for disk images too), valid entries and software-centre files,
// and manual pages that format without a warning.
#include "shell/DesktopFileTypes.h"
#include "support/Files.h"
#include "support/OutsideTools.h"
#include "support/TempFolder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <map>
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

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(PackagedDesktopFiles, AreTheTypesAndEntryTheProgramWritesForOneUserWithoutBinForEveryUser)
{
    DESKTOP_FILE_TYPES types = EmulatorDesktopFileTypes("/usr/bin/qx");
    // The user who asks (qx --install-desktop) gets .bin; the system's
    // package declares the type, which its entry opens, but claims no file.
    bool program = false;
    for (DESKTOP_MIME_TYPE& type : types.types)
    {
        if (type.strType != "application/x-qx-program")
            continue;
        program = true;
        EXPECT_EQ(type.globs, std::vector<std::string>{"*.bin"}) << "the user's own types claim .bin";
        type.globs.clear();
    }
    EXPECT_TRUE(program);
    EXPECT_EQ(ReadText(kPackaging / "qx-emulator.xml"), CDesktopIntegration::MimePackageText(types));

    // The user's entry runs the very program that wrote it; the package's, the
    // one on the path, and adds what a system-wide entry has besides: a Russian
    // name, search keywords and the window class that ties the window to it.
    std::vector<std::string> expected;
    for (const std::string& line : Lines(CDesktopIntegration::DesktopEntryText(types)))
    {
        if (line.rfind("TryExec=", 0) == 0)
            continue;
        expected.push_back(line.rfind("Exec=", 0) == 0 ? std::string("Exec=qx %f") : line);
    }
    const std::map<std::string, std::string> added = {
        {"Name[ru]", ""}, {"Keywords", ""}, {"Keywords[ru]", ""}, {"StartupWMClass", "qx"}};
    std::vector<std::string> shared;
    std::map<std::string, std::string> found;
    for (const std::string& line : Lines(ReadText(kPackaging / "qx-emulator.desktop")))
    {
        const std::string key = line.substr(0, line.find('='));
        if (added.count(key))
            found[key] = line.substr(line.find('=') + 1);
        else
            shared.push_back(line);
    }
    EXPECT_EQ(shared, expected);
    for (const auto& [key, value] : added)
    {
        ASSERT_TRUE(found.count(key)) << key;
        EXPECT_FALSE(found[key].empty()) << key;
        if (!value.empty())
        {
            EXPECT_EQ(found[key], value) << key;
        }
    }
    EXPECT_EQ(types.strId + ".desktop", "qx-emulator.desktop");
}

#ifdef QX_BINARY_DIR
class PackagedDesktopFilesOracle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveTools("xdg-mime update-mime-database update-desktop-database desktop-file-validate man "
                       "appstreamcli"))
            GTEST_SKIP() << "shared-mime-info, xdg-utils, desktop-file-utils, man-db or appstream missing";
        // The package's files where a system keeps them, below a folder of ours.
        const fs::path share = m_System / "share";
        fs::create_directories(share / "mime/packages");
        fs::create_directories(share / "applications");
        for (const char* package : {"qx-emulator.xml", "qxde.xml"})
            fs::copy_file(kPackaging / package, share / "mime/packages" / package);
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
    std::string TypeOf(const fs::path& file) const
    {
        return Trimmed(Run("xdg-mime query filetype " + ShellQuote(file.string())).output);
    }

    CTempFolder m_System{"qx-system"};
    CTempFolder m_User{"qx-user"};
};

TEST_F(PackagedDesktopFilesOracle, TypesEntriesSoftwareCentreFilesAndManualPagesAsTheSystemsToolsSeeThem)
{
    const std::pair<const char*, const char*> files[] = {{"Saved.MSF", "application/x-qx-state"},
                                                         {"side.tap", "application/x-qx-tape"},
                                                         {"boot.qxscript", "application/x-qx-script"},
                                                         {"floppy.qxd", "application/x-qx-disk-image"}};
    for (const auto& [name, type] : files)
    {
        SCOPED_TRACE(name);
        const fs::path file = m_User / name;
        WriteText(file, std::string("\0\0\1\0", 4));
        EXPECT_EQ(TypeOf(file), type);
        const std::string entry =
            std::string(type) == "application/x-qx-disk-image" ? "qxde.desktop" : "qx-emulator.desktop";
        EXPECT_EQ(Trimmed(Run(std::string("xdg-mime query default ") + type).output), entry);
    }

    // Other programs' files named .bin are what their contents say, not ours.
    const fs::path elf = m_User / "firmware.bin";
    fs::copy_file("/bin/true", elf);
    const fs::path png = m_User / "picture.bin";
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(png.string()), "PNG"));
    const fs::path program = m_User / "game.bin";
    WriteText(program, std::string("\0\1\2\0ab", 6));
    for (const fs::path& file : {elf, png, program})
    {
        SCOPED_TRACE(file.filename().string());
        const std::string type = TypeOf(file);
        EXPECT_NE(type, "application/x-qx-program");
        EXPECT_FALSE(type.empty());
    }
    EXPECT_EQ(TypeOf(png), "image/png");

    // The explorer is offered for the desktop's raw disk images without a
    // default of the package's: no defaults list comes with it.
    const std::string cache = ReadText(m_System / "share/applications/mimeinfo.cache");
    EXPECT_NE(cache.find("application/x-raw-disk-image=qxde.desktop;"), std::string::npos) << cache;
    for (const auto& entry : fs::directory_iterator(kPackaging))
        EXPECT_EQ(entry.path().filename().string().find("mimeapps"), std::string::npos) << entry.path();

    for (const char* entry : {"qx-emulator.desktop", "qxde.desktop"})
    {
        const TOOL_RESULT valid =
            RunTool("desktop-file-validate " + ShellQuote((kPackaging / entry).string()));
        EXPECT_TRUE(valid.Ok()) << entry << ": " << valid.output;
        EXPECT_EQ(valid.output, "") << entry;
    }

    // The software centres' files, as the build makes them, name the entries above.
    for (const char* program : {"qx-emulator", "qxde"})
    {
        SCOPED_TRACE(program);
        const fs::path metainfo =
            fs::path(QX_BINARY_DIR) / "packaging" / (std::string(program) + ".metainfo.xml");
        const TOOL_RESULT valid = RunTool("appstreamcli validate --no-net " + ShellQuote(metainfo.string()));
        EXPECT_TRUE(valid.Ok()) << valid.output;
        EXPECT_NE(
            ReadText(metainfo).find(std::string("<launchable type=\"desktop-id\">") + program + ".desktop<"),
            std::string::npos);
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
