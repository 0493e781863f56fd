#pragma once
// The emulator's settings: one object, g_Config, read from "qx.ini" at
// start-up (in the program's folder, or where SetFolders says), read and
// changed in place by the rest of the emulator, and written back at exit.
#include "settings/Configurations.h"
#include "settings/Ini.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The ROM images, in the order of the "Rom modules" section.
enum ROM_MODULE : int
{
    ROM_QX10_MONITOR,
    ROM_QX10_FOCAL,
    ROM_QX10_MSTD,
    ROM_QX10_BASIC1,
    ROM_QX10_BASIC2,
    ROM_QX10_BASIC3,
    ROM_QX11_MONITOR_BOS,
    ROM_QX11_MONITOR_EXT,
    ROM_QX11_MSTD,
    ROM_QX11_BASIC1,
    ROM_QX11_BASIC2,
    ROM_QX11_BASIC3,
    ROM_QX11M_MONITOR_BOS,
    ROM_QX11M_MONITOR_EXT,
    ROM_QX11M_MSTD,
    ROM_QX11M_BASIC1,
    ROM_QX11M_BASIC2,
    ROM_QX11M_BASIC3,
    ROM_FDD_KNGMD,
    ROM_FDD_A16M,
    ROM_FDD_SMK512,
    ROM_MODULE_COUNT
};

struct ROM_MODULE_INFO
{
    int nKeyId;                 // string id of the key ("QX10 Monitor" ...)
    const char* strDefaultFile; // what a fresh settings file names
};
extern const ROM_MODULE_INFO g_RomModules[ROM_MODULE_COUNT];

class CConfig
{
public:
    CConfig() = default;
    virtual ~CConfig();
    CConfig(const CConfig&) = delete;
    CConfig& operator=(const CConfig&) = delete;

    // Where the file lives and what its folder names are taken below, when not
    // the program folder (an installed program keeps them in the user's folders);
    // an empty name keeps the program folder. Before InitConfig.
    void SetFolders(const std::string& settingsDir, const std::string& dataDir);
    // Finds the program folder, writes a file of defaults when there is no file
    // yet (an existing one that cannot be read is left alone), and loads it. False
    // when a file is there but could not be read: the program runs on defaults, and
    // GetErrorText says so for the user.
    [[nodiscard]] bool InitConfig(const std::string& fileName);
    void LoadConfig();
    // Puts the values into the file's lists and writes the file. The ROM and
    // folder keys are not touched: the file keeps what the user wrote there.
    // False when the file, or a value in it, could not be written: GetErrorText
    // names the file and why.
    [[nodiscard]] bool SaveConfig();
    // Replaces the lists with a complete set of defaults and writes them. A file
    // that cannot be written is left to the save at exit, which says so.
    void DefaultConfig();
    // SaveConfig, then frees the lists; its result. Called once at exit (the
    // destructor calls it when nobody did, and says a failure on the standard
    // error); later calls do nothing and succeed.
    [[nodiscard]] bool UnInitConfig();
    // What the last failed InitConfig or SaveConfig means for the user, naming the
    // file and the reason; empty after a success.
    const std::string& GetErrorText() const { return m_strErrorText; }

    // The program folder, ending in "/".
    std::string GetProgramDir();
    // The folder of "qx.ini" and the one its folder names are taken below, each
    // ending in "/": the program folder unless SetFolders said otherwise.
    std::string GetSettingsDir();
    std::string GetDataDir();
    // Makes the ROM folder, then checks the images the configured model
    // ("QX Model"; row 0 when it names none) loads: true when each is a readable
    // file; otherwise one error box names every missing one (an entry without a
    // file name by its key) and the folder, and says the program cannot start.
    [[nodiscard]] bool CheckRomModules();
    // Makes each of the nine folders that is not there yet, so that a dialog
    // opened on one starts there (and the user sees where files of each kind go).
    // One that cannot be made is left to the code that uses it.
    void MakeFolders() const;
    // Before a switch to the row: true when all its images are there (as the boards
    // find them, GetRomSettings); otherwise one error box names every missing file
    // (an entry without a file name by its key) and the folder, says the running
    // machine goes on, and false. Nothing is changed either way. stateFile: the
    // switch is a state file's (loaded on the model of that row), named first.
    [[nodiscard]] static bool CheckRomModulesForSwitch(int row, const std::string& stateFile = {});
    // The ROM modules a configuration row's board loads (row 0 for a row outside).
    static std::vector<ROM_MODULE> RomModulesOf(int row);
    // What the row's board would miss, for a line on the terminal: each image
    // that is not a readable file of the ROM folder by its file name, an entry
    // without a file name by its key in brackets.
    std::vector<std::string> MissingRomNames(int row) const;
    // The row of m_strModel in the configuration table (exact, case-sensitive);
    // false and row 0 when it names none.
    bool FindConfiguration(int& row) const;
    // m_strModel := the row's name; false (nothing changed) for a row outside the table.
    bool SetConfiguration(int row);

