// The tape manager's file model: which files are which kind, what an analysis
// finds, and what saving as another kind writes (and never overwrites).
#include "tapetools/TapeUnit.h"
#include "common/LittleEndian.h"
#include "state/MSFManager.h"
#include "support/Files.h"
#include "support/TapeSignals.h"
#include "support/TempFolder.h"
#include "support/Umask.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace qxtest;

namespace
{
// Makes tape files of known content in a temporary folder and checks how CTapeUnit sorts, analyses
// and saves them. WaveBytes builds WAV files in good and broken forms, Program builds program
// files, and Capture stores raw 16-bit samples, low byte first, through WriteValues. A unit takes
// a file by SetFile or SetCaptured, finds address, name and checksum in Analyse, and writes
// another kind with SaveAs. The conversion test hands the output of one unit to a second one and
// expects the original bytes back. Files stay in place during a test, and some later steps rely on
// earlier ones.
void WriteValues(const std::string& path, const std::vector<int16_t>& values)
{
    std::vector<uint8_t> bytes(values.size() * 2);
    for (size_t i = 0; i < values.size(); i++)
        PutLE16(&bytes[2 * i], static_cast<uint16_t>(values[i]));
    WriteFile(path, bytes);
}

// Adds only the 8-byte chunk header. The caller adds the body, and nothing compares the two, which
// is what lets a test claim a size that the file does not have.
void Append(std::vector<uint8_t>& bytes, const char* tag, uint32_t size)
{
    bytes.insert(bytes.end(), tag, tag + 4);
    uint8_t le[4];
    PutLE32(le, size);
    bytes.insert(bytes.end(), le, le + 4);
}

// Describes one WAV file for WaveBytes. The defaults give a plain form, 8-bit mono PCM at 44100,
// so a case sets only the fields in which it differs.
struct WAVE_FORM
{
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t bits = 8;
    uint32_t fmtSize = 16;        // what the chunk claims
    uint32_t listChunk = 0;       // bytes of a "LIST" chunk before the data (0: none)
    bool data = true;             // a "data" chunk at all
    uint32_t fmtBytesWritten = 0; // bytes of format written, when other than fmtSize
    bool extensible = false;      // the tag inside the extensible header's subformat
};

std::vector<uint8_t> WaveBytes(const WAVE_FORM& f)
{
    std::vector<uint8_t> bytes;
    Append(bytes, "RIFF", 0);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E'});
    Append(bytes, "fmt ", f.fmtSize);
    // Bytes in one frame: 2 channels of 16 bits give 2 * 16 / 8 = 4, and the default form gives 1.
    const uint16_t blockAlign = static_cast<uint16_t>(f.channels * f.bits / 8);
    // At least 16 bytes, because the fields up to offset 15 are stored without a check.
    // fmtBytesWritten keeps the buffer small when fmtSize is a huge false claim: 0xFFFFFFF0 with
    // 18 written allocates 18 bytes.
    std::vector<uint8_t> fmt(std::max<uint32_t>(f.fmtBytesWritten ? f.fmtBytesWritten : f.fmtSize, 16), 0);
    PutLE16(&fmt[0], f.extensible ? 0xFFFE : f.tag);
    // The extension needs all 40 bytes: its size, 22, is stored at 16, the format tag moves to 24,
    // and the 14 bytes of the tail fill 26 to 39. The tag at offset 0 then says only that the real
    // one is further on.
    if (f.extensible && fmt.size() >= 40)
    {
        static const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        PutLE16(&fmt[16], 22);
        PutLE16(&fmt[18], f.bits);
        PutLE16(&fmt[24], f.tag);
        std::copy(tail, tail + 14, &fmt[26]);
    }
    PutLE16(&fmt[2], f.channels);
    PutLE32(&fmt[4], f.rate);
    PutLE32(&fmt[8], f.rate * blockAlign);
    PutLE16(&fmt[12], blockAlign);
    PutLE16(&fmt[14], f.bits);
    bytes.insert(bytes.end(), fmt.begin(), fmt.end());
    if (f.listChunk)
    {
        Append(bytes, "LIST", f.listChunk);
        // A RIFF chunk of odd size is followed by a pad byte that its size does not count: 7
        // claimed, 8 written. A reader that skips only 7 would miss the next chunk by one byte.
        bytes.insert(bytes.end(), f.listChunk + (f.listChunk & 1), 'x');
    }
    if (f.data)
    {
        Append(bytes, "data", 100);
        bytes.insert(bytes.end(), 100, 0x80);
    }
    // The RIFF size was written as 0 and can be filled in only now. It leaves out the tag and the
    // size field itself, hence the 8.
    PutLE32(&bytes[4], static_cast<uint32_t>(bytes.size() - 8));
    return bytes;
}

class TapeUnitTest : public ::testing::Test
{
protected:
    // Joined as plain text, so the folder's path has to end in a separator. The name may contain
    // folders, as in "out/GAME.wav".
    std::string Path(const std::string& name) const { return m_Dir.Path() + name; }
    // A program file under the name, its bytes written.
    std::string Program(const std::string& name, uint16_t address, const std::vector<uint8_t>& data)
    {
        WriteFile(Path(name), ProgramFileBytes(address, data));
        return Path(name);
    }
    // A capture file (raw frames) of the signal.
    std::string Capture(const std::string& name, const std::vector<int16_t>& values)
    {
        WriteValues(Path(name), values);
        return Path(name);
    }

