/*
 * Keeps a tape as 44100 Hz stereo frames and moves it between files, the record coder and decoder,
 * playback and recording. The loaders build their samples apart and hand them to TakeSamples only
 * when all has been read, so a failed load leaves the old tape. Frames are reduced to high and low
 * against m_nThreshold, which must be set before FindRecord; the decoder measures cycles from rise
 * to rise, in units learnt from each pilot, and keeps its place in m_nSignalPos. The program bytes
 * live apart from the samples: DecodeRecord and LoadBinFile fill them, WriteRecord turns them into
 * signal.
 */
#include "tape/Tape.h"

#include "common/BinaryFile.h"
#include "common/LittleEndian.h"
#include "common/PathHelpers.h"
#include "common/SafeFileWriter.h"
#include "common/StringTable.h"
#include "common/TextHelpers.h"
#include "state/MSFManager.h"
#include "tape/LzwCoder.h"
#include "text/MachineCharset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
constexpr int16_t kHigh = 0x7FFF;
constexpr int16_t kBinFileThreshold = 0x3FFF;
constexpr int16_t kRecordThreshold = 0x4000;
constexpr int kAutoStartCycles = 50;
constexpr int kAutoEndRun = 500;
constexpr int kPilotTolerance = 3;
constexpr uint32_t kWaveHeaderSize = 46; // RIFF header, 18-byte "fmt ", "data" header
constexpr uint32_t kWavePlainFmtSize = 16;
constexpr uint32_t kWaveExtensibleFmtSize = 40;
constexpr uint16_t kWaveTagPcm = 1;
constexpr uint16_t kWaveTagFloat = 3;
constexpr uint16_t kWaveTagExtensible = 0xFFFE;
constexpr size_t kWaveReadChunk = 1 << 20;

// Cycle counts of the coder's record.
constexpr int kLeadPilotCycles = 4096;
constexpr int kGapCycles = 8;
constexpr int kEndUnits = 12;
constexpr int kTrailPilotCycles = 256;
// Shortest pilots the decoder accepts.
constexpr int kFindLeadPilot = 1024;
// One less than the coder writes: FindPilot still holds the marker's long cycle as the previous
// one, so the first of the 8 gap cycles only starts a new run and 7 are counted.
constexpr int kFindGapPilot = 7;
constexpr int kFindTrailPilot = 128;
// Half of the 12 units written, and still well above the 3 of the longest cycle elsewhere in a
// record, so a stretched or shortened end cycle is recognised.
constexpr int kEndMinUnits = 6;

inline bool IsHigh(const int16_t* frames, int64_t i, int16_t threshold)
{
    // The higher channel decides, so a signal recorded on one side only is read as well. A frame
    // exactly at the threshold is high.
    return std::max(frames[2 * i], frames[2 * i + 1]) >= threshold;
}

// The decoder's high frames: those at or above the threshold, or, for a signal
// whose polarity a recorder or sound card has turned round, those below it.
inline bool IsHigh(const int16_t* frames, int64_t i, int16_t threshold, bool inverted)
{
    return IsHigh(frames, i, threshold) != inverted;
}

// The coder's output: runs of one level, counted or written.
class CSignalWriter
{
public:
    CSignalWriter(int16_t* out, int64_t capacity) : m_pOut(out), m_nCapacity(capacity) {}
    void Run(int64_t frames, int16_t level)
    {
        // Without a buffer the runs are only counted. A run that does not fit is left out whole,
        // yet the position moves on past the capacity, so no later run is written either and
        // Position still gives the length the signal needs.
        if (m_pOut != nullptr)
        {
            if (frames > m_nCapacity - m_nPosition)
                m_bOverflow = true;
            else
                std::fill(m_pOut + 2 * m_nPosition, m_pOut + 2 * (m_nPosition + frames), level);
        }
        m_nPosition += frames;
    }
    void Cycle(int units)
    {
        // The high part is one frame per unit longer than the low part. With a unit of 5, for
        // example, one unit is 3 high and 2 low frames and two units are 6 and 4.
        Run(int64_t{units} * (CTape::kCoderUnit / 2 + 1), kHigh);
        Run(int64_t{units} * (CTape::kCoderUnit / 2), 0);
    }
    void Cycles(int count, int units)
    {
        for (int i = 0; i < count; i++)
            Cycle(units);
    }
    void Marker()
    {
        Cycle(3);
        Cycle(2);
        Cycle(1);
    }
    void Byte(uint8_t value)
    {
        // Bits go out lowest first, each as a data cycle of 2 units for 1 or 1 unit for 0, then a
        // 1-unit cycle that ReadBit skips. The byte 5 starts with cycles of 2, 1, 1, 1, 2, 1
        // units.
        for (int bit = 0; bit < 8; bit++)
        {
            Cycle((value >> bit) & 1 ? 2 : 1);
            Cycle(1);
        }
    }
    int64_t Position() const { return m_nPosition; }
    bool Overflow() const { return m_bOverflow; }

private:
    int16_t* m_pOut;
    int64_t m_nCapacity;
    int64_t m_nPosition = 0;
    bool m_bOverflow = false;
};

void HeaderBytes(const TAPE_RECORD_INFO& record, uint8_t* bytes)
{
    PutLE16(bytes, record.nAddress);
    PutLE16(bytes + 2, record.nLength);
    std::memcpy(bytes + 4, record.name, 16);
}

