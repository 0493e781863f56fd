/*
 * Turns a stream of stereo samples into capture files of the tape recordings found in it. Feed
 * cuts the stream into blocks for AddBlock, which slides each through the window and then either
 * searches the window or, while m_pFile is open, appends the block to the file. Search opens the
 * file and passes it the whole window through Append; Append closes it at the recording's end,
 * which puts AddBlock back to searching.
 */
#include "tapetools/TapeCapture.h"

#include "common/PathHelpers.h"
#include "text/MachineCharset.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Capture files hold the frames as the sound input gives them: little-endian
// 16-bit values, which is what the raw tape loader reads.
static_assert(std::endian::native == std::endian::little);

namespace
{
std::string TrimBlanks(std::string text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}
} // namespace

CTapeCapture::CTapeCapture()
{
    Reset();
}

CTapeCapture::~CTapeCapture()
{
    Abandon();
}

void CTapeCapture::Reset()
{
    Abandon();
    m_Window.assign(size_t{kWindowFrames} * 2, 0);
    m_Pending.clear();
    m_nBlocks = 0;
    m_nSearchFrom = 0;
    m_nSoundBlocks = 0;
    m_bNoTapeSaid = false;
}

const int16_t* CTapeCapture::NewestBlock() const
{
    return m_Window.data() + size_t{kWindowFrames - kBlockFrames} * 2;
}

std::vector<TAPE_CAPTURE_EVENT> CTapeCapture::Feed(const int16_t* values, size_t count)
{
    std::vector<TAPE_CAPTURE_EVENT> events;
    m_Pending.insert(m_Pending.end(), values, values + count);
    const size_t blockValues = size_t{kBlockFrames} * 2;
    size_t used = 0;
    // AddBlock does not touch m_Pending, so pointers into it stay valid through the loop and the
    // used values are erased once at the end. Of 100000 waiting values, one block of 88200 is
    // handled and 11800 stay.
    while (m_Pending.size() - used >= blockValues)
    {
        std::vector<TAPE_CAPTURE_EVENT> more = AddBlock(m_Pending.data() + used);
        events.insert(events.end(), more.begin(), more.end());
        used += blockValues;
    }
    m_Pending.erase(m_Pending.begin(), m_Pending.begin() + static_cast<std::ptrdiff_t>(used));
    return events;
}

std::vector<TAPE_CAPTURE_EVENT> CTapeCapture::AddBlock(const int16_t* frames)
{
    std::vector<TAPE_CAPTURE_EVENT> events;
    const size_t blockValues = size_t{kBlockFrames} * 2;
    std::memmove(m_Window.data(), m_Window.data() + blockValues, (m_Window.size() - blockValues) * 2);
    std::memcpy(m_Window.data() + m_Window.size() - blockValues, frames, blockValues * 2);
    m_nBlocks++;
    // The window has moved by one block, so the mark moves with it. A finished capture leaves it
    // at 220500; the next block makes it 176400, so only that block's 44100 frames are searched.
    m_nSearchFrom = std::max(0, m_nSearchFrom - kBlockFrames);
    if (IsCapturing())
        Append(NewestBlock(), kBlockFrames, events);
    else
    {
        if (IsSound(NewestBlock(), kBlockFrames))
            m_nSoundBlocks++;
        else
        {
            m_nSoundBlocks = 0;
            m_bNoTapeSaid = false;
        }
        Search(events);
    }
    return events;
}

bool CTapeCapture::IsSound(const int16_t* frames, int64_t count)
{
    int32_t low = INT32_MAX;
    int32_t high = INT32_MIN;
    for (int64_t i = 0; i < count; i++)
    {
        const int32_t level = (int32_t{frames[2 * i]} + frames[2 * i + 1]) / 2;
        low = std::min(low, level);
        high = std::max(high, level);
    }
    // Only the range counts, so a steady offset is silence: levels from -128 to 128 span 256 and
    // are not yet sound, 257 is. Testing count first keeps the start values from overflowing the
    // subtraction.
    return count > 0 && high - low > 2 * kQuietLevel;
}

