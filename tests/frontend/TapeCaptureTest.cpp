// Cutting programs out of the sound input: the end of a recording, and the
// capture fed one-second blocks of what a cassette player plays.
#include "tapetools/TapeCapture.h"
#include "support/TapeSignals.h"
#include "support/TempFolder.h"
#include "tapetools/TapeUnit.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qxtest;

namespace
{
// Frames of a zero-mean tone (+1000, -1000 ...), then quiet frames at the level
// (alternating +level, -level; 0 gives silence).
std::vector<int16_t> ToneThenQuiet(int toneFrames, int quietFrames, int16_t level)
{
    std::vector<int16_t> values;
    for (int i = 0; i < toneFrames; i++)
    {
        const int16_t v = i % 2 ? -1000 : 1000;
        values.insert(values.end(), {v, v});
    }
    for (int i = 0; i < quietFrames; i++)
    {
        const int16_t v = static_cast<int16_t>(i % 2 ? -level : level);
        values.insert(values.end(), {v, v});
    }
    return values;
}

bool EndOf(const std::vector<int16_t>& values)
{
    return CTapeCapture::IsRecordEnd(values.data(), static_cast<int64_t>(values.size() / 2));
}

struct CAPTURE_RUN
{
    std::vector<TAPE_CAPTURE_EVENT> events;
    int Count(TAPE_CAPTURE_EVENT::TYPE type) const
    {
        int n = 0;
        for (const TAPE_CAPTURE_EVENT& e : events)
            n += e.nType == type;
        return n;
    }
    std::vector<std::string> Captured() const
    {
        std::vector<std::string> paths;
        for (const TAPE_CAPTURE_EVENT& e : events)
            if (e.nType == TAPE_CAPTURE_EVENT::CAPTURED)
                paths.push_back(e.strPath);
        return paths;
    }
};

// Feeds the signal in pieces of an odd size, as a sound input hands it over.
CAPTURE_RUN Play(CTapeCapture& capture, const std::vector<int16_t>& values, size_t piece = 12346)
{
    CAPTURE_RUN run;
    for (size_t at = 0; at < values.size(); at += piece)
    {
        const size_t n = std::min(piece, values.size() - at);
        std::vector<TAPE_CAPTURE_EVENT> events = capture.Feed(values.data() + at, n);
        run.events.insert(run.events.end(), events.begin(), events.end());
    }
    return run;
}

std::vector<uint8_t> Data(size_t size, uint8_t seed)
{
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; i++)
        data[i] = static_cast<uint8_t>(seed * 7 + i * 29 + (i >> 2));
    return data;
}

class TapeCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Capture.SetFolder(m_Dir.Path()); }
    // What the analysis of a capture file finds.
    static CTapeUnit Analysed(const std::string& path)
    {
        CTapeUnit unit;
        EXPECT_TRUE(unit.SetCaptured(path));
        EXPECT_TRUE(unit.Analyse()) << path;
        return unit;
    }

    CTempFolder m_Dir{"qx-capture"};
    CTapeCapture m_Capture;
};
} // namespace

