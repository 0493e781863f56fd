/*
 * Exercises the tape from end to end: the LZW coder, packed, WAV, raw and program files, the
 * signal coder and decoder, and frame-by-frame playback and recording. Many tests share one path:
 * Synthesize turns program bytes into a signal, the signal is saved, cut, distorted or played into
 * another tape, and FindRecord then has to recover the header and bytes. FindRecord fills the
 * program data, so it comes before GetProgramData and CalcChecksum in those checks. Buffer sizes
 * and playback blocks are given in bytes, while sample counts and positions are in stereo frames
 * of 4 bytes.
 */
#include "tape/Tape.h"
#include "state/MSFManager.h"
#include "support/Files.h"
#include "support/TempFolder.h"
#include "tape/LzwCoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace qxtest;

namespace
{
// 44100 frames per second divided by 50 blocks per second.
constexpr int kFrame = 882; // frames of one emulated 20 ms frame

// Fields other than address, length and name are left as all ones. A name is padded with blanks to
// 16 bytes and cut there if longer, with no terminator, so compare it with memcmp over 16 bytes.
TAPE_RECORD_INFO MakeHeader(uint16_t address, uint16_t length, const char* name)
{
    TAPE_RECORD_INFO record;
    std::memset(&record, 0xFF, sizeof(record));
    record.nAddress = address;
    record.nLength = length;
    std::memset(record.name, ' ', 16);
    std::memcpy(record.name, name, std::min<size_t>(std::strlen(name), 16));
    return record;
}

// A tape holding the coder's signal of the program.
void Synthesize(CTape& tape, TAPE_RECORD_INFO& record, const std::vector<uint8_t>& data)
{
    tape.SetProgramData(data.data(), data.size());
    // An empty buffer makes the first WriteRecord measure instead of write, even if the tape held
    // a signal before.
    ASSERT_TRUE(tape.ResizeWaveBuffer(0));
    ASSERT_TRUE(tape.WriteRecord(record)); // measures
    // The signal position is the measured length in frames, so the buffer fits exactly. Tests rely
    // on this when they count positions back from the end of the tape.
    ASSERT_TRUE(tape.ResizeWaveBuffer(int64_t{tape.GetSignalPosition()} * 4));
    ASSERT_TRUE(tape.WriteRecord(record));
    // Lies between the coder's two levels, 0 and 0x7FFF.
    tape.SetThreshold(0x3FFF);
}

// Copies both channels interleaved, so frame i is at 2 * i and 2 * i + 1. The count is widened
// before doubling to keep the product out of 32-bit arithmetic.
std::vector<int16_t> Frames(const CTape& tape)
{
    return std::vector<int16_t>(tape.GetSamples(), tape.GetSamples() + 2 * int64_t{tape.GetSampleCount()});
}

// Replaces the tape's signal. Filling the buffer directly computes no threshold, so the caller
// supplies one, or calls CalcThreshold afterwards to take it from the signal.
void SetFrames(CTape& tape, const std::vector<int16_t>& frames, int16_t threshold)
{
    ASSERT_TRUE(tape.ResizeWaveBuffer(static_cast<int64_t>(frames.size()) * 2));
    std::copy(frames.begin(), frames.end(), tape.GetSamples());
    tape.SetThreshold(threshold);
}

// ---- WAV files made by hand

struct WaveForm
{
    // The defaults describe 44100 Hz stereo 16-bit PCM. Tests fill the struct by position, so the
    // order of the fields matters: {1, 1, 22050, 1, 8, 16} is tag, channels, rate, blockAlign,
    // bits, fmtSize.
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    // Set separately from channels and bits, so a test can pad a frame or make the header
    // contradict itself.
    uint16_t blockAlign = 4;
    uint16_t bits = 16;
    uint32_t fmtSize = 16;
    uint16_t subTag = 0; // with tag 0xFFFE and fmtSize 40: the subformat's tag
};

// Low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first, so 0x12345678 becomes 78 56 34 12.
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}

// Takes exactly four characters and no terminator, so the tag must have at least four.
void PutTag(std::vector<uint8_t>& b, const char* tag)
{
    b.insert(b.end(), tag, tag + 4);
}

// RIFF, "fmt " with the form (padded to fmtSize), an optional chunk, "data".
std::vector<uint8_t> MakeWave(const WaveForm& f, const std::vector<uint8_t>& data,
                              const std::vector<uint8_t>& extraChunk = {}, int64_t declaredData = -1)
{
    std::vector<uint8_t> b;
    PutTag(b, "RIFF");
    // Holds the place of the RIFF size, which is known only when all chunks are in.
    Put32(b, 0);
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, f.fmtSize);
    Put16(b, f.tag);
    Put16(b, f.channels);
    Put32(b, f.rate);
    // Bytes per second, 44100 * 4 = 176400 for the default form. With the largest rate the
    // unsigned product simply wraps.
    Put32(b, f.rate * f.blockAlign);
    Put16(b, f.blockAlign);
    Put16(b, f.bits);
    // Bytes of the format body put so far: 2 + 2 + 4 + 4 + 2 + 2.
    uint32_t written = 16;
    // An extensible tag with a smaller fmtSize gets no extension, which is how the cut header is
    // made.
    if (f.tag == 0xFFFE && f.fmtSize >= 40)
    {
        Put16(b, 22);     // extra format bytes
        Put16(b, f.bits); // valid bits
        Put32(b, 3);      // channel mask: front left and right
        Put16(b, f.subTag);
        // Together with the two bytes of subTag this fills the 16 bytes of the subformat. The body
        // is then 16 + 2 + 2 + 4 + 2 + 14 = 40 bytes long.
        const uint8_t guidTail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        b.insert(b.end(), guidTail, guidTail + 14);
        written = 40;
    }
    // Zeros fill up a longer body: fmtSize 18 adds two. With fmtSize 15 nothing is added or
    // removed, so the file declares 15 bytes but carries 16.
    for (uint32_t i = written; i < f.fmtSize; i++)
        b.push_back(0);
    if (!extraChunk.empty())
    {
        PutTag(b, "LIST");
        Put32(b, static_cast<uint32_t>(extraChunk.size()));
        b.insert(b.end(), extraChunk.begin(), extraChunk.end());
        // RIFF chunks start at even offsets. The pad byte is not counted in the chunk's size, so a
        // reader has to skip it by itself.
        if (extraChunk.size() & 1)
            b.push_back(0);
    }
    PutTag(b, "data");
    // A non-negative declaredData puts a false size in the header while the bytes that follow stay
    // the same.
    Put32(b, declaredData >= 0 ? static_cast<uint32_t>(declaredData) : static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    // The RIFF size leaves out the tag and the size field themselves, 8 bytes. It is copied in
    // host order, which matches the file on a little-endian machine.
    const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    std::memcpy(&b[4], &riff, 4);
    return b;
}

// The cast keeps the bit pattern of negative samples: -5 becomes 0xFFFB and is stored as FB FF.
std::vector<uint8_t> Samples16(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> b;
    for (int16_t s : samples)
        Put16(b, static_cast<uint16_t>(s));
    return b;
}
} // namespace

// ---- LZW

TEST(Lzw, WorkedVectorsEncodeAndDecode)
{
    CLzwCoder coder;
    // Codes below 256 are single bytes and strings start at 257. In the first vector 257 stands
    // for 41 42, so the codes give 1 + 1 + 2 + 2 + 1 = 7 bytes. In the second, 257 arrives before
    // its last byte is known: it must be the previous string followed by that string's first byte,
    // 41 41. The next code, 258, extends it to three bytes, for 1 + 2 + 3 + 1 = 7.
    const std::vector<std::pair<std::vector<uint8_t>, std::vector<uint16_t>>> vectors = {
        {{0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41}, {0x41, 0x42, 257, 257, 0x41}},
        {{0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41}, {0x41, 257, 258, 0x41}},
        {{}, {}},
        {{0x99}, {0x99}},
        {{0x00, 0x00}, {0x00, 0x00}},
    };
    for (const auto& [bytes, codes] : vectors)
    {
        EXPECT_EQ(coder.Encode(bytes.data(), bytes.size()), codes);
        // One byte more than the capacity passed to Decode serves as a guard, and keeps the buffer
        // from being empty for the empty vector.
        std::vector<uint8_t> out(bytes.size() + 1, 0xEE);
        // Starts at a wrong value, so Decode has to set it even when there are no codes.
        size_t produced = 99;
        ASSERT_TRUE(coder.Decode(codes.data(), codes.size(), out.data(), bytes.size(), produced));
        EXPECT_EQ(produced, bytes.size());
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + produced), bytes);
        EXPECT_EQ(out[bytes.size()], 0xEE); // nothing past the capacity
    }
}