// Changes ASCII letters only, so UTF-8 text keeps its length and offsets found in the result hold
// for the original.
std::string UpperAscii(std::string text)
{
    for (char& c : text)
    {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}
} // namespace

CTape::CTape() = default;

CTape::~CTape() = default;

void CTape::ResetError()
{
    m_nError = TAPE_OK;
    m_strErrorText.clear();
}

bool CTape::Fail(TAPE_ERROR error)
{
    m_nError = error;
    return false;
}

CLzwCoder& CTape::Coder()
{
    if (!m_pCoder)
        m_pCoder = std::make_unique<CLzwCoder>();
    return *m_pCoder;
}

// ---- Buffer

bool CTape::AllocateFrames(std::vector<int16_t>& buffer, int64_t frames)
{
    // Callers narrow the count to int32_t afterwards and SaveWaveFile takes four bytes per frame
    // in 32 bits, so kMaxFrames has to stay within both.
    if (frames < 0 || frames > kMaxFrames)
        return Fail(TAPE_ERROR_TOO_LARGE);
    try
    {
        buffer.assign(static_cast<size_t>(frames) * 2, 0);
    }
    catch (const std::bad_alloc&)
    {
        buffer.clear();
        return Fail(TAPE_ERROR_MEMORY);
    }
    return true;
}

// Makes a blank tape of bytes / 4 frames, dropping a trailing part of a frame. A negative size
// leaves the tape alone; a size that cannot be had leaves it with no frames.
bool CTape::ResizeWaveBuffer(int64_t bytes)
{
    ResetError();
    if (bytes < 0)
        return Fail(TAPE_ERROR_TOO_LARGE);
    if (!AllocateFrames(m_Samples, bytes / 4))
    {
        m_nSampleCount = 0;
        return false;
    }
    m_nSampleCount = static_cast<int32_t>(bytes / 4);
    m_nThreshold = 0;
    return true;
}

// The vector may hold more than count frames, as a recording's buffer does, so loops go by
// m_nSampleCount and not by the vector's size.
void CTape::TakeSamples(std::vector<int16_t>&& samples, int32_t count)
{
    m_Samples = std::move(samples);
    m_nSampleCount = count;
}

// The level is one above the mean of the higher channel, so a constant signal below the top reads
// as low throughout. A tape half at 32767 and half at 0 has the mean 16383 and gets 16384; an
// empty one gets 1.
void CTape::CalcThreshold()
{
    int64_t sum = 0;
    const int16_t* s = m_Samples.data();
    for (int64_t i = 0; i < m_nSampleCount; i++)
        sum += std::max(s[2 * i], s[2 * i + 1]);
    const int64_t mean = m_nSampleCount > 0 ? sum / m_nSampleCount : 0;
    // An all-high tape has the mean 32767: the threshold stays at the top level.
    m_nThreshold = static_cast<int16_t>(std::clamp<int64_t>(mean + 1, INT16_MIN, INT16_MAX));
}

// ---- WAV files

std::string CTape::WaveFormText(int id, unsigned value)
{
    char detail[128];
    std::snprintf(detail, sizeof(detail), LoadQxString(id).c_str(), value);
    std::string text(LoadQxString(IDS_WAVE_NOT_LOADED).size() + sizeof(detail), '\0');
    const int n =
        std::snprintf(text.data(), text.size() + 1, LoadQxString(IDS_WAVE_NOT_LOADED).c_str(), detail);
    text.resize(static_cast<size_t>(std::max(n, 0)));
    return text;
}

bool CTape::FailWaveForm(int id, unsigned value)
{
    m_strErrorText = WaveFormText(id, value);
    return Fail(TAPE_ERROR_FORMAT);
}

