#include "qxfs/QXDImage.h"

#include "qxfs/ExplorerStrings.h"
#include "qxfs/ExplorerText.h"
#include "qxfs/ImageViewer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdlib.h>
#include <system_error>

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
    ReopenImage();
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

std::string CQXDImage::GetInfoText()
{
    char text[256];
    int64_t bytes = static_cast<int64_t>(m_nBlockCount) * 512;
    std::snprintf(text, sizeof text, LoadQxdString(IDS_QXD_FREE_BLOCKS).c_str(), m_nEntryCount,
                  RecordPluralEnding(m_nEntryCount), m_nBlockCount, CountPluralEnding(m_nBlockCount),
                  static_cast<int>(bytes), CountPluralEnding(bytes));
    return text;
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
    if (result.empty() || result == "." || result == "..")
        result = "_";
    return result;
}

int CQXDImage::ExtractItem(const CATALOGUE_ITEM& item, bool useHeader, bool writeLog)
{
    m_nLastError = IMAGE_ERROR_NONE;
    // A directory can never hold the directory it sits in.
    std::vector<int32_t> entered{item.parentDir};
    return ExtractTree(item, useHeader, writeLog, entered, 0);
}

int CQXDImage::ExtractTree(const CATALOGUE_ITEM& item, bool useHeader, bool writeLog,
                           std::vector<int32_t>& entered, int depth)
{
    if (item.attributes & ITEM_ATTR_LINK)
        return 1;
    if (!(item.attributes & ITEM_ATTR_DIR))
        return ExtractFile(item, useHeader, writeLog);

    // Folder names are cleaned like file names: a catalogue name must never climb out
    // of the destination or reach into another folder.
    std::filesystem::path saved = m_DestFolder;
    std::filesystem::path folder = m_DestFolder / MakeSafeHostName(item.name);
    int result = 1;
    bool enter = true;
    std::error_code ec;
    if (!std::filesystem::create_directory(folder, ec))
    {
        m_nLastError = IMAGE_ERROR_MKDIR;
        result = 0;
        // An existing folder is filled; anything else (a file, a link) is left alone.
        enter = !ec && std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec));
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
        std::vector<CATALOGUE_ITEM> children;
        for (const CATALOGUE_ITEM& child : m_Items)
            if (child.parentDir == item.ownDir)
                children.push_back(child);
        for (const CATALOGUE_ITEM& child : children)
            result = ExtractTree(child, useHeader, writeLog, entered, depth + 1);
        m_DestFolder = saved;
    }
    return result;
}

bool CQXDImage::CreateHostFile(HOST_FILE& host, const CATALOGUE_ITEM& item, bool useHeader)
{
    std::string pcName = MakeSafeHostName(item.name);
    // The log shares the folder; a catalogue file of the same name must not merge with it.
    if (AsciiUpper(pcName) == AsciiUpper(kLogName))
        pcName += "_";
    if (useHeader)
        pcName += ".bin";
    host.name = pcName;
    host.useHeader = useHeader ? 1 : 0;
    host.loadAddress = item.loadAddress;
    host.length = item.length;
    if (!host.file.Create(m_DestFolder / pcName))
    {
        m_nLastError = IMAGE_ERROR_CREATE;
        return false;
    }
    return true;
}

bool CQXDImage::WriteHostHeader(HOST_FILE& host, const CATALOGUE_ITEM& item)
{
    uint8_t header[4];
    PutWord(header, 0, static_cast<uint32_t>(item.loadAddress));
    PutWord(header, 2, static_cast<uint32_t>(item.length));
    if (!host.file.Write(header, 4))
    {
        m_nLastError = IMAGE_ERROR_CREATE;
        return false;
    }
    return true;
}

int CQXDImage::FinishExtract(HOST_FILE& host, bool writeLog)
{
    int result = writeLog ? WriteExtractLog(host) : 1;
    if (!host.file.Commit())
    {
        m_nLastError = IMAGE_ERROR_CREATE;
        return 0;
    }
    return result;
}

int CQXDImage::ExtractFile(const CATALOGUE_ITEM& item, bool useHeader, bool writeLog)
{
    m_nLastError = IMAGE_ERROR_NONE;
    if (item.attributes & ITEM_ATTR_DIR)
        return 1;
    HOST_FILE host;
    if (!CreateHostFile(host, item, useHeader))
        return 0;
    if (item.length > 0 && !m_File.Seek(static_cast<int64_t>(item.start) * 512))
    {
        m_nLastError = IMAGE_ERROR_SEEK;
        return 0;
    }
    if (useHeader && !WriteHostHeader(host, item))
        return 0;
    int64_t remaining = std::max<int64_t>(item.length, 0);
    while (remaining > 0)
    {
        size_t want = static_cast<size_t>(std::min<int64_t>(remaining, kTransferSize));
        size_t got = m_File.Read(m_Transfer.data(), want);
        // Only the bytes the image delivered reach the PC file; a short image is an error.
        if (got != want)
        {
            m_nLastError = IMAGE_ERROR_READ;
            return 0;
        }
        if (!host.file.Write(m_Transfer.data(), got))
        {
            m_nLastError = IMAGE_ERROR_CREATE;
            return 0;
        }
        remaining -= static_cast<int64_t>(got);
    }
    return FinishExtract(host, writeLog);
}

