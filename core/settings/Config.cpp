#include "settings/Config.h"

#include "common/MessageBox.h"
#include "common/PathHelpers.h"
#include "common/StringTable.h"
#include "common/TextHelpers.h"
#include "settings/RomSettings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

CConfig g_Config;

const ROM_MODULE_INFO g_RomModules[ROM_MODULE_COUNT] = {
    {40083, "qx10_017_mon.rom"},     {40077, "qx10_018_focal.rom"},   {40098, "qx10_019_mstd.rom"},
    {40050, "qx10_106_basic1.rom"},  {40051, "qx10_107_basic2.rom"},  {40087, "qx10_108_basic3.rom"},
    {40156, "qx11_201_bos.rom"},     {40157, "qx11_202_ext.rom"},     {40158, "qx11_203_mstd.rom"},
    {40159, "qx11_198_basic1.rom"},  {40160, "qx11_199_basic2.rom"},  {40161, "qx11_200_basic3.rom"},
    {40047, "qx11m_324_bos.rom"},    {40048, "qx11m_325_ext.rom"},    {40049, "qx11m_330_mstd.rom"},
    {40045, "qx11m_327_basic1.rom"}, {40162, "qx11m_328_basic2.rom"}, {40046, "qx11m_329_basic3.rom"},
    {40073, "DISK_327v12.ROM"},      {40074, "DISK_A16M_v2.41.rom"},  {40075, "DISK_SMK512_v2.05.rom"},
};

