#include "qxfs/QXDImage.h"

#include "qxfs/ExplorerStrings.h"
#include "qxfs/ExplorerText.h"
#include "qxfs/ImageViewer.h"
#include "text/Utf8.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace qxd;

namespace
{
constexpr int kMaxDirectoryDepth = 64;
constexpr int64_t kMaxRunBlanks = 65535;
constexpr const char* kLogName = "extractlog.txt";

// "%-20s" counted in characters, so Cyrillic names line up like Latin ones.
std::string PadRight(const std::string& text, size_t width)
{
    size_t chars = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            chars++;
    std::string result = text;
    if (chars < width)
        result.append(width - chars, ' ');
    return result;
}
} // namespace

CQXDImage::CQXDImage(const IMAGE_INFO& info) : m_Info(info), m_Transfer(kTransferSize)
{
    // A failed open leaves the object usable: the ReadCatalogue that follows every
    // construction fails then (image not open), and its caller reports it.
    (void)ReopenImage();
}

CQXDImage::~CQXDImage()
{
    CloseImage();
}

bool CQXDImage::ReopenImage()
{
    m_nEntryCount = 0;
    m_nBlockCount = 0;
    return OpenImage();
}

bool CQXDImage::OpenImage()
{
    CloseImage();
    // Writable images are locked exclusively, so no other program (nor detection) opens
    // them meanwhile; read-only ones share with other readers.
    m_bReadOnly = 0;
    if (!m_File.Open(m_Info.path, true, ImageLock::Exclusive))
    {
        m_bReadOnly = 1;
        if (!m_File.Open(m_Info.path, false, ImageLock::Shared))
        {
            m_nLastError = IMAGE_ERROR_OPEN;
            return false;
        }
    }
    m_File.SetWindow(m_Info.baseOffset, m_Info.length);
    return true;
}

void CQXDImage::CloseImage()
{
    m_File.Close();
}

void CQXDImage::SetDestinationFolder(const std::filesystem::path& folder)
{
    m_DestFolder = folder;
}

bool CQXDImage::ReadDisk(int64_t position, void* buffer, size_t count)
{
    if (!m_File.Seek(position))
    {
        m_nLastError = IMAGE_ERROR_SEEK;
        return false;
    }
    if (m_File.Read(buffer, count) != count)
    {
        m_nLastError = IMAGE_ERROR_READ;
        return false;
    }
    return true;
}

bool CQXDImage::WriteDisk(int64_t position, const void* buffer, size_t count)
{
    if (!m_File.Seek(position) || position + static_cast<int64_t>(count) > m_File.Length())
    {
        m_nLastError = IMAGE_ERROR_SEEK;
        return false;
    }
    if (!m_File.Write(buffer, count))
    {
        m_nLastError = IMAGE_ERROR_READ;
        return false;
    }
    return true;
}

bool CQXDImage::ReadCatalogue()
{
    m_nLastError = IMAGE_ERROR_NONE;
    m_Items.clear();
    m_EnumStack.clear();
    m_nEnumIndex = 0;
    if (!m_File.IsOpen())
    {
        m_nLastError = IMAGE_ERROR_NOT_OPEN;
        return false;
    }
    return true;
}

std::string CQXDImage::FormatInfoText(int id, int64_t entries, int64_t units, int64_t bytes)
{
    // The texts' %d and %s in turn: each count (64-bit, so large disks stay right) and the
    // ending that goes with it.
    const std::string& format = LoadQxdString(id);
    const int64_t counts[3] = {entries, units, bytes};
    const char* endings[3] = {RecordPluralEnding(entries), CountPluralEnding(units),
                              CountPluralEnding(bytes)};
    std::string text;
    int number = 0, ending = 0;
    for (size_t i = 0; i < format.size(); i++)
    {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'd' || format[i + 1] == 's'))
        {
            if (format[i + 1] == 'd' && number < 3)
                text += std::to_string(counts[number++]);
            else if (format[i + 1] == 's' && ending < 3)
                text += endings[ending++];
            i++;
        }
        else
            text += format[i];
    }
    return text;
}

