/*
 * Emulates a floppy disk controller one word at a time. LoadTrack encodes the sectors of an image
 * file into a raw track, RotationTick moves that track under the head, and the ports at 0177130
 * and 0177132 exchange commands and data words with it. Written words travel through a two-word
 * queue onto the raw track, and FlushTrack later decodes the track back into sectors for the
 * image. The drives share one set of registers and one dirty flag, so a modified track has to be
 * stored before the selected drive, its track or its image changes. The class also lays controller
 * memory over the upper half of the machine's memory map, passes IDE ports on to two hard disks,
 * and serves the disk ROM's sector requests directly on the image files.
 */
#include "disk/FDDController.h"

#include "common/MessageBox.h"
#include "common/PathHelpers.h"
#include "common/StringTable.h"
#include "settings/Config.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

namespace
{
constexpr uint16_t kStatusPort = 0177130;
constexpr uint16_t kDataPort = 0177132;

// Byte layout of one sector on the raw track.
constexpr int kFirstGap = 42;
constexpr int kGap = 36;
// The sum of the pieces EncodeRawTrack lays down: 12 zeros, a 10-byte header, 22 filler bytes, 12
// zeros, 4 bytes of sync and mark, 512 of data and 2 check bytes.
constexpr int kSectorRawBytes = 574; // everything of a sector but its leading gap
constexpr int kRawTrackUsed = kFirstGap + kSectorRawBytes + 9 * (kGap + kSectorRawBytes); // 6106

// Folds only A to Z, independent of the locale, so bytes of other alphabets must match exactly.
// Comparing the lengths first keeps every index inside both strings.
bool EqualsNoCase(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; i++)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The image of a drive name: the name itself when that file is there, else the
// first file of its folder whose name differs from it only in the case of its
// Latin letters (a name written where file names ignore case).
std::string ResolveImagePath(const std::string& folder, const std::string& name)
{
    const std::string path = folder + NormalizeSeparators(name);
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return path;
    const std::filesystem::path wanted(path);
    const std::string base = wanted.filename().string();
    std::vector<std::string> matches;
    // With the error_code form, a folder that cannot be opened gives an empty walk instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(wanted.parent_path(), ec))
    {
        const std::string candidate = entry.path().filename().string();
        if (EqualsNoCase(candidate, base.c_str()) && entry.is_regular_file(ec))
            matches.push_back(entry.path().string());
    }
    // The unchanged path goes back, so the caller's open fails and its message names the file as
    // configured.
    if (matches.empty())
        return path;
    // Directory order is unspecified; taking the smallest path gives the same choice on every run
    // when several names differ only in case.
    return *std::min_element(matches.begin(), matches.end());
}

// The two sides of a track lie next to each other in the image: track 3, side 1 is block 3 * 2 + 1
// = 7. Widening comes before the multiplication, so the offset is computed in 64 bits.
int64_t TrackOffset(int track, int side)
{
    return (static_cast<int64_t>(track) * 2 + side) * CFDDController::kTrackBytes;
}
} // namespace

CFDDController::CFDDController() = default;

// Unmounting, rather than just letting the files close, is what stores a modified track that is
// still only in memory.
CFDDController::~CFDDController()
{
    for (int i = 0; i < kDrives; i++)
        UnmountImage(i);
}

// Clears the dirty flag without storing anything, so OnReset and MountImage call FlushTrack first.
// The images, their raw tracks and their positions are left alone; m_nDrive = -1 means that no
// drive is selected.
void CFDDController::InitRegisters()
{
    m_nDrive = -1;
    m_nTrack = 0;
    m_nSide = 0;
    m_nStatus = 0;
    m_nControl = 0x0260;
    m_nDataIn = 0;
    m_nWriteBuffer = m_nHeldWord = 0;
    m_bBufferFull = m_bWordHeld = false;
    m_bMarkerRequest = m_bMarkerPending = false;
    m_bWriting = false;
    m_bSearching = true;
    m_bStartLatch = false;
    m_bCheckPending = false;
    m_bTrackDirty = false;
}

void CFDDController::OnReset()
{
    (void)FlushTrack(); // a track lost here is reported by FlushTrack
    InitRegisters();
}

// ---------------------------------------------------------------------------
// Bus side

void CFDDController::GetWord(uint16_t address, uint16_t* pValue)
{
    // Bit 0 is masked off, so an odd address reaches the same word as the even one below it. For
    // any other address *pValue stays as it was, which is why ReadPort presets it to 0.
    switch (address & 0177776)
    {
    case kStatusPort:
        *pValue = GetState();
        break;
    case kDataPort:
        *pValue = GetData();
        break;
    default:
        break;
    }
}

// Reads the whole word and then picks a half: 0x1234 gives 0x34 at the even address and 0x12 at
// the odd one. A byte read of the data port therefore has the full effect of a word read and
// consumes the word.
void CFDDController::GetByte(uint16_t address, uint8_t* pValue)
{
    uint16_t w = 0;
    if ((address & 0177776) != kStatusPort && (address & 0177776) != kDataPort)
        return;
    GetWord(address, &w);
    *pValue = static_cast<uint8_t>((address & 1) ? w >> 8 : w);
}

void CFDDController::SetWord(uint16_t address, uint16_t value)
{
    switch (address & 0177776)
    {
    case kStatusPort:
        SetCommand(value);
        break;
    case kDataPort:
        WriteData(value);
        break;
    default:
        break;
    }
}

// The byte goes into its own half and the other half is written as zero, not preserved: 0x12 at an
// odd address becomes the word 0x1200.
void CFDDController::SetByte(uint16_t address, uint8_t value)
{
    SetWord(address, (address & 1) ? static_cast<uint16_t>(value << 8) : value);
}

uint16_t CFDDController::ReadPort(uint16_t address, bool bByte)
{
    if (bByte)
    {
        uint8_t b = 0;
        GetByte(address, &b);
        return b;
    }
    uint16_t w = 0;
    GetWord(address, &w);
    return w;
}