int CQXDImage::WriteExtractLog(HOST_FILE& host)
{
    m_nLastError = IMAGE_ERROR_NONE;
    int result = 1;
    int32_t load = host.loadAddress & 0xFFFF;
    int32_t start = load;
    if (load >= 0300 && load <= 0770 && load + host.length >= 0776)
    {
        int64_t position = 0770 - load + (load & 1) + (host.useHeader ? 4 : 0);
        uint8_t words[6];
        if (!host.file.Seek(position))
        {
            m_nLastError = IMAGE_ERROR_SEEK;
            result = 0;
        }
        else if (host.file.Read(words, 6) != 6)
        {
            m_nLastError = IMAGE_ERROR_READ;
            result = 0;
        }
        else if (GetWord(words, 0) == GetWord(words, 2) && GetWord(words, 2) == GetWord(words, 4))
            start = GetWord(words, 0);
    }
    if (load < 0100)
        start = 0;
    std::FILE* log = std::fopen((m_DestFolder / kLogName).c_str(), "a");
    if (log)
    {
        std::fprintf(log, "%s\tload:%06o\tlen:%06o\tstart:%06o\n", PadRight(host.name, 20).c_str(),
                     static_cast<unsigned>(load), static_cast<unsigned>(host.length & 0xFFFF),
                     static_cast<unsigned>(start));
        std::fclose(log);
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
    int64_t remaining = item.length;
    if (!SeekToFileStart(item))
        return false;
    WriteChar(text, 0xFEFF, column);

    std::string extension;
    size_t dot = item.name.rfind('.');
    if (dot != std::string::npos)
        extension = AsciiUpper(item.name.substr(dot));
    const auto full = [&] { return static_cast<int64_t>(text.size()) >= kMaxTextOutput; };
    const auto newLine = [&]
    {
        WriteChar(text, u'\r', column);
        WriteChar(text, u'\n', column);
        column = 0;
    };

    if (extension == ".VXT" || extension == ".EDP")
    {
        BeginRead(item.length);
        int64_t offset = 0;
        if (ReadWord(remaining) == 06100)
            offset = ReadWord(remaining);
        if (m_nLastError != 0)
            return false;
        remaining = SeekInFile(offset);
        if (m_nLastError != 0)
            return false;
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
            if (c == 0 || c == 10)
                newLine();
            else if (c == 9)
                WriteChar(text, u'\t', column);
            else
                WriteChar(text, MachineCharToUnicode(c), column);
        }
    }
    return m_nLastError == 0;
}

int CQXDImage::ViewAsText(const CATALOGUE_ITEM& item)
{
    m_nLastError = IMAGE_ERROR_NONE;
    if (item.attributes & (ITEM_ATTR_DIR | ITEM_ATTR_LOGDISK))
        return 1;
    std::string pcName = MakeSafeHostName(item.name);
    size_t dot = pcName.rfind('.');
    if (dot != std::string::npos)
        pcName = pcName.substr(0, dot) + AsciiUpper(pcName.substr(dot));

    // A private folder: the name comes from the image and must not meet other users' files.
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "qxde-XXXXXX").string();
    std::vector<char> folderName(pattern.begin(), pattern.end());
    folderName.push_back('\0');
    if (ec || !::mkdtemp(folderName.data()))
    {
        m_nLastError = IMAGE_ERROR_CREATE;
        return 0;
    }
    std::filesystem::path folder(folderName.data());
    std::filesystem::path textPath = folder / pcName;

    std::vector<uint8_t> text;
    RenderText(item, text); // what could be read is shown
    const IMAGE_ERROR renderError = m_nLastError;
    std::FILE* out = std::fopen(textPath.c_str(), "wbx");
    bool written = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (out && std::fclose(out) != 0)
        written = false;
    if (written && m_pViewer)
        m_pViewer->ShowText(textPath, item.name);
    std::filesystem::remove_all(folder, ec);
    if (!written)
    {
        m_nLastError = IMAGE_ERROR_CREATE;
        return 0;
    }
    m_nLastError = renderError;
    return 1;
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
    return m_nLastError == 0;
}

int CQXDImage::ViewAsSprite(const CATALOGUE_ITEM& item)
{
    m_nLastError = IMAGE_ERROR_NONE;
    if ((item.attributes & (ITEM_ATTR_DIR | ITEM_ATTR_LOGDISK)) || item.length <= 0)
        return 1;
    std::vector<uint8_t> data;
    ReadFileData(item, data);
    if (m_pViewer && !data.empty())
        m_pViewer->ShowSprite("SpriteView: " + item.name, std::move(data));
    return 1;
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
    uint8_t header[4];
    if (!host.file.Seek(0) || host.file.Read(header, 4) != 4)
    {
        m_nLastError = IMAGE_ERROR_READ;
        return false;
    }
    m_Header[0] = GetWord(header, 0);
    m_Header[1] = GetWord(header, 2);
    int64_t headerSize = 0;
    if (fileLength == m_Header[1] + 4)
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
    return ADD_RESULT_OK;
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