namespace
{
struct FOLDER_INFO
{
    int nKeyId;
    const char* strDefault;
    std::string CConfig::*pField;
};

const FOLDER_INFO kFolders[] = {
    {40086, "Bin", &CConfig::m_strProgramDir},
    {40099, "Tools", &CConfig::m_strToolsDir},
    {40081, "Memory", &CConfig::m_strMemoryDir},
    {40092, "UserSaves", &CConfig::m_strUserSavesDir},
    {40097, "Tapes", &CConfig::m_strTapesDir},
    {40093, "Scripts", &CConfig::m_strScriptsDir},
    {40088, "ROM", &CConfig::m_strRomDir},
    {40079, "Img", &CConfig::m_strImgDir},
    {40151, "Screenshots", &CConfig::m_strScreenshotsDir},
};

struct OPTION_INFO
{
    int nKeyId;
    bool bMissing;     // the value of a key that is not in the file
    bool bDefaultFile; // what a fresh file holds
    std::atomic<bool> CConfig::*pField;
};

const OPTION_INFO kOptions[] = {
    {40095, true, true, &CConfig::m_bSpeaker},
    {40096, true, true, &CConfig::m_bSpeakerFilter},
    {40056, true, false, &CConfig::m_bCovox},
    {40057, true, true, &CConfig::m_bCovoxFilter},
    {40058, false, false, &CConfig::m_bStereoCovox},
    {40043, true, true, &CConfig::m_bAY8910},
    {40044, true, true, &CConfig::m_bAY8910Filter},
    {40052, true, true, &CConfig::m_bEmulateKeyboard},
    {40080, true, true, &CConfig::m_bJoystick},
    {40055, true, true, &CConfig::m_bColorMode},
    {40054, true, true, &CConfig::m_bAdaptBWMode},
    {40078, false, false, &CConfig::m_bFullscreenMode},
    {40085, false, false, &CConfig::m_bPauseCPUAfterStart},
    {40040, false, false, &CConfig::m_bShowAccessViolationDialog},
    {40070, true, true, &CConfig::m_bEmulateLoadTape},
    {40071, true, true, &CConfig::m_bEmulateSaveTape},
    {40041, true, true, &CConfig::m_bTapeAutoStartDetection},
    {40042, true, true, &CConfig::m_bTapeAutoEndDetection},
    {40094, true, true, &CConfig::m_bShowPerformance},
    {40153, true, true, &CConfig::m_bEmulateFDDIO},
};

constexpr int kDriveKeys[4] = {40065, 40066, 40067, 40068};
constexpr int kHddKeys[2] = {IDS_KEY_HDD0, IDS_KEY_HDD1};

constexpr double kMinCpuSpeed = 0.001;
constexpr double kMaxCpuSpeed = 100.0;

const std::string& EmptyDriveName()
{
    static const auto* name = new std::string(g_DriveNames[DRIVE_NAME_EMPTY]);
    return *name;
}

// True for a regular file that opens for reading.
bool CanOpenFile(const std::string& path)
{
    // O_NONBLOCK: a named pipe would otherwise hold the start until someone writes to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}
} // namespace

CConfig::~CConfig()
{
    // Only when the program did not end through UnInitConfig (which its caller
    // reports): at static destruction the standard error is all there is.
    if (!UnInitConfig())
        std::fprintf(stderr, "%s\n", m_strErrorText.c_str());
}

std::string CConfig::GetProgramDir()
{
    if (m_strProgramDirCache.empty())
        m_strProgramDirCache = GetProgramFolder();
    return m_strProgramDirCache;
}

void CConfig::SetFolders(const std::string& settingsDir, const std::string& dataDir)
{
    m_strSettingsDir = settingsDir;
    EnsureTrailingBackslash(m_strSettingsDir);
    m_strDataDir = dataDir;
    EnsureTrailingBackslash(m_strDataDir);
}

std::string CConfig::GetSettingsDir()
{
    return m_strSettingsDir.empty() ? GetProgramDir() : m_strSettingsDir;
}

std::string CConfig::GetDataDir()
{
    return m_strDataDir.empty() ? GetProgramDir() : m_strDataDir;
}

bool CConfig::InitConfig(const std::string& fileName)
{
    m_strIniPath = GetSettingsDir() + fileName;
    m_Ini.m_strFileName = m_strIniPath;
    m_bInitialised = true;
    m_strErrorText.clear();

    const int fd = ::open(m_strIniPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    else if (errno == ENOENT)
        DefaultConfig();
    LoadConfig();
    // A file that is there but cannot be read keeps the user's settings: the
    // program runs on defaults and leaves it alone, and the user is told why the
    // settings are not theirs.
    struct stat st;
    if (m_Ini.m_nError != INI_ERROR_READ || ::lstat(m_strIniPath.c_str(), &st) != 0)
        return true;
    m_strErrorText = FormatQxString(IDS_SETTINGS_NOT_READ, "'" + m_strIniPath + "'") + "\n" +
                     m_Ini.GetReadError() + "\n\n" + LoadQxString(IDS_SETTINGS_DEFAULTS);
    return false;
}

void CConfig::LoadConfig()
{
    for (int i = 0; i < ROM_MODULE_COUNT; i++)
        m_strRomFiles[i] =
            m_Ini.GetValueString(IDS_SECTION_ROM_MODULES, g_RomModules[i].nKeyId, std::string());

    // Relative to the program folder, or to the user's data folder of an installed program.
    const std::string dataDir = GetDataDir();
    for (const FOLDER_INFO& folder : kFolders)
    {
        const std::string value =
            m_Ini.GetValueString(IDS_SECTION_DIRECTORIES, folder.nKeyId, folder.strDefault);
        this->*folder.pField = JoinFolder(dataDir, value);
    }
    m_bUseSavesDir = m_Ini.GetValueBool(IDS_SECTION_DIRECTORIES, IDS_KEY_USE_SAVES_DIRECTORY, false);

    m_strModel = m_Ini.GetValueString(IDS_SECTION_PARAMETERS, IDS_KEY_QX_MODEL, g_Configurations[0].strName);
    m_nCpuStartAddress = m_Ini.GetValueOctal();
    m_nCpuFrequency = m_Ini.GetValueInt(IDS_KEY_CPU_FREQUENCY, 0);
    if (m_nCpuFrequency < 0)
        m_nCpuFrequency = 0; // a negative clock would make every frame's budget negative
    m_nRegistersDumpInterval = m_Ini.GetValueInt(IDS_KEY_REGISTERS_DUMP_INTERVAL, 0);
    m_dCpuSpeed = CleanCpuSpeed(m_Ini.GetValueDouble(1.0));
    m_nScreenshotNumber = m_Ini.GetValueInt(IDS_KEY_SCREENSHOT_NUMBER, 1);
    m_nSoundVolume =
        SoundVolumeFromText(m_Ini.GetValueString(IDS_SECTION_PARAMETERS, IDS_KEY_SOUND_VOLUME, "30%"));
    std::string delay;
    m_nSoundDelay = m_Ini.FindValue(IDS_SECTION_PARAMETERS, IDS_KEY_SOUND_DELAY, delay)
                        ? std::max<int32_t>(ParseDecimalInt(delay), 0)
                        : 0;

    for (const OPTION_INFO& option : kOptions)
        this->*option.pField = m_Ini.GetValueBool(IDS_SECTION_OPTIONS, option.nKeyId, option.bMissing);
    // The AY chip and the Covox share the port; the chip wins.
    if (m_bAY8910)
        m_bCovox = false;

    for (int i = 0; i < 4; i++)
        m_strDrives[i] = m_Ini.GetValueString(IDS_SECTION_DRIVES, kDriveKeys[i], EmptyDriveName());
    for (int i = 0; i < 2; i++)
        m_strHdd[i] = m_Ini.GetValueString(IDS_SECTION_DRIVES, kHddKeys[i], EmptyDriveName());
}

bool CConfig::SaveConfig()
{
    // A value the text file cannot hold as it is (a drive's file name that is not
    // UTF-8, or holds a line break) is refused by the lists and would be lost
    // without a word: its key is noted.
    std::string refused;
    auto store = [this, &refused](int sectionId, int keyId, const std::string& value)
    {
        std::string stored;
        if (!m_Ini.SetValueString(sectionId, keyId, value) &&
            !(m_Ini.FindValue(sectionId, keyId, stored) && stored == value))
            refused += FormatQxString(IDS_SETTING_NOT_STORED, LoadQxString(keyId)) + "\n";
    };
    m_Ini.SetValueBool(IDS_SECTION_DIRECTORIES, IDS_KEY_USE_SAVES_DIRECTORY, m_bUseSavesDir);
    store(IDS_SECTION_PARAMETERS, IDS_KEY_QX_MODEL, m_strModel);
    m_Ini.SetValueOctal(m_nCpuStartAddress);
    m_Ini.SetValueInt(IDS_KEY_CPU_FREQUENCY, m_nCpuFrequency);
    m_Ini.SetValueInt(IDS_KEY_REGISTERS_DUMP_INTERVAL, m_nRegistersDumpInterval);
    m_Ini.SetValueDouble(m_dCpuSpeed);
    m_Ini.SetValueInt(IDS_KEY_SCREENSHOT_NUMBER, m_nScreenshotNumber);
    store(IDS_SECTION_PARAMETERS, IDS_KEY_SOUND_VOLUME, SoundVolumeToText(m_nSoundVolume));
    for (const OPTION_INFO& option : kOptions)
        m_Ini.SetValueBool(IDS_SECTION_OPTIONS, option.nKeyId, this->*option.pField);
    for (int i = 0; i < 4; i++)
        store(IDS_SECTION_DRIVES, kDriveKeys[i], m_strDrives[i]);
    for (int i = 0; i < 2; i++)
        store(IDS_SECTION_DRIVES, kHddKeys[i], m_strHdd[i]);
    const bool written = m_Ini.WriteFile();
    if (written && refused.empty())
    {
        m_strErrorText.clear();
        return true;
    }
    m_strErrorText = FormatQxString(IDS_SETTINGS_NOT_SAVED, "'" + m_strIniPath + "'") + "\n";
    if (!written)
        m_strErrorText += m_Ini.GetWriteError() + "\n\n" + LoadQxString(IDS_SETTINGS_LOST);
    else
        m_strErrorText += refused;
    return false;
}

void CConfig::DefaultConfig()
{
    m_Ini.Discard();
    for (const ROM_MODULE_INFO& rom : g_RomModules)
        m_Ini.SetValueString(IDS_SECTION_ROM_MODULES, rom.nKeyId, rom.strDefaultFile);
    for (const FOLDER_INFO& folder : kFolders)
        m_Ini.SetValueString(IDS_SECTION_DIRECTORIES, folder.nKeyId, folder.strDefault);
    m_Ini.SetValueBool(IDS_SECTION_DIRECTORIES, IDS_KEY_USE_SAVES_DIRECTORY, false);

    m_Ini.SetValueString(IDS_SECTION_PARAMETERS, IDS_KEY_QX_MODEL, g_Configurations[0].strName);
    m_Ini.SetValueOctal(0);
    m_Ini.SetValueInt(IDS_KEY_CPU_FREQUENCY, 0);
    m_Ini.SetValueInt(IDS_KEY_REGISTERS_DUMP_INTERVAL, 10);
    m_Ini.SetValueDouble(1.0);
    m_Ini.SetValueInt(IDS_KEY_SCREENSHOT_NUMBER, 1);
    m_Ini.SetValueString(IDS_SECTION_PARAMETERS, IDS_KEY_SOUND_VOLUME, "30%");

    for (const OPTION_INFO& option : kOptions)
        m_Ini.SetValueBool(IDS_SECTION_OPTIONS, option.nKeyId, option.bDefaultFile);
    for (int key : kDriveKeys)
        m_Ini.SetValueString(IDS_SECTION_DRIVES, key, EmptyDriveName());
    for (int key : kHddKeys)
        m_Ini.SetValueString(IDS_SECTION_DRIVES, key, EmptyDriveName());
    // A folder that does not take the file: the program runs on these defaults,
    // and the save at exit tries again and reports.
    (void)m_Ini.WriteFile();
}

bool CConfig::UnInitConfig()
{
    if (!m_bInitialised)
        return true;
    m_bInitialised = false;
    const bool saved = SaveConfig();
    // Written already, or not to be written again.
    m_Ini.Discard();
    return saved;
}

std::vector<ROM_MODULE> CConfig::RomModulesOf(int row)
{
    if (row < 0 || row >= CONFIGURATION_COUNT)
        row = 0;
    const CONFIGURATION_INFO& config = g_Configurations[row];
    std::vector<ROM_MODULE> modules;
    switch (config.nBoardType)
    {
    case BOARD_10_MSTD:
        modules = {ROM_QX10_MONITOR, ROM_QX10_FOCAL, ROM_QX10_MSTD};
        break;
    case BOARD_10_EXT32:
        modules = {ROM_QX10_MONITOR};
        break;
    case BOARD_11:
    case BOARD_11_FDD:
        modules = {ROM_QX11_BASIC1,      ROM_QX11_BASIC2,      ROM_QX11_BASIC3,
                   ROM_QX11_MONITOR_EXT, ROM_QX11_MONITOR_BOS, ROM_QX11_MSTD};
        break;
    case BOARD_11M:
    case BOARD_11M_FDD:
        modules = {ROM_QX11M_BASIC1,      ROM_QX11M_BASIC2,      ROM_QX11M_BASIC3,
                   ROM_QX11M_MONITOR_EXT, ROM_QX11M_MONITOR_BOS, ROM_QX11M_MSTD};
        break;
    default: // the base board and its floppy variant
        modules = {ROM_QX10_MONITOR, ROM_QX10_BASIC1, ROM_QX10_BASIC2, ROM_QX10_BASIC3};
        break;
    }
    if (config.nFDDType == FDD_KNGMD)
        modules.push_back(ROM_FDD_KNGMD);
    else if (config.nFDDType == FDD_A16M)
        modules.push_back(ROM_FDD_A16M);
    else if (config.nFDDType == FDD_SMK512)
        modules.push_back(ROM_FDD_SMK512);
    return modules;
}

namespace
{
// The images of the row that are not readable files, in load order, and each line
// that names one: an entry without a file name is named by its key (its path would be
// the ROM folder itself, which tells the user nothing), others by their path after the
// text of lineId.
std::string MissingRomLines(int row, const std::string& folder,
                            const std::function<std::string(const std::string&)>& fileOfKey, int lineId)
{
    std::string lines;
    for (ROM_MODULE module : CConfig::RomModulesOf(row))
    {
        const std::string& key = LoadQxString(g_RomModules[module].nKeyId);
        const std::string file = fileOfKey(key);
        if (file.empty())
        {
            lines += FormatQxString(IDS_ROM_NO_FILE_NAME, key) + "\n";
            continue;
        }
        const std::string path = folder + file;
        if (!CanOpenFile(path))
            lines += LoadQxString(lineId) + " '" + path + "'\n";
    }
    return lines;
}
} // namespace

std::vector<std::string> CConfig::MissingRomNames(int row) const
{
    std::vector<std::string> names;
    for (ROM_MODULE module : RomModulesOf(row))
    {
        const std::string& key = LoadQxString(g_RomModules[module].nKeyId);
        const std::string file = GetRomFileName(key);
        if (file.empty())
            names.push_back("[" + key + "]");
        else if (!CanOpenFile(m_strRomDir + file))
            names.push_back(file);
    }
    return names;
}

bool CConfig::CheckRomModules()
{
    // The folder is made so that a first start shows the user where the
    // images go; a folder that cannot be made is named all the same.
    std::error_code error;
    if (!m_strRomDir.empty())
        std::filesystem::create_directories(m_strRomDir, error);

    int row = 0;
    // A model that names no row is the first one's, as the board built later is.
    (void)FindConfiguration(row);
    const std::string missing = MissingRomLines(
        row, m_strRomDir, [this](const std::string& key) { return GetRomFileName(key); }, IDS_ROM_MISSING);
    if (missing.empty())
        return true;
    // One message for the lot: a box per file would be a score of boxes on a
    // first start, and the user needs all the names at once anyway.
    QxMessageBox(FormatQxString(IDS_ROM_CHECK_HEAD, g_Configurations[row].strName) + "\n\n" + missing + "\n" +
                     FormatQxString(IDS_ROM_CHECK_FOLDER, m_strRomDir) + "\n\n" +
                     LoadQxString(IDS_ROM_CHECK_END),
                 MB_OK | MB_ICONERROR);
    return false;
}

void CConfig::MakeFolders() const
{
    for (const std::string* folder :
         {&m_strProgramDir, &m_strToolsDir, &m_strMemoryDir, &m_strUserSavesDir, &m_strTapesDir,
          &m_strScriptsDir, &m_strRomDir, &m_strImgDir, &m_strScreenshotsDir})
    {
        std::error_code error;
        if (!folder->empty())
            std::filesystem::create_directories(*folder, error);
    }
}

bool CConfig::CheckRomModulesForSwitch(int row, const std::string& stateFile)
{
    if (row < 0 || row >= CONFIGURATION_COUNT)
        return false;
    CRomSettings& roms = GetRomSettings();
    const std::string folder = roms.GetRomFolder();
    const std::string missing = MissingRomLines(
        row, folder, [&roms](const std::string& key) { return roms.GetRomFileName(key); },
        IDS_CANNOT_OPEN_FILE);
    if (missing.empty())
        return true;
    // Every file at once, as at the start: the user fixes the folder once, not
    // one box per try.
    const std::string head = stateFile.empty()
                                 ? std::string()
                                 : FormatQxString(IDS_ROM_SWITCH_STATE, "\"" + stateFile + "\"") + "\n";
    QxMessageBox(head + FormatQxString(IDS_ROM_SWITCH_HEAD, g_Configurations[row].strName) + "\n\n" +
                     missing + "\n" + FormatQxString(IDS_ROM_CHECK_FOLDER, folder) + "\n\n" +
                     LoadQxString(IDS_ROM_SWITCH_END),
                 MB_OK | MB_ICONERROR);
    return false;
}

bool CConfig::FindConfiguration(int& row) const
{
    for (int i = 0; i < CONFIGURATION_COUNT; i++)
    {
        if (m_strModel == g_Configurations[i].strName)
        {
            row = i;
            return true;
        }
    }
    row = 0;
    return false;
}

bool CConfig::SetConfiguration(int row)
{
    if (row < 0 || row >= CONFIGURATION_COUNT)
        return false;
    m_strModel = g_Configurations[row].strName;
    return true;
}

int CConfig::FindRomModule(std::string_view key)
{
    for (int i = 0; i < ROM_MODULE_COUNT; i++)
    {
        if (LoadQxString(g_RomModules[i].nKeyId) == key)
            return i;
    }
    return -1;
}

std::string CConfig::GetRomFileName(std::string_view key) const
{
    const int index = FindRomModule(key);
    return index < 0 ? std::string() : m_strRomFiles[index];
}

double CConfig::CleanCpuSpeed(double speed)
{
    if (std::isnan(speed) || speed <= 0.0)
        return 1.0;
    if (speed < kMinCpuSpeed)
        return kMinCpuSpeed;
    if (speed > kMaxCpuSpeed)
        return kMaxCpuSpeed;
    return speed;
}

int32_t CConfig::SoundVolumeFromText(std::string_view text)
{
    const int64_t volume = int64_t{ParseDecimalInt(text)} * 65535 / 100;
    // A volume past 65535 would spill into the other channel of the wave device.
    if (volume < 0)
        return 0;
    return volume > 65535 ? 65535 : static_cast<int32_t>(volume);
}

std::string CConfig::SoundVolumeToText(int32_t volume)
{
    const int percent = static_cast<int>(static_cast<double>(volume) * 100 / 65535 + 0.01);
    return std::to_string(percent) + "%";
}