void CFDDController::WritePort(uint16_t address, uint16_t value, bool bByte)
{
    if (bByte)
        SetByte(address, static_cast<uint8_t>(value));
    else
        SetWord(address, value);
}

// Computes the same word as GetState but leaves m_nStatus alone, so looking at the port does not
// disturb the machine. A change to the rules in one of the two has to be made in the other.
uint16_t CFDDController::PeekStatus() const
{
    if (m_nDrive < 0)
        return 0;
    if (!HasImage(m_nDrive))
        return static_cast<uint16_t>(0x8000 | (m_nTrack == 0 ? ST_TRACK0 : 0));
    uint16_t w = m_nStatus;
    if (m_nControl & CMD_MOTOR)
        w |= ST_READY;
    else
        w &= static_cast<uint16_t>(~(ST_READY | ST_DATA_READY | ST_CHECK_DONE));
    return static_cast<uint16_t>((w & ~ST_WRITE_PROTECT) |
                                 (m_Drives[m_nDrive].readOnly ? ST_WRITE_PROTECT : 0));
}

// Decodes addresses as real reads do, but goes through the Peek calls, because GetData clears the
// ready flag and ends a search or a write. Returns false and leaves *pValue untouched when the
// address is not one of the controller's.
bool CFDDController::PeekPort(uint16_t address, uint16_t* pValue)
{
    const uint16_t even = address & 0177776;
    if (even == kStatusPort || even == kDataPort)
    {
        *pValue = even == kDataPort ? PeekData() : PeekStatus();
        return true;
    }
    int reg;
    if (m_nType != FDD_SMK512 || !IdeRegister(address, false, &reg))
        return false;
    *pValue = static_cast<uint16_t>(~(m_HDD[0].PeekRegister(reg) & m_HDD[1].PeekRegister(reg)));
    return true;
}

// ---------------------------------------------------------------------------
// Registers

uint16_t CFDDController::GetState()
{
    if (m_nDrive < 0)
        return 0;
    // With no image in the selected drive the stored status is bypassed, so the track 0 bit is
    // worked out from the head position here.
    if (!HasImage(m_nDrive))
        return static_cast<uint16_t>(0x8000 | (m_nTrack == 0 ? ST_TRACK0 : 0));
    // A status read with the motor off erases these flags in the stored status instead of just
    // hiding them, so a word that was waiting is not offered again when the motor comes back on.
    if (m_nControl & CMD_MOTOR)
        m_nStatus |= ST_READY;
    else
        m_nStatus &= static_cast<uint16_t>(~(ST_READY | ST_DATA_READY | ST_CHECK_DONE));
    // The write-protect bit tells about the drive the machine has selected,
    // not about whichever image was mounted last.
    m_nStatus = static_cast<uint16_t>((m_nStatus & ~ST_WRITE_PROTECT) |
                                      (m_Drives[m_nDrive].readOnly ? ST_WRITE_PROTECT : 0));
    return m_nStatus;
}

// Applies drive, side and step first and loads the raw track at most once, however many of them
// changed. The start and marker bits are handled after that, so they act on the new track.
void CFDDController::SetCommand(uint16_t value)
{
    int drive = -1;
    // The lowest set bit wins: a value ending in binary 0110 selects drive 1. With no bit set,
    // drive stays -1 and the current drive is deselected.
    for (int i = 0; i < kDrives; i++)
        if (value & (1 << i))
        {
            drive = i;
            break;
        }
    bool reload = false;
    // FlushTrack works on m_nDrive, so the old drive's track must be stored before the number
    // changes. Side and step need no such care: LoadTrack flushes for them, and the flush takes
    // its place from loadedTrack and loadedSide, which still hold the old values.
    if (drive != m_nDrive)
    {
        (void)FlushTrack(); // a track lost here is reported by FlushTrack
        m_nDrive = drive;
        reload = true;
    }
    m_nControl = static_cast<uint16_t>(value & 03777);
    // Without a drive the side, step, start and marker bits have no effect, although the control
    // word has already been stored.
    if (m_nDrive < 0)
        return;

    const uint16_t side = (value & CMD_SIDE) ? 1 : 0;
    if (side != m_nSide)
    {
        m_nSide = side;
        reload = true;
    }
    // A step against either end stop moves nothing and asks for no reload, so by itself it leaves
    // the raw track and the disk position as they are.
    if (value & CMD_STEP)
    {
        if ((value & CMD_DIRECTION) && m_nTrack < kLastTrack)
        {
            m_nTrack++;
            reload = true;
        }
        else if (!(value & CMD_DIRECTION) && m_nTrack > 0)
        {
            m_nTrack--;
            reload = true;
        }
    }
    if (reload)
        LoadTrack();

    // The start bit acts on its release: a command with the bit set only arms the latch, and the
    // next one without it clears the check flag and begins the search for a marker.
    if (value & CMD_START)
        m_bStartLatch = true;
    else if (m_bStartLatch)
    {
        m_nStatus &= static_cast<uint16_t>(~ST_CHECK_DONE);
        m_bStartLatch = false;
        m_bSearching = true;
        m_bCheckPending = true;
    }
    // The request is not tied to a word yet. RotationTick attaches it to the held word when that
    // word moves into the write buffer.
    if (m_bWriting && (value & CMD_MARKER))
    {
        m_nStatus &= static_cast<uint16_t>(~ST_CHECK_DONE);
        m_bMarkerRequest = true;
    }
}

// Taking a word also leaves search and write mode and drops whatever was still queued for writing.
// The cleared ready flag is how RotationTick learns that the word was taken; if it is still set at
// the next word, the field counts as finished.
uint16_t CFDDController::GetData()
{
    m_nStatus &= static_cast<uint16_t>(~ST_DATA_READY);
    m_bSearching = false;
    m_bWriting = false;
    m_bBufferFull = false;
    m_bWordHeld = false;
    return HasImage(m_nDrive) ? m_nDataIn : 0;
}