TEST(Lzw, MegabytesOfDataRoundTripThroughDictionaryResets)
{
    CLzwCoder coder;
    // A fixed seed gives the same data on every run.
    std::mt19937 random(12345);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> data;
    };
    std::vector<Case> cases(3);
    cases[0] = {"random bytes", std::vector<uint8_t>(3 << 20)};
    for (uint8_t& b : cases[0].data)
        b = static_cast<uint8_t>(random());
    // A tape's bit signal: long runs of few patterns, so the strings grow long.
    cases[1] = {"tape-like bits", std::vector<uint8_t>(4 << 20)};
    // Three bytes of 0xFF open each group of 21; the other 18 are 0x0F shifted left by 0 to 4
    // places.
    for (size_t i = 0; i < cases[1].data.size(); i++)
        cases[1].data[i] = (i / 3) % 7 == 0 ? 0xFF : static_cast<uint8_t>(0x0F << (random() % 5));
    cases[2] = {"one byte repeated", std::vector<uint8_t>(1 << 20, 0x7E)};
    for (const Case& c : cases)
    {
        const std::vector<uint16_t> codes = coder.Encode(c.data.data(), c.data.size());
        // The count belongs to the latest run, so it has to be read before Decode replaces it.
        const size_t encoderResets = coder.GetResetCount();
        for (uint16_t code : codes)
            ASSERT_TRUE(code != 256 && code < CLzwCoder::kCodeLimit) << c.name;
        std::vector<uint8_t> out(c.data.size());
        size_t produced = 0;
        ASSERT_TRUE(coder.Decode(codes.data(), codes.size(), out.data(), out.size(), produced)) << c.name;
        EXPECT_EQ(produced, int64_t(c.data.size())) << c.name;
        EXPECT_TRUE(out == c.data) << c.name;
        // Both directions must reset equally often. If one kept its dictionary longer, the same
        // code would mean different strings from there on.
        EXPECT_EQ(coder.GetResetCount(), encoderResets) << c.name;
        // Strings over one repeated byte can grow by a byte per code, so n codes cover n * (n + 1)
        // / 2 bytes. About 1448 codes then suffice for the whole megabyte, and no reset is
        // demanded of this case.
        if (std::string(c.name) != "one byte repeated")
        {
            EXPECT_GT(encoderResets, 0u) << c.name;
        }
    }
}

// One coder packs and unpacks in any order: what it gives equals what a fresh
// coder gives, whatever the other direction did in between.
TEST(Lzw, EncodingAndDecodingDoNotDisturbEachOther)
{
    std::mt19937 random(777);
    auto randomBytes = [&](size_t size)
    {
        std::vector<uint8_t> bytes(size);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random() % 4); // few symbols: long strings, many links
        return bytes;
    };
    const std::vector<uint8_t> first = randomBytes(300000), other = randomBytes(200000),
                               third = randomBytes(250000);
    // Separate coders with no history give the reference codes for each block.
    CLzwCoder fresh;
    const std::vector<uint16_t> otherCodes = fresh.Encode(other.data(), other.size());
    CLzwCoder freshThird;
    const std::vector<uint16_t> thirdCodes = freshThird.Encode(third.data(), third.size());

    CLzwCoder coder;
    // Encodes only to leave a used dictionary behind; the codes are dropped. The decode and the
    // encode that follow must not see any of it.
    coder.Encode(first.data(), first.size());
    std::vector<uint8_t> out(other.size());
    size_t produced = 0;
    ASSERT_TRUE(coder.Decode(otherCodes.data(), otherCodes.size(), out.data(), out.size(), produced));
    EXPECT_TRUE(out == other);
    EXPECT_TRUE(coder.Encode(third.data(), third.size()) == thirdCodes);
    // Clears the earlier output, so the last comparison sees what this Decode writes.
    out.assign(third.size(), 0);
    ASSERT_TRUE(coder.Decode(thirdCodes.data(), thirdCodes.size(), out.data(), out.size(), produced));
    EXPECT_TRUE(out == third);
}

TEST(Lzw, BadStreamsAreRefused)
{
    CLzwCoder coder;
    struct Case
    {
        const char* name;
        std::vector<uint16_t> codes;
        size_t capacity;
    };
    // A decoder may meet a string it has completed, or the very next one. After 0x41 and 0x42
    // string 257 is complete and 258 is next, so 259 is refused. The last two cases are valid
    // codes with too little room: 0x41, 0x42, 257 gives 4 bytes for a capacity of 3, and 0x41, 257
    // gives 3 for a capacity of 2.
    const std::vector<Case> cases = {
        {"first code 256", {256}, 10},
        {"first code is a string", {257}, 10},
        {"code 256 later", {0x41, 256}, 10},
        {"code past the next one", {0x41, 0x42, 259}, 10},
        {"code far past the dictionary", {0x41, 60000}, 10},
        {"output past the capacity", {0x41, 0x42, 257}, 3},
        {"string past the capacity", {0x41, 257}, 2},
    };
    for (const Case& c : cases)
    {
        // The buffer is exactly as large as the capacity, so a write past it would be outside the
        // allocation.
        std::vector<uint8_t> out(c.capacity);
        size_t produced = 0;
        EXPECT_FALSE(coder.Decode(c.codes.data(), c.codes.size(), out.data(), out.size(), produced))
            << c.name;
    }
}

// ---- Packed tape files

TEST(TapeFile, PackedTapeKeepsTheBitsAndTheLayout)
{
    CTempFolder folder;
    CTape tape;
    TAPE_RECORD_INFO record = MakeHeader(01000, 300, "PACKED");
    Synthesize(tape, record, PatternBytes(300, 7));
    // Odd frame count: the last byte of the bit buffer is partly used.
    std::vector<int16_t> frames = Frames(tape);
    // The first added frame is high in the left channel only. It must still be packed as high,
    // because the louder channel decides.
    frames.insert(frames.end(), {0x7FFF, 0, 0, 0, 0x7FFF, 0x7FFF});
    SetFrames(tape, frames, 0x3FFF);
    const std::string path = folder.Path() + "packed.tap";
    ASSERT_TRUE(tape.SaveTapFile(path));

    const std::vector<uint8_t> file = ReadFile(path);
    // 12 bytes of container header, then the block's type, length and bit length of 4 bytes each;
    // the codes follow.
    ASSERT_GE(file.size(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 12),
              (std::vector<uint8_t>{0, 0, 1, 0, 12, 0, 0, 0, 1, 0, 0, 0}));
    CMSFManager msf;
    ASSERT_TRUE(msf.OpenFile(true, path));
    ASSERT_EQ(msf.GetBlocks().size(), 1u);
    EXPECT_EQ(msf.GetBlocks()[0].type, uint32_t{MSF_BLOCK_TAPE});
    // A block's length counts its own leading 12 bytes too, so it covers everything after the
    // container header.
    EXPECT_EQ(msf.GetBlocks()[0].length, file.size() - 12);
    uint32_t bitBytes = 0;
    uint64_t codeBytes = 0;
    // With no buffer for the codes the call still gives the sizes.
    ASSERT_TRUE(msf.SerializeBlockTape(bitBytes, nullptr, codeBytes));
    const int64_t count = static_cast<int64_t>(frames.size() / 2);
    // Eight frames share a byte, and a started byte counts in full: 17 frames would take 3 bytes.
    EXPECT_EQ(bitBytes, (count + 7) / 8);

    CTape loaded;
    ASSERT_TRUE(loaded.LoadTapFile(path));
    // The file stores whole bytes, not a frame count, so the loaded tape is rounded up to a
    // multiple of 8 frames.
    ASSERT_EQ(loaded.GetSampleCount(), bitBytes * 8);
    const int16_t* s = loaded.GetSamples();
    for (int64_t i = 0; i < loaded.GetSampleCount(); i++)
    {
        // Frames past the original end come from the unused bits of the last byte and must be low.
        // Testing i first also keeps the index inside the original frames.
        const bool high = i < count && std::max(frames[2 * i], frames[2 * i + 1]) >= 0x3FFF;
        // One bit per frame cannot keep amplitudes, so both channels come back at full level or at
        // zero.
        ASSERT_EQ(s[2 * i], high ? 0x7FFF : 0) << i;
        ASSERT_EQ(s[2 * i + 1], s[2 * i]) << i;
    }
    TAPE_RECORD_INFO found;
    ASSERT_TRUE(loaded.FindRecord(found, false));
    EXPECT_EQ(loaded.GetProgramData(), PatternBytes(300, 7));
    EXPECT_TRUE(loaded.CalcChecksum(found, true));
}

// The main window's tape saves and loads through one coder: save, load another
// tape, save again, and both saved files still hold what was saved.
TEST(TapeFile, SavingAfterLoadingAnotherTapeWritesAGoodFile)
{
    CTempFolder folder;
    CTape other;
    TAPE_RECORD_INFO otherRecord = MakeHeader(02000, 700, "OTHER");
    Synthesize(other, otherRecord, PatternBytes(700, 3));
    const std::string otherPath = folder.Path() + "other.tap";
    ASSERT_TRUE(other.SaveTapFile(otherPath));

    CTape tape;
    TAPE_RECORD_INFO record = MakeHeader(01000, 500, "MINE");
    Synthesize(tape, record, PatternBytes(500, 9));
    const std::vector<int16_t> mine = Frames(tape);
    const std::string firstPath = folder.Path() + "first.tap";
    ASSERT_TRUE(tape.SaveTapFile(firstPath));
    // Runs the tape's decoder between two encodings and replaces its signal, which is why the
    // frames were copied beforehand.
    ASSERT_TRUE(tape.LoadTapFile(otherPath));
    // Puts back the same frames and the same threshold. Both decide the packed bits, so both are
    // needed for equal files.
    SetFrames(tape, mine, 0x3FFF);
    const std::string secondPath = folder.Path() + "second.tap";
    ASSERT_TRUE(tape.SaveTapFile(secondPath));

    for (const std::string& path : {firstPath, secondPath})
    {
        CTape loaded;
        ASSERT_TRUE(loaded.LoadTapFile(path)) << path;
        TAPE_RECORD_INFO found;
        ASSERT_TRUE(loaded.FindRecord(found, false)) << path;
        EXPECT_EQ(loaded.GetProgramData(), PatternBytes(500, 9)) << path;
    }
    // Stronger than decoding correctly: the codes must not depend on what the coder did before.
    EXPECT_EQ(ReadFile(firstPath), ReadFile(secondPath));
}

