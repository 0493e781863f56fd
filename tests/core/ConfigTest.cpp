/*
 * These tests take the settings object through its life: a text file is read into fields, the
 * fields are changed, and the file is compared after the save. A test either calls UnInitConfig()
 * for its result and error text or just lets the object go, since its destruction saves too; the
 * braces around a CConfig mark that moment. The fixture gives each test a temporary program folder
 * and records message boxes. Further tests cover missing ROM files, the table of models and the
 * replaceable source of ROM names, and two let Python's configparser read the result.
 */
#include "settings/Config.h"
#include "SettingsTestSupport.h"
#include "common/PathHelpers.h"
#include "common/StringTable.h"
#include "settings/RomSettings.h"
#include "support/FileSizeLimit.h"
#include "support/Files.h"
#include "support/OutsideTools.h"
#include "support/RecordingMessageBoxHost.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

using namespace std::string_literals;
using namespace qxtest;

namespace
{
// What a fresh "qx.ini" holds, line by line.
const std::vector<std::string> kDefaultFile = {
    "[Rom modules]",
    "QX10 Monitor = qx10_017_mon.rom",
    "QX10 Focal = qx10_018_focal.rom",
    "QX10 MSTD = qx10_019_mstd.rom",
    "QX10 Basic1 = qx10_106_basic1.rom",
    "QX10 Basic2 = qx10_107_basic2.rom",
    "QX10 Basic3 = qx10_108_basic3.rom",
    "QX11 Monitor BOS = qx11_201_bos.rom",
    "QX11 Monitor EXT = qx11_202_ext.rom",
    "QX11 MSTD = qx11_203_mstd.rom",
    "QX11 Basic1 = qx11_198_basic1.rom",
    "QX11 Basic2 = qx11_199_basic2.rom",
    "QX11 Basic3 = qx11_200_basic3.rom",
    "QX11M Monitor BOS = qx11m_324_bos.rom",
    "QX11M Monitor EXT = qx11m_325_ext.rom",
    "QX11M MSTD = qx11m_330_mstd.rom",
    "QX11M Basic1 = qx11m_327_basic1.rom",
    "QX11M Basic2 = qx11m_328_basic2.rom",
    "QX11M Basic3 = qx11m_329_basic3.rom",
    "FDD KNGMD = DISK_327v12.ROM",
    "FDD A16M = DISK_A16M_v2.41.rom",
    "FDD SMK512 = DISK_SMK512_v2.05.rom",
    "",
    "[Directories]",
    "Program directory = Bin",
    "Tools directory = Tools",
    "Memory directory = Memory",
    "User Saves directory = UserSaves",
    "Tapes directory = Tapes",
    "Scripts directory = Scripts",
    "Rom Directory = ROM",
    "IMG Directory = Img",
    "Screenshots directory = Screenshots",
    "Use Saves directory as default = No",
    "",
    "[Parameters]",
    "QX Model = QX-0010-01",
    "CPU start address = 0",
    "CPU Frequency = 0",
    "Registers Dump Interval = 10",
    "CPU speed = 1,000000e+000",
    "Screenshot Number = 1",
    "Sound volume = 30%",
    "",
    "[Options]",
    "Speaker enabled = Yes",
    "Speaker filther enabled = Yes",
    "Covox enabled = No",
    "Covox filther enabled = Yes",
    "Stereo Covox = No",
    "AY8910 enabled = Yes",
    "AY8910 filther enabled = Yes",
    "Emulate QX Keyboard = Yes",
    "Joystick enabled = Yes",
    "Run in color mode = Yes",
    "Adapt black & white mode = Yes",
    "Run in fullscreen mode = No",
    "Pause CPU after emulator start = No",
    "Show dialog on access violation = No",
    "Emulate load tape operations = Yes",
    "Emulate save tape operations = Yes",
    "Tape auto start detection = Yes",
    "Tape auto end detection = Yes",
    "Show perfomance string = Yes",
    "Emulate FDD IO = Yes",
    "",
    "[Drives]",
    "Drive A: = <empty>",
    "Drive B: = <empty>",
    "Drive C: = <empty>",
    "Drive D: = <empty>",
    "HDD0 = <empty>",
    "HDD1 = <empty>",
    "",
};

// The option fields in file order.
std::vector<std::atomic<bool>*> Options(CConfig& c)
{
    // Position alone links a field here to its entry in missing[] below and to its line in
    // kDefaultFile. A new option goes in at the same index in each, and missing[] must stay as
    // long as this list, because the loop over both runs to this list's size.
    return {&c.m_bSpeaker,
            &c.m_bSpeakerFilter,
            &c.m_bCovox,
            &c.m_bCovoxFilter,
            &c.m_bStereoCovox,
            &c.m_bAY8910,
            &c.m_bAY8910Filter,
            &c.m_bEmulateKeyboard,
            &c.m_bJoystick,
            &c.m_bColorMode,
            &c.m_bAdaptBWMode,
            &c.m_bFullscreenMode,
            &c.m_bPauseCPUAfterStart,
            &c.m_bShowAccessViolationDialog,
            &c.m_bEmulateLoadTape,
            &c.m_bEmulateSaveTape,
            &c.m_bTapeAutoStartDetection,
            &c.m_bTapeAutoEndDetection,
            &c.m_bShowPerformance,
            &c.m_bEmulateFDDIO};
}

// True when the text holds the line whole, not as part of a longer one. The break put in front
// lets the first line match; a last line without a line end does not. The two searches serve files
// with CR LF and with bare LF.
bool HasLine(const std::string& text, const std::string& line)
{
    return ("\r\n" + text).find("\r\n" + line + "\r\n") != std::string::npos ||
           ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// m_Folder is a member, so it exists before SetUp() names it as the program folder and goes only
// after TearDown() has cleared that name. googletest builds a new fixture for each test, so no
// test sees another's file.
class ConfigTest : public ::testing::Test
{
protected:
    void SetUp() override { SetProgramFolder(m_Folder.Path()); }
    void TearDown() override { SetProgramFolder(""); }

    std::string Dir() const { return m_Folder.Path(); }
    // Path() ends with a slash, so names are appended without one.
    std::string IniPath() const { return Dir() + "qx.ini"; }

    // A settings object initialised from a "qx.ini" of these bytes (readable, unless said).
    std::unique_ptr<CConfig> Load(const std::string& bytes, bool bReadable = true)
    {
        WriteText(IniPath(), bytes);
        auto config = std::make_unique<CConfig>();
        // ASSERT_ macros need a function that returns void, hence EXPECT_: after a failure the
        // caller still gets an object and runs on.
        EXPECT_EQ(config->InitConfig("qx.ini"), bReadable) << config->GetErrorText();
        return config;
    }

    CTempFolder m_Folder;
    CRecordingMessageBoxHost m_Boxes;
};

// The tests that Python's configparser judges.
class ConfigOracle : public ConfigTest
{
};
} // namespace

// With no file in the folder, InitConfig() writes the default one. The first compare sees it right
// then, the second after UnInitConfig() and the destructor, so a value that reads well but prints
// differently fails there.
TEST_F(ConfigTest, FreshFileIsTheDefaultByteForByte)
{
    {
        CConfig config;
        ASSERT_TRUE(config.InitConfig(LoadQxString(IDS_INI_FILE_NAME)));
        EXPECT_EQ(config.m_strIniPath, IniPath());
        EXPECT_EQ(ReadText(IniPath()), CrLfLines(kDefaultFile));

        EXPECT_EQ(config.m_strRomFiles[ROM_QX10_MONITOR], "qx10_017_mon.rom");
        EXPECT_EQ(config.m_strRomFiles[ROM_FDD_SMK512], "DISK_SMK512_v2.05.rom");
        EXPECT_EQ(config.m_strRomDir, Dir() + "ROM/");
        EXPECT_EQ(config.m_strScreenshotsDir, Dir() + "Screenshots/");
        EXPECT_EQ(config.m_strModel, "QX-0010-01");
        EXPECT_EQ(config.m_nRegistersDumpInterval, 10);
        EXPECT_EQ(config.m_dCpuSpeed, 1.0);
        // 30% of 65535 is 19660.5, cut to 19660. That is slightly under 30%, yet it must be
        // written as 30% again for the last compare to hold.
        EXPECT_EQ(config.m_nSoundVolume, 19660);
        EXPECT_FALSE(config.m_bCovox);
        EXPECT_TRUE(config.m_bEmulateFDDIO);
        EXPECT_EQ(config.m_strHdd[1], "<empty>");
        EXPECT_EQ(config.m_nFDDType, FDD_NONE);
        EXPECT_TRUE(config.UnInitConfig()) << config.GetErrorText();
    }
    // Written back unchanged at exit.
    EXPECT_EQ(ReadText(IniPath()), CrLfLines(kDefaultFile));
}

// SetFolders() separates the settings and data folders from the program folder, which serves as
// all three in the other tests. It comes before InitConfig(), which needs the first for the file
// and the second to resolve the directory values.
TEST_F(ConfigTest, UserFoldersHoldTheSameFileAndTheFoldersItNames)
{
    // An installed program: the file in the settings folder, its folders below
    // the data folder, nothing next to the program.
    CTempFolder settings, data;
    {
        CConfig config;
        config.SetFolders(settings.Path(), data.Path());
        ASSERT_TRUE(config.InitConfig("qx.ini"));
        EXPECT_EQ(config.m_strIniPath, settings.Path() + "qx.ini");
        EXPECT_EQ(ReadText(settings.Path() + "qx.ini"), CrLfLines(kDefaultFile));
        EXPECT_EQ(config.GetProgramDir(), Dir());
        EXPECT_EQ(config.m_strRomDir, data.Path() + "ROM/");
        EXPECT_EQ(config.m_strToolsDir, data.Path() + "Tools/");
        EXPECT_EQ(config.m_strScreenshotsDir, data.Path() + "Screenshots/");

        // The missing-ROM message names the ROM folder where it is.
        EXPECT_FALSE(config.CheckRomModules());
        ASSERT_EQ(m_Boxes.m_texts.size(), 1u);
        EXPECT_NE(m_Boxes.m_texts[0].find("'" + data.Path() + "ROM/'"), std::string::npos)
            << m_Boxes.m_texts[0];
        // MakeFolders() has not run yet, so CheckRomModules() itself made this folder.
        EXPECT_TRUE(std::filesystem::is_directory(data.Path() + "ROM"));
        // Every folder a dialog opens on is there before one does.
        config.MakeFolders();
        for (const char* folder :
             {"Bin", "Tools", "Memory", "UserSaves", "Tapes", "Scripts", "ROM", "Img", "Screenshots"})
            EXPECT_TRUE(std::filesystem::is_directory(data.Path() + folder)) << folder;
        config.m_nScreenshotNumber = 7;
        EXPECT_TRUE(config.UnInitConfig()) << config.GetErrorText();
    }
    EXPECT_TRUE(HasLine(ReadText(settings.Path() + "qx.ini"), "Screenshot Number = 7"));
    EXPECT_TRUE(FilesIn(Dir()).empty()) << "nothing next to the program";

    // A file the user moved there keeps its folder values, relative to the data folder.
    WriteText(settings.Path() + "qx.ini", CrLfLines({"[Directories]", "Tapes directory = My tapes"}));
    CConfig again;
    again.SetFolders(settings.Path(), data.Path());
    ASSERT_TRUE(again.InitConfig("qx.ini"));
    EXPECT_EQ(again.m_strTapesDir, data.Path() + "My tapes/");
    EXPECT_TRUE(again.UnInitConfig()) << again.GetErrorText();
}

// An empty file differs from no file: the defaults of a fresh one are not filled in, and each key
// falls back to a value of its own. ROM names become empty and the dump interval 0, while volume,
// speed and model equal those of a fresh file.
TEST_F(ConfigTest, MissingKeysReadAsTheirMissingValueAndAreAdded)
{
    {
        auto config = Load("");
        for (const std::string& rom : config->m_strRomFiles)
            EXPECT_EQ(rom, "");
        EXPECT_EQ(config->m_strToolsDir, Dir() + "Tools/");
        EXPECT_EQ(config->m_strModel, "QX-0010-01");
        EXPECT_EQ(config->m_nRegistersDumpInterval, 0); // a fresh file says 10
        EXPECT_EQ(config->m_nScreenshotNumber, 1);
        EXPECT_EQ(config->m_dCpuSpeed, 1.0);
        EXPECT_EQ(config->m_nSoundVolume, 19660);
        EXPECT_EQ(config->m_nSoundDelay, 0);
        // A missing Covox key reads as true, but the AY8910 option, missing too, is also true and
        // switches Covox off. Entries 4, 11, 12 and 13 are false by themselves: stereo Covox, full
        // screen, pause after start and the access violation dialog.
        const bool missing[20] = {true,  true,  false /* forced off by the AY */,
                                  true,  false, true,
                                  true,  true,  true,
                                  true,  true,  false,
                                  false, false, true,
                                  true,  true,  true,
                                  true,  true};
        const auto options = Options(*config);
        for (size_t i = 0; i < options.size(); i++)
            EXPECT_EQ(options[i]->load(), missing[i]) << "option " << i;
        EXPECT_EQ(config->m_strDrives[0], "<empty>");
    }
    const std::string file = ReadText(IniPath());
    EXPECT_TRUE(HasLine(file, "QX10 Monitor = "));
    EXPECT_EQ(file.find("Sound delay"), std::string::npos); // only a user who wants it writes it
    EXPECT_TRUE(HasLine(file, "Program directory = Bin"));
    EXPECT_TRUE(HasLine(file, "Registers Dump Interval = 0"));
    EXPECT_TRUE(HasLine(file, "Covox enabled = No"));
    EXPECT_TRUE(HasLine(file, "HDD1 = <empty>"));
}

// Each case loads one section with one line, so the other keys have their missing values. The
// start address is octal and keeps 16 bits: 377777 is 0x1FFFF and becomes 0177777. The speed takes
// a decimal comma; zero, a negative number or a word gives 1.0, and extreme values are held at
// 0.001 and 100.
TEST_F(ConfigTest, ValuesReadAsTheSettingsSay)
{
    struct Case
    {
        const char* name;
        std::string line; // under its section
        std::string section;
        std::function<void(CConfig&)> check;
    };
    // A plain volume means a percentage too, so 100 gives 65535. 1000% would be 655350 and is held
    // at 65535, a negative one at 0; the huge number does not fit 32 bits and must still end at
    // the top, not wrap. Folder values land below the program folder: a leading slash is dropped,
    // and a drive letter becomes a folder name, as in D:/Tapes/.
    const Case cases[] = {
        {"volume percent", "Sound volume = 30%", "Parameters",
         [](CConfig& c) { EXPECT_EQ(c.m_nSoundVolume, 19660); }},
        {"volume plain", "Sound volume = 100", "Parameters",
         [](CConfig& c) { EXPECT_EQ(c.m_nSoundVolume, 65535); }},
        {"volume too high", "Sound volume = 1000%", "Parameters",
         [](CConfig& c) { EXPECT_EQ(c.m_nSoundVolume, 65535); }},
        {"volume negative", "Sound volume = -20%", "Parameters",
         [](CConfig& c) { EXPECT_EQ(c.m_nSoundVolume, 0); }},
        {"volume huge", "Sound volume = 99999999999999%", "Parameters",
         [](CConfig& c) { EXPECT_EQ(c.m_nSoundVolume, 65535); }},
        {"sound delay", "Sound delay = 45", "Parameters", [](CConfig& c) { EXPECT_EQ(c.m_nSoundDelay, 45); }},
        {"sound delay negative", "Sound delay = -10", "Parameters",
         [](CConfig& c) { EXPECT_EQ(c.m_nSoundDelay, 0); }},
        {"sound delay not a number", "Sound delay = long", "Parameters",
         [](CConfig& c) { EXPECT_EQ(c.m_nSoundDelay, 0); }},
        {"speed comma", "CPU speed = 1,5", "Parameters", [](CConfig& c) { EXPECT_EQ(c.m_dCpuSpeed, 1.5); }},
        {"speed point", "CPU speed = 1.5", "Parameters", [](CConfig& c) { EXPECT_EQ(c.m_dCpuSpeed, 1.0); }},
        {"speed exponent", "CPU speed = 2,500000e+000", "Parameters",
         [](CConfig& c) { EXPECT_EQ(c.m_dCpuSpeed, 2.5); }},
        {"speed not a number", "CPU speed = fast", "Parameters",
         [](CConfig& c) { EXPECT_EQ(c.m_dCpuSpeed, 1.0); }},
        {"speed zero", "CPU speed = 0", "Parameters", [](CConfig& c) { EXPECT_EQ(c.m_dCpuSpeed, 1.0); }},
        {"speed negative", "CPU speed = -2", "Parameters", [](CConfig& c) { EXPECT_EQ(c.m_dCpuSpeed, 1.0); }},
        {"speed overflow", "CPU speed = 1e999", "Parameters",
         [](CConfig& c) { EXPECT_EQ(c.m_dCpuSpeed, 100.0); }},
        {"speed tiny", "CPU speed = 1e-300", "Parameters",
         [](CConfig& c) { EXPECT_EQ(c.m_dCpuSpeed, 0.001); }},
        {"frequency negative", "CPU Frequency = -5", "Parameters",
         [](CConfig& c) { EXPECT_EQ(c.m_nCpuFrequency, 0); }},
        {"frequency", "CPU Frequency = 5000000", "Parameters",
         [](CConfig& c) { EXPECT_EQ(c.m_nCpuFrequency, 5000000); }},
        {"start address", "CPU start address = 1000", "Parameters",
         [](CConfig& c) { EXPECT_EQ(c.m_nCpuStartAddress, 01000); }},
        {"start address wraps", "CPU start address = 377777", "Parameters",
         [](CConfig& c) { EXPECT_EQ(c.m_nCpuStartAddress, 0177777); }},
        {"screenshot number", "Screenshot Number = 99999999999", "Parameters",
         [](CConfig& c) { EXPECT_EQ(c.m_nScreenshotNumber, INT32_MAX); }},
        {"joystick true is off", "Joystick enabled = true", "Options",
         [](CConfig& c) { EXPECT_FALSE(c.m_bJoystick); }},
        {"joystick YES", "Joystick enabled = YES", "Options", [](CConfig& c) { EXPECT_TRUE(c.m_bJoystick); }},
        {"AY off keeps Covox", "AY8910 enabled = No", "Options", [](CConfig& c) { EXPECT_TRUE(c.m_bCovox); }},
        {"tools folder with comment", "Tools directory = MyTools ;my tools", "Directories",
         [this](CConfig& c) { EXPECT_EQ(c.m_strToolsDir, Dir() + "MyTools/"); }},
        {"folder with backslashes", "Tapes directory = D:\\Tapes\\", "Directories",
         [this](CConfig& c) { EXPECT_EQ(c.m_strTapesDir, Dir() + "D:/Tapes/"); }},
        {"absolute folder stays below", "Rom Directory = /opt/roms", "Directories",
         [this](CConfig& c) { EXPECT_EQ(c.m_strRomDir, Dir() + "opt/roms/"); }},
        {"folder in quotes", "IMG Directory = \"My Images\"", "Directories",
         [this](CConfig& c) { EXPECT_EQ(c.m_strImgDir, Dir() + "My Images/"); }},
        {"use saves", "Use Saves directory as default = 1", "Directories",
         [](CConfig& c) { EXPECT_TRUE(c.m_bUseSavesDir); }},
        {"drive", "Drive B: = game.img", "Drives",
         [](CConfig& c) { EXPECT_EQ(c.m_strDrives[1], "game.img"); }},
        {"last line without line end", "HDD1 = disk.hdd", "Drives",
         [](CConfig& c) { EXPECT_EQ(c.m_strHdd[1], "disk.hdd"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // No line end follows c.line, so each case also reads an unfinished last line. The object
        // saves when the pass ends, and the next Load() writes its own bytes over that.
        auto config = Load("[" + c.section + "]\r\n" + c.line);
        c.check(*config);
    }
}

// Shows the form the writer gives to values: the volume gains its percent sign, the speed has a
// comma and a three-digit exponent, the address is octal, and a tab stands between a value and its
// comment.
TEST_F(ConfigTest, SavedNumbersAndCommentsReadBack)
{
    {
        auto config = Load("[Parameters]\r\nSound volume = 100\r\n[Directories]\r\n"
                           "Tools directory = MyTools ;my tools\r\n");
        config->m_dCpuSpeed = 2.5;
        config->m_nCpuStartAddress = 0177716;
    }
    const std::string file = ReadText(IniPath());
    EXPECT_TRUE(HasLine(file, "Sound volume = 100%"));
    EXPECT_TRUE(HasLine(file, "CPU speed = 2,500000e+000"));
    EXPECT_TRUE(HasLine(file, "CPU start address = 177716"));
    EXPECT_TRUE(HasLine(file, "Tools directory = MyTools\t;my tools"));
}

// The keys fall into two groups: most are written from the fields, while ROM names and folder
// paths are only read, so changes to those fields must not reach the file. The CPU frequency goes
// from 5000000 back to 0, so the save has to replace an old line even with a default value.
TEST_F(ConfigTest, LoadChangeSaveLoadKeepsValuesAndLeavesRomAndFolderKeys)
{
    const std::string original = CrLfLines({
        "[Rom modules]",
        "QX10 Monitor = my_mon.rom\t; patched",
        "FDD SMK512 = smk.rom",
        "[Directories]",
        "Rom Directory = roms\\sub",
        "Tools directory = MyTools ;my tools",
        "[Parameters]",
        "QX Model = QX-0011M_A16M",
        "CPU Frequency = 5000000",
        "CPU speed = 2,5",
        "Sound volume = 50%",
        "[Options]",
        "Joystick enabled = No",
        "Emulate FDD IO = No",
        "[Drives]",
        "Drive A: = игра.img",
    });
    {
        auto config = Load(original);
        EXPECT_EQ(config->m_strRomFiles[ROM_QX10_MONITOR], "my_mon.rom");
        EXPECT_EQ(config->m_strRomDir, Dir() + "roms/sub/");
        EXPECT_EQ(config->m_strModel, "QX-0011M_A16M");
        EXPECT_EQ(config->m_nCpuFrequency, 5000000);
        EXPECT_EQ(config->m_dCpuSpeed, 2.5);
        // 50% of 65535 is 32767.5, cut to 32767.
        EXPECT_EQ(config->m_nSoundVolume, 32767);
        EXPECT_FALSE(config->m_bJoystick);
        EXPECT_FALSE(config->m_bEmulateFDDIO);
        EXPECT_EQ(config->m_strDrives[0], "игра.img");

        // Everything the running program changes...
        config->m_strModel = "QX-0011";
        config->m_nCpuStartAddress = 0100000;
        config->m_nCpuFrequency = 0;
        config->m_nRegistersDumpInterval = 5;
        config->m_dCpuSpeed = 0.75;
        config->m_nScreenshotNumber = 42;
        config->m_nSoundVolume = 65535;
        config->m_bUseSavesDir = true;
        // Joystick and FDD IO were loaded as No, so the flip turns them on. The AY8910 option,
        // missing in the file, was on and goes off; Covox, forced off by it at loading, goes on.
        for (std::atomic<bool>* option : Options(*config))
            *option = !*option;
        config->m_strDrives[3] = "new disk.img";
        config->m_strHdd[0] = "hd0.img";
        // ...and what it must not write back.
        config->m_strRomFiles[ROM_QX10_MONITOR] = "changed.rom";
        config->m_strRomDir = "/elsewhere/";
        config->m_strToolsDir = "/tools/";
        EXPECT_TRUE(config->UnInitConfig()) << config->GetErrorText();
    }
    const std::string file = ReadText(IniPath());
    // The ROM line comes back exactly, its comment being set off by a tab already, and the folder
    // keeps its backslash although the field held roms/sub/ at loading. In the tools line the
    // space before the comment becomes a tab.
    EXPECT_TRUE(HasLine(file, "QX10 Monitor = my_mon.rom\t; patched"));
    EXPECT_TRUE(HasLine(file, "Rom Directory = roms\\sub"));
    EXPECT_TRUE(HasLine(file, "Tools directory = MyTools\t;my tools"));

    auto again = std::make_unique<CConfig>();
    ASSERT_TRUE(again->InitConfig("qx.ini"));
    EXPECT_EQ(again->m_strRomFiles[ROM_QX10_MONITOR], "my_mon.rom");
    EXPECT_EQ(again->m_strRomFiles[ROM_FDD_SMK512], "smk.rom");
    EXPECT_EQ(again->m_strRomDir, Dir() + "roms/sub/");
    EXPECT_EQ(again->m_strToolsDir, Dir() + "MyTools/");
    EXPECT_EQ(again->m_strModel, "QX-0011");
    EXPECT_EQ(again->m_nCpuStartAddress, 0100000);
    EXPECT_EQ(again->m_nCpuFrequency, 0);
    EXPECT_EQ(again->m_nRegistersDumpInterval, 5);
    EXPECT_EQ(again->m_dCpuSpeed, 0.75);
    EXPECT_EQ(again->m_nScreenshotNumber, 42);
    EXPECT_EQ(again->m_nSoundVolume, 65535);
    EXPECT_TRUE(again->m_bUseSavesDir);
    EXPECT_TRUE(again->m_bJoystick);
    EXPECT_TRUE(again->m_bEmulateFDDIO);
    EXPECT_TRUE(again->m_bCovox); // flipped on and the AY flipped off, so it stays
    EXPECT_FALSE(again->m_bAY8910);
    EXPECT_EQ(again->m_strDrives[0], "игра.img");
    EXPECT_EQ(again->m_strDrives[3], "new disk.img");
    EXPECT_EQ(again->m_strHdd[0], "hd0.img");
    // Saving unchanged fields must give the same file, or values would drift from run to run, as a
    // volume cut both on reading and on writing would.
    EXPECT_TRUE(again->UnInitConfig()) << again->GetErrorText();
    // A second round changes nothing.
    EXPECT_EQ(ReadText(IniPath()), file);
}

// A UTF-8 byte order mark taken as part of the first line would hide the section header, and the
// names below it would read as missing. The saved file starts without the mark.
TEST_F(ConfigTest, ByteOrderMarkDoesNotHideTheRomNames)
{
    {
        auto config = Load("\xEF\xBB\xBF[Rom modules]\r\nQX10 Monitor = mine.rom\r\n");
        EXPECT_EQ(config->m_strRomFiles[ROM_QX10_MONITOR], "mine.rom");
    }
    const std::string file = ReadText(IniPath());
    EXPECT_EQ(file.rfind("[Rom modules]\r\nQX10 Monitor = mine.rom\r\n", 0), 0u);
    // The search starts at 1 to pass the header at 0; a second header would mean that the section
    // was not recognised and was added again.
    EXPECT_EQ(file.find("[Rom modules]", 1), std::string::npos);
}

// Reading stops at the header without its closing bracket, so the options and drives below take
// their missing values. The save keeps everything from that line on, byte for byte, as the end of
// the file.
TEST_F(ConfigTest, MalformedSectionLineLosesNothingAtExit)
{
    const std::string tail = "[Options\r\nJoystick enabled = No\r\n[Drives]\r\nDrive A: = game.img\r\n";
    {
        auto config = Load("[Rom modules]\r\nQX10 Monitor = mine.rom\r\n" + tail);
        EXPECT_EQ(config->m_strRomFiles[ROM_QX10_MONITOR], "mine.rom");
        EXPECT_TRUE(config->m_bJoystick); // not read: past the bad line
        EXPECT_EQ(config->m_strDrives[0], "<empty>");
    }
    std::string file = ReadText(IniPath());
    // Guards the subtraction below: with a shorter file the unsigned difference would wrap and
    // substr() would throw.
    ASSERT_GE(file.size(), tail.size());
    EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
    EXPECT_TRUE(HasLine(file, "QX10 Monitor = mine.rom"));

    // Once the line is mended, the user's settings are back.
    file.replace(file.find("[Options\r\n"), 10, "[Options]\r\n");
    // The ten characters replaced are "[Options" and its CR LF. The rest is untouched, so the
    // values read now are those the earlier save kept.
    auto mended = Load(file);
    EXPECT_FALSE(mended->m_bJoystick);
    EXPECT_EQ(mended->m_strDrives[0], "game.img");
    EXPECT_EQ(mended->m_strRomFiles[ROM_QX10_MONITOR], "mine.rom");
}

// The four bytes before .img cannot be UTF-8: E8 needs continuation bytes after it, and E3 is
// none. The line is read as Windows-1251 instead and saved as UTF-8.
TEST_F(ConfigTest, Windows1251LineIsReadAndKept)
{
    {
        auto config =
            Load("[Parameters]\r\nScreenshot Number = 9\r\n[Drives]\r\nDrive A: = \xE8\xE3\xF0\xE0.img\r\n");
        EXPECT_EQ(config->m_strDrives[0], "игра.img");
        EXPECT_EQ(config->m_nScreenshotNumber, 9);
    }
    const std::string file = ReadText(IniPath());
    EXPECT_TRUE(HasLine(file, "Drive A: = игра.img"));
    EXPECT_TRUE(HasLine(file, "Screenshot Number = 9"));
}

// After a failed read InitConfig() returns false but leaves usable defaults. The failure is
// remembered, so UnInitConfig() refuses to save even though a field has changed since, and what
// stands at the path survives.
TEST_F(ConfigTest, UnreadableFileIsNotOverwrittenAndTheUserIsTold)
{
    // A file too large to be settings, a folder in the file's place, a name that
    // cannot be opened at all (a link to itself): the program runs on defaults,
    // says so at the start naming the file, writes nothing over it at exit, and
    // says that too.
    const std::string big = "[Parameters]\r\nQX Model = QX-0011\r\n" + std::string(5 * 1024 * 1024, ';');
    // The large file begins with valid lines that name QX-0011. The model is expected to be
    // QX-0010-01 all the same, so not even the readable beginning may be used.
    const struct
    {
        const char* what;
        std::function<void()> make;
        const char* reason;
        std::function<bool()> intact;
    } cases[] = {
        {"too large", [&] { WriteText(IniPath(), big); }, "too large",
         [&] { return ReadText(IniPath()) == big; }},
        {"a folder", [&] { std::filesystem::create_directory(IniPath()); }, "not a regular file",
         [&] { return std::filesystem::is_directory(IniPath()); }},
        {"a link to itself", [&] { std::filesystem::create_symlink("qx.ini", IniPath()); }, "symbolic links",
         [&] { return std::filesystem::is_symlink(IniPath()); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clears what the last case left, be it a file or a folder; a link would be removed
        // itself, not followed.
        std::filesystem::remove_all(IniPath());
        c.make();
        {
            CConfig config;
            EXPECT_FALSE(config.InitConfig("qx.ini"));
            EXPECT_EQ(config.m_strModel, "QX-0010-01");
            EXPECT_EQ(config.m_Ini.m_nError, INI_ERROR_READ);
            EXPECT_THAT(config.GetErrorText(), testing::HasSubstr("'" + IniPath() + "'"));
            EXPECT_THAT(config.GetErrorText(), testing::HasSubstr(c.reason));
            EXPECT_THAT(config.GetErrorText(), testing::HasSubstr("по умолчанию"));
            config.m_nScreenshotNumber = 5;
            EXPECT_FALSE(config.UnInitConfig());
            EXPECT_THAT(config.GetErrorText(), testing::HasSubstr("'" + IniPath() + "'"));
            EXPECT_THAT(config.GetErrorText(), testing::HasSubstr("could not be read at start"));
        }
        // Checked after the inner block, so the destructor too has had its chance to write over
        // the path.
        EXPECT_TRUE(c.intact());
    }
}

// Each failure is set up after InitConfig(), which has to write the fresh file itself, and is
// undone before the results are checked. The second part lets the file be written and has single
// values refused.
TEST_F(ConfigTest, SettingsThatCannotBeWrittenAtExitAreReportedAndTheOldFileStays)
{
    // The changed values are the session's: a failed write names the file and
    // why, and leaves the file as it was.
    const struct
    {
        const char* what;
        const char* reason;
        bool bNeedsNonRoot;                          // root writes into a read-only folder all the same
        std::function<std::function<void()>()> fail; // sets the failure up; gives what undoes it
    } cases[] = {
        {"a full disk", "File too large", false,
         []
         {
             // std::function needs a closure that can be copied, so a shared_ptr holds the limit
             // and not a unique_ptr. The returned closure has the last reference, and its reset()
             // destroys the limit object. It is mutable because captured copies are const
             // otherwise.
             auto limit = std::make_shared<CFileSizeLimit>(16);
             return [limit]() mutable { limit.reset(); };
         }},
        {"a folder without write permission", "Permission denied", true,
         [this]
         {
             ::chmod(Dir().c_str(), 0500);
             // Without write permission on the folder no file can be created, renamed or removed
             // in it. Mode 0700 comes back so that the next steps and the removal of the temporary
             // folder work.
             return [this] { ::chmod(Dir().c_str(), 0700); };
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.bNeedsNonRoot && ::geteuid() == 0)
            continue;
        // Each pass starts from a default file that InitConfig() makes. On the first pass there is
        // nothing to remove, and remove() just returns false.
        std::filesystem::remove(IniPath());
        CConfig config;
        ASSERT_TRUE(config.InitConfig("qx.ini"));
        const std::string before = ReadText(IniPath());
        config.m_nScreenshotNumber = 77;
        ASSERT_TRUE(config.SetConfiguration(6));
        std::function<void()> undo = c.fail();
        // The result is kept and checked later: undo() must run first, since the limit or the
        // closed folder would also hit whatever the test does next.
        const bool saved = config.UnInitConfig();
        undo();
        EXPECT_FALSE(saved);
        EXPECT_THAT(config.GetErrorText(), testing::HasSubstr("'" + IniPath() + "'"));
        EXPECT_THAT(config.GetErrorText(), testing::HasSubstr(c.reason));
        EXPECT_THAT(config.GetErrorText(), testing::HasSubstr("потеряны"));
        EXPECT_EQ(ReadText(IniPath()), before);
        EXPECT_EQ(FilesIn(Dir()), std::vector<std::string>{"qx.ini"}) << "no temporary file is left";
    }

    // A value the text file cannot hold (a drive's file name with a line break, or
    // not UTF-8) is named by its key; the rest is written.
    CConfig config;
    ASSERT_TRUE(config.InitConfig("qx.ini"));
    config.m_nScreenshotNumber = 78;
    // Written as it is, the line break would split the value, and its second half would be read as
    // a line of its own.
    config.m_strDrives[1] = "two\nlines.img";
    config.m_strHdd[0] = "\xE8\xE3\xF0\xE0.img";
    EXPECT_FALSE(config.UnInitConfig());
    EXPECT_THAT(config.GetErrorText(), testing::HasSubstr("'" + IniPath() + "'"));
    EXPECT_THAT(config.GetErrorText(), testing::HasSubstr("\"Drive B:\""));
    EXPECT_THAT(config.GetErrorText(), testing::HasSubstr("\"HDD0\""));
    EXPECT_THAT(config.GetErrorText(), testing::Not(testing::HasSubstr("Drive A:")));
    EXPECT_TRUE(HasLine(ReadText(IniPath()), "Screenshot Number = 78"));
}

// CheckRomModules() finds the row of the configured model and asks only for the files that row
// needs. With none missing it returns true and shows nothing; otherwise a single box names the
// missing ones together. It makes the ROM folder in either case.
TEST_F(ConfigTest, CheckRomModulesShowsOneBoxForTheConfiguredModel)
{
    const std::string missing = "Внимание, отсутствует ROM модуль  '";
    struct Case
    {
        const char* name;
        const char* model;
        std::vector<std::string> present;  // written into the ROM folder
        // Each entry must directly follow the ROM folder's path in the text; a prefix such as
        // qx11m_ is enough to show that files of that model are named.
        std::vector<std::string> named;    // the files the box must name
        std::vector<std::string> notNamed; // files it must not name
        bool ok;
    };
    // QX-0010-01 needs the monitor and three Basic files. Focal and MSTD have entries in the
    // settings too, but the second case passes without them.
    const std::vector<std::string> base = {"qx10_017_mon.rom", "qx10_106_basic1.rom", "qx10_107_basic2.rom",
                                           "qx10_108_basic3.rom"};
    // An unknown model falls back to row 0, which is QX-0010-01, so the same four files satisfy
    // it.
    const Case cases[] = {
        {"no ROMs at all", "QX-0010-01", {}, base, {"qx10_018_focal.rom", "qx11"}, false},
        {"only the model's ROMs", "QX-0010-01", base, {}, {}, true},
        {"one missing",
         "QX-0010-01",
         {"qx10_017_mon.rom", "qx10_106_basic1.rom", "qx10_108_basic3.rom"},
         {"qx10_107_basic2.rom"},
         {"qx10_017_mon.rom", "qx10_106_basic1.rom", "qx10_108_basic3.rom"},
         false},
        {"another model's ROMs only",
         "QX-0011M_SMK512",
         base,
         {"qx11m_", "DISK_SMK512_v2.05.rom"},
         {"qx10_017_mon.rom", "qx11_"},
         false},
        {"an unknown model checks the first row", "nosuch", base, {}, {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Dir() + "ROM");
        // The names are written out because a missing key reads as an empty name, which would
        // count as a missing ROM. Taking the lines from g_RomModules gives each module its default
        // file.
        std::vector<std::string> lines = {"[Rom modules]"};
        for (const ROM_MODULE_INFO& rom : g_RomModules)
            lines.push_back(LoadQxString(rom.nKeyId) + " = " + rom.strDefaultFile);
        lines.push_back("[Parameters]");
        lines.push_back("QX Model = "s + c.model);
        auto config = Load(CrLfLines(lines));
        if (!c.present.empty())
            std::filesystem::create_directory(Dir() + "ROM");
        for (const std::string& file : c.present)
            WriteText(Dir() + "ROM/" + file, "rom");
        m_Boxes.Clear();
        EXPECT_EQ(config->CheckRomModules(), c.ok);
        EXPECT_TRUE(std::filesystem::is_directory(Dir() + "ROM")) << "the folder is made";
        // An ASSERT_, because the code below takes entry 0, which exists only when a box was
        // shown.
        ASSERT_EQ(m_Boxes.m_texts.size(), c.ok ? 0u : 1u);
        if (c.ok)
            continue;
        const std::string& text = m_Boxes.m_texts[0];
        EXPECT_EQ(m_Boxes.m_flags[0], unsigned(MB_OK | MB_ICONERROR));
        EXPECT_NE(text.find(c.model), std::string::npos) << text;
        EXPECT_NE(text.find("'" + Dir() + "ROM/'"), std::string::npos) << "the folder is named: " << text;
        EXPECT_NE(text.find("не будет запущен"), std::string::npos) << "says why it ends: " << text;
        for (const std::string& file : c.named)
            EXPECT_NE(text.find(missing + Dir() + "ROM/" + file), std::string::npos) << file << "\n" << text;
        for (const std::string& file : c.notNamed)
            EXPECT_EQ(text.find(file), std::string::npos) << file << "\n" << text;
    }
}

// The same entries go through both checks, the one at the start and the one before a model switch,
// which word their messages differently. Only the monitor is a regular file, and the three bad
// entries must share one box.
TEST_F(ConfigTest, RomEntriesWithoutAFileAreNamedByTheirKeyAtTheStartAndAtASwitch)
{
    // An empty entry, one naming a folder and a named pipe (whose open would wait
    // for a writer) are as missing as a file that is not there. The empty one is
    // named by its key: its path would be the ROM folder itself.
    std::filesystem::create_directories(Dir() + "ROM/afolder");
    ASSERT_EQ(::mkfifo((Dir() + "ROM/apipe").c_str(), 0600), 0);
    WriteText(Dir() + "ROM/qx10_017_mon.rom", "rom");
    auto config = Load(CrLfLines({"[Rom modules]", "QX10 Monitor = qx10_017_mon.rom",
                                  "QX10 Basic1 =", "QX10 Basic2 = afolder", "QX10 Basic3 = apipe"}));
    // The switch asks the boards' ROM source, here the object just loaded.
    class CFromConfig : public CRomSettings
    {
    public:
        // Registers itself for as long as it lives. The object is declared after config and so
        // destroyed before it: the default ROM source is back while the settings it refers to
        // still exist.
        explicit CFromConfig(CConfig& config) : m_Config(config) { SetRomSettings(this); }
        ~CFromConfig() override { SetRomSettings(nullptr); }
        std::string GetRomFolder() override { return m_Config.m_strRomDir; }
        std::string GetRomFileName(const std::string& key) override { return m_Config.GetRomFileName(key); }

    private:
        CConfig& m_Config;
    } roms(*config);

    // CheckRomModulesForSwitch() is static and takes a row, so it cannot see config and gets the
    // names through roms. Row 0 is QX-0010-01, the model config has as well.
    const struct
    {
        const char* path;
        std::function<bool()> check;
        const char* missing; // the text before each missing file's quoted path
    } paths[] = {
        {"start", [&] { return config->CheckRomModules(); }, "Внимание, отсутствует ROM модуль  '"},
        {"switch", [] { return CConfig::CheckRomModulesForSwitch(0); }, "Невозможно открыть файл. '"},
    };
    for (const auto& p : paths)
    {
        SCOPED_TRACE(p.path);
        m_Boxes.Clear();
        EXPECT_FALSE(p.check());
        ASSERT_EQ(m_Boxes.m_texts.size(), 1u);
        const std::string& text = m_Boxes.m_texts[0];
        EXPECT_THAT(text, testing::HasSubstr("\"QX10 Basic1\""));
        // The line of a missing file ends with its quoted path and a line break. With an empty
        // name that path would be the bare folder, so this pattern must not occur; the folder
        // named for the user, checked last, has no break right after its quote.
        EXPECT_THAT(text, testing::Not(testing::HasSubstr(Dir() + "ROM/'\n")))
            << "the folder named as a file";
        EXPECT_THAT(text, testing::HasSubstr(p.missing + Dir() + "ROM/afolder'\n"));
        EXPECT_THAT(text, testing::HasSubstr(p.missing + Dir() + "ROM/apipe'\n"));
        EXPECT_THAT(text, testing::Not(testing::HasSubstr("qx10_017_mon.rom")));
        EXPECT_THAT(text, testing::HasSubstr("'" + Dir() + "ROM/'")) << "the folder is named as the folder";
    }
}

// Names are compared whole and with case, so a lower-case qx or a space at the end finds nothing.
// SetConfiguration() goes the other way, from a row to the model name.
TEST_F(ConfigTest, ModelSelectsItsConfigurationRow)
{
    const std::pair<const char*, int> cases[] = {
        {"QX-0010-01", 0}, {"QX-0011_SMK512", 8}, {"QX-0011M_SMK512", 12}, {"qx-0011", -1},
        {"", -1},          {"QX-0011 ", -1}};
    CConfig config;
    for (auto [model, row] : cases)
    {
        config.m_strModel = model;
        // 99 is no row, so the check below shows that a failed search sets the number to 0 and
        // does not leave it alone.
        int found = 99;
        EXPECT_EQ(config.FindConfiguration(found), row >= 0) << model;
        EXPECT_EQ(found, row >= 0 ? row : 0) << model;
    }
    EXPECT_TRUE(config.SetConfiguration(11));
    EXPECT_EQ(config.m_strModel, "QX-0011M_A16M");
    // Row 12 is found above and 13 refused here, so 13 is the first number past the table. A
    // refused row leaves the model as it was.
    EXPECT_FALSE(config.SetConfiguration(13));
    EXPECT_FALSE(config.SetConfiguration(-1));
    EXPECT_EQ(config.m_strModel, "QX-0011M_A16M");
}

// The model is looked up by its name, so of two rows with one name one could not be reached. A set
// drops duplicates, which would make it smaller than the table.
TEST(ConfigurationTable, RowsAreDistinctAndFloppyBoardsHaveAController)
{
    std::set<std::string> names;
    for (const CONFIGURATION_INFO& row : g_Configurations)
    {
        names.insert(row.strName);
        EXPECT_GE(row.nBoardType, BOARD_10);
        EXPECT_LE(row.nBoardType, BOARD_11_FDD);
        // Holds both ways: a floppy board without a controller fails, and so does a controller on
        // a board without floppy.
        EXPECT_EQ(IsFddBoard(row.nBoardType), row.nFDDType != FDD_NONE) << row.strName;
    }
    EXPECT_EQ(names.size(), size_t(CONFIGURATION_COUNT));
    EXPECT_STREQ(g_DriveNames[DRIVE_NAME_EMPTY], "<empty>");
}

// The default ROM source answers from g_Config, so the test changes that global object and puts
// two values back by hand. The checks are EXPECT_, because a failed ASSERT_ would leave before the
// lines that restore them.
TEST(RomSettingsDefault, AnswersFromTheSettingsObject)
{
    const std::string savedDir = g_Config.m_strRomDir;
    const std::string savedFile = g_Config.m_strRomFiles[ROM_QX11M_MONITOR_EXT];
    g_Config.m_strRomDir = "/roms/";
    g_Config.m_strRomFiles[ROM_QX11M_MONITOR_EXT] = "ext.rom";
    EXPECT_EQ(GetRomSettings().GetRomFolder(), "/roms/");
    // A module is found by its key in the settings file; an unknown key gives an empty name.
    EXPECT_EQ(GetRomSettings().GetRomFileName("QX11M Monitor EXT"), "ext.rom");
    EXPECT_EQ(GetRomSettings().GetRomFileName("No such module"), "");

    class CFixed : public CRomSettings
    {
    public:
        std::string GetRomFolder() override { return "/fixture/"; }
        std::string GetRomFileName(const std::string& key) override { return key + ".bin"; }
    } fixed;
    SetRomSettings(&fixed);
    EXPECT_EQ(GetRomSettings().GetRomFileName("QX10 Monitor"), "QX10 Monitor.bin");
    // nullptr brings the default source back. It has to come before the function ends, as fixed is
    // a local object and the registered pointer would outlive it.
    SetRomSettings(nullptr);
    EXPECT_EQ(GetRomSettings().GetRomFolder(), "/roms/");

    g_Config.m_strRomDir = savedDir;
    g_Config.m_strRomFiles[ROM_QX11M_MONITOR_EXT] = savedFile;
}

// Python's configparser (the "=" delimiter only, no interpolation, names as they
// are, strict about duplicates) must find every section and key, with our values.
TEST_F(ConfigOracle, ReadsTheWrittenFile)
{
    {
        // The sections stand in another order than in a fresh file and most keys are absent, so
        // the save must add lines to existing sections as well as whole sections.
        auto config = Load(CrLfLines({"[Directories]", "Tools directory = MyTools ;my tools", "[Drives]",
                                      "Drive A: = игра.img", "[Parameters]", "CPU speed = 1,5"}));
        config->m_nSoundVolume = 65535;
    }
    CIni written;
    written.m_strFileName = IniPath();
    ASSERT_TRUE(written.ReadFile());

    // The percent signs and the colon in "Drive A:" decide the parser's options: interpolation
    // would fail on 100%, and the default delimiters would cut the key at its colon. The inline
    // prefixes take off ";my tools", optionxform keeps the case of names, and strict makes a
    // repeated section or key an error. BARE_LF counts the LF left after each CR LF is removed, so
    // 0 means no line ends in LF alone.
    const std::string script = "import configparser\n"
                               "path = "
                               "'" +
                               IniPath() +
                               "'\n"
                               "raw = open(path, 'rb').read()\n"
                               "print('BOM', raw.startswith(b'\\xef\\xbb\\xbf'))\n"
                               "print('BARE_LF', raw.replace(b'\\r\\n', b'').count(b'\\n'))\n"
                               "p = configparser.ConfigParser(delimiters=('=',), interpolation=None,\n"
                               "    inline_comment_prefixes=(';', '#'), strict=True)\n"
                               "p.optionxform = str\n"
                               "p.read(path, encoding='utf-8')\n"
                               "for s in p.sections():\n"
                               "    for k in p[s]:\n"
                               "        print('\\t'.join(['K', s, k, p[s][k]]))\n";
    const TOOL_RESULT python = RunPython(m_Folder, script);
    ASSERT_TRUE(python.Ok()) << python.output;
    const std::string& output = python.output;
    const std::vector<std::string> lines = SplitLines(output);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "BOM False");
    EXPECT_EQ(lines[1], "BARE_LF 0");

    std::vector<std::string> expected;
    std::vector<std::string> sections;
    for (const INI_SECTION& s : written.GetSections())
    {
        sections.push_back(s.strName);
        // Must have the form of the script's last print: K, section, key and value, joined by
        // tabs.
        for (const INI_KEY& k : s.keys)
            expected.push_back("K\t" + s.strName + "\t" + k.strName + "\t" + k.strValue);
    }
    const std::vector<std::string> found(lines.begin() + 2, lines.end());
    EXPECT_EQ(found, expected);
    // The three sections of the loaded file keep their order, and the two that were missing
    // follow.
    EXPECT_EQ(sections,
              (std::vector<std::string>{"Directories", "Drives", "Parameters", "Rom modules", "Options"}));
    // 21 ROM names, 10 directory keys, 7 parameters, 20 options and 6 drives. The fixed number
    // also catches keys that are absent from the file and so from both lists.
    EXPECT_EQ(expected.size(), 64u);
    // The comparison above shows only that two readers agree. These lines fix some of the values:
    // the speed 1,5 is saved as 1,500000e+000 and the volume 65535 as 100%.
    const std::set<std::string> lookFor = {
        "K\tDirectories\tTools directory\tMyTools", "K\tDrives\tDrive A:\tигра.img",
        "K\tParameters\tCPU speed\t1,500000e+000", "K\tParameters\tSound volume\t100%",
        "K\tOptions\tAdapt black & white mode\tYes"};
    for (const std::string& line : lookFor)
        EXPECT_NE(std::find(found.begin(), found.end(), line), found.end()) << line;
}

// Here the file is one that InitConfig() makes from nothing, and the expected lines come from
// kDefaultFile, not from CIni.
TEST_F(ConfigOracle, ReadsTheDefaultFile)
{
    {
        CConfig config;
        ASSERT_TRUE(config.InitConfig("qx.ini"));
    }
    // The default file has no comments, so no inline prefixes are given. print() puts a space
    // between its arguments, which yields "key = value" just as kDefaultFile spells it.
    const std::string script =
        "import configparser\n"
        "p = configparser.ConfigParser(delimiters=('=',), interpolation=None, strict=True)\n"
        "p.optionxform = str\n"
        "p.read('" +
        IniPath() +
        "', encoding='utf-8')\n"
        "print(len(p.sections()), sum(len(p[s]) for s in p.sections()))\n"
        "for s in p.sections():\n"
        "    for k in p[s]:\n"
        "        print(k, '=', p[s][k])\n";
    const TOOL_RESULT python = RunPython(m_Folder, script);
    ASSERT_TRUE(python.Ok()) << python.output;
    const std::string& output = python.output;
    std::vector<std::string> lines = SplitLines(output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "5 64");
    std::vector<std::string> keyLines;
    for (const std::string& line : kDefaultFile)
    {
        // Python prints the keys alone, so blank lines and section headers are left out. The test
        // for an empty line comes first, before line[0] is looked at.
        if (!line.empty() && line[0] != '[')
            keyLines.push_back(line);
    }
    // Entry 0 holds the counts, so the keys start at entry 1. Whole lists are compared, so order
    // matters too.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), keyLines);
}
