#pragma once
// Shared pieces of the front-end tests: settings reset to the values the tests
// assume, fixture ROM folders with small monitors, a main frame on the null
// sound device, and waiting while the event loop runs.
#include "program/MainFrame.h"
#include "settings/Config.h"
#include "sound/NullWaveDevice.h"
#include "support/BoardFixture.h"
#include "support/Patience.h"

#include <QApplication>
#include <QElapsedTimer>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qxtest
{
// Runs the event loop until pred holds; false when it did not within the guard
// (a test that would otherwise hang fails instead).
inline bool WaitUntil(const std::function<bool()>& pred, int guardMs = kHangLimitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred())
    {
        if (timer.elapsed() > guardMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The folder without its closing "/", as a folder name is passed around the front end.
inline QString FolderName(const CTempFolder& dir)
{
    QString name = QString::fromStdString(dir.Path());
    name.chop(1);
    return name;
}

// A folder only the user can enter, as the runtime folder is.
struct PrivateDir
{
    PrivateDir() { ::chmod(dir.Path().c_str(), 0700); }
    // Named as the runtime folder is: without the closing "/".
    QString Path() const { return FolderName(dir); }
    CTempFolder dir;
};

// Ends the test program with a message when it is still alive after the time:
// for a case that may hang where no event loop runs any more (a wait for a
// thread that waits for this one), which WaitUntil cannot catch.
class Watchdog
{
public:
    Watchdog(std::string what, std::chrono::seconds limit) : m_What(std::move(what))
    {
        m_Thread = std::thread(
            [this, limit]
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                if (!m_Done.wait_for(lock, limit, [this] { return m_bDisarmed; }))
                {
                    std::fprintf(stderr, "watchdog: %s hangs\n", m_What.c_str());
                    std::abort();
                }
            });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_bDisarmed = true;
        }
        m_Done.notify_all();
        m_Thread.join();
    }

private:
    std::string m_What;
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_bDisarmed = false;
    std::thread m_Thread;
};

// The settings the frame reads, as a fresh file would have them, with the
// model of row 0.
inline void ResetFrontendSettings()
{
    g_Config.m_strModel = g_Configurations[0].strName;
    g_Config.m_nFDDType = FDD_NONE;
    g_Config.m_nCpuFrequency = 0;
    g_Config.m_dCpuSpeed = 1.0;
    g_Config.m_nRegistersDumpInterval = 0;
    g_Config.m_nSoundVolume = 19660;
    g_Config.m_bPauseCPUAfterStart = false;
    g_Config.m_bShowAccessViolationDialog = false;
    g_Config.m_bFullscreenMode = false;
    g_Config.m_bColorMode = true;
    g_Config.m_bAdaptBWMode = true;
    g_Config.m_bShowPerformance = true;
}

// The settings' folders as they were when it was made, put back when it goes:
// a fixture holds one (as its first member) around tests that point the
// folders into their own temporary folder.
class CSavedFolders
{
public:
    CSavedFolders()
        : m_Folders{g_Config.m_strProgramDir,   g_Config.m_strToolsDir, g_Config.m_strMemoryDir,
                    g_Config.m_strUserSavesDir, g_Config.m_strTapesDir, g_Config.m_strScriptsDir}
    {
    }
    ~CSavedFolders()
    {
        g_Config.m_strProgramDir = m_Folders[0];
        g_Config.m_strToolsDir = m_Folders[1];
        g_Config.m_strMemoryDir = m_Folders[2];
        g_Config.m_strUserSavesDir = m_Folders[3];
        g_Config.m_strTapesDir = m_Folders[4];
        g_Config.m_strScriptsDir = m_Folders[5];
    }
    CSavedFolders(const CSavedFolders&) = delete;
    CSavedFolders& operator=(const CSavedFolders&) = delete;

private:
    std::string m_Folders[6];
};

// Monitor words at 0100000, padded to an 8 KB image.
inline std::vector<uint8_t> MonitorImage(const std::vector<uint16_t>& words)
{
    return WordsToBytes(words, 8192);
}

// Fills video memory (040000-077777) with three bands: 80 lines of colour 1,
// 80 of colour 2, 96 of colour 3, then waits in a loop.
inline std::vector<uint16_t> BandsMonitor()
{
    return {
        012706, 001000,                          // MOV #1000, SP
        012700, 040000,                          // MOV #40000, R0
        012701, 005000, 012720, 052525,  077103, // 80 lines of 052525
        012701, 005000, 012720, 0125252, 077103, // 80 lines of 0125252
        012701, 006000, 012720, 0177777, 077103, // 96 lines of 0177777
        000777,                                  // BR .
    };
}

// Writes to its own ROM at once: a memory-access exception on the first frame.
inline std::vector<uint16_t> RomWriterMonitor()
{
    return {012706, 001000, 005037, 0100000, 000777}; // MOV #1000,SP; CLR @#100000; BR .
}

// Reads one program through the monitor's tape routine, then waits in a loop:
// MOV #1000,SP; MOV #110000,R1; JSR PC,@#116076; BR . — the parameter block
// lies in the image at 0110000 (a read, the name blank-padded), and the routine
// at 0116076 only returns. With an empty name the routine asks for a file.
inline std::vector<uint16_t> TapeReaderMonitor(const std::string& name)
{
    std::vector<uint16_t> words = {012706, 001000, 012701, 0110000, 004737, 0116076, 000777};
    words.resize((0110000 - 0100000) / 2, 0);
    std::string padded = name;
    padded.resize(16, name.empty() ? '\0' : ' ');
    words.push_back(3); // command 3, result byte 0
    words.insert(words.end(), {0, 0});
    for (size_t i = 0; i < 16; i += 2)
        words.push_back(static_cast<uint16_t>(uint8_t(padded[i]) | (uint8_t(padded[i + 1]) << 8)));
    words.resize((0116076 - 0100000) / 2, 0);
    words.push_back(000207); // RTS PC
    return words;
}

inline void AddBaseRomsWith(CFixtureRoms& roms, const std::vector<uint16_t>& monitor)
{
    roms.Add("QX10 Monitor", MonitorImage(monitor));
    roms.Add("QX10 Basic1", std::vector<uint8_t>(8192, 0));
    roms.Add("QX10 Basic2", std::vector<uint8_t>(8192, 0));
    roms.Add("QX10 Basic3", std::vector<uint8_t>(8192, 0));
}

// A main frame on the null sound device with its window state in a temporary
// folder.
inline std::unique_ptr<CMainFrame> MakeFrame(CUiMessageBoxHost* pHost, const CTempFolder& dir)
{
    MAIN_FRAME_OPTIONS options;
    options.makeWaveDevice = [] { return std::make_unique<CNullWaveDevice>(); };
    options.strUiStateFile = QString::fromStdString((dir / "Workspace.ini").string());
    return std::make_unique<CMainFrame>(pHost, options);
}
} // namespace qxtest