TEST(TapeFile, DamagedPackedTapesAreRefusedAndChangeNothing)
{
    CTempFolder folder;
    // Builds a packed tape with a single block from a chosen bit length and codes. Nothing ties
    // the two together, so a case can declare a length that its codes do not give. extraBytes are
    // counted in the block's length; one of them leaves half a code at the end.
    auto tapBlock = [](uint32_t bitBytes, const std::vector<uint16_t>& codes, int extraBytes = 0)
    {
        std::vector<uint8_t> b;
        Put32(b, MSF_MAGIC);
        Put32(b, 12);
        Put32(b, 1);
        Put32(b, MSF_BLOCK_TAPE);
        Put32(b, static_cast<uint32_t>(12 + 2 * codes.size() + extraBytes));
        Put32(b, bitBytes);
        for (uint16_t c : codes)
            Put16(b, c);
        for (int i = 0; i < extraBytes; i++)
            b.push_back(0);
        return b;
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        TAPE_ERROR error;
    };
    // The container header alone, with no block after it.
    std::vector<uint8_t> noTape;
    Put32(noTape, MSF_MAGIC);
    Put32(noTape, 12);
    Put32(noTape, 1);
    // The codes must give exactly the stored length: 0x41, 0x42, 257 makes 4 bytes and is refused
    // for 3 as well as for 8. Each code gives at least one byte, so three codes cannot belong to 2
    // bytes. There is an upper bound too: 1000 codes give at most 1000 * 1001 / 2 = 500500 bytes,
    // short of the 1048576 declared.
    const std::vector<Case> cases = {
        {"not a container", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, TAPE_ERROR_FORMAT},
        {"no tape block", noTape, TAPE_ERROR_FORMAT},
        {"half a code", tapBlock(4, {0x41}, 1), TAPE_ERROR_FORMAT},
        {"bit length past the limit", tapBlock(0x20000000, {0x41}), TAPE_ERROR_TOO_LARGE},
        {"largest bit length", tapBlock(0xFFFFFFFF, {0x41}), TAPE_ERROR_TOO_LARGE},
        {"more codes than bytes", tapBlock(2, {1, 2, 3}), TAPE_ERROR_CODES},
        {"code 256", tapBlock(4, {0x41, 256}), TAPE_ERROR_CODES},
        {"code not yet defined", tapBlock(8, {0x41, 0x42, 300}), TAPE_ERROR_CODES},
        {"output past the stored length", tapBlock(3, {0x41, 0x42, 257}), TAPE_ERROR_CODES},
        {"output short of the stored length", tapBlock(3, {0xFF}), TAPE_ERROR_CODES},
        {"output short of the stored length", tapBlock(8, {0x41, 0x42, 257}), TAPE_ERROR_CODES},
        // 26 bytes declaring the largest tape: 2^24 bytes of bits that one code cannot give.
        {"one code for half a gigabyte of signal", tapBlock(1 << 24, {0x41}), TAPE_ERROR_CODES},
        {"few codes for a long signal", tapBlock(1 << 20, std::vector<uint16_t>(1000, 0x41)),
         TAPE_ERROR_CODES},
    };
    CTape tape;
    TAPE_RECORD_INFO record = MakeHeader(0, 1, "KEEP");
    Synthesize(tape, record, {0x55});
    // Reference copy: a refused file must leave both the frames and the threshold as they were.
    const std::vector<int16_t> before = Frames(tape);
    for (const Case& c : cases)
    {
        const std::string path = folder.Path() + "bad.tap";
        WriteFile(path, c.bytes);
        EXPECT_FALSE(tape.LoadTapFile(path)) << c.name;
        EXPECT_EQ(tape.GetError(), c.error) << c.name;
        EXPECT_TRUE(Frames(tape) == before) << c.name;
        EXPECT_EQ(tape.GetThreshold(), 0x3FFF) << c.name;
    }
    EXPECT_FALSE(tape.LoadTapFile(folder.Path() + "missing.tap"));
    EXPECT_EQ(tape.GetError(), TAPE_ERROR_OPEN);

    // The most a few codes can give: each string one byte longer than the one before.
    const std::string path = folder.Path() + "growing.tap";
    // The codes give 1 + 2 + 3 + 4 = 10 bytes of bits, which is the stored length and makes 80
    // frames.
    WriteFile(path, tapBlock(10, {0x41, 257, 258, 259}));
    ASSERT_TRUE(tape.LoadTapFile(path));
    ASSERT_EQ(tape.GetSampleCount(), 80);
    EXPECT_EQ(CLzwCoder::MaxDecodedSize(4), 10u);
    EXPECT_EQ(CLzwCoder::MaxDecodedSize(0), 0u);
}

// ---- WAV files

TEST(WaveFile, FormsAreConvertedTo44100HzStereo)
{
    CTempFolder folder;
    std::vector<uint8_t> mono8(100);
    for (int i = 0; i < 100; i++)
        mono8[i] = static_cast<uint8_t>(i * 2 + 1);
    std::vector<int16_t> stereo16;
    for (int i = 0; i < 50; i++)
        stereo16.insert(stereo16.end(), {static_cast<int16_t>(i * 300 - 7000), static_cast<int16_t>(-i)});
    std::vector<int16_t> three16;
    // The third channel has a value of its own, which must appear nowhere in the result.
    for (int i = 0; i < 20; i++)
        three16.insert(three16.end(), {static_cast<int16_t>(i), static_cast<int16_t>(100 + i), 9999});

    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        int repeat;
        std::vector<int16_t> sourceFrames; // left, right per source frame
    };
    std::vector<int16_t> mono8Frames;
    // An 8-bit sample is multiplied by 128 without being centred first, so 0 stays 0 and 255
    // becomes 32640. Mono goes to both channels.
    for (uint8_t v : mono8)
        mono8Frames.insert(mono8Frames.end(), {static_cast<int16_t>(v * 128), static_cast<int16_t>(v * 128)});
    std::vector<int16_t> threeFrames;
    for (int i = 0; i < 20; i++)
        threeFrames.insert(threeFrames.end(), {three16[3 * i], three16[3 * i + 1]});
    std::vector<int16_t> stereo8Frames;
    std::vector<uint8_t> stereo8;
    for (int i = 0; i < 30; i++)
    {
        stereo8.insert(stereo8.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i)});
        stereo8Frames.insert(stereo8Frames.end(),
                             {static_cast<int16_t>(i * 128), static_cast<int16_t>((255 - i) * 128)});
    }
    // At 22050 Hz each source frame is written twice to fill 44100 Hz.
    WaveForm monoForm{1, 1, 22050, 1, 8, 16};
    WaveForm stereoForm;
    WaveForm slowForm{1, 2, 11025, 4, 16, 16};
    // 44100 / 8000 is 5.5, and the repeat count is the whole part, 5, so 20 source frames become
    // 100.
    WaveForm threeForm{1, 3, 8000, 6, 16, 16};
    WaveForm fmt18 = stereoForm;
    fmt18.fmtSize = 18;
    WaveForm fmt40 = stereoForm;
    fmt40.fmtSize = 40;
    WaveForm stereo8Form{1, 2, 44100, 2, 8, 16};
    // Each frame takes 8 bytes, of which the first 4 are samples. A loader stepping by sample size
    // instead of block align would read the filler as sound.
    WaveForm padded{1, 2, 44100, 8, 16, 16}; // frames with padding after the samples
    std::vector<uint8_t> paddedData;
    for (int i = 0; i < 50; i++)
    {
        Put16(paddedData, static_cast<uint16_t>(stereo16[2 * i]));
        Put16(paddedData, static_cast<uint16_t>(stereo16[2 * i + 1]));
        Put32(paddedData, 0xDEADBEEF);
    }
    std::vector<uint8_t> partial = Samples16(stereo16);
    // 203 bytes are 50 frames of 4 bytes and 3 left over, which must be dropped.
    partial.insert(partial.end(), {1, 2, 3}); // not a whole frame

    const std::vector<Case> cases = {
        {"22050 Hz mono 8-bit", MakeWave(monoForm, mono8), 2, mono8Frames},
        {"44100 Hz stereo 16-bit", MakeWave(stereoForm, Samples16(stereo16)), 1, stereo16},
        {"11025 Hz stereo 16-bit", MakeWave(slowForm, Samples16(stereo16)), 4, stereo16},
        {"8000 Hz, three channels", MakeWave(threeForm, Samples16(three16)), 5, threeFrames},
        {"44100 Hz stereo 8-bit", MakeWave(stereo8Form, stereo8), 1, stereo8Frames},
        {"fmt chunk of 18 bytes", MakeWave(fmt18, Samples16(stereo16)), 1, stereo16},
        {"fmt chunk of 40 bytes", MakeWave(fmt40, Samples16(stereo16)), 1, stereo16},
        {"odd-sized chunk before the data", MakeWave(stereoForm, Samples16(stereo16), {'a', 'b', 'c'}), 1,
         stereo16},
        {"block align past the samples", MakeWave(padded, paddedData), 1, stereo16},
        {"data size past the end of the file", MakeWave(stereoForm, Samples16(stereo16), {}, 0x7FFFFFF0), 1,
         stereo16},
        {"data that is not whole frames", MakeWave(stereoForm, partial), 1, stereo16},
        {"no data at all", MakeWave(stereoForm, {}), 1, {}},
    };
    for (const Case& c : cases)
    {
        const std::string path = folder.Path() + "form.wav";
        WriteFile(path, c.file);
        CTape tape;
        ASSERT_TRUE(tape.LoadWaveFile(path)) << c.name << " error " << tape.GetError();
        // sourceFrames holds two samples per frame whatever the channel count of the file.
        const size_t sourceCount = c.sourceFrames.size() / 2;
        ASSERT_EQ(tape.GetSampleCount(), static_cast<int32_t>(sourceCount * c.repeat)) << c.name;
        int64_t sum = 0;
        for (size_t i = 0; i < sourceCount * c.repeat; i++)
        {
            // Consecutive tape frames share a source frame: with a repeat of 4, frames 0 to 3 come
            // from source frame 0 and frames 4 to 7 from source frame 1.
            const size_t source = i / c.repeat;
            ASSERT_EQ(tape.GetSamples()[2 * i], c.sourceFrames[2 * source]) << c.name << " frame " << i;
            ASSERT_EQ(tape.GetSamples()[2 * i + 1], c.sourceFrames[2 * source + 1])
                << c.name << " frame " << i;
            sum += std::max(c.sourceFrames[2 * source], c.sourceFrames[2 * source + 1]);
        }
        const int64_t count = static_cast<int64_t>(sourceCount * c.repeat);
        // The threshold is the mean of the louder channel, plus one. An empty tape skips the
        // division and gets 1.
        EXPECT_EQ(tape.GetThreshold(), (count ? sum / count : 0) + 1) << c.name;
    }
}

