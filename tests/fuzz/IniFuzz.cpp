// The settings file: any bytes read, written back and read again give the same
// sections, keys, values, comments and unread rest; the settings object reads
// them, and what it writes back reads as the same settings.
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "common/StringTable.h"
#include "settings/Config.h"
#include "settings/Ini.h"

#include <tuple>

using namespace qxfuzz;

namespace
{
using KEYS = std::vector<std::tuple<std::string, std::string, std::string>>;
using LISTS = std::vector<std::pair<std::string, KEYS>>;

LISTS ListsOf(const CIni& ini)
{
    LISTS lists;
    for (const INI_SECTION& section : ini.GetSections())
    {
        KEYS keys;
        for (const INI_KEY& key : section.keys)
            keys.emplace_back(key.strName, key.strValue, key.strComment);
        lists.emplace_back(section.strName, std::move(keys));
    }
    return lists;
}

// Every value the settings object holds, as text.
std::vector<std::string> SettingsOf(CConfig& config)
{
    std::vector<std::string> values(std::begin(config.m_strRomFiles), std::end(config.m_strRomFiles));
    for (const std::string* folder :
         {&config.m_strProgramDir, &config.m_strToolsDir, &config.m_strMemoryDir, &config.m_strUserSavesDir,
          &config.m_strTapesDir, &config.m_strScriptsDir, &config.m_strRomDir, &config.m_strImgDir,
          &config.m_strScreenshotsDir})
        values.push_back(*folder);
    values.push_back(config.m_strModel);
    for (int64_t n : {int64_t{config.m_bUseSavesDir}, int64_t{config.m_nCpuStartAddress},
                      int64_t{config.m_nCpuFrequency}, int64_t{config.m_nRegistersDumpInterval},
                      int64_t{config.m_nScreenshotNumber}, int64_t{config.m_nSoundVolume}})
        values.push_back(std::to_string(n));
    values.push_back(std::to_string(config.m_dCpuSpeed));
    for (const std::atomic<bool>* option : {&config.m_bSpeaker,
                                            &config.m_bSpeakerFilter,
                                            &config.m_bCovox,
                                            &config.m_bCovoxFilter,
                                            &config.m_bStereoCovox,
                                            &config.m_bAY8910,
                                            &config.m_bAY8910Filter,
                                            &config.m_bEmulateKeyboard,
                                            &config.m_bJoystick,
                                            &config.m_bColorMode,
                                            &config.m_bAdaptBWMode,
                                            &config.m_bFullscreenMode,
                                            &config.m_bPauseCPUAfterStart,
                                            &config.m_bShowAccessViolationDialog,
                                            &config.m_bEmulateLoadTape,
                                            &config.m_bEmulateSaveTape,
                                            &config.m_bTapeAutoStartDetection,
                                            &config.m_bTapeAutoEndDetection,
                                            &config.m_bShowPerformance,
                                            &config.m_bEmulateFDDIO})
        values.push_back(option->load() ? "1" : "0");
    values.insert(values.end(), std::begin(config.m_strDrives), std::end(config.m_strDrives));
    values.insert(values.end(), std::begin(config.m_strHdd), std::end(config.m_strHdd));
    return values;
}

// Loads the file into a settings object of its own, saves it back, and gives
// what it held after the load.
std::vector<std::string> LoadAndSave(const std::string& path)
{
    CConfig config;
    config.m_strProgramDirCache = ScratchFolder();
    config.m_Ini.m_strFileName = path;
    config.LoadConfig();
    const std::vector<std::string> values = SettingsOf(config);
    // A value the file cannot hold is refused, and then said: never a silent failure.
    const bool saved = config.SaveConfig();
    QX_FUZZ_CHECK(saved == config.GetErrorText().empty());
    config.m_Ini.Discard();
    return values;
}
} // namespace

QX_FUZZ_TARGET(Ini)
{
    const std::string path = WriteScratchFile("qx.ini", data, size);
    CIni ini;
    ini.m_strFileName = path;
    const bool read = ini.ReadFile();
    if (ini.m_nError == INI_ERROR_READ)
        return; // past the size the reader takes
    const LISTS lists = ListsOf(ini);
    const std::string tail = ini.GetUnreadTail();
    QX_FUZZ_CHECK(read == (ini.m_nError == INI_ERROR_NONE));
    if (!lists.empty())
    {
        const std::string copy = ScratchFolder() + "copy.ini";
        ini.m_strFileName = copy;
        ini.m_nState = INI_STATE_CHANGED;
        QX_FUZZ_CHECK(ini.WriteFile());
        CIni again;
        again.m_strFileName = copy;
        QX_FUZZ_CHECK(again.ReadFile() == read);
        QX_FUZZ_CHECK(ListsOf(again) == lists);
        QX_FUZZ_CHECK(again.GetUnreadTail() == tail);
        again.Discard();
    }
    ini.Discard();

    // The settings object: after one save its values are a fixed point (the
    // first save may normalise them, "1,23456789" to "1,234568e+000").
    LoadAndSave(path);
    const std::vector<std::string> once = LoadAndSave(path);
    const std::vector<std::string> twice = LoadAndSave(path);
    QX_FUZZ_CHECK(once == twice);
}

QX_FUZZ_SEEDS(Ini)
{
    std::vector<std::vector<uint8_t>> seeds;
    // A fresh file of defaults, and one with values the writer has to quote.
    const std::string path = ScratchFolder() + "seed.ini";
    {
        CConfig config;
        config.m_strProgramDirCache = ScratchFolder();
        config.m_Ini.m_strFileName = path;
        config.DefaultConfig();
        seeds.push_back(ReadFileBytes(path));
        config.LoadConfig();
        config.m_strDrives[0] = "game#1;v2.img";
        config.m_strDrives[1] = " padded ";
        config.m_strModel = "QX-0011M_SMK512";
        config.m_dCpuSpeed = 1.5;
        config.m_nSoundVolume = 65535;
        QX_FUZZ_CHECK(config.SaveConfig());
        seeds.push_back(ReadFileBytes(path));
        config.m_Ini.Discard();
    }
    CIni ini;
    ini.m_strFileName = path;
    ini.SetValueString("Options", "Joystick enabled", "Yes");
    ini.SetValueString("Directories", "Tools directory", "My Tools // mine");
    ini.SetValueString("Квадрат", "ключ", "значение \"в кавычках\"");
    QX_FUZZ_CHECK(ini.WriteFile());
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    seeds.push_back(bytes);
    // The same after a malformed section line: the rest stays unread.
    const std::string tail = "[Drives\r\nDrive A: = a.img\r\n";
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    seeds.push_back(bytes);
    ini.Discard();
    return seeds;
}