// Queues up to two words: m_nWriteBuffer goes onto the track next and m_nHeldWord waits behind it.
// During a write the ready flag means there is room: the first word sets it, the second clears it,
// and RotationTick sets it again once the held word has moved up.
void CFDDController::WriteData(uint16_t value)
{
    m_bWriting = true;
    m_bSearching = false;
    if (!m_bWordHeld)
    {
        if (!m_bBufferFull)
        {
            m_nWriteBuffer = value;
            m_bBufferFull = true;
            m_nStatus |= ST_DATA_READY;
        }
        else
        {
            m_nHeldWord = value;
            m_bWordHeld = true;
            m_nStatus &= static_cast<uint16_t>(~ST_DATA_READY);
        }
    }
    else if (!m_bBufferFull)
    {
        m_nWriteBuffer = m_nHeldWord;
        m_bBufferFull = true;
        m_nStatus &= static_cast<uint16_t>(~ST_DATA_READY);
        m_nHeldWord = value;
    }
    else
        m_nHeldWord = value; // the queue is full: the earlier held word is lost
}

// Turns all disks by one word, since one motor bit drives them together, then reads or writes at
// the new place on the selected one. The position advances before it is used, so after LoadTrack
// sets it to 0 the first word handled is at byte 2, and the word at byte 0 comes a full turn
// later.
void CFDDController::RotationTick()
{
    if (!(m_nControl & CMD_MOTOR))
        return;
    for (Drive& d : m_Drives)
    {
        d.position = static_cast<uint16_t>(d.position + 2);
        if (d.position >= kRawTrackBytes)
            d.position = 0;
    }
    if (!HasImage(m_nDrive))
        return;
    Drive& d = m_Drives[m_nDrive];
    const int pos = d.position;
    // The index flag stays up for the first 32 bytes of each turn, that is for 16 ticks.
    if (pos < 32)
        m_nStatus |= ST_INDEX;
    else
        m_nStatus &= static_cast<uint16_t>(~ST_INDEX);

    if (!m_bWriting)
    {
        // The byte that comes first on the track lands in the high half: A1 followed by FE reads
        // as 0xA1FE.
        m_nDataIn = static_cast<uint16_t>((d.raw[pos] << 8) | d.raw[pos + 1]);
        if (m_nStatus & ST_DATA_READY)
        {
            // The word before was not taken: the machine is done with the field.
            if (m_bCheckPending)
            {
                m_nStatus |= ST_CHECK_DONE;
                m_bCheckPending = false;
            }
        }
        else if (m_bSearching)
        {
            // Words pass unannounced until one starts at a marker. On a freshly encoded track the
            // first marker is at byte 42 + 12 = 54, word 27, so the first word offered is 0xA1A1.
            if (d.markers[pos / 2])
            {
                m_nStatus |= ST_DATA_READY;
                m_bSearching = false;
            }
        }
        else
            m_nStatus |= ST_DATA_READY;
        return;
    }

    // With nothing queued the track passes under the head unchanged, even in write mode.
    if (!m_bBufferFull)
        return;
    // Writing puts the low half first, the reverse of reading: the word 0xFEA1 lays down A1 and
    // then FE.
    d.raw[pos] = static_cast<uint8_t>(m_nWriteBuffer);
    d.raw[pos + 1] = static_cast<uint8_t>(m_nWriteBuffer >> 8);
    m_bBufferFull = false;
    m_bTrackDirty = true;
    // Each written word sets or clears the marker of its place, so overwriting an old field also
    // removes its marker. A marked word also arms the check step, which runs below as soon as no
    // further word is waiting.
    if (m_bMarkerPending)
    {
        d.markers[pos / 2] = 1;
        m_bMarkerPending = false;
        m_bCheckPending = true;
    }
    else
        d.markers[pos / 2] = 0;
    // The held word moves up and takes any marker request with it. The ready flag then asks the
    // machine for the next word.
    if (m_bWordHeld)
    {
        m_nWriteBuffer = m_nHeldWord;
        m_bBufferFull = true;
        m_bMarkerPending = m_bMarkerRequest;
        m_nStatus |= ST_DATA_READY;
        m_bWordHeld = false;
        m_bMarkerRequest = false;
    }
    else if (m_bCheckPending)
    {
        // The queue has run dry after a marked field, so one word is queued in the machine's place
        // and the next tick writes it. It lands right behind the field, where DecodeRawTrack
        // expects two check bytes and skips them without comparing.
        m_nWriteBuffer = 0x4444;
        m_bBufferFull = true;
        m_nStatus |= ST_CHECK_DONE;
        m_bMarkerPending = false;
        m_bCheckPending = false;
    }
}

// ---------------------------------------------------------------------------
// Tracks

void CFDDController::EncodeRawTrack(const uint8_t* data, int track, int side, uint8_t* raw, uint8_t* markers)
{
    // Builds the track from plain sector data: for each sector a header field and a data field,
    // both opened by zeros, three A1 bytes and a mark. The check bytes are constants rather than
    // computed sums. markers has one byte per track word.
    std::memset(markers, 0, kRawTrackWords);
    int p = 0;
    auto fill = [&](uint8_t b, int n)
    {
        std::memset(raw + p, b, static_cast<size_t>(n));
        p += n;
    };
    for (int sector = 1; sector <= kSectorsPerTrack; sector++)
    {
        fill(0x4E, sector == 1 ? kFirstGap : kGap);
        fill(0x00, 12);
        // p is even at both marker places, 54 and 98 in the first sector, and each further sector
        // adds 610 bytes, so p / 2 names exactly the word that begins with the first A1.
        markers[p / 2] = 1;
        fill(0xA1, 3);
        raw[p++] = 0xFE;
        raw[p++] = static_cast<uint8_t>(track);
        raw[p++] = static_cast<uint8_t>(side);
        raw[p++] = static_cast<uint8_t>(sector);
        // The size code: DecodeRawTrack computes 128 << 2 = 512 data bytes from it.
        raw[p++] = 0x02;
        raw[p++] = 0x12;
        raw[p++] = 0x34;
        fill(0x4E, 22);
        fill(0x00, 12);
        markers[p / 2] = 1;
        fill(0xA1, 3);
        raw[p++] = 0xFB;
        std::memcpy(raw + p, data + (sector - 1) * kSectorBytes, kSectorBytes);
        p += kSectorBytes;
        raw[p++] = 0x43;
        raw[p++] = 0x21;
    }
    static_assert(kRawTrackUsed == 6106, "sector layout");
    // Filler up to the end of the track lets DecodeRawTrack skip straight to the end after the
    // last sector, which is how it recognises a complete track.
    fill(0x4E, kRawTrackBytes - p);
}