TEST(WaveFile, UnreadableFormsAreRefusedBeforeAnythingIsAllocated)
{
    CTempFolder folder;
    const std::vector<uint8_t> data = Samples16({1, 2, 3, 4});
    // Starts from a valid form and lets the case change a few fields, so a refusal can be traced
    // to those fields.
    auto form = [](auto change)
    {
        WaveForm f;
        change(f);
        return f;
    };
    // bits / 4 is the size of a stereo frame, two channels of bits / 8 bytes: 4 for 16 bits, 6 for
    // 24 and 8 for 32.
    auto extensible = [](uint16_t subTag, uint16_t bits)
    { return WaveForm{0xFFFE, 2, 44100, static_cast<uint16_t>(bits / 4), bits, 40, subTag}; };
    std::vector<uint8_t> notRiff = MakeWave(WaveForm{}, data);
    notRiff[0] = 'X';
    std::vector<uint8_t> noFmt = MakeWave(WaveForm{}, data);
    // Byte 12 is where the first chunk's tag stands, after RIFF, the size and WAVE.
    std::memcpy(&noFmt[12], "junk", 4);
    std::vector<uint8_t> noData = MakeWave(WaveForm{}, data);
    // The format body is 16 bytes from byte 20 on, so the next chunk's tag is at 36 and its size
    // at 40.
    std::memcpy(&noData[36], "date", 4);
    std::vector<uint8_t> chunkPastEnd = MakeWave(WaveForm{}, data, {'x', 'y'});
    // Written low byte first, the size becomes 0x7FFFFFFF, the largest positive 32-bit signed
    // value, far past the end of the file.
    chunkPastEnd[40] = 0xFF; // the LIST chunk's size
    chunkPastEnd[41] = 0xFF;
    chunkPastEnd[42] = 0xFF;
    chunkPastEnd[43] = 0x7F;
    std::vector<uint8_t> fmtPastEnd = MakeWave(WaveForm{}, data);
    // The high byte of the fmt size at 16 to 19, so the declared size becomes 0xFF000010.
    fmtPastEnd[19] = 0xFF;
    std::vector<uint8_t> oddGuid = MakeWave(extensible(1, 16), data);
    // The format body starts at byte 20 and the subformat at 24 within it. Its first two bytes are
    // the tag, so offset 30 falls in the 14 bytes after the tag.
    oddGuid[20 + 30] ^= 1; // a byte of the GUID's fixed part
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        const char* named; // what the message names; nullptr: a damaged file, no message
    };
    // Two kinds of refusal: a well-formed file whose samples are not supported gets a message
    // naming what was found, while a damaged structure gives the same error code and no text.
    // Rates 7999 and 192001 lie one step outside the accepted range of 8000 to 192000.
    const std::vector<Case> cases = {
        {"not RIFF", notRiff, nullptr},
        {"no fmt chunk first", noFmt, nullptr},
        {"fmt chunk of 15 bytes", MakeWave(form([](WaveForm& f) { f.fmtSize = 15; }), data), nullptr},
        {"fmt chunk past the end", fmtPastEnd, nullptr},
        {"floating point",
         MakeWave(form(
                      [](WaveForm& f)
                      {
                          f.tag = 3;
                          f.bits = 32;
                          f.blockAlign = 8;
                      }),
                  data),
         "отсчёты с плавающей точкой по 32 бит"},
        {"extensible floating point", MakeWave(extensible(3, 32), data),
         "отсчёты с плавающей точкой по 32 бит"},
        {"extensible, another subformat", MakeWave(extensible(2, 16), data),
         "WAVE_FORMAT_EXTENSIBLE с подформатом 0x0002"},
        {"extensible, GUID not of a tag", oddGuid, "WAVE_FORMAT_EXTENSIBLE с подформатом 0x0001"},
        {"extensible 24-bit", MakeWave(extensible(1, 24), data), "PCM с 24 битами на отсчёт"},
        {"extensible header cut to 16 bytes", MakeWave(form([](WaveForm& f) { f.tag = 0xFFFE; }), data),
         nullptr},
        {"ADPCM", MakeWave(form([](WaveForm& f) { f.tag = 2; }), data), "формат с кодом 0x0002"},
        {"24-bit",
         MakeWave(form(
                      [](WaveForm& f)
                      {
                          f.bits = 24;
                          f.blockAlign = 6;
                      }),
                  data),
         "PCM с 24 битами на отсчёт"},
        {"32-bit",
         MakeWave(form(
                      [](WaveForm& f)
                      {
                          f.bits = 32;
                          f.blockAlign = 8;
                      }),
                  data),
         "PCM с 32 битами на отсчёт"},
        {"rate 0", MakeWave(form([](WaveForm& f) { f.rate = 0; }), data), "частота 0 Гц"},
        {"rate 1", MakeWave(form([](WaveForm& f) { f.rate = 1; }), data), "частота 1 Гц"},
        {"rate 7999", MakeWave(form([](WaveForm& f) { f.rate = 7999; }), data), "частота 7999 Гц"},
        {"rate 192001", MakeWave(form([](WaveForm& f) { f.rate = 192001; }), data), "частота 192001 Гц"},
        {"huge rate", MakeWave(form([](WaveForm& f) { f.rate = 0xFFFFFFFF; }), data),
         "частота 4294967295 Гц"},
        {"block align 0",
         MakeWave(form(
                      [](WaveForm& f)
                      {
                          f.blockAlign = 0;
                          f.rate = 22050;
                      }),
                  data),
         nullptr},
        {"block align below the samples",
         MakeWave(form(
                      [](WaveForm& f)
                      {
                          f.blockAlign = 3;
                          f.rate = 22050;
                      }),
                  data),
         nullptr},
        {"no channels", MakeWave(form([](WaveForm& f) { f.channels = 0; }), data), nullptr},
        {"no data chunk", noData, nullptr},
        {"chunk past the end", chunkPastEnd, nullptr},
    };
    CTape tape;
    // Known frames and an unusual threshold, so any change made by a refused load is visible.
    SetFrames(tape, {5, 6, 7, 8}, 1234);
    for (const Case& c : cases)
    {
        const std::string path = folder.Path() + "bad.wav";
        WriteFile(path, c.file);
        EXPECT_FALSE(tape.LoadWaveFile(path)) << c.name;
        EXPECT_EQ(tape.GetError(), TAPE_ERROR_FORMAT) << c.name;
        if (c.named)
        {
            // What was found, then what is read.
            EXPECT_NE(tape.GetErrorText().find(std::string(": ") + c.named + ".\n"), std::string::npos)
                << c.name << ": " << tape.GetErrorText();
            EXPECT_NE(tape.GetErrorText().find("PCM"), std::string::npos) << c.name;
            EXPECT_NE(tape.GetErrorText().find("8 или 16 битами"), std::string::npos) << c.name;
            EXPECT_NE(tape.GetErrorText().find("от 8000 до 192000 Гц"), std::string::npos) << c.name;
        }
        else
        {
            EXPECT_EQ(tape.GetErrorText(), "") << c.name;
        }
        EXPECT_EQ(Frames(tape), (std::vector<int16_t>{5, 6, 7, 8})) << c.name;
        EXPECT_EQ(tape.GetThreshold(), 1234) << c.name;
    }
    EXPECT_FALSE(tape.LoadWaveFile(folder.Path() + "missing.wav"));
    EXPECT_EQ(tape.GetError(), TAPE_ERROR_OPEN);
    EXPECT_EQ(tape.GetErrorText(), "");
    // A folder's path must be reported as a file that cannot be opened, not as a bad format.
    EXPECT_FALSE(tape.LoadWaveFile(folder.Path()));
    EXPECT_EQ(tape.GetError(), TAPE_ERROR_OPEN);
}

