// sox reads what the tape writes, and the tape reads what sox makes.
#include "support/Files.h"
#include "support/OutsideTools.h"
#include "support/TempFolder.h"
#include "tape/Tape.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qxtest;

namespace
{
// A tape holding the coder's signal of a small program, written as a WAV file.
void MakeProgramWave(const std::string& path, std::vector<uint8_t>& data, TAPE_RECORD_INFO& record)
{
    data = PatternBytes(200, 77);
    // Fields not set below hold all ones, so none of them starts out as a plausible zero.
    std::memset(&record, 0xFF, sizeof(record));
    record.nAddress = 01000;
    record.nLength = static_cast<uint16_t>(data.size());
    // The literal has ten characters, six written zeros and its own terminator, 17 bytes in all,
    // so copying 16 stays inside it and fills the whole name.
    std::memcpy(record.name, "ORACLE.COD\0\0\0\0\0\0", 16);
    CTape tape;
    tape.SetProgramData(data.data(), data.size());
    // The tape has no wave buffer yet, so this pass only measures the signal. The second call
    // writes it, once the buffer holds 4 bytes for each measured stereo frame.
    ASSERT_TRUE(tape.WriteRecord(record));
    ASSERT_TRUE(tape.ResizeWaveBuffer(int64_t{tape.GetSignalPosition()} * 4));
    ASSERT_TRUE(tape.WriteRecord(record));
    ASSERT_TRUE(tape.SaveWaveFile(path));
}

// Gives one property of the file as soxi prints it, without the line end, so that it compares with
// plain text. The check on the tool is an EXPECT because gtest's ASSERT macros need a function
// returning void.
std::string Soxi(const std::string& option, const std::string& path)
{
    TOOL_RESULT soxi = RunTool("soxi " + option + " " + ShellQuote(path) + " 2>/dev/null");
    EXPECT_TRUE(soxi.Ok()) << option;
    std::string out = soxi.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}
} // namespace

TEST(TapeOracle, SoxReadsTheWrittenWaveSampleForSample)
{
    CTempFolder folder;
    CTape tape;
    std::vector<int16_t> frames;
    // Left runs from -32000 to 30979 and right from 7 down to -8990, so swapped channels, a lost
    // sign or a shifted frame would all show.
    for (int i = 0; i < 3000; i++)
        frames.insert(frames.end(), {static_cast<int16_t>(i * 21 - 32000), static_cast<int16_t>(7 - i * 3)});
    // The size is in bytes: 3000 frames are 6000 samples, or 12000 bytes.
    ASSERT_TRUE(tape.ResizeWaveBuffer(static_cast<int64_t>(frames.size()) * 2));
    std::copy(frames.begin(), frames.end(), tape.GetSamples());
    const std::string path = folder.Path() + "written.wav";
    ASSERT_TRUE(tape.SaveWaveFile(path));

    EXPECT_EQ(Soxi("-r", path), "44100");
    EXPECT_EQ(Soxi("-c", path), "2");
    EXPECT_EQ(Soxi("-b", path), "16");
    EXPECT_EQ(Soxi("-s", path), "3000");
    EXPECT_EQ(Soxi("-e", path), "Signed Integer PCM");

    const std::string raw = folder.Path() + "written.raw";
    TOOL_RESULT sox =
        RunTool("sox " + ShellQuote(path) + " -t raw -e signed-integer -b 16 -L " + ShellQuote(raw));
    ASSERT_TRUE(sox.Ok()) << sox.output;
    const std::vector<uint8_t> bytes = ReadFile(raw);
    ASSERT_EQ(bytes.size(), frames.size() * 2);
    // Rebuilds each sample from its low and high byte; the cast restores the sign. The first one,
    // -32000, is stored as 00 83, which gives 0x8300 = 33536 and then -32000.
    for (size_t i = 0; i < frames.size(); i++)
        ASSERT_EQ(static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)), frames[i]) << i;
}