void CQXDImage::SetCounters(int64_t entries, int64_t blocks)
{
    // A damaged catalogue can claim more than the disk has: nothing is ever less than none.
    m_nEntryCount = static_cast<int32_t>(std::clamp<int64_t>(entries, 0, INT32_MAX));
    m_nBlockCount = static_cast<int32_t>(std::clamp<int64_t>(blocks, 0, INT32_MAX));
}

std::string CQXDImage::GetInfoText()
{
    return FormatInfoText(IDS_QXD_FREE_BLOCKS, m_nEntryCount, m_nBlockCount,
                          static_cast<int64_t>(m_nBlockCount) * 512);
}

bool CQXDImage::FindFirst(CATALOGUE_ITEM& item, int32_t directory)
{
    m_EnumStack.push_back(m_nEnumIndex);
    m_nEnumIndex = 0;
    item = CATALOGUE_ITEM();
    item.name = "..";
    item.attributes = ITEM_ATTR_DIR;
    item.kind = ITEM_KIND_UP;
    item.parentDir = directory;
    return true;
}

bool CQXDImage::FindNext(CATALOGUE_ITEM& item, int32_t directory)
{
    item = CATALOGUE_ITEM();
    while (m_nEnumIndex < m_Items.size())
    {
        const CATALOGUE_ITEM& candidate = m_Items[m_nEnumIndex++];
        if (candidate.parentDir == directory)
        {
            item = candidate;
            return true;
        }
    }
    if (!m_EnumStack.empty())
    {
        m_nEnumIndex = m_EnumStack.back();
        m_EnumStack.pop_back();
    }
    return false;
}

std::string CQXDImage::MakeSafeHostName(const std::string& name)
{
    std::string result = name;
    MakeHostFileName(result);
    // A leading dot would make the file or folder a hidden one (and "." or ".." no name).
    if (result.empty() || result == "." || result == "..")
        result = "_";
    if (result[0] == '.')
        result[0] = '_';
    return result;
}

std::string CQXDImage::NumberedName(const std::string& name, int number)
{
    size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string::npos)
        dot = name.size();
    return name.substr(0, dot) + "_" + std::to_string(number) + name.substr(dot);
}

void CQXDImage::BeginExtraction()
{
    m_Report.clear();
    m_MadeFolders.clear();
    m_ExtractRoot = m_DestFolder;
    m_strEntryPath.clear();
}

std::string CQXDImage::RelativeToRoot(const std::filesystem::path& path) const
{
    if (m_ExtractRoot.empty())
        return path.filename().string();
    std::filesystem::path relative = path.lexically_relative(m_ExtractRoot);
    return relative.empty() ? path.filename().string() : relative.string();
}

EXTRACT_RECORD& CQXDImage::AddRecord(const CATALOGUE_ITEM& item, int32_t status)
{
    EXTRACT_RECORD record;
    record.entry = m_strEntryPath.empty() ? item.name : m_strEntryPath + "/" + item.name;
    record.status = status;
    record.length = item.length;
    record.deleted = (item.attributes & ITEM_ATTR_DELETED) != 0;
    m_Report.push_back(record);
    return m_Report.back();
}

bool CQXDImage::ExtractItem(const CATALOGUE_ITEM& item, bool useHeader, bool writeLog)
{
    m_nLastError = IMAGE_ERROR_NONE;
    if (m_ExtractRoot.empty())
        m_ExtractRoot = m_DestFolder;
    // A directory can never hold the directory it sits in.
    std::vector<int32_t> entered{item.parentDir};
    return ExtractTree(item, useHeader, writeLog, entered, 0);
}