// Collects the data fields in the order they pass; the cylinder, side and sector number in a
// header are not consulted. Missing sectors leave zeros. Any byte that breaks the expected layout
// gives false, and data may then be partly filled, so FlushTrack does not write it.
bool CFDDController::DecodeRawTrack(const uint8_t* raw, uint8_t* data)
{
    std::memset(data, 0, kTrackBytes);
    int p = 0;
    int out = 0;
    const int end = kRawTrackBytes;
    auto skip = [&](uint8_t b)
    {
        while (p < end && raw[p] == b)
            p++;
    };
    // Accepts any number of zeros and up to three A1 bytes, then insists on the mark. A fourth A1
    // would be compared with the mark and fail.
    auto syncAndMark = [&](uint8_t mark)
    {
        skip(0x00);
        for (int i = 0; i < 3 && p < end && raw[p] == 0xA1; i++)
            p++;
        if (p >= end || raw[p] != mark)
            return false;
        p++;
        return true;
    };
    for (;;)
    {
        skip(0x4E);
        if (p >= end)
            return true;
        if (!syncAndMark(0xFE))
            return false;
        if (p + 6 > end) // cylinder, side, sector, size, two check bytes
            return false;
        // Codes 1, 2 and 3 stand for 256, 512 and 1024 bytes. The limit also keeps the shift
        // small, so the range check on p further down cannot overflow.
        const uint8_t sizeCode = raw[p + 3];
        if (sizeCode < 1 || sizeCode > 3)
            return false;
        const int size = 128 << sizeCode;
        p += 6;
        skip(0x4E);
        if (!syncAndMark(0xFB))
            return false;
        if (p + size + 2 > end)
            return false;
        // Data beyond the size of a track is not copied, yet the walk goes on, so a layout error
        // in a later sector still rejects the track.
        if (out < kTrackBytes)
        {
            const int n = std::min(size, kTrackBytes - out);
            std::memcpy(data + out, raw + p, static_cast<size_t>(n));
        }
        out += size;
        p += size + 2;
    }
}

// Track and side come from loadedTrack and loadedSide, because the head may already have moved on
// when a flush fails. The lock covers only the list and is released before the message box opens,
// so TakeFailures does not have to wait for the user.
void CFDDController::ReportFailure(FDD_FAILURE::Kind kind, Drive& d, int drive, std::string detail)
{
    FDD_FAILURE failure{kind, drive, d.loadedTrack, d.loadedSide, d.path, std::move(detail)};
    {
        std::lock_guard<std::mutex> lock(m_FailureLock);
        // Keep the list bounded: a machine that keeps writing to a protected disk
        // must not grow it without end.
        if (m_Failures.size() >= 64)
            m_Failures.erase(m_Failures.begin());
        m_Failures.push_back(failure);
    }
    // The machine is not told (its view of the disk and the file now differ), so
    // the user is: the first loss of each mounted image in a box, the later ones
    // of that image only in the list, or a disk written track by track would give
    // a box per track.
    if (d.bFailureShown)
        return;
    // Set before the box opens, so another loss on this image while the box is up would go only
    // into the list.
    d.bFailureShown = true;
    QxMessageBox(FormatFailure(failure) + "\n" + LoadQxString(IDS_FDD_LATER_FAILURES),
                 MB_OK | MB_ICONWARNING);
}

// Swapping empties the list under the lock, so each failure is handed out once.
std::vector<FDD_FAILURE> CFDDController::TakeFailures()
{
    std::lock_guard<std::mutex> lock(m_FailureLock);
    std::vector<FDD_FAILURE> out;
    out.swap(m_Failures);
    return out;
}

std::string CFDDController::FormatFailure(const FDD_FAILURE& f)
{
    std::string text = "Дисковод ";
    text += static_cast<char>('A' + (f.drive & 3));
    text += ": дорожка " + std::to_string(f.track) + ", сторона " + std::to_string(f.side) +
            " не записана в '" + f.path + "': ";
    switch (f.kind)
    {
    case FDD_FAILURE::TRACK_UNDECODABLE:
        text += "формат дорожки не распознан.";
        break;
    case FDD_FAILURE::TRACK_READ_ONLY:
        text += "образ открыт только для чтения.";
        break;
    case FDD_FAILURE::TRACK_READ:
        // Starts the text over, because the common beginning already says that the track was not
        // written.
        text = "Дисковод ";
        text += static_cast<char>('A' + (f.drive & 3));
        text += ": дорожка " + std::to_string(f.track) + ", сторона " + std::to_string(f.side) +
                " не прочитана из '" + f.path + "' (" + f.detail + ").";
        break;
    case FDD_FAILURE::TRACK_WRITE:
        text += "ошибка записи файла";
        if (!f.detail.empty())
            text += " (" + f.detail + ")";
        text += ".";
        break;
    }
    return text;
}

// Decodes the raw track of the selected drive and writes it to the place it was loaded from.
// Returns true when there was nothing to store and false when the changes were lost, which has
// then been reported.
bool CFDDController::FlushTrack()
{
    if (!HasImage(m_nDrive) || !m_bTrackDirty)
        return true;
    // Cleared before the attempt, so a track that cannot be stored is reported once and not tried
    // again at every later flush.
    m_bTrackDirty = false;
    Drive& d = m_Drives[m_nDrive];
    if (d.readOnly)
    {
        ReportFailure(FDD_FAILURE::TRACK_READ_ONLY, d, m_nDrive, {});
        return false;
    }
    uint8_t data[kTrackBytes];
    if (!DecodeRawTrack(d.raw, data))
    {
        ReportFailure(FDD_FAILURE::TRACK_UNDECODABLE, d, m_nDrive, {});
        return false;
    }
    const int64_t offset = TrackOffset(d.loadedTrack, d.loadedSide);
    // The file is grown first because the track may lie past the end of a short image, which
    // LoadTrack accepts.
    if (!d.file.GrowTo(offset + kTrackBytes) || !d.file.WriteAt(offset, data, kTrackBytes))
    {
        ReportFailure(FDD_FAILURE::TRACK_WRITE, d, m_nDrive, d.file.LastError());
        return false;
    }
    return true;
}

