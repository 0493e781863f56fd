#pragma once
// The main window of a front-end test, set up and torn down the one way that
// works: the settings as a fresh file has them (and the folders put back
// afterwards), a ROM folder of fixture images with the monitor the test
// chooses, the core's boxes recorded and answered by a script, and the window
// made when the test first asks for it, on the null sound device with its
// window state in the test's folder. The window, with its emulation thread, goes
// before the settings are reset and before the boxes' hosts and the ROM folder
// it reads. The board is read and changed between two frames of its thread,
// never while it runs.
//
//   class MyTest : public qxtest::CMainWindowTest<> { ... };
//   class MyTableTest : public qxtest::CMainWindowTest<::testing::TestWithParam<CASE>> { ... };
#include "program/MainFrame.h"
#include "session/UiMessageBoxHost.h"
#include "settings/Config.h"
#include "shell/SingleInstance.h"
#include "sound/NullWaveDevice.h"
#include "support/BoardFixture.h"
#include "support/Patience.h"
#include "support/RecordingMessageBoxHost.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// The settings' folders as they were when it was made, put back when it goes.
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

// The QX-0010-01's images: the monitor of the words, and empty BASIC pages.
inline void AddBaseRomsWith(CFixtureRoms& roms, const std::vector<uint16_t>& monitor)
{
    roms.Add("QX10 Monitor", MonitorImage(monitor));
    roms.Add("QX10 Basic1", std::vector<uint8_t>(8192, 0));
    roms.Add("QX10 Basic2", std::vector<uint8_t>(8192, 0));
    roms.Add("QX10 Basic3", std::vector<uint8_t>(8192, 0));
}

// A main frame on the null sound device with its window state in a folder,
// with the one-instance lock given (none: it runs alone).
inline std::unique_ptr<CMainFrame> MakeFrame(CUiMessageBoxHost* pHost, const CTempFolder& dir,
                                             std::shared_ptr<CSingleInstance> pInstance = {})
{
    MAIN_FRAME_OPTIONS options;
    options.makeWaveDevice = [] { return std::make_unique<CNullWaveDevice>(); };
    options.strUiStateFile = QString::fromStdString((dir / "Workspace.ini").string());
    options.pInstance = std::move(pInstance);
    return std::make_unique<CMainFrame>(pHost, options);
}

// The pieces of a main-window test, for a test that sets itself up by hand (a
// child run under a virtual X server); a gtest fixture derives from
// CMainWindowTest below.
class CMainWindowKit
{
public:
    CMainWindowKit()
    {
        ResetFrontendSettings();
        AddBaseRomsWith(m_Roms, BandsMonitor());
    }
    virtual ~CMainWindowKit() { CloseFrame(); }
    CMainWindowKit(const CMainWindowKit&) = delete;
    CMainWindowKit& operator=(const CMainWindowKit&) = delete;

    // The monitor the next board loads (the banded picture until then).
    void UseMonitor(const std::vector<uint16_t>& words) { m_Roms.Add("QX10 Monitor", MonitorImage(words)); }

    // The window, made (not created) when first asked for.
    CMainFrame& Frame()
    {
        if (!m_pFrame)
            m_pFrame = MakeFrame(&m_Host, m_Dir, m_pInstance);
        return *m_pFrame;
    }
    // The window made and created: its bars, panes and first board, running.
    CMainFrame& CreatedFrame()
    {
        EXPECT_TRUE(Frame().Create());
        return *m_pFrame;
    }
    // A window of its own: the one before it closed and gone first.
    CMainFrame& NewFrame()
    {
        m_pFrame.reset();
        return CreatedFrame();
    }
    // The window gone (with its thread), then the settings as a fresh file
    // has them: the one order in which nothing reads what is going.
    void CloseFrame()
    {
        m_pFrame.reset();
        ResetFrontendSettings();
    }

    // --- Between two frames ---

    // fn with the board, run between two frames of the emulation thread (at
    // once when none runs); false when there is no board or the thread
    // stopped before fn ran.
    bool AtFrameBoundary(const std::function<void(CMotherBoard&)>& fn)
    {
        CMotherBoard* pBoard = Frame().Board();
        if (!pBoard)
            return false;
        // The work holds its own copies: the thread reads nothing of this frame's stack.
        return Frame().Session().EmulationThread().RunAtFrameBoundary([pBoard, fn] { fn(*pBoard); });
    }
    // A word of the machine, read without side effects between two frames.
    uint16_t Word(uint16_t address)
    {
        uint16_t value = 0;
        EXPECT_TRUE(AtFrameBoundary([&](CMotherBoard& board) { value = board.PeekWord(address); }));
        return value;
    }
    // A register of the processor (0-7, 8: the PSW), read between two frames.
    uint16_t Register(int n)
    {
        uint16_t value = 0;
        EXPECT_TRUE(AtFrameBoundary([&](CMotherBoard& board)
                                    { value = n == 8 ? board.Cpu().m_nPSW : board.Cpu().m_R[n & 7]; }));
        return value;
    }
    // Runs the event loop until n more frames have run.
    bool WaitForFrames(uint64_t n)
    {
        const uint64_t start = Frame().Session().EmulationThread().GetFrameCount();
        return WaitUntil([&] { return Frame().Session().EmulationThread().GetFrameCount() >= start + n; });
    }

    // Destroyed last: the folders go back after everything else.
    CSavedFolders m_SavedFolders;
    CTempFolder m_Dir;
    CFixtureRoms m_Roms;
    // The core's boxes, answered by script; the frame's own host is installed
    // only where a test wants real boxes (m_Boxes.reset(); m_Host.Install()).
    std::optional<CRecordingMessageBoxHost> m_Boxes{std::in_place};
    CUiMessageBoxHost m_Host;
    // The one-instance lock the next window is made with (none: it runs alone).
    std::shared_ptr<CSingleInstance> m_pInstance;
    std::unique_ptr<CMainFrame> m_pFrame;
};

// A gtest fixture (Base: ::testing::Test, or ::testing::TestWithParam<T>) with
// a main window. A fixture that overrides TearDown calls this one first, so
// that the window goes before the fixture's own members.
template <class Base = ::testing::Test>
class CMainWindowTest : public Base, public CMainWindowKit
{
protected:
    void TearDown() override { CloseFrame(); }
};
} // namespace qxtest