// Rates above the tape's: each tape frame is the mean of the source frames of
// its 1/44100 s, and a program recorded at such a rate still decodes.
TEST(WaveFile, FasterRatesAndTheExtensibleHeaderLoad)
{
    CTempFolder folder;
    CTape coder;
    TAPE_RECORD_INFO record = MakeHeader(01000, 120, "FAST");
    Synthesize(coder, record, PatternBytes(120, 5));
    const std::vector<int16_t> signal = Frames(coder);
    const int64_t signalFrames = static_cast<int64_t>(signal.size() / 2);

    struct Case
    {
        const char* name;
        WaveForm form;
    };
    const std::vector<Case> cases = {
        {"48000 Hz stereo 16-bit", WaveForm{1, 2, 48000, 4, 16, 16}},
        {"96000 Hz mono 8-bit", WaveForm{1, 1, 96000, 1, 8, 16}},
        {"192000 Hz stereo 16-bit", WaveForm{1, 2, 192000, 4, 16, 16}},
        {"extensible PCM, 44100 Hz", WaveForm{0xFFFE, 2, 44100, 4, 16, 40, 1}},
        {"extensible PCM, 48000 Hz mono 8-bit", WaveForm{0xFFFE, 1, 48000, 1, 8, 40, 1}},
        {"extensible PCM, fmt of 48 bytes", WaveForm{0xFFFE, 2, 96000, 4, 16, 48, 1}},
    };
    for (const Case& c : cases)
    {
        // The coder's square wave as a recorder at that rate would take it.
        const int64_t sourceFrames = signalFrames * c.form.rate / 44100;
        std::vector<uint8_t> data;
        for (int64_t k = 0; k < sourceFrames; k++)
        {
            // Takes the signal frame being played at the moment of source frame k. At 96000 Hz
            // source frames 0, 1 and 2 come from signal frames 0, 0 and 0, and frame 3 from signal
            // frame 1.
            const int64_t at = k * 44100 / c.form.rate;
            const bool high = signal[2 * at] > 0;
            if (c.form.bits == 8)
                data.push_back(high ? 0xF0 : 0x10);
            else
                Put16(data, high ? 0x6000 : 0xA000);
            // A constant second channel. It is above the low level and below the high one, so the
            // louder of the two still moves with the signal. Only the 16-bit forms here have two
            // channels, so two bytes are right.
            if (c.form.channels == 2)
                Put16(data, static_cast<uint16_t>(-1000));
        }
        const std::string path = folder.Path() + "fast.wav";
        WriteFile(path, MakeWave(c.form, data));
        CTape tape;
        ASSERT_TRUE(tape.LoadWaveFile(path))
            << c.name << " error " << tape.GetError() << " " << tape.GetErrorText();
        EXPECT_EQ(tape.GetSampleCount(), sourceFrames * 44100 / c.form.rate) << c.name;
        TAPE_RECORD_INFO found;
        ASSERT_TRUE(tape.FindRecord(found, false)) << c.name;
        EXPECT_EQ(tape.GetProgramData(), PatternBytes(120, 5)) << c.name;
        EXPECT_TRUE(tape.CalcChecksum(found, true)) << c.name;
    }

    // A level that does not change stays what it is; every source frame counts once.
    std::vector<uint8_t> flat;
    // Source frames 0 to 2400 are at 1200 and the rest at -300. Source frame k belongs to tape
    // frame k * 44100 / 48000, rounded down: 2400 and 2401 both fall in 2205, which therefore
    // averages to 450, and 2402 opens 2206.
    for (int k = 0; k < 4801; k++)
    {
        Put16(flat, static_cast<uint16_t>(k < 2401 ? 1200 : -300));
        Put16(flat, 77);
    }
    WriteFile(folder.Path() + "flat.wav", MakeWave(WaveForm{1, 2, 48000, 4, 16, 16}, flat));
    CTape tape;
    ASSERT_TRUE(tape.LoadWaveFile(folder.Path() + "flat.wav"));
    // The product rounds down to 4410, so the last source frame, which would open tape frame 4410,
    // adds nothing to the tape.
    ASSERT_EQ(tape.GetSampleCount(), 4801 * 44100 / 48000);
    const int16_t* s = tape.GetSamples();
    EXPECT_EQ(s[0], 1200);
    EXPECT_EQ(s[2 * 2204], 1200);                // source frame 2399
    EXPECT_EQ(s[2 * 2205], (1200 + (-300)) / 2); // source frames 2400 and 2401
    EXPECT_EQ(s[2 * 2206], -300);                // source frame 2402
    EXPECT_EQ(s[2 * (tape.GetSampleCount() - 1)], -300);
    // The right channel is averaged by itself, so the step on the left must not show in it.
    for (int i = 0; i < tape.GetSampleCount(); i++)
        ASSERT_EQ(s[2 * i + 1], 77) << i;
}

TEST(WaveFile, EveryTruncationLoadsOrFailsCleanly)
{
    CTempFolder folder;
    std::vector<int16_t> samples;
    for (int i = 0; i < 40; i++)
        samples.push_back(static_cast<int16_t>(i * 811));
    // The form has the parts that are awkward to cut: a format body of 18 bytes and an odd-sized
    // chunk with its pad byte before the data. All that precedes the samples takes 12 + 26 + 14 +
    // 8 = 60 bytes.
    const std::vector<uint8_t> full =
        MakeWave(WaveForm{1, 1, 11025, 2, 16, 18}, Samples16(samples), {'I', 'N', 'F', 'O', 'x'});
    // Includes the complete file, the one size that has to load.
    for (size_t size = 0; size <= full.size(); size++)
    {
        const std::string path = folder.Path() + "cut.wav";
        WriteFile(path, std::vector<uint8_t>(full.begin(), full.begin() + size));
        CTape tape;
        const bool loaded = tape.LoadWaveFile(path);
        if (size == full.size())
        {
            EXPECT_TRUE(loaded);
        }
        if (loaded)
        {
            // Only the whole source frames that made it into the file.
            const size_t header = full.size() - samples.size() * 2;
            // A file cut before its data chunk has begun must not load. After that, a cut at 65
            // bytes leaves 5 bytes of data, or 2 whole mono frames, each repeated 4 times for 8
            // tape frames.
            ASSERT_GE(size, header) << size;
            EXPECT_EQ(tape.GetSampleCount(), static_cast<int32_t>((size - header) / 2 * 4)) << size;
        }
    }
}

TEST(WaveFile, WrittenFileReadsBackIdentically)
{
    CTempFolder folder;
    CTape tape;
    std::vector<int16_t> frames;
    for (int i = 0; i < 5000; i++)
        frames.insert(frames.end(), {static_cast<int16_t>(i * 13 - 30000), static_cast<int16_t>(-i * 7)});
    SetFrames(tape, frames, 0);
    const std::string path = folder.Path() + "long.wav";
    ASSERT_TRUE(tape.SaveWaveFile(path));
    const std::vector<uint8_t> file = ReadFile(path);
    // 12 bytes of RIFF header, 8 + 18 for the format chunk and 8 for the data chunk's tag and
    // size.
    ASSERT_EQ(file.size(), 46u + frames.size() * 2);
    const std::vector<uint8_t> header(file.begin(), file.begin() + 46);
    std::vector<uint8_t> expected = {'R', 'I', 'F', 'F'};
    Put32(expected, static_cast<uint32_t>(file.size() - 8));
    for (const char* tag : {"WAVE", "fmt "})
        PutTag(expected, tag);
    Put32(expected, 18);
    Put16(expected, 1);
    Put16(expected, 2);
    Put32(expected, 44100);
    Put32(expected, 176400);
    Put16(expected, 4);
    Put16(expected, 16);
    // The last two bytes of the 18-byte format body: no extra format bytes follow.
    Put16(expected, 0);
    PutTag(expected, "data");
    Put32(expected, static_cast<uint32_t>(frames.size() * 2));
    EXPECT_EQ(header, expected);

    CTape back;
    ASSERT_TRUE(back.LoadWaveFile(path));
    EXPECT_EQ(Frames(back), frames);

    // A short tape after a long one holds only its own frames.
    SetFrames(tape, {100, 200, 300, 400}, 0);
    const std::string shortPath = folder.Path() + "short.wav";
    ASSERT_TRUE(tape.SaveWaveFile(shortPath));
    ASSERT_TRUE(back.LoadWaveFile(shortPath));
    EXPECT_EQ(Frames(back), (std::vector<int16_t>{100, 200, 300, 400}));
    // The louder channel has 200 and 400, with mean 300, plus one.
    EXPECT_EQ(back.GetThreshold(), 301);

    // A folder that does not take the file: failure, and nothing left behind.
    EXPECT_FALSE(tape.SaveWaveFile(folder.Path() + "none/x.wav"));
    EXPECT_EQ(tape.GetError(), TAPE_ERROR_OPEN);
    // The path uses an existing file as if it were a folder, so the file cannot be created there.
    EXPECT_FALSE(tape.SaveWaveFile(path + "/inside-a-file.wav"));
    // The listing also shows that the failed saves left no partial file.
    EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"long.wav", "short.wav"}));
}