// Stores the old track, then fills the raw track from the image at m_nTrack and m_nSide. The flush
// already uses the current m_nDrive, so a caller that changes the drive has to flush before doing
// so.
void CFDDController::LoadTrack()
{
    (void)FlushTrack(); // a track lost here is reported by FlushTrack
    if (m_nDrive < 0)
        return;
    Drive& d = m_Drives[m_nDrive];
    m_bTrackDirty = false;
    if (m_nTrack == 0)
        m_nStatus |= ST_TRACK0;
    else
        m_nStatus &= static_cast<uint16_t>(~ST_TRACK0);
    d.position = 0;
    // Assigned after the flush, which still needs the old values, and before the read, whose
    // failure report takes the place from here.
    d.loadedTrack = m_nTrack;
    d.loadedSide = m_nSide;
    uint8_t data[kTrackBytes] = {};
    // Missing bytes of a short image read as zeros; a file that fails to read
    // gives zeros too, but that is reported.
    if (d.file.IsOpen())
    {
        d.file.ReadAt(TrackOffset(m_nTrack, m_nSide), data, kTrackBytes);
        if (d.file.LastReadFailed())
            ReportFailure(FDD_FAILURE::TRACK_READ, d, m_nDrive, d.file.LastError());
    }
    EncodeRawTrack(data, m_nTrack, m_nSide, d.raw, d.markers);
}

// ---------------------------------------------------------------------------
// Drives

bool CFDDController::MountImage(int drive, const std::string& path)
{
    if (drive < 0 || drive >= kDrives)
        return false;
    Drive& d = m_Drives[drive];
    if (d.file.IsOpen())
        UnmountImage(drive);
    // The registers are set back below, and with them the track-dirty flag:
    // whatever the selected drive still holds is stored first (a track lost
    // here is reported by FlushTrack).
    (void)FlushTrack();
    // The path is kept even if the open fails. Clearing bFailureShown gives the newly mounted
    // image a message box of its own for its first loss.
    d.path = path;
    d.bFailureShown = false;
    m_strMountError.clear();
    if (!d.file.Open(path, CDiskImageFile::Access::ReadWriteElseRead))
    {
        m_strMountError = path + ": " + d.file.LastError();
        return false;
    }
    d.readOnly = d.file.IsReadOnly() ? 1 : 0;
    d.loadedTrack = d.loadedSide = 0;
    d.position = 0;
    // Leaves no drive selected, so the next command that names one counts as a change and loads
    // the track from the new image.
    InitRegisters();
    m_nStatus = d.readOnly ? 5 : 1;
    LoadTrack();
    return true;
}

// The flush stores the selected drive's track, whichever drive is being closed, and has to come
// before Close because it writes to the open file. The path is kept: MountAll and
// RunRomDiskRequest open the image again from it.
void CFDDController::UnmountImage(int drive)
{
    if (drive < 0 || drive >= kDrives)
        return;
    Drive& d = m_Drives[drive];
    if (!d.file.IsOpen())
        return;
    (void)FlushTrack(); // a track lost here is reported by FlushTrack
    d.file.Close();
    d.readOnly = 0;
    d.loadedTrack = 0;
    d.position = 0;
}

void CFDDController::UnmountAll()
{
    for (int i = 0; i < kDrives; i++)
    {
        // Recorded before the unmount, which closes the file and with it the only sign that the
        // drive was in use.
        m_Drives[i].bRemount = m_Drives[i].file.IsOpen();
        UnmountImage(i);
    }
}

void CFDDController::MountAll()
{
    // The images were mounted before the host's sector routine closed them: one
    // that does not open again (removed meanwhile) leaves its drive empty, and
    // the machine then sees no disk there; the user is told which.
    std::string failures;
    for (int i = 0; i < kDrives; i++)
    {
        // m_strMountError holds just the latest failure, so each one is added at once and a single
        // box shows them together after the loop.
        if (m_Drives[i].bRemount && !MountImage(i, m_Drives[i].path))
            failures += "\n" + m_strMountError;
        m_Drives[i].bRemount = false;
    }
    if (!failures.empty())
        QxMessageBox(LoadQxString(IDS_FDD_NOT_REMOUNTED) + failures, MB_OK | MB_ICONWARNING);
}

// Holds the outcome of MountDrivesFromConfig only, unlike m_strMountError, which each mount
// overwrites. The static string lets a drive number out of range return a valid reference.
const std::string& CFDDController::GetDriveMountError(int drive) const
{
    static const std::string none;
    return drive >= 0 && drive < kDrives ? m_strDriveErrors[drive] : none;
}

bool CFDDController::IsMounted(int drive) const
{
    return HasImage(drive);
}

bool CFDDController::IsReadOnly(int drive) const
{
    return HasImage(drive) && m_Drives[drive].readOnly;
}

const std::string& CFDDController::GetImagePath(int drive) const
{
    static const std::string empty;
    return (drive >= 0 && drive < kDrives) ? m_Drives[drive].path : empty;
}

// Brings the drives in line with the configuration. A drive that fails to mount keeps its own
// error text and does not stop the others; an empty name, or the "empty" entry in any letter case,
// unmounts the drive and forgets its path.
void CFDDController::MountDrivesFromConfig()
{
    for (int i = 0; i < kDrives; i++)
    {
        const std::string& name = g_Config.m_strDrives[i];
        m_strDriveErrors[i].clear();
        if (!name.empty() && !EqualsNoCase(name, g_DriveNames[DRIVE_NAME_EMPTY]))
        {
            if (!MountImage(i, ResolveImagePath(g_Config.m_strImgDir, name)))
                m_strDriveErrors[i] = m_strMountError;
        }
        else
        {
            UnmountImage(i);
            m_Drives[i].path.clear();
        }
    }
}