bool CTape::LoadWaveFile(const std::string& path)
{
    ResetError();
    CBinaryFile file;
    if (!file.Open(path))
        return Fail(TAPE_ERROR_OPEN);
    uint8_t head[20];
    if (!file.ReadExact(head, sizeof(head)) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 12, "fmt ", 4) != 0)
        return Fail(TAPE_ERROR_FORMAT);
    // The plain form's 16 bytes, or the extensible one's 40.
    const uint32_t fmtSize = GetLE32(head + 16);
    uint8_t fmt[kWaveExtensibleFmtSize] = {};
    const uint32_t fmtUsed = std::min<uint32_t>(fmtSize, sizeof(fmt));
    if (fmtSize < kWavePlainFmtSize || !file.ReadExact(fmt, fmtUsed) ||
        !file.Skip(uint64_t{fmtSize} - fmtUsed + (fmtSize & 1)))
        return Fail(TAPE_ERROR_FORMAT);
    uint16_t tag = GetLE16(fmt);
    const uint16_t channels = GetLE16(fmt + 2);
    const uint32_t rate = GetLE32(fmt + 4);
    const uint16_t blockAlign = GetLE16(fmt + 12);
    const uint16_t bits = GetLE16(fmt + 14);
    if (tag == kWaveTagExtensible)
    {
        // The encoding is the subformat's: a GUID whose first two bytes are the
        // plain form's tag, followed by the same fourteen bytes for every tag.
        static constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        if (fmtSize < kWaveExtensibleFmtSize || GetLE16(fmt + 16) < kWaveExtensibleFmtSize - 18)
            return Fail(TAPE_ERROR_FORMAT);
        const uint16_t subTag = GetLE16(fmt + 24);
        if (std::memcmp(fmt + 26, kGuidTail, sizeof(kGuidTail)) != 0 ||
            (subTag != kWaveTagPcm && subTag != kWaveTagFloat))
            return FailWaveForm(IDS_WAVE_SUBFORMAT, subTag);
        tag = subTag;
    }
    if (tag == kWaveTagFloat)
        return FailWaveForm(IDS_WAVE_FLOAT, bits);
    if (tag != kWaveTagPcm)
        return FailWaveForm(IDS_WAVE_TAG, tag);
    if (bits != 8 && bits != 16)
        return FailWaveForm(IDS_WAVE_BITS, bits);
    // Slower rates than this hold too few frames per cycle of the tape signal
    // to be read, and would spread a tiny file over a huge tape.
    if (rate < uint32_t{kWaveMinRate} || rate > uint32_t{kWaveMaxRate})
        return FailWaveForm(IDS_WAVE_RATE, rate);
    const uint32_t bytesPerSample = bits / 8u;
    // A block may be wider than its samples need: only the first two channels are used and
    // blockAlign steps over the rest.
    if (channels == 0 || blockAlign < uint32_t{channels} * bytesPerSample)
        return Fail(TAPE_ERROR_FORMAT);

    uint32_t declared = 0;
    for (;;)
    {
        uint8_t chunk[8];
        if (!file.ReadExact(chunk, sizeof(chunk)))
            return Fail(TAPE_ERROR_FORMAT); // no "data" chunk
        const uint32_t size = GetLE32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0)
        {
            declared = size;
            break;
        }
        // Chunks are padded to an even size.
        if (!file.Skip(uint64_t{size} + (size & 1)))
            return Fail(TAPE_ERROR_FORMAT);
    }

    // Files cut short (or still being written) say more than they hold: take what is there.
    const uint64_t dataBytes = std::min<uint64_t>(declared, file.GetRemaining());
    const uint64_t sourceFrames = dataBytes / blockAlign;
    // Slower rates repeat each frame 44100 / rate times (whole times: a rate that
    // does not divide 44100 plays a little fast); faster ones give each tape
    // frame the mean of the source frames of its 1/44100 s.
    const bool faster = rate > uint32_t{kSampleRate};
    const uint32_t repeat = faster ? 1 : uint32_t{kSampleRate} / rate;
    // At 48000, 480 source frames become 480 * 44100 / 48000 = 441 tape frames; at 22050 each
    // source frame is written twice.
    const uint64_t frames = faster ? sourceFrames * kSampleRate / rate : sourceFrames * repeat;
    if (frames > uint64_t{kMaxFrames})
        return Fail(TAPE_ERROR_TOO_LARGE);
    std::vector<int16_t> samples;
    if (!AllocateFrames(samples, static_cast<int64_t>(frames)))
        return false;

    const size_t chunkFrames = std::max<size_t>(1, kWaveReadChunk / blockAlign);
    std::vector<uint8_t> buffer(chunkFrames * blockAlign);
    uint64_t done = 0;
    int16_t* out = samples.data();
    int16_t* const end = out + 2 * frames;
    int64_t sumLeft = 0, sumRight = 0, summed = 0;
    uint64_t target = 0; // the tape frame the source frames are summed for
    while (done < sourceFrames)
    {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(chunkFrames, sourceFrames - done));
        if (!file.ReadExact(buffer.data(), n * blockAlign))
            return Fail(TAPE_ERROR_READ);
        for (size_t i = 0; i < n; i++)
        {
            const uint8_t* p = buffer.data() + i * blockAlign;
            int16_t left, right;
            if (bits == 16)
            {
                left = static_cast<int16_t>(GetLE16(p));
                right = channels > 1 ? static_cast<int16_t>(GetLE16(p + 2)) : left;
            }
            else
            {
                // Unsigned bytes 0 to 255 become 0 to 32640, with the middle 128 at 16384. The
                // offset does not matter: CalcThreshold follows the mean, and the decoder looks
                // only at which side of it a frame lies.
                left = static_cast<int16_t>(p[0] * 128);
                right = channels > 1 ? static_cast<int16_t>(p[1] * 128) : left;
            }
            if (!faster)
            {
                for (uint32_t k = 0; k < repeat; k++)
                {
                    *out++ = left;
                    *out++ = right;
                }
                continue;
            }
            // The tape frame this source frame falls into. At 48000, source frames 0 and 1 fall
            // into tape frame 0 and frame 2 into 1; a change of number writes out the mean
            // gathered so far.
            const uint64_t frame = (done + i) * kSampleRate / rate;
            if (frame != target && summed > 0)
            {
                *out++ = static_cast<int16_t>(sumLeft / summed);
                *out++ = static_cast<int16_t>(sumRight / summed);
                sumLeft = sumRight = summed = 0;
                target = frame;
            }
            if (out == end)
                break; // the source frames of a last, incomplete tape frame
            sumLeft += left;
            sumRight += right;
            summed++;
        }
        done += n;
    }
    // The last tape frame may have no following source frame to write it out, so its mean is
    // written here.
    if (faster && summed > 0 && out != end)
    {
        *out++ = static_cast<int16_t>(sumLeft / summed);
        *out++ = static_cast<int16_t>(sumRight / summed);
    }
    TakeSamples(std::move(samples), static_cast<int32_t>(frames));
    CalcThreshold();
    return true;
}