void CTapeCapture::Search(std::vector<TAPE_CAPTURE_EVENT>& events)
{
    const int32_t from = m_nSearchFrom;
    const int32_t frames = kWindowFrames - from;
    if (frames <= 0 || !m_SearchTape.ResizeWaveBuffer(int64_t{frames} * 4))
        return;
    std::memcpy(m_SearchTape.GetSamples(), m_Window.data() + size_t(from) * 2, size_t(frames) * 4);
    // The level between high and low is found from the signal, as for a file:
    // a tape whose low level is 0 (our own WAV files played back) has nothing
    // below a threshold of 0.
    m_SearchTape.CalcThreshold();
    TAPE_RECORD_INFO record;
    m_SearchTape.FindRecord(record, true);
    if (record.nThirdPilotEnd == -1)
    {
        // Sound through the whole window and still no header: said once, until
        // the input falls quiet again or a header is found.
        if (m_nSoundBlocks >= kWindowBlocks && !m_bNoTapeSaid)
        {
            m_bNoTapeSaid = true;
            TAPE_CAPTURE_EVENT noTape;
            noTape.nType = TAPE_CAPTURE_EVENT::NO_TAPE;
            events.push_back(noTape);
        }
        return;
    }
    m_nSoundBlocks = 0;
    m_bNoTapeSaid = false;

    TAPE_CAPTURE_EVENT header;
    header.nType = TAPE_CAPTURE_EVENT::HEADER;
    header.strName = TrimBlanks(MachineNameToString(record.name));
    header.nAddress = record.nAddress;
    header.nLength = record.nLength;
    events.push_back(header);

    std::string folder = m_strFolder;
    EnsureTrailingBackslash(folder);
    std::string path = folder + "tapXXXXXX.tmp";
    // mkstemps replaces the X's in place, so path then holds the real name; 4 is the length of the
    // ".tmp" suffix it has to leave alone.
    const int fd = ::mkstemps(path.data(), 4);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr)
    {
        if (fd >= 0)
        {
            ::close(fd);
            ::unlink(path.c_str());
        }
        TAPE_CAPTURE_EVENT failed = header;
        failed.nType = TAPE_CAPTURE_EVENT::NO_FILE;
        failed.strPath = folder;
        events.push_back(failed);
        // This header is not tried again; one that follows it still is.
        m_nSearchFrom = from + record.nThirdPilotEnd;
        return;
    }
    m_pFile = file;
    m_strPath = path;
    // Positions in the record count from the start of the searched part, so from turns them into
    // window frames: 176400 + 1000 = 177400. A short recording may already end in the window; this
    // block then gives both HEADER and CAPTURED.
    m_nRecordStart = int64_t{from} + record.nLeadPilotStart;
    m_nFramesSeen = 0;
    Append(m_Window.data(), kWindowFrames, events);
}

void CTapeCapture::Append(const int16_t* frames, int64_t count, std::vector<TAPE_CAPTURE_EVENT>& events)
{
    if (!m_pFile)
        return;
    m_nFramesSeen += count;
    if (m_nFramesSeen < m_nRecordStart)
        return;
    // Both values are relative to this chunk. For a start of 177400, the window's 220500 frames
    // give skip 177400 and n 43100; for a later block skip is 0 and n all 44100 frames.
    const int64_t skip = std::max<int64_t>(0, m_nRecordStart - (m_nFramesSeen - count));
    const int64_t n = std::min(count, m_nFramesSeen - m_nRecordStart);
    const int16_t* written = frames + 2 * skip;
    bool ok = std::fwrite(written, 4, static_cast<size_t>(n), m_pFile) == static_cast<size_t>(n);
    const bool end = ok && IsRecordEnd(written, n);
    if (ok && !end)
        return;
    // The capture is over either way; nothing of it is searched again.
    ok = std::fclose(m_pFile) == 0 && ok;
    // The close above stands first in its condition, so it runs after a failed write too, and data
    // that cannot be flushed turns a seeming success into WRITE_FAILED. Clearing the pointer ends
    // IsCapturing.
    m_pFile = nullptr;
    m_nSearchFrom = kWindowFrames;
    TAPE_CAPTURE_EVENT event;
    event.nType = ok ? TAPE_CAPTURE_EVENT::CAPTURED : TAPE_CAPTURE_EVENT::WRITE_FAILED;
    event.strPath = m_strPath;
    if (!ok)
        ::unlink(m_strPath.c_str());
    events.push_back(event);
}

void CTapeCapture::Abandon()
{
    if (!m_pFile)
        return;
    std::fclose(m_pFile);
    m_pFile = nullptr;
    ::unlink(m_strPath.c_str());
}

bool CTapeCapture::IsRecordEnd(const int16_t* frames, int64_t count)
{
    if (count < 1)
        return false;
    int64_t sum = 0;
    int64_t quiet = 0;
    for (int64_t i = 0; i < count; i++)
    {
        const int32_t level = (int32_t{frames[2 * i]} + frames[2 * i + 1]) / 2;
        const int64_t mean = i == 0 ? 0 : sum / i;
        const int64_t d = level - mean;
        // The mean covers only the levels before frame i, and frame 0 is compared with 0. A frame
        // more than 128 away restarts the count, so only an unbroken run up to the chunk's last
        // frame can end the recording.
        quiet = d >= -kQuietLevel && d <= kQuietLevel ? quiet + 1 : 0;
        sum += level;
    }
    return quiet >= kEndQuietFrames;
}