// Tries both disks and returns one line for each that did not open, so a failure of the first does
// not keep the second from being attached. Both are reset at the end, including one without an
// image.
std::vector<std::string> CFDDController::AttachHardDisks()
{
    static constexpr int kHddKeys[2] = {IDS_KEY_HDD0, IDS_KEY_HDD1};
    std::vector<std::string> failures;
    for (int i = 0; i < 2; i++)
    {
        // As for the floppy drives: no name, or "<empty>" in any case, is no disk,
        // and a name found only in another letter case is taken.
        const std::string& name = g_Config.m_strHdd[i];
        if (name.empty() || EqualsNoCase(name, g_DriveNames[DRIVE_NAME_EMPTY]))
            continue;
        const std::string path = ResolveImagePath(g_Config.m_strImgDir, name);
        if (!m_HDD[i].Open(path, i == 1))
            failures.push_back(LoadQxString(kHddKeys[i]) + " '" + path + "': " + m_HDD[i].GetOpenError());
    }
    m_HDD[0].Reset(true);
    m_HDD[1].Reset(true);
    return failures;
}

// ---------------------------------------------------------------------------
// Memory control

bool CFDDController::SetMemoryMode(uint16_t value, MEMORY_CONTROL& control)
{
    // Changing the mode takes two writes: one with bits 1 and 2 both set arms the latch, and the
    // next one without that pair takes effect. Writing 6 and then 0164 sets mode 0160 and flags
    // 04, and only the second call returns true.
    if (m_nType != FDD_A16M && m_nType != FDD_SMK512)
        return false;
    // Stored on every write for these two types, even when the mode itself does not change.
    control.lastBits = value & 014;
    const bool arming = (value & 6) == 6;
    if (!m_bLatchArmed)
    {
        if (arming)
            m_bLatchArmed = true;
        return false;
    }
    // Bit 020000 outranks the mode bits, and a plain zero selects the same mode. Another value
    // with none of the bits 0160 gives mode 0, for which LayRows has no row and leaves the board's
    // map as it is.
    m_nPendingMode =
        ((value & 020000) || value == 0) ? MEMORY_MODE_020000 : static_cast<MEMORY_MODE>(value & 0160);
    m_nPendingFlags = value & 02015;
    // A second arming value keeps the latch armed, and the next write replaces the pending mode
    // and flags.
    if (arming)
        return false;
    m_bLatchArmed = false;
    control.mode = m_nPendingMode;
    control.flags = m_nPendingFlags;
    return true;
}

namespace
{
// What a table cell does to one 4 KB window of the upper half of the address space.
enum CellKind : uint8_t
{
    KEEP,   // the board's own entry
    ABSENT, // neither readable nor writable
    ABS10,  // absent on the QX-0010-01 board, the board's own on the QX-0011(M)
    ABS11,  // the reverse
    RAM,    // controller page base + n, readable and writable
    RAM_RO, // read-only
    RAM_WO, // write-only
    ROM_RO, // the disk ROM page, read-only
};

// n is a page offset from the controller's base and matters only for the three RAM kinds.
struct Cell
{
    CellKind kind;
    uint8_t n;
};

struct ModeRow
{
    MEMORY_MODE mode;
    Cell cells[8]; // windows 8 to 15
};

constexpr Cell K{KEEP, 0}, X{ABSENT, 0}, X10{ABS10, 0}, X11{ABS11, 0}, R{ROM_RO, 0};
constexpr Cell M(int n)
{
    return {RAM, static_cast<uint8_t>(n)};
}
constexpr Cell MRO(int n)
{
    return {RAM_RO, static_cast<uint8_t>(n)};
}
constexpr Cell MWO(int n)
{
    return {RAM_WO, static_cast<uint8_t>(n)};
}

// The controller's 16 KB (pages A to A+3).
// clang-format off
constexpr ModeRow kA16MRows[] = {
    {MEMORY_MODE_020,    {MRO(0), M(1),   X,    X,    X,    X,    X,    X}},
    {MEMORY_MODE_040,    {K,      K,      X10,  X10,  M(0), M(1), M(2), X}},
    {MEMORY_MODE_060,    {X11,    X11,    M(2), M(3), M(0), M(1), R,    X}},
    {MEMORY_MODE_0100,   {MRO(0), M(1),   M(2), M(3), X10,  X10,  R,    X}},
    {MEMORY_MODE_0120,   {M(0),   M(1),   M(2), M(3), X10,  X10,  R,    X}},
    {MEMORY_MODE_0140,   {K,      K,      X10,  X10,  X10,  X10,  R,    X}},
    {MEMORY_MODE_0160,   {X11,    X11,    M(2), M(3), M(0), M(1), R,    R}},
    {MEMORY_MODE_020000, {X10,    X10,    X10,  X10,  M(0), M(1), M(2), MWO(3)}},
};

// One 32 KB block (pages P to P+7) of the SMK512's 512 KB.
constexpr ModeRow kSMK512Rows[] = {
    {MEMORY_MODE_020,    {M(4),   M(5),   M(6), M(7), M(0), M(1), M(2), MRO(3)}},
    {MEMORY_MODE_040,    {K,      K,      X10,  X10,  M(4), M(5), M(6), X}},
    {MEMORY_MODE_060,    {X11,    X11,    M(2), M(3), M(4), M(5), R,    X}},
    {MEMORY_MODE_0100,   {MRO(0), M(1),   M(2), M(3), M(4), M(5), M(6), MWO(7)}},
    {MEMORY_MODE_0120,   {M(0),   M(1),   M(2), M(3), M(4), M(5), M(6), X}},
    {MEMORY_MODE_0140,   {K,      K,      X10,  X10,  X10,  X10,  R,    X}},
    {MEMORY_MODE_0160,   {X11,    X11,    M(6), M(7), M(0), M(1), R,    R}},
    {MEMORY_MODE_020000, {K,      K,      X10,  X10,  M(4), M(5), M(6), MWO(7)}},
};
// clang-format on

MEMORY_MAP_ENTRY PageEntry(int page, int readable, int writable)
{
    // The same page given three ways: its number, its 16 KB block and its byte offset. Page 18
    // lies in block 4 at offset 73728.
    return {readable, writable, page, page / 4, page * 4096};
}

// Lays one mode's row over windows 8 to 15 and never touches windows 0 to 7. The map must already
// hold the board's own entries, because KEEP leaves them in place and an absent window only loses
// its two access flags.
template <size_t N>
void LayRows(const ModeRow (&rows)[N], int32_t mode, int base, int romPage, bool b10,
             MEMORY_MAP_ENTRY map[16])
{
    const ModeRow* row = nullptr;
    for (const ModeRow& r : rows)
        if (r.mode == mode)
            row = &r;
    if (!row) // mode 0, or a value no write of 0177130 can give: the board's map stays
        return;
    for (int w = 0; w < 8; w++)
    {
        MEMORY_MAP_ENTRY& e = map[8 + w];
        const Cell c = row->cells[w];
        switch (c.kind)
        {
        case KEEP:
            break;
        case ABS10:
            if (!b10)
                break;
            [[fallthrough]];
        case ABSENT:
            e.readable = e.writable = 0;
            break;
        case ABS11:
            if (!b10)
                e.readable = e.writable = 0;
            break;
        case RAM:
            // For the A16M on the QX-0010-01 board the base is 18, so M(2) maps array page 20.
            e = PageEntry(base + c.n, 1, 1);
            break;
        case RAM_RO:
            e = PageEntry(base + c.n, 1, 0);
            break;
        case RAM_WO:
            e = PageEntry(base + c.n, 0, 1);
            break;
        case ROM_RO:
            e = PageEntry(romPage, 1, 0);
            break;
        }
    }
}

// The memory-array pages of the controllers on either board family.
constexpr int kRomPage10 = 16, kRomPage11 = 50;
constexpr int kRamPage10 = 18, kRamPage11 = 52;

// Picks one of sixteen 32 KB blocks, each 8 pages long. The flag bits do not follow the order of
// their weights: 02000 is the smallest step and 01 the largest. Flags 05 with base 18 give 18 + 16
// + 64 = 98.
int SmkBase(int32_t flags, int base)
{
    return base + ((flags & 02000) ? 8 : 0) + ((flags & 04) ? 16 : 0) + ((flags & 010) ? 32 : 0) +
           ((flags & 01) ? 64 : 0);
}
} // namespace