bool CTape::SaveWaveFile(const std::string& path)
{
    ResetError();
    const uint32_t dataBytes = static_cast<uint32_t>(m_nSampleCount) * 4;
    uint8_t head[kWaveHeaderSize];
    std::memcpy(head, "RIFF", 4);
    PutLE32(head + 4, dataBytes + 38);
    std::memcpy(head + 8, "WAVEfmt ", 8);
    PutLE32(head + 16, 18);
    PutLE16(head + 20, 1); // PCM
    PutLE16(head + 22, 2); // channels
    PutLE32(head + 24, kSampleRate);
    PutLE32(head + 28, kSampleRate * 4); // bytes per second
    PutLE16(head + 32, 4);               // block align
    PutLE16(head + 34, 16);              // bits per sample
    PutLE16(head + 36, 0);               // extra format bytes
    std::memcpy(head + 38, "data", 4);
    PutLE32(head + 42, dataBytes);

    CSafeFileWriter writer;
    if (!writer.Open(path))
        return Fail(TAPE_ERROR_OPEN);
    bool ok = writer.Write(head, sizeof(head));
    std::vector<uint8_t> chunk;
    chunk.reserve(kWaveReadChunk);
    const int16_t* s = m_Samples.data();
    for (int64_t i = 0; ok && i < int64_t{m_nSampleCount} * 2; i++)
    {
        chunk.push_back(static_cast<uint8_t>(s[i]));
        chunk.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s[i]) >> 8));
        if (chunk.size() == kWaveReadChunk)
        {
            ok = writer.Write(chunk.data(), chunk.size());
            chunk.clear();
        }
    }
    ok = ok && writer.Write(chunk.data(), chunk.size());
    if (!ok || !writer.Commit())
        return Fail(TAPE_ERROR_WRITE);
    return true;
}

// ---- Raw files

bool CTape::LoadRawFile(const std::string& path)
{
    ResetError();
    CBinaryFile file;
    if (!file.Open(path))
        return Fail(TAPE_ERROR_OPEN);
    const uint64_t frames = file.GetSize() / 4; // a trailing part of a frame is not a frame
    if (frames > uint64_t{kMaxFrames})
        return Fail(TAPE_ERROR_TOO_LARGE);
    std::vector<int16_t> samples;
    if (!AllocateFrames(samples, static_cast<int64_t>(frames)))
        return false;
    std::vector<uint8_t> buffer(kWaveReadChunk);
    for (uint64_t done = 0; done < frames;)
    {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kWaveReadChunk / 4, frames - done));
        if (!file.ReadExact(buffer.data(), n * 4))
            return Fail(TAPE_ERROR_READ);
        for (size_t i = 0; i < 2 * n; i++)
            samples[2 * done + i] = static_cast<int16_t>(GetLE16(&buffer[2 * i]));
        done += n;
    }
    TakeSamples(std::move(samples), static_cast<int32_t>(frames));
    CalcThreshold();
    return true;
}

// ---- Packed tape files