    CTempFolder m_Dir{"qx-tapeunit"};
};

// Gives the same bytes for the same size and seed. The step of 37 alone would repeat after 256
// bytes; the i >> 3 term shifts the next run, by 32 at index 256, so misplaced blocks show up in a
// comparison. With seed 5 the first two bytes are 5 and 42.
std::vector<uint8_t> Data(size_t size, uint8_t seed)
{
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; i++)
        data[i] = static_cast<uint8_t>(seed + i * 37 + (i >> 3));
    return data;
}
} // namespace

TEST_F(TapeUnitTest, KindOfAnAddedFileIsTheFirstTestThatAcceptsIt)
{
    // The emulator's own WAV files, 16-bit stereo, are accepted like every
    // form the tape loader reads.
    CTape ownWave;
    ASSERT_TRUE(ownWave.ResizeWaveBuffer(4000));
    ASSERT_TRUE(ownWave.SaveWaveFile(Path("own.wav")));
    CTape packed;
    ASSERT_TRUE(packed.ResizeWaveBuffer(4000));
    ASSERT_TRUE(packed.SaveTapFile(Path("packed.tap")));
    {
        // In a block of its own, so that the manager is gone before the file is tested. A state
        // file is complete and valid, but it is no tape file and must be turned down.
        CMSFManager msf;
        ASSERT_TRUE(msf.OpenFile(false, Path("state.msf")));
        uint16_t registers[MSF_CPU_REGISTER_COUNT] = {};
        ASSERT_TRUE(msf.SerializeBlockRegisters(registers));
        ASSERT_TRUE(msf.Close());
    }

    WAVE_FORM list;
    list.listChunk = 7; // odd: padded to 8
    WAVE_FORM half;
    half.rate = 22050;
    WAVE_FORM slowest;
    // The accepted rates are tested at both ends: 8000 and 192000 pass, 7999 and 192001 do not.
    slowest.rate = 8000;
    WAVE_FORM tooSlow;
    tooSlow.rate = 7999;
    WAVE_FORM fastest;
    fastest.rate = 192000;
    fastest.channels = 2;
    fastest.bits = 16;
    WAVE_FORM tooFast;
    tooFast.rate = 192001;
    WAVE_FORM extensible;
    extensible.extensible = true;
    extensible.fmtSize = 40;
    extensible.bits = 16;
    extensible.channels = 2;
    // Copied after the fields above are set, so it differs from the accepted form only in the
    // inner tag, where 3 means floating-point samples.
    WAVE_FORM extensibleFloat = extensible;
    extensibleFloat.tag = 3;
    WAVE_FORM fmt18;
    fmt18.fmtSize = 18;
    WAVE_FORM fmt40;
    fmt40.fmtSize = 40;
    WAVE_FORM bits24;
    bits24.bits = 24;
    bits24.channels = 2;
    WAVE_FORM floats;
    floats.tag = 3;
    floats.bits = 16;
    WAVE_FORM hostile; // a format chunk that claims almost 4 GB
    hostile.fmtSize = 0xFFFFFFF0;
    // Keeps the file itself small; see WaveBytes.
    hostile.fmtBytesWritten = 18;
    WAVE_FORM noData;
    noData.data = false;
    std::vector<uint8_t> cut = WaveBytes(WAVE_FORM{});
    // Leaves just "RIFF", the size and "WAVE", with no chunk at all.
    cut.resize(12);

    // The program files turn on one rule: with length word L, a size of L + 4 is the plain form
    // and L + 22 the form with name and checksum. For L = 10 that accepts 14 and 32 bytes, and the
    // 15 of short.bin are refused. Three bytes cannot hold even the header.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes; // empty: the file is made above
        TAPE_UNIT_KIND kind;        // NONE: not added
    } cases[] = {
        {"list.wav", WaveBytes(list), TAPE_UNIT_WAV},
        {"half.wav", WaveBytes(half), TAPE_UNIT_WAV},
        {"slowest.wav", WaveBytes(slowest), TAPE_UNIT_WAV},
        {"tooslow.wav", WaveBytes(tooSlow), TAPE_UNIT_NONE},
        {"fastest.wav", WaveBytes(fastest), TAPE_UNIT_WAV},
        {"toofast.wav", WaveBytes(tooFast), TAPE_UNIT_NONE},
        {"extensible.wav", WaveBytes(extensible), TAPE_UNIT_WAV},
        {"extfloat.wav", WaveBytes(extensibleFloat), TAPE_UNIT_NONE},
        {"fmt18.wav", WaveBytes(fmt18), TAPE_UNIT_WAV},
        {"fmt40.wav", WaveBytes(fmt40), TAPE_UNIT_WAV},
        {"own.wav", {}, TAPE_UNIT_WAV},
        {"bits24.wav", WaveBytes(bits24), TAPE_UNIT_NONE},
        {"float.wav", WaveBytes(floats), TAPE_UNIT_NONE},
        {"hostile.wav", WaveBytes(hostile), TAPE_UNIT_NONE},
        {"nodata.wav", WaveBytes(noData), TAPE_UNIT_NONE},
        {"cut.wav", cut, TAPE_UNIT_NONE},
        {"packed.tap", {}, TAPE_UNIT_TAP},
        {"state.msf", {}, TAPE_UNIT_NONE},
        {"empty.bin", ProgramFileBytes(01000, {}), TAPE_UNIT_BIN},
        {"plain.bin", ProgramFileBytes(01000, Data(300, 1)), TAPE_UNIT_BIN},
        {"named.bin",
         []
         {
             std::vector<uint8_t> b = ProgramFileBytes(01000, {});
             b[2] = 10; // L = 10: 20-byte header, 10 data bytes, 2 more
             b.resize(10 + 22, 'n');
             return b;
         }(),
         TAPE_UNIT_BIN},
        {"short.bin",
         []
         {
             std::vector<uint8_t> b = ProgramFileBytes(01000, Data(10, 2));
             b.push_back(0); // L + 5
             return b;
         }(),
         TAPE_UNIT_NONE},
        {"three.bin", {1, 2, 3}, TAPE_UNIT_NONE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty())
            WriteFile(Path(c.name), c.bytes);
        CTapeUnit unit;
        // SetFile only decides the kind. Address, name and playing time wait for Analyse, which is
        // why the unit is not analysed yet.
        EXPECT_EQ(unit.SetFile(Path(c.name)), c.kind != TAPE_UNIT_NONE);
        if (c.kind != TAPE_UNIT_NONE)
        {
            EXPECT_EQ(unit.GetKind(), c.kind);
            EXPECT_EQ(unit.GetPath(), Path(c.name));
            EXPECT_FALSE(unit.IsAnalysed());
            // Only a program file starts with its checksum taken as good.
            EXPECT_EQ(unit.IsChecksumOk(), c.kind == TAPE_UNIT_BIN);
        }
        // A WAV file is listed exactly when the tape loader reads it.
        if (std::string(c.name).ends_with(".wav"))
        {
            // Holds the two lists together: a form added to the loader or to the unit alone fails
            // here.
            EXPECT_EQ(CTape().LoadWaveFile(Path(c.name)), c.kind == TAPE_UNIT_WAV);
        }
    }

    // A missing file leaves the unit as it was.
    CTapeUnit unit;
    // Uses the file that the loop above has written. The failed SetFile after it must keep both
    // the kind and the path.
    ASSERT_TRUE(unit.SetFile(Path("plain.bin")));
    EXPECT_FALSE(unit.SetFile(Path("missing.bin")));
    EXPECT_EQ(unit.GetKind(), TAPE_UNIT_BIN);
    EXPECT_EQ(unit.GetPath(), Path("plain.bin"));
    EXPECT_FALSE(unit.SetCaptured(Path("missing.tmp")));
}