TEST(TapeOracle, WavesMadeBySoxDecodeToTheSameProgram)
{
    CTempFolder folder;
    const std::string source = folder.Path() + "source.wav";
    std::vector<uint8_t> data;
    TAPE_RECORD_INFO record;
    MakeProgramWave(source, data, record);

    struct Case
    {
        const char* name;
        std::string soxArguments; // between the input and the output file
        int rate;
        int channels;
    };
    // Conversions that keep the square wave's edges: requantising, taking one
    // channel, and dropping every second frame (which the loader repeats again).
    const std::vector<Case> cases = {
        {"8-bit unsigned stereo", "-D -b 8 -e unsigned-integer", 44100, 2},
        {"16-bit mono", "-D", 44100, 1},
        {"8-bit mono", "-D -b 8 -e unsigned-integer", 44100, 1},
        {"22050 Hz 16-bit mono", "-D -r 22050", 22050, 1},
        {"22050 Hz 8-bit stereo", "-D -b 8 -e unsigned-integer -r 22050", 22050, 2},
        // Faster rates through sox's own resampler, and more channels than two,
        // for which sox writes the extensible header.
        {"48000 Hz 16-bit stereo", "-D -r 48000", 48000, 2},
        {"96000 Hz 16-bit mono", "-D -r 96000", 96000, 1},
        {"192000 Hz 8-bit stereo", "-D -b 8 -e unsigned-integer -r 192000", 192000, 2},
        {"three channels", "-D -c 3", 44100, 3},
    };
    for (const Case& c : cases)
    {
        const std::string path = folder.Path() + "converted.wav";
        // Mono takes the left channel alone rather than a mix; three channels are left, right and
        // left again.
        std::string effects = c.channels == 1 ? " remix 1" : c.channels == 3 ? " remix 1 2 1" : "";
        // The downsample effect drops frames without filtering, and its result already has the
        // rate asked for with -r, so the edges stay sharp.
        if (c.rate == 22050)
            effects += " downsample 2";
        TOOL_RESULT sox = RunTool("sox -V1 " + ShellQuote(source) + " " + c.soxArguments + " " +
                                  ShellQuote(path) + effects);
        ASSERT_TRUE(sox.Ok()) << c.name << ": " << sox.output;
        // Confirms that sox made the form the case names; otherwise a decode could succeed on a
        // file of another form.
        ASSERT_EQ(Soxi("-r", path), std::to_string(c.rate)) << c.name;
        ASSERT_EQ(Soxi("-c", path), std::to_string(c.channels)) << c.name;

        // A new tape for each case, so a program decoded earlier cannot stand in for a failed one.
        CTape tape;
        ASSERT_TRUE(tape.LoadWaveFile(path)) << c.name << " error " << tape.GetError();
        TAPE_RECORD_INFO found;
        ASSERT_TRUE(tape.FindRecord(found, false)) << c.name;
        EXPECT_EQ(int64_t{found.nAddress}, 01000) << c.name;
        EXPECT_EQ(std::memcmp(found.name, record.name, 16), 0) << c.name;
        EXPECT_EQ(tape.GetProgramData(), data) << c.name;
        EXPECT_TRUE(tape.CalcChecksum(found, true)) << c.name;
    }

    // Headerless frames as sox writes them.
    const std::string raw = folder.Path() + "capture.raw";
    // Raw data has no header to describe it, so the command spells out the sample format: signed
    // 16-bit, low byte first. Rate and channels stay those of the source.
    TOOL_RESULT sox =
        RunTool("sox " + ShellQuote(source) + " -t raw -e signed-integer -b 16 -L " + ShellQuote(raw));
    ASSERT_TRUE(sox.Ok()) << sox.output;
    CTape tape;
    ASSERT_TRUE(tape.LoadRawFile(raw));
    TAPE_RECORD_INFO found;
    ASSERT_TRUE(tape.FindRecord(found, false));
    EXPECT_EQ(tape.GetProgramData(), data);

    // Samples the tape does not read are refused, and the message says what they are.
    const std::string wide = folder.Path() + "wide.wav";
    sox = RunTool("sox -V1 " + ShellQuote(source) + " -b 24 " + ShellQuote(wide));
    ASSERT_TRUE(sox.Ok()) << sox.output;
    // The tape still holds the raw capture here; a refused load must report the format, not merely
    // return false.
    EXPECT_FALSE(tape.LoadWaveFile(wide));
    EXPECT_EQ(tape.GetError(), TAPE_ERROR_FORMAT);
    EXPECT_NE(tape.GetErrorText().find("24 битами"), std::string::npos) << tape.GetErrorText();
    const std::string floating = folder.Path() + "float.wav";
    sox = RunTool("sox -V1 " + ShellQuote(source) + " -e floating-point " + ShellQuote(floating));
    ASSERT_TRUE(sox.Ok()) << sox.output;
    EXPECT_FALSE(tape.LoadWaveFile(floating));
    EXPECT_NE(tape.GetErrorText().find("плавающей точкой по 32 бит"), std::string::npos)
        << tape.GetErrorText();
}