TEST(RawFile, WholeFramesOfTheFileBecomeTheTape)
{
    CTempFolder folder;
    const std::string path = folder.Path() + "capture.raw";
    std::vector<uint8_t> bytes = Samples16({-5, 10, 300, -300, 7, 7});
    bytes.push_back(0x12); // a torn frame
    WriteFile(path, bytes);
    CTape tape;
    ASSERT_TRUE(tape.LoadRawFile(path));
    EXPECT_EQ(Frames(tape), (std::vector<int16_t>{-5, 10, 300, -300, 7, 7}));
    // The louder samples are 10, 300 and 7: 317 / 3 is 105, and the threshold is 106.
    EXPECT_EQ(tape.GetThreshold(), (10 + 300 + 7) / 3 + 1);
    EXPECT_FALSE(tape.LoadRawFile(folder.Path() + "missing.raw"));
}

// ---- Program files

TEST(BinFile, OnlyTheTwoSizesAreAccepted)
{
    CTempFolder folder;
    const std::vector<uint8_t> data = PatternBytes(50, 3);
    // Builds a file of any size around a header that declares 50 bytes at address 01000. Beyond
    // the header each byte equals its own offset, so data taken from the wrong place is
    // recognised. The resize cuts the header itself for sizes below 4.
    auto file = [&](size_t size)
    {
        std::vector<uint8_t> b;
        Put16(b, 01000);
        Put16(b, 50);
        while (b.size() < size)
            b.push_back(static_cast<uint8_t>(b.size()));
        b.resize(size);
        return b;
    };
    struct Case
    {
        size_t size;
        bool accepted;
        size_t dataOffset;
    };
    // The plain form is 4 + 50 = 54 bytes. The long form is 20 + 50 + 2 = 72, with the data at
    // offset 20. Sizes one byte to either side are refused. In the long form the last two bytes
    // are 70 and 71, not the sum of the data, and the file is still accepted.
    const std::vector<Case> cases = {{0, false, 0},  {3, false, 0},  {53, false, 0}, {54, true, 4},
                                     {55, false, 0}, {71, false, 0}, {72, true, 20}, {73, false, 0}};
    for (const Case& c : cases)
    {
        const std::string path = folder.Path() + "prog.bin";
        const std::vector<uint8_t> bytes = file(c.size);
        WriteFile(path, bytes);
        CTape tape;
        // Values unlike those in the file show whether a refused load wrote to the caller's
        // record.
        TAPE_RECORD_INFO record = MakeHeader(7, 7, "UNTOUCHED");
        EXPECT_EQ(tape.LoadBinFile(path, record), c.accepted) << c.size;
        if (!c.accepted)
        {
            EXPECT_EQ(int64_t{record.nAddress}, 7) << c.size;
            EXPECT_EQ(tape.GetSampleCount(), 0) << c.size;
            continue;
        }
        EXPECT_EQ(int64_t{record.nAddress}, 01000);
        EXPECT_EQ(int64_t{record.nLength}, 50);
        EXPECT_EQ(tape.GetProgramData(),
                  std::vector<uint8_t>(bytes.begin() + c.dataOffset, bytes.begin() + c.dataOffset + 50));
        EXPECT_EQ(tape.GetThreshold(), 0x3FFF);
        // Loading also makes the signal, so the program can be found on the tape straight away.
        TAPE_RECORD_INFO found;
        ASSERT_TRUE(tape.FindRecord(found, false)) << c.size;
        EXPECT_EQ(int64_t{found.nAddress}, 01000);
        EXPECT_TRUE(tape.CalcChecksum(found, true));
    }
}

TEST(BinFile, TapeNameComesFromTheFileName)
{
    struct Case
    {
        const char* path;
        std::vector<uint8_t> name;
    };
    // zeros adds the bytes that a C string literal would hide from strlen.
    auto text = [](const char* s, size_t zeros = 0)
    {
        std::vector<uint8_t> v(s, s + std::strlen(s));
        v.insert(v.end(), zeros, 0);
        return v;
    };
    // A final .bin in either case is dropped. If .COD or .BIN then ends the name, the part before
    // it is cut or padded to 6 characters, the extension is put in capitals and 6 zeros follow: 6
    // + 4 + 6 = 16. Other names, notes.txt among them, are kept as text and padded with blanks or
    // cut to 16. In the last case 8 bytes of UTF-8 become 4 single-byte characters and 12 blanks.
    const std::vector<Case> cases = {
        {"/x/GAME.COD.bin", text("GAME  .COD", 6)},
        {"/x/hello.bin", text("hello           ")},
        {"/x/game.cod.BIN", text("game  .COD", 6)},
        {"/x/VERYLONGNAME.BIN.bin", text("VERYLO.BIN", 6)},
        {"/x/prog.cod", text("prog  .COD", 6)},
        {"/x/twenty-characters-.bin", text("twenty-character")},
        {"/x/notes.txt", text("notes.txt       ")},
        {"/x/\xD0\x98\xD0\x93\xD0\xA0\xD0\x90.bin",
         {0xE9, 0xE7, 0xF2, 0xE1, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}},
    };
    for (const Case& c : cases)
    {
        uint8_t name[16];
        CTape::MakeBinFileName(c.path, name);
        EXPECT_EQ(std::vector<uint8_t>(name, name + 16), c.name) << c.path;
    }
}

TEST(BinFile, SaveWritesThePlainForm)
{
    CTempFolder folder;
    CTape tape;
    TAPE_RECORD_INFO record = MakeHeader(0123456, 3, "X");
    // No program has been set yet, which is a different state from an empty program.
    EXPECT_FALSE(tape.SaveBinFile(record, folder.Path() + "none.bin"));
    EXPECT_EQ(tape.GetError(), TAPE_ERROR_NO_PROGRAM);
    // The temporary vector is gone after this statement, so the save below works only because the
    // tape keeps the bytes itself.
    tape.SetProgramData(std::vector<uint8_t>{9, 8, 7}.data(), 3);
    ASSERT_TRUE(tape.SaveBinFile(record, folder.Path() + "out.bin"));
    // Address and length come first, low byte first: octal 0123456 is 0xA72E, stored as 2E A7.
    EXPECT_EQ(ReadFile(folder.Path() + "out.bin"), (std::vector<uint8_t>{0x2E, 0xA7, 3, 0, 9, 8, 7}));
    // A header longer than the data is not written past the data.
    record.nLength = 4;
    EXPECT_FALSE(tape.SaveBinFile(record, folder.Path() + "long.bin"));
    // An empty program is a program.
    tape.SetProgramData(nullptr, 0);
    record.nLength = 0;
    ASSERT_TRUE(tape.SaveBinFile(record, folder.Path() + "empty.bin"));
    EXPECT_EQ(ReadFile(folder.Path() + "empty.bin"), (std::vector<uint8_t>{0x2E, 0xA7, 0, 0}));
    // Neither refused save left a file behind.
    EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"empty.bin", "out.bin"}));
}

// ---- Coder

TEST(TapeCoder, FrameCountsFollowTheCycleRules)
{
    // Pilot, gaps and trailer: 4368 one-unit cycles of 17 frames; three markers of
    // 102; the 20 header and 2 checksum bytes of zeros at 16 one-unit cycles each;
    // the 12-unit end cycle.
    const int64_t empty = 4368 * 17 + 3 * 102 + 22 * 272 + 204;
    TAPE_RECORD_INFO record;
    // Zeros rather than the all-ones filling used elsewhere: a one bit takes longer than a zero
    // bit, so the header's contents change the length of the signal.
    std::memset(&record, 0, sizeof(record));
    CTape tape;
    tape.SetProgramData(nullptr, 0);
    // No wave buffer has been set, so these calls measure without writing, yet they still fill in
    // the checksum.
    ASSERT_TRUE(tape.WriteRecord(record));
    EXPECT_EQ(tape.GetSignalPosition(), empty);
    EXPECT_EQ(int64_t{record.nChecksum}, 0);

    // One byte 0x01: its length 1 in the header and its checksum 1 each add one
    // 2-unit cycle (17 frames more than a 0 bit); the byte itself is 51 + 17 + 7 x 34
    // = 289 frames.
    record.nLength = 1;
    const uint8_t one = 0x01;
    tape.SetProgramData(&one, 1);
    ASSERT_TRUE(tape.WriteRecord(record));
    // The total is 80750 + 17 + 289 + 17 = 81073 frames. The byte's 289 are the 272 of eight zero
    // bits and 17 more for its single one.
    EXPECT_EQ(tape.GetSignalPosition(), empty + 17 + 289 + 17);
    EXPECT_EQ(int64_t{record.nChecksum}, 1);

    // A buffer shorter than the signal.
    ASSERT_TRUE(tape.ResizeWaveBuffer(int64_t{4} * (empty + 17 + 289 + 17 - 1)));
    EXPECT_FALSE(tape.WriteRecord(record));
    // The header's length must be the data's.
    record.nLength = 2;
    EXPECT_FALSE(tape.WriteRecord(record));
}