bool CQXDImage::ExtractTree(const CATALOGUE_ITEM& item, bool useHeader, bool writeLog,
                            std::vector<int32_t>& entered, int depth)
{
    if (item.attributes & ITEM_ATTR_LINK)
        return true;
    if (!(item.attributes & ITEM_ATTR_DIR))
        return ExtractFile(item, useHeader, writeLog);

    // Folder names are cleaned like file names: a catalogue name must never climb out
    // of the destination or reach into another folder. A folder that was there before
    // is filled; one this extraction made, or a file of that name, is left to its own
    // and the directory gets a numbered folder.
    const std::filesystem::path saved = m_DestFolder;
    const std::string plain = MakeSafeHostName(item.name);
    std::filesystem::path folder = m_DestFolder / plain;
    bool result = true;
    bool enter = true;
    bool renamed = false;
    std::error_code ec;
    const auto madeHere = [this](const std::filesystem::path& p)
    { return std::find(m_MadeFolders.begin(), m_MadeFolders.end(), p) != m_MadeFolders.end(); };
    const auto isFolder = [](const std::filesystem::path& p)
    {
        std::error_code e;
        return std::filesystem::is_directory(std::filesystem::symlink_status(p, e));
    };
    int hostErrno = 0;
    for (int number = 1;; number++)
    {
        if (std::filesystem::create_directory(folder, ec))
        {
            m_MadeFolders.push_back(folder);
            break;
        }
        if (isFolder(folder) && !madeHere(folder))
        {
            // Spec'd as a failure to create, though the directory's files go in all the same.
            m_nLastError = IMAGE_ERROR_MKDIR;
            result = false;
            break;
        }
        std::error_code exists;
        if ((ec && ec != std::errc::file_exists) || number > 9999 ||
            !std::filesystem::exists(std::filesystem::symlink_status(folder, exists)))
        {
            m_nLastError = IMAGE_ERROR_MKDIR;
            hostErrno = ec ? ec.value() : EEXIST;
            result = false;
            enter = false;
            break;
        }
        folder = m_DestFolder / NumberedName(plain, number);
        renamed = true;
    }
    EXTRACT_RECORD& record = AddRecord(item, enter ? EXTRACT_FOLDER : EXTRACT_FAILED);
    record.renamed = renamed;
    if (enter)
        record.hostName = RelativeToRoot(folder);
    else
    {
        record.error = IMAGE_ERROR_MKDIR;
        record.hostErrno = hostErrno;
    }
    // Each directory number is entered once per extraction: a catalogue whose directories
    // contain themselves or each other ends instead of recursing without bound.
    if (item.ownDir == 0 || depth >= kMaxDirectoryDepth ||
        std::find(entered.begin(), entered.end(), item.ownDir) != entered.end())
        enter = false;
    if (enter)
    {
        entered.push_back(item.ownDir);
        m_DestFolder = folder;
        const std::string savedPath = m_strEntryPath;
        m_strEntryPath = m_strEntryPath.empty() ? item.name : m_strEntryPath + "/" + item.name;
        std::vector<CATALOGUE_ITEM> children;
        for (const CATALOGUE_ITEM& child : m_Items)
            if (child.parentDir == item.ownDir)
                children.push_back(child);
        // A live entry takes its name before a deleted one of the same name can.
        std::stable_partition(children.begin(), children.end(),
                              [](const CATALOGUE_ITEM& c) { return !(c.attributes & ITEM_ATTR_DELETED); });
        for (const CATALOGUE_ITEM& child : children)
            result = ExtractTree(child, useHeader, writeLog, entered, depth + 1);
        m_strEntryPath = savedPath;
        m_DestFolder = saved;
    }
    return result;
}