bool CTape::SaveTapFile(const std::string& path)
{
    ResetError();
    std::vector<uint16_t> codes;
    // One bit per frame, rounded up to whole bytes: 10 frames take 2 bytes, and loading them back
    // gives 16 frames, the last 6 low.
    const uint32_t bitBytes = static_cast<uint32_t>((int64_t{m_nSampleCount} + 7) / 8);
    try
    {
        std::vector<uint8_t> bitBuffer(bitBytes, 0);
        const int16_t* s = m_Samples.data();
        for (int64_t i = 0; i < m_nSampleCount; i++)
        {
            // Only the side of the threshold is kept, the first frame in the lowest bit. Loaded
            // again, the tape has just the levels 0 and kHigh.
            if (IsHigh(s, i, m_nThreshold))
                bitBuffer[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(1u << (i % 8));
        }
        codes = Coder().Encode(bitBuffer.data(), bitBuffer.size());
    }
    catch (const std::bad_alloc&)
    {
        return Fail(TAPE_ERROR_MEMORY);
    }
    CMSFManager msf;
    msf.SetBoardType(1);
    if (!msf.OpenFile(false, path))
        return Fail(TAPE_ERROR_OPEN);
    uint32_t bitLength = bitBytes;
    uint64_t codeBytes = uint64_t{codes.size()} * 2;
    if (!msf.SerializeBlockTape(bitLength, codes.data(), codeBytes))
    {
        // The destructor would otherwise close the file as one that is complete.
        msf.Discard();
        return Fail(TAPE_ERROR_WRITE);
    }
    if (!msf.Close())
        return Fail(TAPE_ERROR_WRITE);
    return true;
}

bool CTape::LoadTapFile(const std::string& path)
{
    ResetError();
    CMSFManager msf;
    if (!msf.OpenFile(true, path))
        return Fail(msf.GetError() == MSF_ERROR_OPEN ? TAPE_ERROR_OPEN : TAPE_ERROR_FORMAT);
    uint32_t bitBytes = 0;
    uint64_t codeBytes = 0;
    if (!msf.SerializeBlockTape(bitBytes, nullptr, codeBytes))
        return Fail(TAPE_ERROR_FORMAT);
    if (uint64_t{bitBytes} * 8 > uint64_t{kMaxFrames})
        return Fail(TAPE_ERROR_TOO_LARGE);
    // The codes must give exactly the stored length. Every code gives at least one
    // byte, and at most one more than the code before it: a length the codes
    // cannot reach is refused before anything of that size is allocated.
    const uint64_t codeCount = codeBytes / 2;
    // For example, 3 codes can stand for 3 to 6 bytes.
    if (codeCount > bitBytes || CLzwCoder::MaxDecodedSize(codeCount) < bitBytes)
        return Fail(TAPE_ERROR_CODES);
    std::vector<int16_t> samples;
    try
    {
        std::vector<uint16_t> codes(static_cast<size_t>(codeBytes / 2));
        if (!msf.SerializeBlockTape(bitBytes, codes.data(), codeBytes))
            return Fail(TAPE_ERROR_READ);
        std::vector<uint8_t> bitBuffer(bitBytes, 0);
        size_t produced = 0;
        if (!Coder().Decode(codes.data(), codes.size(), bitBuffer.data(), bitBuffer.size(), produced) ||
            produced != bitBuffer.size())
            return Fail(TAPE_ERROR_CODES);
        if (!AllocateFrames(samples, int64_t{bitBytes} * 8))
            return false;
        for (size_t i = 0; i < size_t{bitBytes} * 8; i++)
        {
            if ((bitBuffer[i / 8] >> (i % 8)) & 1)
                samples[2 * i] = samples[2 * i + 1] = kHigh;
        }
    }
    catch (const std::bad_alloc&)
    {
        return Fail(TAPE_ERROR_MEMORY);
    }
    TakeSamples(std::move(samples), static_cast<int32_t>(int64_t{bitBytes} * 8));
    CalcThreshold();
    return true;
}

// ---- Program files

void CTape::MakeBinFileName(const std::string& path, uint8_t* name)
{
    // A final .BIN goes, then a .COD or .BIN still left is set apart: game.cod.bin puts "game" in
    // bytes 0-5, ".COD" in bytes 6-9 and zeros after them, while game.bin gives just "game" for
    // the 16 bytes.
    std::string stem = GetFileName(path);
    const std::string ext = GetFileExt(stem);
    if (UpperAscii(ext) == ".BIN")
        stem.resize(stem.size() - ext.size());
    const std::string upper = UpperAscii(stem);
    if (upper.size() >= 4 &&
        (upper.compare(upper.size() - 4, 4, ".COD") == 0 || upper.compare(upper.size() - 4, 4, ".BIN") == 0))
    {
        StringToMachineBytes(stem.substr(0, stem.size() - 4), name, 6);
        StringToMachineBytes(upper.substr(upper.size() - 4), name + 6, 4);
        std::memset(name + 10, 0, 6);
    }
    else
        StringToMachineBytes(stem, name, 16);
}

bool CTape::LoadBinFile(const std::string& path, TAPE_RECORD_INFO& record)
{
    ResetError();
    CBinaryFile file;
    if (!file.Open(path))
        return Fail(TAPE_ERROR_OPEN);
    uint8_t head[4];
    if (!file.ReadExact(head, sizeof(head)))
        return Fail(TAPE_ERROR_FORMAT);
    // Built apart, so that the caller's record changes only when the whole load has worked. The
    // fill leaves the positions, which a program file does not have, at -1.
    TAPE_RECORD_INFO made;
    std::memset(&made, 0xFF, sizeof(made));
    made.nAddress = GetLE16(head);
    made.nLength = GetLE16(head + 2);
    // A length of 100 fits a file of 104 bytes or one of 122, with 4 + 16 bytes before the data
    // and 2 after. The name and the trailing bytes of the long form are not read: the name comes
    // from the path and the checksum is computed afresh.
    const uint64_t n = made.nLength;
    // The plain form, or the one with a 16-byte name and two trailing bytes.
    uint64_t dataOffset;
    if (file.GetSize() == n + 4)
        dataOffset = 4;
    else if (file.GetSize() == n + 22)
        dataOffset = 20;
    else
        return Fail(TAPE_ERROR_FORMAT);
    std::vector<uint8_t> data(static_cast<size_t>(n));
    if (!file.Seek(dataOffset) || !file.ReadExact(data.data(), data.size()))
        return Fail(TAPE_ERROR_READ);
    MakeBinFileName(path, made.name);
    made.nChecksum = Checksum(data.data(), data.size());

    // The first pass has no buffer and counts the frames; the second writes exactly that many, so
    // its result needs no check.
    const int64_t frames = Synthesize(made, data, nullptr, 0);
    std::vector<int16_t> samples;
    if (!AllocateFrames(samples, frames))
        return false;
    Synthesize(made, data, samples.data(), frames);
    TakeSamples(std::move(samples), static_cast<int32_t>(frames));
    m_ProgramData = std::move(data);
    m_bHasProgramData = true;
    m_nThreshold = kBinFileThreshold;
    m_nSignalPos = static_cast<int32_t>(frames);
    m_nUnitLength = kCoderUnit;
    record = made;
    return true;
}

bool CTape::SaveBinFile(const TAPE_RECORD_INFO& record, const std::string& path)
{
    ResetError();
    // The header's length must not take the writer past the data it has.
    if (!m_bHasProgramData || record.nLength > m_ProgramData.size())
        return Fail(TAPE_ERROR_NO_PROGRAM);
    uint8_t head[4];
    PutLE16(head, record.nAddress);
    PutLE16(head + 2, record.nLength);
    CSafeFileWriter writer;
    if (!writer.Open(path))
        return Fail(TAPE_ERROR_OPEN);
    if (!writer.Write(head, sizeof(head)) || !writer.Write(m_ProgramData.data(), record.nLength) ||
        !writer.Commit())
        return Fail(TAPE_ERROR_WRITE);
    return true;
}

void CTape::SetProgramData(const uint8_t* data, size_t size)
{
    m_ProgramData.assign(data, data + size);
    // A flag of its own, because a program of no bytes is still a program.
    m_bHasProgramData = true;
}

void CTape::ClearProgramData()
{
    m_ProgramData.clear();
    m_bHasProgramData = false;
}

// ---- Coder

uint16_t CTape::Checksum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < size; i++)
    {
        sum += data[i];
        // 0xFFF0 + 0x20 = 0x10010 becomes 0x0011. One fold is enough, as a byte added to at most
        // 0xFFFF leaves at most 0xFE below the carry.
        if (sum > 0xFFFF)
            sum = (sum & 0xFFFF) + 1; // end-around carry
    }
    return static_cast<uint16_t>(sum);
}

