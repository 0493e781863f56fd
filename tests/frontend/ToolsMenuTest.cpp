// The Tools menu of the main window: the explorer of the real tools folder as item 230,
// a greyed menu without tools, and tools started with their argument list, no shell,
// from a folder whose name holds blanks and a dollar sign.
#include "FrontendTestSupport.h"
#include "location/SettingsLocation.h"
#include "session/UiMessageBoxHost.h"
#include "settings/Config.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace qxtest;
namespace fs = std::filesystem;

namespace
{
class ToolsMenuTest : public ::testing::Test
{
protected:
    // Destroyed last: the folders go back after everything else.
    CSavedFolders m_SavedFolders;

    void SetUp() override
    {
        ResetFrontendSettings();
        AddBaseRomsWith(m_Roms, BandsMonitor());
    }
    void TearDown() override { m_pFrame.reset(); }
    CMainFrame& FrameWithTools(const std::string& folder)
    {
        g_Config.m_strToolsDir = folder;
        m_pFrame = MakeFrame(&m_Host, m_Dir);
        EXPECT_TRUE(m_pFrame->Create());
        return *m_pFrame;
    }
    static QAction* ToolAction(CMainFrame& frame, int id)
    {
        for (QAction* pAction : frame.ToolsMenu()->actions())
            if (pAction->data().toInt() == id)
                return pAction;
        return nullptr;
    }
    static void AddTool(const fs::path& folder, const std::string& name, const char* program)
    {
        fs::copy_file(QX_FIXTURE_TOOL1, folder / (name + ".qxtool"));
        fs::permissions(folder / (name + ".qxtool"), fs::perms(0644));
        fs::copy_file(program, folder / name);
        fs::permissions(folder / name, fs::perms(0755));
    }

    CTempFolder m_Dir;
    CFixtureRoms m_Roms;
    CRecordingMessageBoxHost m_Boxes;
    CUiMessageBoxHost m_Host;
    std::unique_ptr<CMainFrame> m_pFrame;
};
} // namespace

#ifdef QX_TOOLS_DIR
TEST_F(ToolsMenuTest, TheRealToolsFolderListsTheExplorerAsItem230)
{
    CMainFrame& frame = FrameWithTools(QX_TOOLS_DIR "/");
    ASSERT_NE(frame.ToolsMenu(), nullptr);
    EXPECT_TRUE(frame.ToolsMenu()->menuAction()->isEnabled());
    QAction* pExplorer = ToolAction(frame, 230);
    ASSERT_NE(pExplorer, nullptr);
    EXPECT_EQ(pExplorer->text(), "QX Disk Explorer");
    EXPECT_EQ(ToolAction(frame, 231), nullptr);
    ASSERT_EQ(frame.Tools().size(), 1u);
    EXPECT_EQ(fs::path(frame.Tools()[0].strProgram), fs::path(QX_TOOLS_DIR) / "qxde");
    EXPECT_EQ(frame.Tools()[0].strParameter, "\"\"");
}
#endif

TEST_F(ToolsMenuTest, WithoutToolsTheMenuIsGreyed)
{
    fs::create_directory(m_Dir / "empty");
    CMainFrame& frame = FrameWithTools((m_Dir / "empty").string() + "/");
    EXPECT_FALSE(frame.ToolsMenu()->menuAction()->isEnabled());
    EXPECT_EQ(ToolAction(frame, 230), nullptr);
}

TEST_F(ToolsMenuTest, AToolStartsWithItsArgumentListFromAnyFolderName)
{
    // Blanks, quotes and a dollar sign in the folder: nothing of it is interpreted.
    const fs::path folder = m_Dir / "my tools $HOME \"q\" 'x'";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms(0755));
    AddTool(folder, "echo", QX_FIXTURE_ARGS);
    // A program that cannot be run: the start fails with a message.
    AddTool(folder, "fails", QX_FIXTURE_ARGS);
    std::ofstream(folder / "fails", std::ios::trunc) << "not a program";
    CMainFrame& frame = FrameWithTools(folder.string());
    ASSERT_EQ(frame.Tools().size(), 2u);
    QAction* pEcho = ToolAction(frame, 230);
    ASSERT_NE(pEcho, nullptr);
    EXPECT_EQ(pEcho->text(), "Fixture Tool");

    pEcho->trigger();
    const fs::path args = folder / "echo.args";
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(args); }));
    const std::string written = ReadText(args);
    EXPECT_EQ(written, "[]\n"); // the one empty argument of the parameter string ""
    EXPECT_TRUE(m_Boxes.m_texts.empty());

    EXPECT_FALSE(frame.RunTool(1));
    ASSERT_EQ(m_Boxes.m_texts.size(), 1u);
    EXPECT_NE(m_Boxes.m_texts[0].find((folder / "fails").string()), std::string::npos) << m_Boxes.m_texts[0];
    EXPECT_FALSE(frame.RunTool(2)); // no such slot: nothing, no message
    EXPECT_EQ(m_Boxes.m_texts.size(), 1u);
}

TEST_F(ToolsMenuTest, AnInstalledEmulatorAlsoListsTheToolsInstalledWithIt)
{
    // The program in DIR/bin, the tools installed with it where the install puts
    // them, and one of the user's own in the settings' tools folder: the user's
    // come first.
    const fs::path bin = m_Dir / "bin";
    const fs::path installed = (bin / CSettingsLocation::InstalledToolsRelative()).lexically_normal();
    const fs::path mine = m_Dir / "mine";
    for (const fs::path& folder : {bin, installed, mine})
    {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms(0755));
    }
    AddTool(installed, "explorer", QX_FIXTURE_ARGS);
    AddTool(mine, "echo", QX_FIXTURE_ARGS);
    const std::string programDir = g_Config.m_strProgramDirCache;
    g_Config.m_strProgramDirCache = bin.string() + "/";
    CMainFrame& frame = FrameWithTools(mine.string() + "/");
    g_Config.m_strProgramDirCache = programDir;
    ASSERT_EQ(frame.Tools().size(), 2u);
    EXPECT_EQ(fs::path(frame.Tools()[0].strProgram), mine / "echo");
    EXPECT_EQ(fs::path(frame.Tools()[1].strProgram), installed / "explorer");
    EXPECT_NE(ToolAction(frame, 231), nullptr);
}