bool CQXDImage::ExtractWith(const CATALOGUE_ITEM& item, bool useHeader, bool writeLog,
                            const DATA_READER& read)
{
    std::string pcName = MakeSafeHostName(item.name);
    // The log shares the folder; a catalogue file of the same name must not merge with it.
    if (AsciiUpper(pcName) == AsciiUpper(kLogName))
        pcName += "_";
    const int64_t length = std::max<int64_t>(item.length, 0);
    // The header's length is one word: a longer file goes without it.
    const bool header = useHeader && length <= kMaxHeaderLength;
    const auto fail = [&](IMAGE_ERROR error, int hostErrno)
    {
        m_nLastError = error;
        EXTRACT_RECORD& record = AddRecord(item, EXTRACT_FAILED);
        record.error = error;
        record.hostErrno = hostErrno;
        record.headerDropped = useHeader && !header;
        return false;
    };

    HOST_FILE host;
    host.useHeader = header ? 1 : 0;
    host.loadAddress = item.loadAddress;
    host.length = length;
    if (!host.file.Create(m_DestFolder / pcName))
        return fail(IMAGE_ERROR_CREATE, host.file.LastErrno());
    uint8_t headerBytes[4];
    PutWord(headerBytes, 0, static_cast<uint32_t>(item.loadAddress));
    PutWord(headerBytes, 2, static_cast<uint32_t>(length));
    if (header && !host.file.Write(headerBytes, 4))
        return fail(IMAGE_ERROR_CREATE, host.file.LastErrno());
    int64_t remaining = length;
    while (remaining > 0)
    {
        size_t want = static_cast<size_t>(std::min<int64_t>(remaining, kTransferSize));
        size_t got = read(m_Transfer.data(), want);
        if (got > 0 && !host.file.Write(m_Transfer.data(), got))
            return fail(IMAGE_ERROR_CREATE, host.file.LastErrno());
        host.written += static_cast<int64_t>(got);
        remaining -= static_cast<int64_t>(got);
        if (got < want)
            break;
    }
    const bool cut = host.written < length;
    const IMAGE_ERROR readError = m_nLastError != IMAGE_ERROR_NONE ? m_nLastError : IMAGE_ERROR_READ;
    // Not one byte of the file in the image: nothing to show for it.
    if (cut && host.written == 0)
        return fail(readError, 0);
    // A cut file's header tells the length it really has, so the program file stays whole.
    if (header && cut)
    {
        PutWord(headerBytes, 2, static_cast<uint32_t>(host.written));
        if (!host.file.Seek(0) || !host.file.Write(headerBytes, 4))
            return fail(IMAGE_ERROR_CREATE, host.file.LastErrno());
    }
    bool result = !cut;
    int32_t start = item.loadAddress & 0xFFFF;
    if (writeLog && !LogStartAddress(host, start))
        result = false;

    // The first free name: the plain one, else numbered ones.
    const std::string suffix = header ? ".bin" : "";
    std::string finalName = pcName + suffix;
    int commit = host.file.CommitNew(m_DestFolder / finalName);
    for (int number = 1; commit == EEXIST && number <= 9999; number++)
    {
        finalName = NumberedName(pcName, number) + suffix;
        commit = host.file.CommitNew(m_DestFolder / finalName);
    }
    if (commit != 0)
        return fail(IMAGE_ERROR_CREATE, commit);
    host.name = finalName;
    std::string logName;
    int logErrno = 0;
    // The data file is there; a log line that cannot be written is said in the report.
    const bool logged = !writeLog || AppendLogLine(host, start, logName, logErrno);

    EXTRACT_RECORD& record = AddRecord(item, cut ? EXTRACT_CUT : EXTRACT_WRITTEN);
    record.hostName = RelativeToRoot(m_DestFolder / finalName);
    record.written = host.written;
    record.renamed = finalName != pcName + suffix;
    record.headerDropped = useHeader && !header;
    record.error = cut ? readError : IMAGE_ERROR_NONE;
    if (writeLog)
    {
        record.logName = logged ? RelativeToRoot(m_DestFolder / logName) : std::string();
        record.logErrno = logged ? 0 : logErrno;
    }
    m_nLastError = cut ? readError : IMAGE_ERROR_NONE;
    return result && logged;
}

bool CQXDImage::ExtractFile(const CATALOGUE_ITEM& item, bool useHeader, bool writeLog)
{
    m_nLastError = IMAGE_ERROR_NONE;
    if (item.attributes & ITEM_ATTR_DIR)
        return true;
    // Contiguous: the blocks from the start block on, as far as the disk goes.
    bool positioned = item.length <= 0 || m_File.Seek(static_cast<int64_t>(item.start) * 512);
    if (!positioned)
        m_nLastError = IMAGE_ERROR_SEEK;
    return ExtractWith(item, useHeader, writeLog,
                       [&](uint8_t* buffer, size_t count) -> size_t
                       {
                           if (!positioned)
                               return 0;
                           size_t got = m_File.Read(buffer, count);
                           if (got < count)
                               m_nLastError = IMAGE_ERROR_READ;
                           return got;
                       });
}