// b10 decides two things at once: where the controller's pages start in the memory array and which
// of the ABS10 and ABS11 cells turn absent.
void CFDDController::MapA16M(const MEMORY_CONTROL& control, MEMORY_MAP_ENTRY map[16], bool b10)
{
    LayRows(kA16MRows, control.mode, b10 ? kRamPage10 : kRamPage11, b10 ? kRomPage10 : kRomPage11, b10, map);
}

void CFDDController::MapSMK512(const MEMORY_CONTROL& control, MEMORY_MAP_ENTRY map[16], bool b10)
{
    const int base = SmkBase(control.flags, b10 ? kRamPage10 : kRamPage11);
    LayRows(kSMK512Rows, control.mode, base, b10 ? kRomPage10 : kRomPage11, b10, map);
}

// KNGMD shares the A16M table here, but SetMemoryMode refuses that type, so writes made through it
// do not change its mode.
void CFDDController::MapA16M_10(const MEMORY_CONTROL& control, MEMORY_MAP_ENTRY map[16])
{
    if (m_nType == FDD_A16M || m_nType == FDD_KNGMD)
        MapA16M(control, map, true);
}

void CFDDController::MapSMK512_10(const MEMORY_CONTROL& control, MEMORY_MAP_ENTRY map[16])
{
    if (m_nType == FDD_SMK512)
        MapSMK512(control, map, true);
}

void CFDDController::MapA16M_11M(const MEMORY_CONTROL& control, MEMORY_MAP_ENTRY map[16])
{
    if (m_nType == FDD_A16M)
        MapA16M(control, map, false);
}

void CFDDController::MapSMK512_11M(const MEMORY_CONTROL& control, MEMORY_MAP_ENTRY map[16])
{
    if (m_nType == FDD_SMK512)
        MapSMK512(control, map, false);
}

// ---------------------------------------------------------------------------
// IDE port

bool CFDDController::IdeRegister(uint16_t address, bool bWrite, int* pReg)
{
    // These odd addresses come first because two of them name a different register than their even
    // neighbour: 0177740 is command and status, while 0177741 is the drive address.
    switch (address)
    {
    case 0177741:
        if (bWrite)
        {
            *pReg = -1; // the drive address cannot be written
            return true;
        }
        *pReg = CHDD::REG_DRIVE_ADDRESS;
        return true;
    case 0177743:
        *pReg = CHDD::REG_CONTROL_ALTSTATUS; // device control, alternate status
        return true;
    case 0177757:
        *pReg = CHDD::REG_DATA;
        return true;
    default:
        break;
    }
    // The remaining odd addresses fall together with the even ones below them.
    switch (address & 0177776)
    {
    case 0177740:
        *pReg = CHDD::REG_COMMAND_STATUS;
        return true;
    case 0177742:
        *pReg = CHDD::REG_DRIVE_HEAD;
        return true;
    case 0177744:
        *pReg = CHDD::REG_CYLINDER_HIGH;
        return true;
    case 0177746:
        *pReg = CHDD::REG_CYLINDER_LOW;
        return true;
    case 0177750:
        *pReg = CHDD::REG_SECTOR_NUMBER;
        return true;
    case 0177752:
        *pReg = CHDD::REG_SECTOR_COUNT;
        return true;
    case 0177754:
        *pReg = CHDD::REG_FEATURES_ERROR;
        return true;
    case 0177756:
        *pReg = CHDD::REG_DATA;
        return true;
    default:
        return false;
    }
}