    // The ROM file name of a "Rom modules" key; empty for a key that is not one.
    std::string GetRomFileName(std::string_view key) const;
    // Index of a "Rom modules" key, -1 when it is not one.
    static int FindRomModule(std::string_view key);

    // The processor speed factor the settings accept: a missing, zero, negative or
    // not-a-number factor is 1.0; others are held to 0.001 .. 100, so that a board's
    // clock (nominal x factor) stays a sane integer.
    static double CleanCpuSpeed(double speed);
    // "Sound volume" text ("30%") as the wave-output volume 0 .. 65535.
    static int32_t SoundVolumeFromText(std::string_view text);
    static std::string SoundVolumeToText(int32_t volume);

    std::string m_strRomFiles[ROM_MODULE_COUNT]; // relative to m_strRomDir

    // Absolute folders, each ending in one "/".
    std::string m_strProgramDir;     // program files
    std::string m_strToolsDir;       // tool programs
    std::string m_strMemoryDir;      // machine-state files
    std::string m_strUserSavesDir;   // program files saved by the machine
    std::string m_strTapesDir;       // tape files
    std::string m_strScriptsDir;     // script files
    std::string m_strRomDir;         // ROM images
    std::string m_strImgDir;         // floppy and hard-disk images
    std::string m_strScreenshotsDir; // screenshots
    bool m_bUseSavesDir = false;

    std::string m_strModel; // a row name of the configuration table
    uint16_t m_nCpuStartAddress = 0;
    int32_t m_nCpuFrequency = 0;          // Hz of every new board when not 0
    int32_t m_nRegistersDumpInterval = 0; // UI-timer ticks; 0 = never
    int32_t m_nScreenshotNumber = 1;
    int32_t m_nSoundVolume = 19660; // 0 .. 65535
    // "Sound delay": the most sound, in ms, kept queued ahead of the speaker
    // (more is safer on a slow machine); 0 when the file does not say.
    int32_t m_nSoundDelay = 0;
    double m_dCpuSpeed = 1.0; // fraction of the model's nominal clock

    // [Options]. Atomic because the emulation thread reads some of them while the
    // menu commands change them.
    std::atomic<bool> m_bSpeaker{true};
    std::atomic<bool> m_bSpeakerFilter{true};
    std::atomic<bool> m_bCovox{true};
    std::atomic<bool> m_bCovoxFilter{true};
    std::atomic<bool> m_bStereoCovox{false};
    std::atomic<bool> m_bAY8910{true};
    std::atomic<bool> m_bAY8910Filter{true};
    std::atomic<bool> m_bEmulateKeyboard{true};
    std::atomic<bool> m_bJoystick{true};
    std::atomic<bool> m_bColorMode{true};
    std::atomic<bool> m_bAdaptBWMode{true};
    std::atomic<bool> m_bFullscreenMode{false};
    std::atomic<bool> m_bPauseCPUAfterStart{false};
    std::atomic<bool> m_bShowAccessViolationDialog{false};
    std::atomic<bool> m_bEmulateLoadTape{true};
    std::atomic<bool> m_bEmulateSaveTape{true};
    std::atomic<bool> m_bTapeAutoStartDetection{true};
    std::atomic<bool> m_bTapeAutoEndDetection{true};
    std::atomic<bool> m_bShowPerformance{true};
    std::atomic<bool> m_bEmulateFDDIO{true};

    std::string m_strDrives[4]; // image names in m_strImgDir, or "<empty>"
    std::string m_strHdd[2];    // likewise for the two IDE disks

    FDD_TYPE m_nFDDType = FDD_NONE; // of the current configuration; not stored

    CIni m_Ini;
    std::string m_strProgramDirCache;
    std::string m_strSettingsDir; // empty: the program folder
    std::string m_strDataDir;     // empty: the program folder
    std::string m_strIniPath;

private:
    bool m_bInitialised = false;
    std::string m_strErrorText;
};

extern CConfig g_Config;
