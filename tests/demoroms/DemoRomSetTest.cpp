// The demo ROM set as a newcomer meets it: the program writes it into a ROM
// folder that has none (and only there), and every configuration of the
// emulator boots from it to its picture, types the keys it is given and
// sounds its speaker.
#include "demoroms/DemoRomSet.h"
#include "board/BoardFactory.h"
#include "board/DebugHooks.h"
#include "board/MotherBoard.h"
#include "demoroms/DemoMonitor.h"
#include "picture/Palettes.h"
#include "screen/Screen.h"
#include "settings/Config.h"
#include "settings/RomSettings.h"
#include "state/BoardState.h"
#include "support/Files.h"
#include "support/OutsideTools.h"
#include "support/RecordingMessageBoxHost.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace qxtest;
namespace fs = std::filesystem;

namespace
{
// Frames of machine time after which a step the demo takes a fraction of a
// second for has plainly failed.
constexpr int kFrameLimit = 50 * 60;

// The ROM folder the program wrote, with the settings' default names.
class CFolderRoms : public CRomSettings
{
public:
    explicit CFolderRoms(const std::string& folder) : m_strFolder(folder) { SetRomSettings(this); }
    ~CFolderRoms() override { SetRomSettings(nullptr); }
    std::string GetRomFolder() override { return m_strFolder; }
    std::string GetRomFileName(const std::string& key) override
    {
        const int module = CConfig::FindRomModule(key);
        return module < 0 ? std::string() : g_RomModules[module].strDefaultFile;
    }

private:
    std::string m_strFolder;
};

// Counts the changes of the speaker bit of 0177716, instruction by instruction.
class CSpeakerWatch : public CDebugHooks
{
public:
    explicit CSpeakerWatch(CMotherBoard& board) : m_Board(board) {}
    bool CheckBreakpoint(uint16_t) override
    {
        const bool on = (m_Board.GetRegisterImage(STATE_REG_177716_OUT) & 0100) != 0;
        if (on != m_bOn)
            m_nChanges++;
        m_bOn = on;
        return false;
    }
    int m_nChanges = 0;
    bool m_bOn = false;

private:
    CMotherBoard& m_Board;
};

TOOL_RESULT RunGenerator(const std::string& arguments)
{
    return RunTool(ShellQuote(QX_DEMO_ROMS_PATH) + " " + arguments);
}

// The video memory word of a text cell's line.
uint16_t CellWord(CMotherBoard& board, int row, int column, int line)
{
    const uint8_t* screen = board.GetMainMemory() + board.GetScreenPage() * 16384;
    const int offset = (CDemoMonitor::RowLine(row) + line) * CDemoMonitor::kLineBytes + column * 2;
    return static_cast<uint16_t>(screen[offset] | (screen[offset + 1] << 8));
}

bool CellShows(CMotherBoard& board, int row, int column, int character, int color)
{
    for (int line = 0; line < 8; line++)
        if (CellWord(board, row, column, line) !=
            CDemoMonitor::InColor(CDemoMonitor::Glyph(character)[line], color))
            return false;
    return true;
}

TEST(DemoRomSet, EveryConfigurationBootsToThePictureTypesTheKeysAndSoundsTheSpeaker)
{
    CTempFolder dir;
    ASSERT_TRUE(RunGenerator(ShellQuote(dir.Path())).Ok());
    CRecordingMessageBoxHost boxes;
    CFolderRoms roms(dir.Path());
    const std::string savedModel = g_Config.m_strModel;
    const FDD_TYPE savedType = g_Config.m_nFDDType;
    const std::string savedDisk[2] = {g_Config.m_strHdd[0], g_Config.m_strHdd[1]};
    // No drives and no hard disks, as a fresh settings file has them.
    for (std::string& disk : g_Config.m_strHdd)
        disk = "<empty>";
    for (std::string& drive : g_Config.m_strDrives)
        drive = "<empty>";
    for (int row = 0; row < CONFIGURATION_COUNT; row++)
    {
        SCOPED_TRACE(g_Configurations[row].strName);
        g_Config.m_strModel = g_Configurations[row].strName;
        std::unique_ptr<CMotherBoard> board = CreateConfiguredBoard();
        ASSERT_TRUE(board);
        CScreen screen;
        CSpeakerWatch speaker(*board);
        board->AttachDevices({.pScreen = &screen, .pDebugger = &speaker});
        board->SetBreakpointChecks(true);
        board->InitFrameBuffer();
        ASSERT_TRUE(board->InitBoard());
        board->RunCPU();

        // The picture, and the chime the program starts with: frames until
        // the speaker has been still for a whole frame after sounding.
        int frames = 0;
        for (int still = 0; frames < kFrameLimit && (speaker.m_nChanges == 0 || still < 50); frames++)
        {
            const int before = speaker.m_nChanges;
            board->RunFrame();
            still = speaker.m_nChanges == before ? still + 1 : 0;
        }
        ASSERT_LT(frames, kFrameLimit) << "no sound at start, or one that never ends";
        EXPECT_GT(speaker.m_nChanges, 100) << "a chime, not a click";
        EXPECT_FALSE(speaker.m_bOn) << "the speaker is left off";
        ASSERT_TRUE(board->IsRunning());

        std::vector<uint32_t> pixels(SCREEN_PIXELS);
        screen.CopyFrontBuffer(std::span<uint32_t, SCREEN_PIXELS>(pixels.data(), SCREEN_PIXELS), true);
        const uint32_t* palette = g_Palettes[board->GetModel() == 10 ? 0 : 15];
        const auto pixel = [&](int x, int y) { return pixels[y * SCREEN_WIDTH + x] & 0xFFFFFF; };
        for (int bar = 0; bar < 3; bar++)
        {
            const int x = (CDemoMonitor::kBarFirstByte[bar] + CDemoMonitor::kBarBytes / 2) * 8;
            const int y = CDemoMonitor::kBarFirstLine + CDemoMonitor::kBarLines / 2;
            EXPECT_EQ(pixel(x, y), palette[bar + 1]) << "bar " << bar;
            EXPECT_EQ(pixel(x, CDemoMonitor::kBarFirstLine + CDemoMonitor::kBarLines), 0u)
                << "below bar " << bar;
        }
        int lit = 0;
        for (int y = CDemoMonitor::RowLine(CDemoMonitor::kTitleRow);
             y < CDemoMonitor::RowLine(CDemoMonitor::kTitleRow) + 8; y++)
            for (int x = 0; x < SCREEN_WIDTH; x++)
                lit += pixel(x, y) == palette[3];
        EXPECT_GT(lit, 200) << "the title";
        for (int x = 0; x < SCREEN_WIDTH; x++)
            ASSERT_EQ(pixel(x, CDemoMonitor::RowLine(CDemoMonitor::kTitleRow) - 1), 0u)
                << "a black line, x " << x;
        // The cursor waits at the start of the first typing row.
        EXPECT_TRUE(CellShows(*board, CDemoMonitor::kEchoFirstRow, 0, '_', 3));

        // Keys as the keyboard gives them: a capital, a small letter (typed as
        // its capital), Enter, a digit, Backspace (which takes the digit back).
        struct KEY
        {
            uint16_t code;
            int row, column; // the cursor after it
        };
        const int first = CDemoMonitor::kEchoFirstRow;
        const KEY keys[] = {
            {'Q', first, 1}, {'x', first, 2}, {012, first + 1, 0}, {'7', first + 1, 1}, {030, first + 1, 0}};
        for (const KEY& key : keys)
        {
            SCOPED_TRACE(testing::Message() << "key 0" << std::oct << key.code);
            const int before = speaker.m_nChanges;
            ASSERT_TRUE(board->PressKey(key.code, 060));
            frames = 0;
            for (int still = 0; frames < kFrameLimit && (speaker.m_nChanges == before || still < 5); frames++)
            {
                const int changes = speaker.m_nChanges;
                board->RunFrame();
                still = speaker.m_nChanges == changes ? still + 1 : 0;
            }
            ASSERT_LT(frames, kFrameLimit) << "no click for the key";
            EXPECT_FALSE(board->IsKeyCodePending()) << "the program read the code";
            EXPECT_TRUE(CellShows(*board, key.row, key.column, '_', 3)) << "the cursor";
        }
        const int echo = CDemoMonitor::kEchoColor;
        EXPECT_TRUE(CellShows(*board, first, 0, 'Q', echo));
        EXPECT_TRUE(CellShows(*board, first, 1, 'X', echo));
        EXPECT_TRUE(CellShows(*board, first, 2, ' ', echo)) << "Enter took the cursor away";
        EXPECT_TRUE(CellShows(*board, first + 1, 1, ' ', echo)) << "Backspace took the 7 back";
        EXPECT_TRUE(board->IsRunning());
        EXPECT_EQ(board->Cpu().m_R[6], 01000) << "every call returned";
    }
    EXPECT_TRUE(boxes.m_texts.empty()) << boxes.m_texts.front();
    g_Config.m_strModel = savedModel;
    g_Config.m_nFDDType = savedType;
    g_Config.m_strHdd[0] = savedDisk[0];
    g_Config.m_strHdd[1] = savedDisk[1];
}

// Every file of the set: the default names, 8 KB each, written through the
// program into an empty folder, and never into one that holds any of them.
TEST(DemoRomSet, TheProgramWritesTheSetOnlyIntoAFolderWithoutRomImages)
{
    CTempFolder dir;
    const std::string roms = dir.Path() + "new/ROM/";
    const TOOL_RESULT written = RunGenerator(ShellQuote(roms));
    ASSERT_TRUE(written.Ok()) << written.output;
    EXPECT_NE(written.output.find(roms), std::string::npos)
        << "the terminal is told where: " << written.output;
    for (const ROM_MODULE_INFO& module : g_RomModules)
    {
        SCOPED_TRACE(module.strDefaultFile);
        ASSERT_TRUE(fs::is_regular_file(roms + module.strDefaultFile));
        EXPECT_EQ(fs::file_size(roms + module.strDefaultFile), CDemoRomSet::kImageSize);
    }
    EXPECT_EQ(FilesIn(roms).size(), static_cast<size_t>(ROM_MODULE_COUNT)) << "no temporary left";

    struct CASE
    {
        const char* name;
        std::map<std::string, std::string> files; // in the folder before
    };
    const CASE cases[] = {
        {"the set itself, written before", {}},
        {"one image of the user's own", {{"qx10_017_mon.rom", "my monitor"}}},
        {"a folder of that name where an image goes", {{"qx11_201_bos.rom/", ""}}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string folder = c.files.empty() ? roms : dir.Path() + "case/";
        if (!c.files.empty())
        {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        for (const auto& [name, text] : c.files)
        {
            if (name.back() == '/')
                fs::create_directories(folder + name);
            else
                WriteText(folder + name, text);
        }
        const std::vector<std::string> before = FilesIn(folder);
        const TOOL_RESULT again = RunGenerator(ShellQuote(folder));
        EXPECT_TRUE(again.Ok()) << again.output;
        EXPECT_NE(again.output.find("nothing written"), std::string::npos) << again.output;
        EXPECT_EQ(FilesIn(folder), before);
        for (const auto& [name, text] : c.files)
        {
            if (name.back() != '/')
            {
                EXPECT_EQ(ReadText(folder + name), text) << "the user's image is left as it was";
            }
        }
    }
    EXPECT_EQ(RunGenerator("").exitCode, 2) << "the usage";
}

// For an emulator's folder the set goes where that emulator will look: its
// "Rom Directory", under its "Rom modules" names, its settings file left as
// it was; nothing is said when the folder has images already (make run asks
// before every start).
TEST(DemoRomSet, ForAnEmulatorTheSetGoesWhereItsSettingsSay)
{
    CTempFolder dir;
    const std::string program = dir.Path() + "copy/";
    fs::create_directories(program);

    // A first start: no settings yet, the default folder.
    TOOL_RESULT result = RunGenerator("--for " + ShellQuote(program));
    ASSERT_TRUE(result.Ok()) << result.output;
    EXPECT_NE(result.output.find(program + "ROM/"), std::string::npos) << result.output;
    EXPECT_TRUE(fs::is_regular_file(program + "ROM/" + g_RomModules[ROM_QX10_MONITOR].strDefaultFile));
    EXPECT_FALSE(fs::exists(program + "qx.ini")) << "the emulator writes its settings itself";
    result = RunGenerator("--for " + ShellQuote(program));
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(result.output, "") << "quiet when there is nothing to do";

    // Settings of the user's: another folder, another name, an entry without one.
    const std::string settings = "; my settings\n[Directories]\nRom Directory = My ROMs\n"
                                 "[Rom modules]\nQX10 Monitor = own monitor.rom\nQX10 Basic1 =\n";
    const std::string other = dir.Path() + "other/";
    fs::create_directories(other);
    WriteText(other + "qx.ini", settings);
    result = RunGenerator("--for " + ShellQuote(other));
    ASSERT_TRUE(result.Ok()) << result.output;
    EXPECT_EQ(ReadText(other + "qx.ini"), settings) << "read, not rewritten";
    const std::string folder = other + "My ROMs/";
    EXPECT_TRUE(fs::is_regular_file(folder + "own monitor.rom"));
    EXPECT_FALSE(fs::exists(folder + g_RomModules[ROM_QX10_MONITOR].strDefaultFile));
    EXPECT_FALSE(fs::exists(folder + g_RomModules[ROM_QX10_BASIC1].strDefaultFile))
        << "the entry names no file";
    EXPECT_TRUE(fs::is_regular_file(folder + g_RomModules[ROM_FDD_SMK512].strDefaultFile))
        << "a default name";
    EXPECT_EQ(FilesIn(folder).size(), static_cast<size_t>(ROM_MODULE_COUNT - 1));
    EXPECT_FALSE(fs::exists(other + "ROM"));
}
} // namespace