// Both disks get every register write, like two devices on one IDE cable. A negative register
// means the address belongs to the port but has nothing to write, so the access is still answered
// with true.
bool CFDDController::WriteIdePort(uint16_t address, uint16_t value)
{
    int reg;
    if (m_nType != FDD_SMK512 || !IdeRegister(address, true, &reg))
        return false;
    if (reg >= 0)
    {
        m_HDD[0].WriteRegister(reg, value);
        m_HDD[1].WriteRegister(reg, value);
    }
    return true;
}

// Both disks are read and their answers ANDed before the inversion, so a disk that returns all
// ones leaves the other's value intact: 0xFFFF and 0x0050 give 0xFFAF. Two such answers read as 0.
bool CFDDController::ReadIdePort(uint16_t address, uint16_t* pValue)
{
    int reg;
    if (m_nType != FDD_SMK512 || !IdeRegister(address, false, &reg))
        return false;
    const uint16_t a = m_HDD[0].ReadRegister(reg);
    const uint16_t b = m_HDD[1].ReadRegister(reg);
    *pValue = static_cast<uint16_t>(~(a & b));
    return true;
}

// ---------------------------------------------------------------------------
// The disk ROM's sector routine

ROMDISK_RESULT CFDDController::RunRomDiskRequest(const uint8_t* pBlock, bool bNewerRom, CCpuBus& bus)
{
    // Serves the request on the image file itself, without the raw track or the registers. Words
    // in the block are low byte first, and the newer ROM's block must reach at least offset 49,
    // since its sectors per track are read from 48.
    auto word = [&](int offset) { return static_cast<uint16_t>(pBlock[offset] | (pBlock[offset + 1] << 8)); };
    const uint16_t buffer = word(22);
    // The sign gives the direction: a positive count reads that many words and a negative one
    // writes. 0xFF00 is -256, a write of 256 words or 512 bytes.
    const int count = static_cast<int16_t>(word(24));
    const int side = pBlock[26];
    const int track = pBlock[27];
    const int drive = pBlock[28];
    const int sector = pBlock[29];

    // Has to come before the number is used as an index into the block and into m_Drives.
    if (drive > 3)
        return ROMDISK_BAD_DRIVE;
    const int sides = (pBlock[18 + 2 * drive] & 2) ? 1 : 2;
    const int sectorsPerTrack = bNewerRom ? word(48) : kSectorsPerTrack;
    if (count == 0)
        return ROMDISK_OK;

    // Closing the images stores a modified track first, so the request sees the current data. From
    // here on every way out has to pass MountAll, or the drives would stay empty; the early
    // returns above lie before this point for that reason.
    UnmountAll();
    CDiskImageFile file;
    std::vector<uint8_t> bytes;
    size_t stored = 0; // bytes of a write taken from memory so far
    const bool writing = count < 0;
    const std::string path = m_Drives[drive].path;
    ROMDISK_RESULT code = ROMDISK_OK;
    int64_t offset = 0;
    try
    {
        if (!writing)
        {
            if (!file.Open(path, CDiskImageFile::Access::ReadOnly))
                code = ROMDISK_NO_DISK;
        }
        else if (!file.Open(path, CDiskImageFile::Access::ReadWrite))
        {
            // A second, read-only attempt tells a protected image from one that cannot be opened
            // at all.
            CDiskImageFile probe;
            code = probe.Open(path, CDiskImageFile::Access::ReadOnly) ? ROMDISK_WRITE_PROTECTED
                                                                      : ROMDISK_NO_DISK;
        }
        // A side the disk does not have would land on the next track, and a
        // place past 2 GB was never reachable: both are bad addresses.
        if (code == ROMDISK_OK &&
            (sector == 0 || sector > sectorsPerTrack || side >= 2 || side >= sides || track >= kLastTrack))
            code = ROMDISK_BAD_ADDRESS;
        if (code == ROMDISK_OK)
        {
            // Sectors count from 1. With two sides and 10 sectors, track 1, side 0, sector 3 is
            // sector index (1 * 2 + 0) * 10 + 3 - 1 = 22.
            offset =
                ((static_cast<int64_t>(track) * sides + side) * sectorsPerTrack + sector - 1) * kSectorBytes;
            if (offset > std::numeric_limits<int32_t>::max())
                code = ROMDISK_BAD_ADDRESS;
        }
        if (code == ROMDISK_OK && !writing)
        {
            bytes.resize(static_cast<size_t>(count) * 2);
            const size_t got = file.ReadAt(offset, bytes.data(), bytes.size());
            // Whole words that were read reach memory even when the file ends early; the error is
            // reported afterwards. The address is cut to 16 bits, so a long transfer wraps around
            // to 0.
            for (size_t i = 0; i + 2 <= got; i += 2)
                bus.SetWord(static_cast<uint16_t>(buffer + i),
                            static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
            if (got < bytes.size())
                code = ROMDISK_IO_ERROR;
        }
        else if (code == ROMDISK_OK)
        {
            bytes.resize(static_cast<size_t>(-count) * 2);
            for (size_t i = 0; i < bytes.size(); i += 2)
            {
                const uint16_t w = bus.ReadWord(static_cast<uint16_t>(buffer + i));
                bytes[i] = static_cast<uint8_t>(w);
                bytes[i + 1] = static_cast<uint8_t>(w >> 8);
                // Advanced only after both bytes are in place, so if the next bus read throws, the
                // handler writes complete words only.
                stored = i + 2;
            }
            if (!file.WriteAt(offset, bytes.data(), bytes.size()))
                code = ROMDISK_IO_ERROR;
        }
    }
    catch (...)
    {
        // The words taken before the memory fault still reach the disk, as
        // they would have word by word.
        // Nobody is told of a failure here: the memory fault ends the request,
        // and the machine sees the fault.
        if (writing && stored > 0 && file.IsOpen())
            (void)file.WriteAt(offset, bytes.data(), stored);
        // The file is closed before MountAll opens the same image again, and the drives are
        // restored before the exception leaves.
        file.Close();
        MountAll();
        throw;
    }
    file.Close();
    MountAll();
    return code;
}