TEST(TapeCoder, ChecksumWrapsWithEndAroundCarry)
{
    struct Case
    {
        std::vector<uint8_t> data;
        uint16_t checksum;
    };
    // A carry out of 16 bits is added back at the bottom. 257 * 255 is exactly 0xFFFF. One more
    // 0xFF makes 0x100FE, which folds to 0x00FE + 1 = 0x00FF. 514 * 255 is 0x1FFFE and folds to
    // 0xFFFF.
    const std::vector<Case> cases = {
        {{}, 0},
        {{1, 2, 3}, 6},
        {std::vector<uint8_t>(257, 0xFF), 0xFFFF},
        {std::vector<uint8_t>(258, 0xFF), 0x00FF},
        {std::vector<uint8_t>(514, 0xFF), 0xFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTape::Checksum(c.data.data(), c.data.size()), c.checksum) << c.data.size();
    CTape tape;
    TAPE_RECORD_INFO record = MakeHeader(0, 0, "");
    EXPECT_FALSE(tape.CalcChecksum(record, false)); // no program data
}

TEST(TapeCoder, ProgramsRoundTripThroughTheSignal)
{
    std::mt19937 random(99);
    std::vector<uint8_t> randomBytes(1024);
    for (uint8_t& b : randomBytes)
        b = static_cast<uint8_t>(random());
    // The longest length that the header's 16-bit field can hold.
    std::vector<uint8_t> longProgram = PatternBytes(65535, 11);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> data;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"one byte", {0xA5}},
        {"514 bytes of 0xFF", std::vector<uint8_t>(514, 0xFF)},
        {"random kilobyte", randomBytes},
        {"longest", longProgram},
    };
    for (const Case& c : cases)
    {
        CTape tape;
        TAPE_RECORD_INFO record = MakeHeader(01000, static_cast<uint16_t>(c.data.size()), "PROGRAM.COD");
        Synthesize(tape, record, c.data);
        // Drops the bytes given to the coder, so what is found later can come only from the
        // signal.
        tape.ClearProgramData();

        TAPE_RECORD_INFO header;
        // With true the search stops after the header: the data position stays -1 and no program
        // data appears.
        ASSERT_TRUE(tape.FindRecord(header, true)) << c.name;
        EXPECT_EQ(int64_t{header.nLength}, int64_t(c.data.size())) << c.name;
        EXPECT_EQ(int64_t{header.nDataStart}, -1) << c.name;
        EXPECT_FALSE(tape.HasProgramData()) << c.name;

        TAPE_RECORD_INFO found;
        ASSERT_TRUE(tape.FindRecord(found, false)) << c.name;
        EXPECT_EQ(int64_t{found.nAddress}, 01000) << c.name;
        EXPECT_EQ(int64_t{found.nLength}, int64_t(c.data.size())) << c.name;
        EXPECT_EQ(std::memcmp(found.name, record.name, 16), 0) << c.name;
        EXPECT_EQ(int64_t{found.nChecksum}, int64_t{record.nChecksum}) << c.name;
        EXPECT_TRUE(tape.GetProgramData() == c.data) << c.name;
        EXPECT_TRUE(tape.CalcChecksum(found, true)) << c.name;
        // Where the parts of the signal begin: the pilot's first cycle only opens
        // the run, the header follows two markers and the gap.
        EXPECT_EQ(int64_t{found.nLeadPilotStart}, 17) << c.name;
        EXPECT_EQ(int64_t{found.nLeadPilotEnd}, 4096 * 17) << c.name;
        EXPECT_EQ(int64_t{found.nHeaderStart}, 4096 * 17 + 2 * 102 + 8 * 17) << c.name;
        EXPECT_LT(int64_t{found.nThirdPilotStart}, int64_t{found.nDataStart}) << c.name;
        // After the checksum come 256 one-unit cycles of 17 frames and the end cycle of 204. The
        // buffer fits the signal exactly, so counting back from its end is valid.
        EXPECT_EQ(int64_t{found.nChecksumEnd}, tape.GetSampleCount() - 256 * 17 - 204) << c.name;
    }
}

TEST(TapeDecoder, TruncatedDamagedAndNoisySignalsAreNotFound)
{
    CTape source;
    TAPE_RECORD_INFO record = MakeHeader(01000, 40, "CUT");
    Synthesize(source, record, PatternBytes(40, 5));
    const std::vector<int16_t> full = Frames(source);
    TAPE_RECORD_INFO found;
    // The uncut signal has to decode first; the positions it gives decide where the cuts are made.
    ASSERT_TRUE(source.FindRecord(found, false));

    auto cut = [&](int64_t frames) { return std::vector<int16_t>(full.begin(), full.begin() + 2 * frames); };
    std::vector<int16_t> flipped = full;
    // A data bit of one unit stretched to three: not a bit.
    std::fill(flipped.begin() + 2 * (found.nDataStart + 9), flipped.begin() + 2 * (found.nDataStart + 34),
              int16_t{0x7FFF});
    std::mt19937 random(1);
    std::vector<int16_t> noise(2 * 300000);
    for (int16_t& s : noise)
        s = static_cast<int16_t>(random());

    struct Case
    {
        const char* name;
        std::vector<int16_t> frames;
        bool headerFound;
    };
    // headerFound is the answer expected from a header-only search. Damage after the header still
    // lets that search succeed, while the full search must fail in every case. That includes a cut
    // behind the checksum: the data is complete, but the tail of the signal is not.
    const std::vector<Case> cases = {
        {"inside the leading pilot", cut(2000 * 17), false},
        {"after the leading pilot", cut(4096 * 17 + 60), false},
        {"inside the header", cut(found.nHeaderStart + 1000), false},
        {"inside the gap before the data", cut(found.nThirdPilotStart + 40), false},
        {"inside the data", cut(found.nDataStart + 5000), true},
        {"before the checksum's end", cut(found.nChecksumEnd - 10), true},
        {"inside the end cycle", cut(found.nChecksumEnd + 150), true},
        {"a data bit of three units", flipped, true},
        {"noise", noise, false},
        {"silence", std::vector<int16_t>(2 * 100000, 0), false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases)
    {
        CTape tape;
        // The empty case leaves the tape without any wave buffer.
        if (!c.frames.empty())
            SetFrames(tape, c.frames, 0x3FFF);
        TAPE_RECORD_INFO result;
        EXPECT_FALSE(tape.FindRecord(result, false)) << c.name;
        EXPECT_EQ(tape.FindRecord(result, true), c.headerFound) << c.name;
        // The result is that of the second, header-only search. This position doubles as a sign
        // that the header was read, and stays -1 otherwise.
        EXPECT_EQ(int64_t{result.nThirdPilotStart} != -1, c.headerFound) << c.name;
    }
}

TEST(TapeDecoder, ASignalTurnedUpsideDownIsReadTheOtherWayUp)
{
    CTape source;
    TAPE_RECORD_INFO record = MakeHeader(01234, 30, "TURNED");
    Synthesize(source, record, PatternBytes(30, 9));
    const std::vector<int16_t> upright = Frames(source);
    // clang-format off
    const struct
    {
        const char* what;
        // What the coder's high and low levels are turned into. A high below the low inverts the
        // signal, and the decoder has to notice that by itself.
        int16_t high, low;
    } cases[] = {
        {"the coder's levels",         0x7FFF, 0},
        {"upside down",                0,      0x7FFF},
        {"centred, upside down",       -16384, 16383},
        {"quiet, upside down",         -3277,  3277},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        std::vector<int16_t> frames(2 * 44100, 0); // a second of silence first
        // v is a single sample, so both channels are mapped alike; the coder's low level is 0 and
        // anything else is high.
        for (int16_t v : upright)
            frames.push_back(v ? c.high : c.low);
        frames.insert(frames.end(), 2 * 44100, 0);
        CTape tape;
        SetFrames(tape, frames, 0);
        // The levels differ from case to case, so the threshold is taken from the signal, silence
        // included, as it would be for a file.
        tape.CalcThreshold();
        TAPE_RECORD_INFO found;
        ASSERT_TRUE(tape.FindRecord(found, true)) << c.what;
        EXPECT_EQ(int64_t{found.nLength}, 30) << c.what;
        ASSERT_TRUE(tape.FindRecord(found, false)) << c.what;
        EXPECT_EQ(tape.GetProgramData(), PatternBytes(30, 9)) << c.what;
        EXPECT_EQ(std::memcmp(found.name, record.name, 16), 0) << c.what;
        EXPECT_TRUE(tape.CalcChecksum(found, true)) << c.what;
    }
}

TEST(TapeDecoder, LeadingPilotNeedsMoreThan1023EqualCycles)
{
    // The coder's signal with its pilot cut down to n cycles: the first cycle only
    // opens the run, so n cycles make a run of n - 1.
    CTape source;
    TAPE_RECORD_INFO record = MakeHeader(0, 2, "P");
    Synthesize(source, record, {1, 2});
    const std::vector<int16_t> full = Frames(source);
    // The runs are 1022, 1023 and 1029 cycles long. A run of exactly 1023 is still too short,
    // because more than 1023 are needed.
    for (const auto& [cycles, found] :
         std::vector<std::pair<int, bool>>{{1023, false}, {1024, false}, {1030, true}})
    {
        // Cuts whole cycles of 17 frames off the start, two samples per frame: for 1030 cycles,
        // 3066 cycles or 52122 frames go.
        std::vector<int16_t> frames(full.begin() + 2 * (4096 - cycles) * 17, full.end());
        CTape tape;
        SetFrames(tape, frames, 0x3FFF);
        TAPE_RECORD_INFO result;
        EXPECT_EQ(tape.FindRecord(result, false), found) << cycles;
    }
}

// ---- Playback and recording

TEST(TapePlayback, FramesPlayAcrossBoundariesAndTheEndIsSilence)
{
    CTape tape;
    std::vector<int16_t> frames;
    // No sample is zero, so the silence after the end cannot be mistaken for tape content.
    for (int i = 0; i < 2000; i++)
        frames.insert(frames.end(), {static_cast<int16_t>(i + 1), static_cast<int16_t>(-i - 1)});
    SetFrames(tape, frames, 0);
    std::vector<int16_t> buffer(2 * kFrame, 77);

    // The length is in bytes, 882 * 4 = 3528. A stopped tape must not even clear the buffer.
    tape.PlayFrame(buffer.data(), kFrame * 4);
    EXPECT_EQ(buffer, std::vector<int16_t>(2 * kFrame, 77)); // not playing: untouched

    tape.Rewind();
    tape.SetPlaying(true);
    for (int block = 0; block < 2; block++)
    {
        tape.PlayFrame(buffer.data(), kFrame * 4);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), frames.begin() + 2 * kFrame * block)) << block;
        EXPECT_TRUE(tape.IsPlaying());
    }
    tape.PlayFrame(buffer.data(), kFrame * 4);
    // Two full blocks used 1764 frames, which leaves 236 for the third; the rest of that block
    // must be zeros.
    const int rest = 2000 - 2 * kFrame;
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 2 * rest, frames.begin() + 2 * 2 * kFrame));
    EXPECT_TRUE(std::all_of(buffer.begin() + 2 * rest, buffer.end(), [](int16_t s) { return s == 0; }));
    // Running off the end stops playback, and the position rests at the end, not at the end of the
    // block.
    EXPECT_FALSE(tape.IsPlaying());
    EXPECT_EQ(tape.GetPlayPosition(), 2000);

    // A shorter tape loaded under a position past its end plays silence and stops.
    SetFrames(tape, {1, 1, 2, 2}, 0);
    tape.SetPlaying(true);
    // Filled with a non-zero value so that the silence has to be written by PlayFrame.
    std::fill(buffer.begin(), buffer.end(), 77);
    tape.PlayFrame(buffer.data(), kFrame * 4);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](int16_t s) { return s == 0; }));
    EXPECT_FALSE(tape.IsPlaying());
}