bool CTape::CalcChecksum(TAPE_RECORD_INFO& record, bool compare) const
{
    if (!m_bHasProgramData)
        return false;
    const uint16_t sum = Checksum(m_ProgramData.data(), m_ProgramData.size());
    if (compare)
        return sum == record.nChecksum;
    record.nChecksum = sum;
    return true;
}

// The record in order: lead pilot, marker, gap pilot, marker, header, gap pilot, marker, data,
// checksum low byte first, end cycle, trail pilot. DecodeRecord expects exactly this order, so the
// two change together. The result is the length in frames, or -1 when a buffer was given and is
// too short.
int64_t CTape::Synthesize(const TAPE_RECORD_INFO& record, const std::vector<uint8_t>& data, int16_t* out,
                          int64_t capacity)
{
    CSignalWriter w(out, capacity);
    w.Cycles(kLeadPilotCycles, 1);
    w.Marker();
    w.Cycles(kGapCycles, 1);
    w.Marker();
    uint8_t header[20];
    HeaderBytes(record, header);
    for (uint8_t b : header)
        w.Byte(b);
    w.Cycles(kGapCycles, 1);
    w.Marker();
    for (uint8_t b : data)
        w.Byte(b);
    w.Byte(static_cast<uint8_t>(record.nChecksum));
    w.Byte(static_cast<uint8_t>(record.nChecksum >> 8));
    w.Cycle(kEndUnits);
    w.Cycles(kTrailPilotCycles, 1);
    return w.Overflow() ? -1 : w.Position();
}

bool CTape::WriteRecord(TAPE_RECORD_INFO& record)
{
    ResetError();
    // The lengths must agree exactly: the header carries nLength while Synthesize writes the whole
    // program, and the decoder would otherwise look for the checksum in the wrong place.
    if (!m_bHasProgramData || record.nLength != m_ProgramData.size())
        return Fail(TAPE_ERROR_NO_PROGRAM);
    // Cannot fail: the program data is there.
    (void)CalcChecksum(record, false);
    m_nUnitLength = kCoderUnit;
    // On a tape without frames nothing is written, but m_nSignalPos gets the length the record
    // needs, from which the buffer can be sized for a second call.
    if (m_nSampleCount == 0)
    {
        m_nSignalPos = static_cast<int32_t>(Synthesize(record, m_ProgramData, nullptr, 0));
        return true;
    }
    const int64_t frames = Synthesize(record, m_ProgramData, m_Samples.data(), m_nSampleCount);
    if (frames < 0)
        return Fail(TAPE_ERROR_TOO_LARGE);
    m_nSignalPos = static_cast<int32_t>(frames);
    return true;
}

// ---- Decoder

int32_t CTape::CycleLength(const int16_t* frames, int64_t count, int64_t& position, int16_t threshold,
                           bool inverted)
{
    // Skips low frames up to a rise, then measures the high and the low part up to the next rise,
    // where position is left for the next call. With levels L L H H H L L H the result is 5 and
    // position is 7.
    int64_t p = position;
    while (p < count && !IsHigh(frames, p, threshold, inverted))
        p++;
    const int64_t highStart = p;
    while (p < count && IsHigh(frames, p, threshold, inverted))
        p++;
    const int64_t lowStart = p;
    while (p < count && !IsHigh(frames, p, threshold, inverted))
        p++;
    position = p;
    // A cycle that the end of the signal cuts off has no length.
    if (p >= count || lowStart == p)
        return -1;
    return static_cast<int32_t>(p - highStart);
}

int32_t CTape::NextCycle()
{
    int64_t position = m_nSignalPos;
    const int32_t length = CycleLength(m_Samples.data(), m_nSampleCount, position, m_nThreshold, m_bInverted);
    m_nSignalPos = static_cast<int32_t>(position);
    return length;
}

int32_t CTape::Units(int32_t length) const
{
    if (m_nUnitLength <= 0)
        return -1;
    // Rounds to the nearest unit: with a unit of 5, lengths 3 to 7 are one unit and 8 to 12 two.
    return (length + m_nUnitLength / 2) / m_nUnitLength;
}

