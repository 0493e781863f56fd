// A program played into the PC's sound input, as sox makes a cassette player's
// signal of it (44.1 kHz 16-bit stereo, centred on zero, with hiss), read by the
// tape manager through SDL's capture from a file: it is captured, and saved as
// a program file it is the original byte for byte.
#include "FrontendTestSupport.h"
#include "support/Files.h"
#include "support/OutsideTools.h"
#include "support/TapeSignals.h"
#include "support/TempFolder.h"
#include "tapetools/TapeListModel.h"
#include "tapetools/TapeManagerDlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace qxtest;

TEST(TapeCaptureOracleTest, ProgramPlayedThroughTheSoundInputIsSavedByteForByte)
{
    if (!HaveTools("sox"))
        GTEST_SKIP() << "sox is not installed";
    CTempFolder dir("qx-capture-oracle");
    const std::string d = dir.Path();
    std::vector<uint8_t> data(120);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<uint8_t>(i * 97 + 13);
    const std::vector<uint8_t> program = ProgramFileBytes(01750, data);
    WriteFile(d + "GAME.bin", program);

    // Our coder's signal of the program, as a WAV file.
    CTape coder;
    TAPE_RECORD_INFO record;
    ASSERT_TRUE(coder.LoadBinFile(d + "GAME.bin", record));
    ASSERT_TRUE(coder.SaveWaveFile(d + "coded.wav"));
    const double seconds = coder.GetSampleCount() / 44100.0 + 0.05;

    // sox plays it: hiss mixed in while the tape runs, the level centred on zero
    // as a line input gives it, a second before and two of silence after.
    const TOOL_RESULT hiss = RunTool("sox -n -r 44100 -c 2 -b 16 " + ShellQuote(d + "hiss.wav") + " synth " +
                                     std::to_string(seconds) + " whitenoise vol 0.02");
    ASSERT_TRUE(hiss.Ok()) << hiss.output;
    const TOOL_RESULT line = RunTool(
        "sox -m -v 0.9 " + ShellQuote(d + "coded.wav") + " -v 1 " + ShellQuote(d + "hiss.wav") +
        " -t raw -r 44100 -e signed -b 16 -c 2 -L " + ShellQuote(d + "line.raw") + " dcshift -0.45 pad 1 2");
    ASSERT_TRUE(line.Ok()) << line.output;
    ASSERT_GT(std::filesystem::file_size(d + "line.raw"), uintmax_t(coder.GetSampleCount()) * 4);

    // SDL's disk driver reads the sound input from that file, faster than real time.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", (d + "line.raw").c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "10", 1);
    struct TAPES_FOLDER
    {
        std::string saved = g_Config.m_strTapesDir;
        ~TAPES_FOLDER() { g_Config.m_strTapesDir = saved; }
    } restore;
    g_Config.m_strTapesDir = d;
    std::filesystem::create_directory(d + "out");
    {
        TAPE_MANAGER_OPTIONS options;
        options.strStateFile = QString::fromStdString(d + "state.ini");
        CTapeManagerDlg dlg(nullptr, std::move(options));
        ASSERT_TRUE(dlg.IsCaptureOpen());
        const CTapeFileList& list = dlg.Model().List();
        ASSERT_TRUE(
            WaitUntil([&] { return list.GetCount() == 1 && list.GetRow(0).unit.IsAnalysed(); }, 60000))
            << dlg.LogLines().join('\n').toStdString();
        EXPECT_EQ(list.GetRow(0).unit.GetName(), "GAME");
        EXPECT_TRUE(list.GetRow(0).unit.IsChecksumOk());
        dlg.SetTargetFolder(QString::fromStdString(d + "out"));
        dlg.SelectAll();
        dlg.SaveSelected(TAPE_UNIT_BIN);
        dlg.reject();
    }
    EXPECT_EQ(ReadFile(d + "out/GAME.bin"), program);
}