bool CQXDImage::LogStartAddress(HOST_FILE& host, int32_t& start)
{
    bool ok = true;
    int32_t load = host.loadAddress & 0xFFFF;
    start = load;
    // The words at 0770, 0772 and 0774 as far as the PC file holds them.
    if (load >= 0300 && load <= 0770 && load + host.written >= 0776)
    {
        int64_t position = 0770 - load + (load & 1) + (host.useHeader ? 4 : 0);
        uint8_t words[6];
        if (!host.file.Seek(position))
        {
            m_nLastError = IMAGE_ERROR_SEEK;
            ok = false;
        }
        else if (host.file.Read(words, 6) != 6)
        {
            m_nLastError = IMAGE_ERROR_READ;
            ok = false;
        }
        else if (GetWord(words, 0) == GetWord(words, 2) && GetWord(words, 2) == GetWord(words, 4))
            start = GetWord(words, 0);
    }
    if (load < 0100)
        start = 0;
    return ok;
}

bool CQXDImage::AppendLogLine(const HOST_FILE& host, int32_t start, std::string& logName, int& hostErrno)
{
    // The log is treated as the data files are: it is written only into a file of its own
    // in the folder. A name taken by anything else (a link, which would carry the lines
    // out of the folder, a folder, a pipe, a file with other names elsewhere) is left as
    // it is, and the log gets the next numbered name.
    int fd = -1;
    hostErrno = 0;
    for (int number = 0; number <= 9999 && fd < 0; number++)
    {
        logName = number == 0 ? std::string(kLogName) : NumberedName(kLogName, number);
        const std::filesystem::path path = m_DestFolder / logName;
        fd = ::open(path.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            if (errno == ELOOP || errno == EISDIR || errno == ENXIO || errno == EWOULDBLOCK)
                continue;
            hostErrno = errno;
            return false;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
        {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
    {
        hostErrno = EEXIST;
        return false;
    }
    // What was written, and for a file cut short the catalogue's length beside it.
    char field[512];
    const int64_t length = std::max<int64_t>(host.length, 0);
    std::snprintf(field, sizeof field, "\tload:%06o\tlen:%06llo\tstart:%06o",
                  static_cast<unsigned>(host.loadAddress & 0xFFFF),
                  static_cast<unsigned long long>(host.written), static_cast<unsigned>(start));
    std::string text = PadRight(host.name, 20) + field;
    if (host.written < length)
    {
        std::snprintf(field, sizeof field, "\tcatalogue len:%06llo", static_cast<unsigned long long>(length));
        text += field;
    }
    text += "\n";
    size_t done = 0;
    while (done < text.size())
    {
        ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
        {
            hostErrno = w < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(w);
    }
    if (::close(fd) != 0 && hostErrno == 0)
        hostErrno = errno;
    return hostErrno == 0;
}

bool CQXDImage::WriteExtractLog(HOST_FILE& host)
{
    m_nLastError = IMAGE_ERROR_NONE;
    int32_t start = 0;
    bool result = LogStartAddress(host, start);
    std::string logName;
    int hostErrno = 0;
    if (!AppendLogLine(host, start, logName, hostErrno))
    {
        m_nLastError = IMAGE_ERROR_CREATE;
        result = false;
    }
    return result;
}

void CQXDImage::WriteChar(std::vector<uint8_t>& text, char16_t ch, int64_t& column)
{
    text.push_back(static_cast<uint8_t>(ch & 0xFF));
    text.push_back(static_cast<uint8_t>(ch >> 8));
    column++;
}

bool CQXDImage::RenderText(const CATALOGUE_ITEM& item, std::vector<uint8_t>& text)
{
    m_nLastError = IMAGE_ERROR_NONE;
    text.clear();
    int64_t column = 0;
    const int64_t length = std::max<int64_t>(item.length, 0);
    const int64_t limit = std::min(length, kMaxTextSource);
    int64_t remaining = limit;
    int64_t shown = 0; // bytes of the file converted
    if (!SeekToFileStart(item))
        return false;
    WriteChar(text, 0xFEFF, column);

    std::string extension;
    size_t dot = item.name.rfind('.');
    if (dot != std::string::npos)
        extension = AsciiUpper(item.name.substr(dot));
    int64_t lines = 0;
    const auto full = [&]
    { return static_cast<int64_t>(text.size()) >= kMaxTextOutput || lines >= kMaxTextLines; };
    const auto newLine = [&]
    {
        WriteChar(text, u'\r', column);
        WriteChar(text, u'\n', column);
        column = 0;
        lines++;
    };

    if (extension == ".VXT" || extension == ".EDP")
    {
        BeginRead(limit);
        int64_t offset = 0;
        if (ReadWord(remaining) == 06100)
            offset = ReadWord(remaining);
        if (m_nLastError != 0)
            return false;
        remaining = SeekInFile(offset);
        if (m_nLastError != 0)
            return false;
        shown = std::min(offset, limit);
        column = 0;
        // Codes 1-8 are runs of blanks: each further code of a run counts in units eight
        // times larger. A run is capped, so a few bytes cannot expand into gigabytes.
        int64_t factor = 0;
        int64_t run = 0;
        while (remaining > 0 && !full())
        {
            uint8_t c = ReadByte(remaining);
            if (m_nLastError != 0 || remaining < 0)
                break;
            shown++;
            if (c == 0 || c == 10)
            {
                newLine();
                factor = 0;
            }
            else if (c <= 8)
            {
                if (factor == 0)
                {
                    factor = 1;
                    run = 0;
                }
                int64_t blanks = std::min<int64_t>(c * factor, kMaxRunBlanks - run);
                for (int64_t i = 0; i < blanks && !full(); i++)
                    WriteChar(text, u' ', column);
                run += blanks;
                factor = std::min<int64_t>(factor * 8, kMaxRunBlanks + 1);
            }
            else if (c == 9)
            {
                factor = 0;
                do
                    WriteChar(text, u' ', column);
                while (column % 8 != 0);
            }
            else if (c < 32)
                factor = 0;
            else
            {
                factor = 0;
                WriteChar(text, MachineCharToUnicode(c), column);
            }
        }
    }
    else
    {
        while (remaining > 0 && !full())
        {
            uint8_t c = ReadByte(remaining);
            if (m_nLastError != 0)
                break;
            shown++;
            if (c == 0 || c == 10)
                newLine();
            else if (c == 9)
                WriteChar(text, u'\t', column);
            else
                WriteChar(text, MachineCharToUnicode(c), column);
        }
    }
    const IMAGE_ERROR error = m_nLastError;
    if (shown < length)
    {
        // Bytes past the image's end, or past the bound, are not made up: the view says so.
        newLine();
        std::string note = "[" + LoadQxdString(IDS_QXD_TEXT_SHOWN) + " " + std::to_string(shown) + " / " +
                           std::to_string(length) + "]";
        size_t pos = 0;
        while (pos < note.size())
            WriteChar(text, static_cast<char16_t>(DecodeUtf8(note, pos)), column);
    }
    m_nLastError = error;
    return m_nLastError == 0;
}

bool CQXDImage::ViewAsText(const CATALOGUE_ITEM& item)
{
    m_nLastError = IMAGE_ERROR_NONE;
    m_nHostErrno = 0;
    m_HostPath.clear();
    if (item.attributes & (ITEM_ATTR_DIR | ITEM_ATTR_LOGDISK))
        return true;
    std::string pcName = MakeSafeHostName(item.name);
    size_t dot = pcName.rfind('.');
    if (dot != std::string::npos)
        pcName = pcName.substr(0, dot) + AsciiUpper(pcName.substr(dot));

    // A private folder in the system's temporary one: the name comes from the image and
    // must not meet other users' files.
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path temporary = tmp && *tmp ? std::filesystem::path(tmp) : "/tmp";
    std::string pattern = (temporary / "qxde-XXXXXX").string();
    std::vector<char> folderName(pattern.begin(), pattern.end());
    folderName.push_back('\0');
    if (!::mkdtemp(folderName.data()))
    {
        m_nLastError = IMAGE_ERROR_CREATE;
        m_nHostErrno = errno;
        m_HostPath = temporary;
        return false;
    }
    std::error_code ec;
    std::filesystem::path folder(folderName.data());
    std::filesystem::path textPath = folder / pcName;

    std::vector<uint8_t> text;
    // What could be read is shown, and the text says how much that is.
    (void)RenderText(item, text);
    const IMAGE_ERROR renderError = m_nLastError;
    std::FILE* out = std::fopen(textPath.c_str(), "wbx");
    bool written = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    int writeErrno = written ? 0 : errno;
    if (out && std::fclose(out) != 0)
    {
        written = false;
        writeErrno = errno;
    }
    const bool shown = written && (!m_pViewer || m_pViewer->ShowText(textPath, item.name));
    if (written && !shown)
        writeErrno = EIO;
    std::filesystem::remove_all(folder, ec);
    if (!shown)
    {
        m_nLastError = IMAGE_ERROR_CREATE;
        m_nHostErrno = writeErrno != 0 ? writeErrno : EIO;
        m_HostPath = textPath;
        return false;
    }
    m_nLastError = renderError;
    return true;
}

bool CQXDImage::ReadFileData(const CATALOGUE_ITEM& item, std::vector<uint8_t>& data)
{
    m_nLastError = IMAGE_ERROR_NONE;
    data.clear();
    if (item.length <= 0)
        return true;
    // Never more than the disk could hold, whatever the catalogue claims.
    data.reserve(static_cast<size_t>(std::min<int64_t>(item.length, m_File.Length())));
    if (!SeekToFileStart(item))
        return false;
    int64_t remaining = std::min<int64_t>(item.length, m_File.Length());
    while (remaining > 0)
    {
        uint8_t b = ReadByte(remaining);
        if (m_nLastError != 0)
            break;
        data.push_back(b);
    }
    // A file longer than the whole disk is not had whole, however far the reads went.
    if (m_nLastError == IMAGE_ERROR_NONE && static_cast<int64_t>(data.size()) < item.length)
        m_nLastError = IMAGE_ERROR_READ;
    return m_nLastError == 0;
}

bool CQXDImage::ViewAsSprite(const CATALOGUE_ITEM& item)
{
    m_nLastError = IMAGE_ERROR_NONE;
    m_nHostErrno = 0;
    m_HostPath.clear();
    if ((item.attributes & (ITEM_ATTR_DIR | ITEM_ATTR_LOGDISK)) || item.length <= 0)
        return true;
    std::vector<uint8_t> data;
    // A file cut short is shown as far as it goes; one of which nothing could be read is
    // a failure, with the reader's reason.
    if (!ReadFileData(item, data) && data.empty())
        return false;
    if (data.empty())
    {
        m_nLastError = IMAGE_ERROR_READ;
        return false;
    }
    const IMAGE_ERROR readError = m_nLastError;
    // The window's title is the system's own text.
    if (m_pViewer)
        m_pViewer->ShowSprite("SpriteView: " + item.name, std::move(data));
    m_nLastError = readError;
    return true;
}

void CQXDImage::BeginRead(int64_t total)
{
    m_nReadPos = m_File.Tell();
    m_nReadTotal = total;
}

int64_t CQXDImage::SeekInFile(int64_t offset)
{
    if (!m_File.Seek(m_nReadPos + offset))
        m_nLastError = IMAGE_ERROR_SEEK;
    return m_nReadTotal - offset;
}

bool CQXDImage::SeekToFileStart(const CATALOGUE_ITEM& item)
{
    if (!m_File.Seek(static_cast<int64_t>(item.start) * 512))
    {
        m_nLastError = IMAGE_ERROR_SEEK;
        return false;
    }
    return true;
}

uint8_t CQXDImage::ReadByte(int64_t& remaining)
{
    uint8_t b = 0;
    if (m_File.Read(&b, 1) != 1)
    {
        m_nLastError = IMAGE_ERROR_READ;
        b = 0;
    }
    remaining -= 1;
    return b;
}

uint16_t CQXDImage::ReadWord(int64_t& remaining)
{
    uint8_t w[2] = {0, 0};
    if (m_File.Read(w, 2) != 2)
    {
        m_nLastError = IMAGE_ERROR_READ;
        w[0] = w[1] = 0;
    }
    remaining -= 2;
    return GetWord(w, 0);
}

ADD_RESULT CQXDImage::AddFile(const std::filesystem::path& hostPath, int32_t directory, bool useHeader)
{
    m_nLastError = IMAGE_ERROR_NONE;
    return ADD_RESULT_FAILED;
}

bool CQXDImage::DeleteItem(const CATALOGUE_ITEM& item)
{
    m_nLastError = IMAGE_ERROR_NONE;
    return false;
}

bool CQXDImage::ParseAddFileHeader(HOST_FILE& host)
{
    m_nLastError = IMAGE_ERROR_NONE;
    int64_t fileLength = host.file.Length();
    host.length = fileLength;
    host.name = host.file.Path().filename().string();
    host.extension.clear();
    size_t dot = host.name.rfind('.');
    if (dot != std::string::npos)
    {
        host.extension = host.name.substr(dot + 1);
        host.name.resize(dot);
    }
    // A file shorter than a header is all data.
    uint8_t header[4] = {0, 0, 0, 0};
    if (fileLength < 0 || !host.file.Seek(0) ||
        host.file.Read(header, 4) != static_cast<size_t>(std::min<int64_t>(fileLength, 4)))
    {
        m_nLastError = IMAGE_ERROR_READ;
        return false;
    }
    m_Header[0] = GetWord(header, 0);
    m_Header[1] = GetWord(header, 2);
    int64_t headerSize = 0;
    if (fileLength < 4)
        headerSize = 0;
    else if (fileLength == m_Header[1] + 4)
        headerSize = 4;
    else if (fileLength == m_Header[1] + 22)
        headerSize = 20;
    host.extension = AsciiUpper(host.extension);
    if (headerSize != 0 && (host.extension == "BIN" || host.useHeader))
    {
        host.loadAddress = m_Header[0];
        host.length = m_Header[1];
        dot = host.name.rfind('.');
        if (dot != std::string::npos)
        {
            host.extension = host.name.substr(dot + 1);
            host.name.resize(dot);
        }
    }
    else
    {
        host.loadAddress = 01000;
        headerSize = 0;
    }
    if (!host.file.Seek(headerSize))
    {
        m_nLastError = IMAGE_ERROR_SEEK;
        return false;
    }
    return true;
}

ADD_RESULT CQXDImage::BeginAdd(HOST_FILE& host, const std::filesystem::path& hostPath, bool useHeader)
{
    m_nLastError = IMAGE_ERROR_NONE;
    m_AddOutcome = ADD_OUTCOME();
    if (m_bReadOnly || !m_File.IsOpen())
        return m_bReadOnly ? ADD_RESULT_READ_ONLY : ADD_RESULT_FAILED;
    host.useHeader = useHeader ? 1 : 0;
    if (!host.file.OpenRead(hostPath))
    {
        m_nLastError = IMAGE_ERROR_OPEN;
        return ADD_RESULT_CANNOT_OPEN;
    }
    if (!ParseAddFileHeader(host))
        return ADD_RESULT_CANNOT_OPEN;
    m_AddOutcome.askedName = host.extension.empty() ? host.name : host.name + "." + host.extension;
    m_AddOutcome.length = host.length;
    return ADD_RESULT_OK;
}

void CQXDImage::SetAddOutcome(const std::string& storedName, int64_t storedLength)
{
    m_AddOutcome.storedName = storedName;
    m_AddOutcome.storedLength = storedLength;
}

bool CQXDImage::CopyBlocksToImage(HOST_FILE& host, int64_t startBlock)
{
    int64_t position = startBlock * 512;
    int64_t padded = (host.length + 511) / 512 * 512;
    if (startBlock < 0 || position + padded > m_File.Length() || !m_File.Seek(position))
    {
        m_nLastError = IMAGE_ERROR_SEEK;
        return false;
    }
    int64_t remaining = host.length;
    while (remaining > 0)
    {
        std::fill(m_Transfer.begin(), m_Transfer.end(), 0);
        size_t want = static_cast<size_t>(std::min<int64_t>(remaining, kTransferSize));
        size_t got = host.file.Read(m_Transfer.data(), want);
        if (got != want)
        {
            m_nLastError = IMAGE_ERROR_READ;
            return false;
        }
        if (!m_File.Write(m_Transfer.data(), (got + 511) / 512 * 512))
        {
            m_nLastError = IMAGE_ERROR_READ;
            return false;
        }
        remaining -= static_cast<int64_t>(got);
    }
    return true;
}