// Finds a run of at least minCycles cycles, each within 3 frames of the one before, so a slow
// drift in tape speed does not break it. The run counts only once a different cycle ends it; a
// pilot that runs to the end of the signal gives -1.
int64_t CTape::FindPilot(int minCycles, int64_t& start)
{
    int64_t runStart = m_nSignalPos;
    int64_t count = 0;
    int64_t sum = 0;
    for (;;)
    {
        const int32_t cycleStart = m_nSignalPos;
        const int32_t length = NextCycle();
        if (length < 0)
            return -1;
        if (std::abs(length - m_nPrevCycle) > kPilotTolerance)
        {
            if (count >= minCycles)
            {
                // Hands the cycle that ended the run back, since it may be the first of the marker
                // and FindMarker has to see it.
                m_nSignalPos = cycleStart;
                start = runStart;
                // The mean cycle, rounded, becomes the unit for what follows: 7 cycles of 36
                // frames in total give (3 + 36) / 7 = 5. Each pilot sets it anew, so the decoder
                // follows the speed of the tape.
                m_nUnitLength = static_cast<int32_t>((count / 2 + sum) / count);
                m_nPrevCycle = length;
                return sum;
            }
            runStart = m_nSignalPos;
            count = 0;
            sum = 0;
        }
        else
        {
            count++;
            sum += length;
        }
        m_nPrevCycle = length;
    }
}

bool CTape::FindMarker()
{
    for (;;)
    {
        const int32_t length = NextCycle();
        if (length < 0)
            return false;
        if (Units(length) >= 3)
            break;
    }
    // After the long cycle it waits for a 2-unit cycle and then a 1-unit one; others in between
    // are passed over. The signal position is left right behind the marker.
    bool seenTwo = false;
    for (;;)
    {
        const int32_t length = NextCycle();
        if (length < 0)
            return false;
        const int32_t units = Units(length);
        if (units == 2)
            seenTwo = true;
        else if (units == 1 && seenTwo)
            return true;
    }
}

bool CTape::ReadBit(int& bit)
{
    const int32_t length = NextCycle();
    if (length < 0)
        return false;
    const int32_t units = Units(length);
    if (units != 1 && units != 2)
        return false;
    bit = units - 1;
    // The first cycle holds the bit; the second only has to be there, whatever its length.
    return NextCycle() >= 0;
}

bool CTape::ReadByte(uint8_t& byte)
{
    byte = 0;
    for (int i = 0; i < 8; i++)
    {
        int bit;
        if (!ReadBit(bit))
            return false;
        byte |= static_cast<uint8_t>(bit << i);
    }
    return true;
}

bool CTape::FindEnd()
{
    const int32_t length = NextCycle();
    return length >= 0 && Units(length) >= kEndMinUnits;
}

bool CTape::FindRecord(TAPE_RECORD_INFO& record, bool headerOnly)
{
    // A signal turned upside down on its way (some recorders and sound cards
    // do that) has no header the right way up: it is read the other way up.
    // Once a header is found the polarity is settled, whatever follows.
    m_bInverted = false;
    const bool found = DecodeRecord(record, headerOnly);
    if (found || record.nThirdPilotStart != -1 || m_nSampleCount <= 0)
        return found;
    // When the inverted signal has no header either, the caller gets back what the upright attempt
    // had found, and the polarity goes back to upright.
    const TAPE_RECORD_INFO upright = record;
    m_bInverted = true;
    const bool foundInverted = DecodeRecord(record, headerOnly);
    if (foundInverted || record.nThirdPilotStart != -1)
        return foundInverted;
    m_bInverted = false;
    record = upright;
    return false;
}

bool CTape::DecodeRecord(TAPE_RECORD_INFO& record, bool headerOnly)
{
    // All bits set makes each position -1, which marks the parts that are not reached; FindRecord
    // relies on it for nThirdPilotStart.
    std::memset(&record, 0xFF, sizeof(record));
    if (m_nSampleCount <= 0)
        return false;
    m_nSignalPos = 0;
    m_nPrevCycle = 0;

    int64_t start = 0;
    int64_t length = FindPilot(kFindLeadPilot, start);
    if (length < 0)
        return false;
    record.nLeadPilotStart = static_cast<int32_t>(start);
    record.nLeadPilotEnd = static_cast<int32_t>(start + length);
    if (!FindMarker())
        return false;

    length = FindPilot(kFindGapPilot, start);
    if (length < 0)
        return false;
    record.nSecondPilotStart = static_cast<int32_t>(start);
    record.nSecondPilotEnd = static_cast<int32_t>(start + length);
    if (!FindMarker())
        return false;

    const int32_t headerStart = m_nSignalPos;
    uint8_t header[20];
    for (uint8_t& b : header)
    {
        if (!ReadByte(b))
            return false;
    }
    record.nHeaderStart = headerStart;
    record.nAddress = GetLE16(header);
    record.nLength = GetLE16(header + 2);
    std::memcpy(record.name, header + 4, 16);

    length = FindPilot(kFindGapPilot, start);
    if (length < 0)
        return false;
    record.nThirdPilotStart = static_cast<int32_t>(start);
    record.nThirdPilotEnd = static_cast<int32_t>(start + length);
    if (!FindMarker())
        return false;
    if (headerOnly)
        return true;

    // The old program is replaced only here, so a header-only search and a failure before the data
    // leave it alone. If the signal breaks off later, the bytes not read stay 0.
    m_ProgramData.assign(record.nLength, 0);
    m_bHasProgramData = true;
    record.nDataStart = m_nSignalPos;
    for (uint8_t& b : m_ProgramData)
    {
        if (!ReadByte(b))
            return false;
    }
    uint8_t low, high;
    if (!ReadByte(low) || !ReadByte(high))
        return false;
    // The stored sum is only taken over, not compared with the data; CalcChecksum with compare
    // does that.
    record.nChecksum = static_cast<uint16_t>(low | (high << 8));
    record.nChecksumEnd = m_nSignalPos;
    if (!FindEnd())
        return false;

    // The trail pilot is optional: a tape that ends with it has no cycle after it for FindPilot to
    // stop at, so the positions stay -1 and the record still counts as found.
    length = FindPilot(kFindTrailPilot, start);
    if (length >= 0)
    {
        record.nTrailPilotStart = static_cast<int32_t>(start);
        record.nTrailPilotEnd = static_cast<int32_t>(start + length);
    }
    return true;
}

