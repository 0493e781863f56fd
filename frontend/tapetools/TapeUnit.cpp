#include "tapetools/TapeUnit.h"

#include "common/BinaryFile.h"
#include "common/LittleEndian.h"
#include "common/PathHelpers.h"
#include "common/SafeFileWriter.h"
#include "state/MSFManager.h"
#include "tape/Tape.h"
#include "text/MachineCharset.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t kCopyChunk = 1 << 20;

bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string TrimBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return std::string(text);
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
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

constexpr uint16_t kWaveTagPcm = 1;
constexpr uint16_t kWaveTagExtensible = 0xFFFE;
constexpr uint32_t kWavePlainFmtSize = 16;
constexpr uint32_t kWaveExtensibleFmtSize = 40;

// The forms the tape's WAV loader reads: PCM of 8 or 16 bits, plain or in the
// extensible header (the subformat GUID's first two bytes are the tag), at a
// rate it converts.
bool IsReadableWaveForm(const uint8_t* fmt, uint32_t fmtSize)
{
    static constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (fmtSize < kWavePlainFmtSize)
        return false;
    uint16_t tag = GetLE16(fmt);
    const uint16_t channels = GetLE16(fmt + 2);
    const uint32_t rate = GetLE32(fmt + 4);
    const uint16_t blockAlign = GetLE16(fmt + 12);
    const uint16_t bits = GetLE16(fmt + 14);
    if (tag == kWaveTagExtensible)
    {
        if (fmtSize < kWaveExtensibleFmtSize || GetLE16(fmt + 16) < kWaveExtensibleFmtSize - 18 ||
            std::memcmp(fmt + 26, kGuidTail, sizeof(kGuidTail)) != 0)
            return false;
        tag = GetLE16(fmt + 24);
    }
    if (tag != kWaveTagPcm || (bits != 8 && bits != 16) || channels == 0)
        return false;
    if (rate < uint32_t{CTape::kWaveMinRate} || rate > uint32_t{CTape::kWaveMaxRate})
        return false;
    return blockAlign >= uint32_t{channels} * (bits / 8u);
}

// A tape name or a file name made safe as the last component of a path: what
// follows the last separator or drive colon, its base and extension trimmed of
// blanks, control characters replaced, leading dots removed (no hidden file,
// no "." or "..").
std::string CleanFileName(std::string_view text)
{
    const size_t cut = text.find_last_of("/\\:");
    if (cut != std::string_view::npos)
        text.remove_prefix(cut + 1);
    std::string name;
    const size_t dot = text.rfind('.');
    if (dot == std::string_view::npos)
        name = TrimBlanks(text);
    else
        name = TrimBlanks(text.substr(0, dot)) + TrimBlanks(text.substr(dot));
    for (char& c : name)
    {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = '_';
    }
    size_t lead = 0;
    while (lead < name.size() && (name[lead] == '.' || name[lead] == ' '))
        lead++;
    name.erase(0, lead);
    return name;
}