TEST(TapeCaptureEndTest, EndIsATenthOfASecondNearTheChunksRunningMean)
{
    // clang-format off
    const struct
    {
        const char* what;
        int tone, quiet;
        int16_t level;
        bool end;
    } cases[] = {
        {"4409 quiet frames are not enough",       10000, 4409, 0,   false},
        {"4410 are",                               10000, 4410, 0,   true},
        {"128 from the mean is still quiet",       10000, 4410, 128, true},
        {"129 is not",                             10000, 4410, 129, false},
        {"quiet from the start",                   0,     4410, 0,   true},
        {"nothing at all",                         0,     0,    0,   false},
        {"a tone to the end",                      20000, 0,    0,   false},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(EndOf(ToneThenQuiet(c.tone, c.quiet, c.level)), c.end) << c.what;

    // One loud frame restarts the count.
    std::vector<int16_t> broken = ToneThenQuiet(10000, 4000, 0);
    broken.insert(broken.end(), {3000, 3000});
    AppendSilence(broken, 4409);
    EXPECT_FALSE(EndOf(broken));
    AppendSilence(broken, 1);
    EXPECT_TRUE(EndOf(broken));

    // Silence after a signal that never goes below zero (the coder's 0/0x7FFF)
    // lies far from the chunk's mean: the end comes with a later chunk.
    std::vector<int16_t> raised = CoderSignal(01000, Data(4, 1), "X");
    AppendSilence(raised, 44100);
    EXPECT_FALSE(EndOf(raised));
}

TEST_F(TapeCaptureTest, OneProgramPlayedIsCapturedOnceFromItsLeadingPilot)
{
    // Longer than the five-second window, so the capture goes on block by block.
    const std::vector<uint8_t> data = Data(1500, 3);
    std::vector<int16_t> tape;
    AppendSilence(tape, 2 * 44100);
    const std::vector<int16_t> program = LineSignal(01000, data, "LONG");
    AppendSignal(tape, program);
    AppendSilence(tape, 12 * 44100);
    ASSERT_GT(program.size() / 2, size_t{CTapeCapture::kWindowFrames});

    const CAPTURE_RUN run = Play(m_Capture, tape);
    ASSERT_EQ(run.Count(TAPE_CAPTURE_EVENT::HEADER), 1);
    ASSERT_EQ(run.Count(TAPE_CAPTURE_EVENT::CAPTURED), 1);
    EXPECT_EQ(run.events[0].strName, "LONG");
    EXPECT_EQ(run.events[0].nAddress, 01000);
    EXPECT_EQ(run.events[0].nLength, 1500);
    EXPECT_FALSE(m_Capture.IsCapturing());

    // The file begins with the first frame of the pilot and holds the whole
    // program: its first frames are the program's, and it decodes to the data.
    const std::string path = run.Captured()[0];
    EXPECT_EQ(path.rfind(m_Dir.Path() + "tap", 0), 0u);
    EXPECT_EQ(path.substr(path.size() - 4), ".tmp");
    const uintmax_t bytes = std::filesystem::file_size(path);
    EXPECT_GE(bytes, program.size() * 2);
    EXPECT_LE(bytes, program.size() * 2 + 3 * CTapeCapture::kBlockBytes);
    CTape tape2;
    ASSERT_TRUE(tape2.LoadRawFile(path));
    EXPECT_TRUE(std::equal(program.begin(), program.begin() + 2000, tape2.GetSamples()));
    const CTapeUnit unit = Analysed(path);
    EXPECT_EQ(unit.GetName(), "LONG");
    EXPECT_EQ(unit.GetLength(), 1500);
    EXPECT_TRUE(unit.IsChecksumOk());
}

TEST_F(TapeCaptureTest, ShortRecordingsAreCapturedOnceEachAndBackToBack)
{
    // Each program is shorter than the window, so its header is still in the
    // window for several blocks after its capture has ended.
    std::vector<int16_t> tape;
    AppendSilence(tape, 44100);
    AppendSignal(tape, LineSignal(01000, Data(10, 1), "ONE"));
    AppendSilence(tape, 44100 + 20000);
    AppendSignal(tape, LineSignal(02000, Data(12, 2), "TWO"));
    AppendSilence(tape, 10 * 44100);

    const CAPTURE_RUN run = Play(m_Capture, tape);
    EXPECT_EQ(run.Count(TAPE_CAPTURE_EVENT::HEADER), 2);
    const std::vector<std::string> captured = run.Captured();
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(Analysed(captured[0]).GetName(), "ONE");
    EXPECT_EQ(Analysed(captured[1]).GetName(), "TWO");
    EXPECT_TRUE(Analysed(captured[1]).IsChecksumOk());
}

TEST_F(TapeCaptureTest, AHeaderThatCannotBeCapturedIsReportedOnce)
{
    m_Capture.SetFolder(m_Dir.Path() + "no-such-folder/");
    std::vector<int16_t> tape;
    AppendSilence(tape, 44100);
    AppendSignal(tape, LineSignal(01000, Data(10, 1), "LOST"));
    AppendSilence(tape, 8 * 44100);

    const CAPTURE_RUN run = Play(m_Capture, tape);
    EXPECT_EQ(run.Count(TAPE_CAPTURE_EVENT::HEADER), 1);
    EXPECT_EQ(run.Count(TAPE_CAPTURE_EVENT::NO_FILE), 1);
    EXPECT_EQ(run.Count(TAPE_CAPTURE_EVENT::CAPTURED), 0);
}

TEST_F(TapeCaptureTest, AnUnfinishedCaptureIsRemovedWhenTheCaptureEnds)
{
    std::vector<int16_t> tape;
    AppendSilence(tape, 44100);
    const std::vector<int16_t> program = LineSignal(01000, Data(1500, 5), "HALF");
    AppendSignal(tape, std::vector<int16_t>(program.begin(), program.begin() + program.size() / 2));

    const CAPTURE_RUN run = Play(m_Capture, tape);
    ASSERT_EQ(run.Count(TAPE_CAPTURE_EVENT::HEADER), 1);
    ASSERT_TRUE(m_Capture.IsCapturing());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_Dir.Path()), {}), 1);
    m_Capture.Reset();
    EXPECT_FALSE(m_Capture.IsCapturing());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_Dir.Path()), {}), 0);

    // The newest block is what came last; silence again after the reset.
    EXPECT_EQ(m_Capture.NewestBlock()[0], 0);
    EXPECT_EQ(m_Capture.GetBlockCount(), 0);
}