// ---- Playback

void CTape::PlayFrame(int16_t* pFrame, int size)
{
    if (!m_bPlaying.load())
        return;
    const int32_t n = size / 4;
    if (n <= 0)
        return;
    // The position can lie past the end when a shorter tape has taken the place of the old one,
    // which must give no frames rather than a negative count.
    const int32_t available = std::max(m_nSampleCount - m_nPlayPos, 0);
    const int32_t copied = std::min(n, available);
    if (copied > 0)
        std::memcpy(pFrame, m_Samples.data() + 2 * int64_t{m_nPlayPos}, size_t(copied) * 4);
    std::fill(pFrame + 2 * copied, pFrame + 2 * n, int16_t{0});
    m_nPlayPos += copied;
    if (m_nPlayPos >= m_nSampleCount)
        m_bPlaying.store(false);
}

// ---- Recording

void CTape::StartRecord(bool autoStart, bool autoEnd)
{
    // Recording is off while the state is reset and goes on only as the last step, because
    // RecordFrame takes a set flag to mean that buffer, capacity and counters belong together.
    // When the buffer cannot be had it stays off.
    m_bRecording.store(false);
    m_bAutoStartPending.store(autoStart);
    m_bAutoEnd.store(autoEnd);
    m_nThreshold = kRecordThreshold;
    m_nRecordCount = 0;
    m_nPrevCycle = -1;
    m_nAutoStartRun = 0;
    m_nRecordCapacity = 0;
    if (!AllocateFrames(m_RecordBuffer, kRecordInitialFrames))
        return;
    m_nRecordCapacity = kRecordInitialFrames;
    m_bRecording.store(true);
}

void CTape::RecordFrame(int size, const int16_t* pFrame)
{
    if (!m_bRecording.load())
        return;
    const int32_t n = size / 4;
    if (n <= 0)
        return;
    // The same limit as every loader: past it, what was recorded is kept.
    if (int64_t{m_nRecordCount} + n > kMaxFrames)
    {
        StopRecord();
        return;
    }
    while (int64_t{m_nRecordCount} + n >= m_nRecordCapacity)
    {
        try
        {
            m_RecordBuffer.resize((size_t(m_nRecordCapacity) + kRecordGrowFrames) * 2, 0);
        }
        catch (const std::bad_alloc&)
        {
            StopRecord();
            return;
        }
        m_nRecordCapacity += kRecordGrowFrames;
    }
    int16_t* frame = m_RecordBuffer.data() + 2 * int64_t{m_nRecordCount};
    std::memcpy(frame, pFrame, size_t(n) * 4);

    int64_t sum = 0;
    for (int32_t i = 0; i < n; i++)
        sum += frame[2 * i];
    // The mean of the left channel of this block alone, used for the auto start below; StopRecord
    // later replaces it by the level of the whole tape.
    m_nThreshold = static_cast<int16_t>(sum / n);

    const bool pending = m_bAutoStartPending.load();
    if (!pending && m_bAutoEnd.load())
    {
        // Run and previous level start anew in each block, so a block shorter than 500 frames can
        // never end the recording.
        int32_t previous = -1;
        int run = 0;
        for (int32_t i = 0; i < n; i++)
        {
            const int32_t value = std::max(frame[2 * i], frame[2 * i + 1]);
            run = value == previous ? run + 1 : 0;
            previous = value;
            if (run >= kAutoEndRun)
            {
                m_bAutoEnd.store(false);
                StopRecord(); // without this frame
                return;
            }
        }
    }
    if (pending)
    {
        // While waiting, every frame lands at the start of the buffer.
        int64_t position = 0;
        for (;;)
        {
            const int32_t length = CycleLength(frame, n, position, m_nThreshold, false);
            if (length < 0)
                return; // not yet: the frame is dropped
            // The count and the previous length are members, so a pilot may be spread over several
            // blocks. A cycle shorter by more than 3 frames starts the count again.
            m_nAutoStartRun = length < m_nPrevCycle - kPilotTolerance ? 0 : m_nAutoStartRun + 1;
            m_nPrevCycle = length;
            if (m_nAutoStartRun >= kAutoStartCycles)
            {
                m_bAutoStartPending.store(false);
                // The whole block in which the 50th cycle falls becomes the start of the tape. The
                // blocks before it have been overwritten, which a lead pilot of 4096 cycles can
                // spare, as the decoder needs 1024.
                m_nRecordCount = n;
                return;
            }
        }
    }
    m_nRecordCount += n;
}

void CTape::StopRecord()
{
    // A second call must not replace the tape with the buffer already given away.
    if (!m_bRecording.load())
        return;
    m_bRecording.store(false);
    TakeSamples(std::move(m_RecordBuffer), m_nRecordCount);
    m_RecordBuffer = std::vector<int16_t>();
    m_nRecordCapacity = 0;
    // The level the recording is read and packed at is the one a file of it
    // gets when it is loaded again, not that of its last frame (often silence,
    // which would make every frame high and the packed tape empty).
    CalcThreshold();
}