TEST(TapeRecording, SilenceNeverStartsAndAutoEndStopsAtOnce)
{
    const std::vector<int16_t> silence(2 * kFrame, 0);
    CTape waiting;
    // The first argument waits for a program before recording, the second stops when it is over.
    waiting.StartRecord(true, true);
    // 200 blocks are 4 seconds. While waiting, silent blocks are counted nowhere and not kept.
    for (int i = 0; i < 200; i++)
        waiting.RecordFrame(kFrame * 4, silence.data());
    EXPECT_TRUE(waiting.IsRecording());
    EXPECT_TRUE(waiting.IsAutoStartPending());
    EXPECT_EQ(waiting.GetRecordedCount(), 0);
    waiting.StopRecord();
    EXPECT_EQ(waiting.GetSampleCount(), 0);

    CTape ending;
    ending.StartRecord(false, true);
    // Without the wait, the end check applies from the first block on: one silent block ends the
    // recording, and the block itself is not kept.
    ending.RecordFrame(kFrame * 4, silence.data());
    EXPECT_FALSE(ending.IsRecording());
    EXPECT_FALSE(ending.IsAutoEndEnabled());
    EXPECT_EQ(ending.GetSampleCount(), 0);
}

TEST(TapeRecording, PlayedProgramIsRecordedFromItsPilotToItsEnd)
{
    // The machine's output as the board hands it over: 882 frames at a time,
    // silence before and after the program.
    CTape player;
    TAPE_RECORD_INFO record = MakeHeader(02000, 700, "RECORDED");
    Synthesize(player, record, PatternBytes(700, 21));
    player.Rewind();
    player.SetPlaying(true);
    const int32_t signalFrames = player.GetSampleCount();

    CTape recorder;
    recorder.StartRecord(true, true);
    std::vector<int16_t> frame(2 * kFrame);
    int silentBefore = 30;
    int blocks = 0;
    // The bound of 10000 blocks, 200 seconds, turns a missed end into a failed check instead of an
    // endless loop.
    while (recorder.IsRecording() && blocks < 10000)
    {
        // PlayFrame leaves the buffer alone once the player has stopped, so without this the last
        // block would be recorded again and again instead of silence.
        std::fill(frame.begin(), frame.end(), 0);
        if (silentBefore > 0)
            silentBefore--;
        else
            player.PlayFrame(frame.data(), kFrame * 4);
        recorder.RecordFrame(kFrame * 4, frame.data());
        blocks++;
    }
    ASSERT_FALSE(recorder.IsRecording()) << "auto end never came";
    EXPECT_FALSE(recorder.IsAutoStartPending());
    // Whole blocks from the one where the pilot was recognised (the first) up to
    // the end of the signal, give or take the block the signal ends in.
    EXPECT_GT(recorder.GetSampleCount(), signalFrames - kFrame);
    EXPECT_LT(recorder.GetSampleCount(), signalFrames + kFrame);
    // Recording keeps or drops whole blocks, so the length is a multiple of 882 frames.
    EXPECT_EQ(recorder.GetSampleCount() % kFrame, 0);

    // The recording is read at the level of the whole of it, as a file of it is
    // when loaded, not at that of its last frame.
    CTape reloaded;
    SetFrames(reloaded, Frames(recorder), 0);
    reloaded.CalcThreshold();
    // CalcThreshold over a copy of the recorded frames gives the reference value.
    EXPECT_EQ(recorder.GetThreshold(), reloaded.GetThreshold());
    TAPE_RECORD_INFO found;
    ASSERT_TRUE(recorder.FindRecord(found, false));
    EXPECT_EQ(int64_t{found.nAddress}, 02000);
    EXPECT_EQ(recorder.GetProgramData(), PatternBytes(700, 21));
    EXPECT_TRUE(recorder.CalcChecksum(found, true));
}

TEST(TapeRecording, ARecordingEndingInSilencePacksToTheSameProgram)
{
    // Both detections off: the recording runs into silence, and its last frame
    // (the one whose level was once taken for the threshold) is silent.
    CTape player;
    TAPE_RECORD_INFO record = MakeHeader(01000, 64, "PACKED");
    Synthesize(player, record, PatternBytes(64, 3));
    player.Rewind();
    player.SetPlaying(true);
    CTape recorder;
    recorder.StartRecord(false, false);
    std::vector<int16_t> frame(2 * kFrame);
    // Ends with the block in which the player runs out; the rest of that block is already silence.
    while (player.IsPlaying())
    {
        std::fill(frame.begin(), frame.end(), 0);
        player.PlayFrame(frame.data(), kFrame * 4);
        recorder.RecordFrame(kFrame * 4, frame.data());
    }
    std::fill(frame.begin(), frame.end(), 0);
    // One more second of silence, which is recorded because automatic stopping is off.
    for (int i = 0; i < 50; i++)
        recorder.RecordFrame(kFrame * 4, frame.data());
    recorder.StopRecord();

    CTempFolder dir;
    // Packing reduces each frame to one bit by the threshold, so a threshold taken from the silent
    // end would spoil the program.
    ASSERT_TRUE(recorder.SaveTapFile(dir.Path() + "rec.tap"));
    CTape packed;
    ASSERT_TRUE(packed.LoadTapFile(dir.Path() + "rec.tap"));
    TAPE_RECORD_INFO found;
    ASSERT_TRUE(packed.FindRecord(found, false));
    EXPECT_EQ(packed.GetProgramData(), PatternBytes(64, 3));
    EXPECT_EQ(std::memcmp(found.name, record.name, 16), 0);
}

TEST(TapeRecording, BufferGrowsPastItsFirstSizeWithoutLosingFrames)
{
    CTape tape;
    tape.StartRecord(false, false);
    std::vector<int16_t> frame(2 * kFrame);
    // Ten blocks more than fit in the first allocation, so the buffer has to grow during the
    // recording.
    const int blocks = CTape::kRecordInitialFrames / kFrame + 10;
    for (int b = 0; b < blocks; b++)
    {
        for (int i = 0; i < kFrame; i++)
        {
            // Left carries the block number and right the frame within the block, so any frame can
            // be recognised by its content.
            frame[2 * i] = static_cast<int16_t>(b);
            frame[2 * i + 1] = static_cast<int16_t>(i);
        }
        tape.RecordFrame(kFrame * 4, frame.data());
    }
    EXPECT_TRUE(tape.IsRecording());
    EXPECT_EQ(tape.GetRecordedCount(), blocks * kFrame);
    tape.StopRecord();
    EXPECT_FALSE(tape.IsRecording());
    ASSERT_EQ(tape.GetSampleCount(), blocks * kFrame);
    const int16_t* s = tape.GetSamples();
    // Looks at the first block, the last two blocks around the first allocation's size and the
    // final one, where a faulty copy or a gap after growing would show.
    for (int b :
         {0, CTape::kRecordInitialFrames / kFrame - 1, CTape::kRecordInitialFrames / kFrame, blocks - 1})
    {
        EXPECT_EQ(s[2 * (int64_t{b} * kFrame)], b);
        // The right sample of the block's last frame, 881.
        EXPECT_EQ(s[2 * (int64_t{b} * kFrame + kFrame - 1) + 1], kFrame - 1);
    }
    // Recording after the stop does nothing; a new recording starts afresh.
    tape.RecordFrame(kFrame * 4, frame.data());
    EXPECT_EQ(tape.GetSampleCount(), blocks * kFrame);
    tape.StartRecord(false, false);
    tape.RecordFrame(kFrame * 4, frame.data());
    tape.StopRecord();
    EXPECT_EQ(tape.GetSampleCount(), kFrame);
}