// Moves from to to only when nothing is at to: an existing file is never replaced,
// not even one that appeared while the new one was being written.
bool MoveToNewName(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // A file system without the no-replace rename: a hard link refuses an
    // existing name just as well.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

// Writes a new file at folder + name: write() fills a temporary file in the same
// folder, which then takes the name if it is still free. Nothing stays behind
// when anything fails.
bool WriteNewFile(const std::string& folder, const std::string& name,
                  const std::function<bool(const std::string&)>& write)
{
    // Made as any new file is (not private, as mkstemp would): the writers keep
    // the permissions of the file they replace, so this is what the saved file gets.
    std::string temporary;
    const int fd = CSafeFileWriter::CreateNew(folder + ".qxtape-", temporary);
    if (fd < 0)
        return false;
    ::close(fd);
    const bool ok = write(temporary) && MoveToNewName(temporary, folder + name);
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

bool CopyFileTo(const std::string& source, const std::string& target)
{
    CBinaryFile in;
    if (!in.Open(source))
        return false;
    CSafeFileWriter out;
    if (!out.Open(target))
        return false;
    std::vector<uint8_t> buffer(kCopyChunk);
    while (in.GetRemaining() > 0)
    {
        const size_t n = in.Read(buffer.data(), buffer.size());
        if (n == 0 || !out.Write(buffer.data(), n))
            return false;
    }
    return out.Commit();
}

bool LoadByKind(CTape& tape, TAPE_UNIT_KIND kind, const std::string& path)
{
    TAPE_RECORD_INFO record;
    switch (kind)
    {
    case TAPE_UNIT_BIN:
        return tape.LoadBinFile(path, record);
    case TAPE_UNIT_WAV:
        return tape.LoadWaveFile(path);
    case TAPE_UNIT_TAP:
        return tape.LoadTapFile(path);
    case TAPE_UNIT_CAPTURE:
        return tape.LoadRawFile(path);
    default:
        return false;
    }
}
} // namespace

bool CTapeUnit::SetFile(const std::string& path)
{
    if (!Exists(path))
        return false;
    m_strName.clear();
    m_bChecksum = false;
    if (IsWaveFile(path))
        m_nKind = TAPE_UNIT_WAV;
    else if (IsTapFile(path))
        m_nKind = TAPE_UNIT_TAP;
    else if (IsBinFile(path))
    {
        m_nKind = TAPE_UNIT_BIN;
        m_bChecksum = true; // a program file carries no checksum that could be wrong
    }
    else
        return false;
    m_nAddress = m_nLength = m_nTime = m_nWaveLength = kUnknown;
    m_strPath = path;
    return true;
}

bool CTapeUnit::SetCaptured(const std::string& path)
{
    if (!Exists(path))
        return false;
    m_nKind = TAPE_UNIT_CAPTURE;
    m_nAddress = m_nLength = m_nTime = m_nWaveLength = kUnknown;
    m_bChecksum = false;
    m_strName.clear();
    m_strPath = path;
    return true;
}

bool CTapeUnit::Analyse()
{
    CTape tape;
    if (!LoadByKind(tape, m_nKind, m_strPath))
        return false;
    TAPE_RECORD_INFO record;
    const bool complete = tape.FindRecord(record, false);
    if (record.nThirdPilotStart == -1)
        return false; // no header
    m_nAddress = record.nAddress;
    m_nLength = record.nLength;
    m_nWaveLength = tape.GetSampleCount();
    m_nTime = static_cast<int32_t>(int64_t{static_cast<uint32_t>(m_nWaveLength)} * 10 / 441);
    // Data that could not be decoded to its end has no checksum to compare.
    m_bChecksum = complete && tape.CalcChecksum(record, true);
    m_strName = TrimBlanks(MachineNameToString(record.name));
    return true;
}

std::string CTapeUnit::MakeSaveName(const std::string& tapeName, const std::string& sourcePath,
                                    TAPE_UNIT_KIND targetKind)
{
    std::string name = CleanFileName(tapeName);
    if (GetFileBaseName(name).empty())
        name = CleanFileName(GetFileBaseName(sourcePath));
    if (name.empty())
        name = "tape";
    switch (targetKind)
    {
    case TAPE_UNIT_TAP:
        return name + ".tap";
    case TAPE_UNIT_WAV:
        return name + ".wav";
    default:
    {
        const std::string ext = GetFileExt(name);
        return ext.empty() || EqualsNoCase(ext, ".bin") ? name + ".bin" : name;
    }
    }
}

bool CTapeUnit::SaveAs(const std::string& folder, TAPE_UNIT_KIND targetKind, std::string* pWritten) const
{
    if (targetKind != TAPE_UNIT_BIN && targetKind != TAPE_UNIT_WAV && targetKind != TAPE_UNIT_TAP)
        return false;
    if (m_strPath.empty())
        return false;
    std::string dir = folder.empty() ? std::string("./") : folder;
    EnsureTrailingBackslash(dir);
    const std::string name = MakeSaveName(m_strName, m_strPath, targetKind);
    if (Exists(dir + name))
        return false;
    const auto write = [this, targetKind](const std::string& temporary)
    {
        if (m_nKind == targetKind)
            return CopyFileTo(m_strPath, temporary);
        CTape tape;
        if (!LoadByKind(tape, m_nKind, m_strPath))
            return false;
        switch (targetKind)
        {
        case TAPE_UNIT_BIN:
        {
            TAPE_RECORD_INFO record;
            return tape.FindRecord(record, false) && tape.SaveBinFile(record, temporary);
        }
        case TAPE_UNIT_WAV:
            return tape.SaveWaveFile(temporary);
        default:
            return tape.SaveTapFile(temporary);
        }
    };
    if (!WriteNewFile(dir, name, write))
        return false;
    if (pWritten)
        *pWritten = dir + name;
    return true;
}

bool CTapeUnit::IsWaveFile(const std::string& path)
{
    CBinaryFile file;
    if (!file.Open(path))
        return false;
    uint8_t head[20];
    if (!file.ReadExact(head, sizeof(head)) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 12, "fmt ", 4) != 0)
        return false;
    // Only the fields the test needs are read, whatever size the chunk claims.
    const uint32_t fmtSize = GetLE32(head + 16);
    uint8_t fmt[kWaveExtensibleFmtSize] = {};
    const size_t kept = std::min<size_t>(fmtSize, sizeof(fmt));
    if (!file.ReadExact(fmt, kept) || !file.Skip(uint64_t{fmtSize} - kept + (fmtSize & 1)))
        return false;
    if (!IsReadableWaveForm(fmt, fmtSize))
        return false;
    for (;;)
    {
        uint8_t chunk[8];
        if (!file.ReadExact(chunk, sizeof(chunk)))
            return false;
        if (std::memcmp(chunk, "data", 4) == 0)
            return true;
        const uint32_t size = GetLE32(chunk + 4);
        if (!file.Skip(uint64_t{size} + (size & 1)))
            return false;
    }
}

bool CTapeUnit::IsTapFile(const std::string& path)
{
    CMSFManager msf;
    if (!msf.OpenFile(true, path))
        return false;
    MSF_BLOCK_INFO info;
    return msf.FindBlock(MSF_BLOCK_TAPE, info);
}

bool CTapeUnit::IsBinFile(const std::string& path)
{
    CBinaryFile file;
    if (!file.Open(path))
        return false;
    uint8_t head[4];
    if (!file.ReadExact(head, sizeof(head)))
        return false;
    const uint64_t length = GetLE16(head + 2);
    return file.GetSize() == length + 4 || file.GetSize() == length + 22;
}