TEST_F(TapeUnitTest, SaveNameComesFromTheTapeNameMadeSafe)
{
    // The source paths are plain text here; none of these files is created. A name of which
    // nothing is left, such as ".." or "A:", falls back to the source's base name, and with no
    // source either to "tape". When adding a case with an escape like \x01, put no hex digit right
    // after it, as the compiler would read it as part of the escape.
    const struct
    {
        const char* tapeName;
        const char* source;
        TAPE_UNIT_KIND kind;
        const char* expected;
    } cases[] = {
        // The program-file rule: ".bin" unless the name has another extension.
        {"NAME", "/t/x.wav", TAPE_UNIT_BIN, "NAME.bin"},
        {"NAME.BIN", "/t/x.wav", TAPE_UNIT_BIN, "NAME.BIN.bin"},
        {"NAME.COD", "/t/x.wav", TAPE_UNIT_BIN, "NAME.COD"},
        {"NAME  .COD", "/t/x.wav", TAPE_UNIT_BIN, "NAME.COD"},
        {"NAME.BIN", "/t/x.wav", TAPE_UNIT_TAP, "NAME.BIN.tap"},
        {"NAME", "/t/x.bin", TAPE_UNIT_WAV, "NAME.wav"},
        // No usable tape name: the source's base name.
        {"", "/t/game.wav", TAPE_UNIT_BIN, "game.bin"},
        {"    ", "/t/game.wav", TAPE_UNIT_TAP, "game.tap"},
        {"..", "/t/src.tap", TAPE_UNIT_BIN, "src.bin"},
        {".", "/t/src.tap", TAPE_UNIT_WAV, "src.wav"},
        {"A:", "/t/src.tap", TAPE_UNIT_BIN, "src.bin"},
        {"", "/t/tapAB12CD.tmp", TAPE_UNIT_WAV, "tapAB12CD.wav"},
        {"", "", TAPE_UNIT_BIN, "tape.bin"},
        // Never a folder, a drive, a hidden file or a control character.
        {"A:GAME", "/t/x.wav", TAPE_UNIT_BIN, "GAME.bin"},
        {"../x", "/t/x.wav", TAPE_UNIT_BIN, "x.bin"},
        {"..\\..\\x", "/t/x.wav", TAPE_UNIT_TAP, "x.tap"},
        {"/etc/passwd", "/t/x.wav", TAPE_UNIT_BIN, "passwd.bin"},
        {".hidden", "/t/x.wav", TAPE_UNIT_BIN, "hidden.bin"},
        {"bad\x01name\x7F", "/t/x.wav", TAPE_UNIT_BIN, "bad_name_.bin"},
        {"ИГРА", "/t/x.wav", TAPE_UNIT_BIN, "ИГРА.bin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTapeUnit::MakeSaveName(c.tapeName, c.source, c.kind), c.expected)
            << "'" << c.tapeName << "' from '" << c.source << "'";
}

TEST_F(TapeUnitTest, AnalysisOfEveryKindFindsTheProgramAndItsPlayingTime)
{
    const std::vector<uint8_t> data = Data(40, 5);
    const std::string bin = Program("GAME.bin", 01000, data);

    // A capture padded with silence to exactly three seconds: 3000 ms.
    std::vector<int16_t> signal = LineSignal(02000, data, "CAPTURED");
    // The signal must be shorter than three seconds, or the count of silent frames below would be
    // negative. A frame is two values, left and right, hence the factor 2 here and the division by
    // 2 in the next line.
    ASSERT_LT(signal.size(), size_t{132300} * 2);
    AppendSilence(signal, 132300 - static_cast<int64_t>(signal.size() / 2));
    const std::string capture = Capture("tap0.tmp", signal);

    CTapeUnit fromBin;
    ASSERT_TRUE(fromBin.SetFile(bin));
    ASSERT_TRUE(fromBin.Analyse());
    EXPECT_EQ(fromBin.GetAddress(), 01000);
    EXPECT_EQ(fromBin.GetLength(), 40);
    EXPECT_EQ(fromBin.GetName(), "GAME"); // trimmed of the blanks of the 16-byte name
    EXPECT_TRUE(fromBin.IsChecksumOk());
    // Frames to milliseconds at 44100 a second: 1000 / 44100 is 10 / 441, so 132300 frames give
    // 3000. The multiplication is done in 64 bits, so a long tape does not overflow it.
    EXPECT_EQ(fromBin.GetTime(), int64_t{fromBin.GetWaveLength()} * 10 / 441);

    CTapeUnit fromCapture;
    ASSERT_TRUE(fromCapture.SetCaptured(capture));
    ASSERT_TRUE(fromCapture.Analyse());
    EXPECT_EQ(fromCapture.GetKind(), TAPE_UNIT_CAPTURE);
    EXPECT_EQ(fromCapture.GetAddress(), 02000);
    EXPECT_EQ(fromCapture.GetName(), "CAPTURED");
    EXPECT_EQ(fromCapture.GetWaveLength(), 132300);
    EXPECT_EQ(fromCapture.GetTime(), 3000);
    EXPECT_TRUE(fromCapture.IsChecksumOk());

    // Cut in the middle of its data: the header is known, the checksum is not good.
    std::vector<int16_t> cut = LineSignal(03000, data, "CUT");
    cut.resize(cut.size() - 14000 * 2); // the end, the checksum and half the data
    CTapeUnit fromCut;
    ASSERT_TRUE(fromCut.SetCaptured(Capture("tap1.tmp", cut)));
    // Analyse succeeds as soon as it has a header, even when the data breaks off. Its result alone
    // does not mean a good program; IsChecksumOk has to be asked as well.
    ASSERT_TRUE(fromCut.Analyse());
    EXPECT_EQ(fromCut.GetAddress(), 03000);
    EXPECT_EQ(fromCut.GetName(), "CUT");
    EXPECT_FALSE(fromCut.IsChecksumOk());

    // Silence holds no header: nothing changes.
    std::vector<int16_t> silence;
    // One second, counted in frames.
    AppendSilence(silence, 44100);
    CTapeUnit fromSilence;
    ASSERT_TRUE(fromSilence.SetCaptured(Capture("tap2.tmp", silence)));
    EXPECT_FALSE(fromSilence.Analyse());
    EXPECT_FALSE(fromSilence.IsAnalysed());
    EXPECT_EQ(fromSilence.GetAddress(), CTapeUnit::kUnknown);
    EXPECT_TRUE(fromSilence.GetName().empty());
}

TEST_F(TapeUnitTest, SavingAsEveryKindAndBackGivesTheProgramFileByteForByte)
{
    const std::vector<uint8_t> data = Data(200, 9);
    const std::string bin = Program("GAME.bin", 01000, data);
    const std::vector<uint8_t> original = ReadFile(bin);
    // Two folders for the way back, because both conversions end as GAME.bin and SaveAs does not
    // replace an existing file.
    std::filesystem::create_directories(Path("back/wav"));
    std::filesystem::create_directories(Path("back/tap"));
    std::filesystem::create_directory(Path("out"));

    // Every file saved, converted or copied, has the permissions the umask gives.
    CUmask umask(027);
    CTapeUnit unit;
    ASSERT_TRUE(unit.SetFile(bin));
    ASSERT_TRUE(unit.Analyse());
    for (TAPE_UNIT_KIND kind : {TAPE_UNIT_WAV, TAPE_UNIT_TAP})
    {
        SCOPED_TRACE(kind);
        std::string written;
        ASSERT_TRUE(unit.SaveAs(Path("out"), kind, &written));
        EXPECT_EQ(written, Path(kind == TAPE_UNIT_WAV ? "out/GAME.wav" : "out/GAME.tap"));
        EXPECT_EQ(FileMode(written), mode_t{0640});
        CTapeUnit converted;
        ASSERT_TRUE(converted.SetFile(written));
        EXPECT_EQ(converted.GetKind(), kind);
        ASSERT_TRUE(converted.Analyse());
        EXPECT_EQ(converted.GetName(), "GAME");
        EXPECT_TRUE(converted.IsChecksumOk());
        std::string back;
        ASSERT_TRUE(
            converted.SaveAs(Path(kind == TAPE_UNIT_WAV ? "back/wav" : "back/tap"), TAPE_UNIT_BIN, &back));
        EXPECT_EQ(back, Path(kind == TAPE_UNIT_WAV ? "back/wav/GAME.bin" : "back/tap/GAME.bin"));
        // Address, length and data must all survive the way through the signal; one wrong bit or a
        // lost byte at either end would show here.
        EXPECT_EQ(ReadFile(back), original);
        EXPECT_EQ(FileMode(back), mode_t{0640});
    }
    std::string copy;
    // The unit must still give its own file after two conversions, which shows that saving as
    // another kind does not change it.
    ASSERT_TRUE(unit.SaveAs(Path("out"), TAPE_UNIT_BIN, &copy));
    EXPECT_EQ(ReadFile(copy), original);
    EXPECT_EQ(FileMode(copy), mode_t{0640});
}

TEST_F(TapeUnitTest, SavingNeverReplacesAFileAndLeavesNothingWhenItFails)
{
    const std::string bin = Program("GAME.bin", 01000, Data(30, 3));
    std::filesystem::create_directory(Path("out"));

    // The same kind is a byte-for-byte copy; a second save finds the file there.
    CTapeUnit unit;
    ASSERT_TRUE(unit.SetFile(bin));
    ASSERT_TRUE(unit.Analyse());
    std::string written;
    ASSERT_TRUE(unit.SaveAs(Path("out/"), TAPE_UNIT_BIN, &written));
    EXPECT_EQ(ReadFile(written), ReadFile(bin));
    // Puts other bytes under the name just saved, so that a second save that wrote anything would
    // be noticed.
    WriteFile(written, {'m', 'i', 'n', 'e'});
    EXPECT_FALSE(unit.SaveAs(Path("out"), TAPE_UNIT_BIN));
    EXPECT_EQ(ReadFile(written), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));

    // A name that tries to leave the folder lands inside it.
    const std::vector<uint8_t> data = Data(12, 4);
    // The name has 12 characters and so fits whole into the 16 of a tape header. GetName gives it
    // back unchanged; the folders are dropped only when SaveAs makes the file name.
    std::vector<int16_t> signal = LineSignal(01000, data, "../../escape");
    AppendSilence(signal, 1000);
    CTapeUnit hostile;
    ASSERT_TRUE(hostile.SetCaptured(Capture("tap9.tmp", signal)));
    ASSERT_TRUE(hostile.Analyse());
    EXPECT_EQ(hostile.GetName(), "../../escape");
    ASSERT_TRUE(hostile.SaveAs(Path("out"), TAPE_UNIT_BIN, &written));
    EXPECT_EQ(written, Path("out/escape.bin"));
    EXPECT_FALSE(std::filesystem::exists(Path("../escape.bin")));

    // No record to write as a program, or no folder: no file, no leftovers.
    std::vector<int16_t> silence;
    AppendSilence(silence, 10000);
    CTapeUnit empty;
    ASSERT_TRUE(empty.SetCaptured(Capture("tapA.tmp", silence)));
    // The empty braces stand for a default directory_iterator, which is the end of the listing.
    // Counting before and after also finds a leftover under a name that the test does not know.
    const auto before = std::distance(std::filesystem::directory_iterator(Path("out")), {});
    // This unit was never analysed and holds only silence, so there is no program to write.
    EXPECT_FALSE(empty.SaveAs(Path("out"), TAPE_UNIT_BIN));
    EXPECT_FALSE(unit.SaveAs(Path("no/such/folder"), TAPE_UNIT_TAP));
    // A unit that was given no file has nothing to save.
    EXPECT_FALSE(CTapeUnit().SaveAs(Path("out"), TAPE_UNIT_TAP));
    // A capture is a kind of source only. The unit is analysed and the folder exists, so the
    // requested kind is the reason for the refusal.
    EXPECT_FALSE(unit.SaveAs(Path("out"), TAPE_UNIT_CAPTURE));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("out")), {}), before);
}
