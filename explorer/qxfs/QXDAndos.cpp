#include "qxfs/QXDAndos.h"

#include "qxfs/ExplorerStrings.h"
#include "qxfs/ExplorerText.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

using namespace qxd;

namespace
{
constexpr size_t kEntrySize = 32;
constexpr uint8_t kDeleted = 0xE5;
constexpr int kLastChainCluster = 0xFEF;

bool IsPowerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

uint32_t Dword(const uint8_t* p, size_t offset)
{
    return p[offset] | (p[offset + 1] << 8) | (p[offset + 2] << 16) |
           (static_cast<uint32_t>(p[offset + 3]) << 24);
}

void PutDword(uint8_t* p, size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}
} // namespace

bool CQXDAndos::ReadGeometry()
{
    m_bGeometry = false;
    const uint8_t* s = m_Sector;
    m_nBytesPerSector = GetWord(s, 0x0B);
    m_nSectorsPerCluster = s[0x0D];
    m_nReservedSectors = GetWord(s, 0x0E);
    // The explorer always assumed two FAT copies; a disk that says it has one is believed.
    m_nFatCount = s[0x10] == 1 ? 1 : 2;
    m_nRootEntries = GetWord(s, 0x11);
    int64_t totalSectors = GetWord(s, 0x13);
    if (totalSectors == 0)
        totalSectors = Dword(s, 0x20);
    m_nSectorsPerFat = GetWord(s, 0x16);

    // A zero or odd geometry is refused before anything is computed or allocated from it.
    if (!IsPowerOfTwo(m_nBytesPerSector) || m_nBytesPerSector < 128 || m_nBytesPerSector > 4096 ||
        !IsPowerOfTwo(m_nSectorsPerCluster) || m_nReservedSectors < 1 || m_nSectorsPerFat < 1 ||
        m_nRootEntries < 1)
        return false;
    m_nClusterSize = m_nBytesPerSector * m_nSectorsPerCluster;
    if (m_nClusterSize > 65536)
        return false;
    int64_t disk = m_File.Length();
    m_nFatOffset = static_cast<int64_t>(m_nReservedSectors) * m_nBytesPerSector;
    int64_t fatSize = static_cast<int64_t>(m_nSectorsPerFat) * m_nBytesPerSector;
    m_nRootOffset = m_nFatOffset + m_nFatCount * fatSize;
    int64_t rootSize = static_cast<int64_t>(m_nRootEntries) * kEntrySize;
    m_nDataOffset = m_nRootOffset + rootSize;
    if (m_nDataOffset > disk)
        return false;
    m_nFatSize = static_cast<int32_t>(fatSize);
    m_nRootSize = static_cast<int32_t>(rootSize);

    const int64_t declared = (totalSectors - m_nDataOffset / m_nBytesPerSector) / m_nSectorsPerCluster;
    // Free space and adds count only the clusters wholly on the disk; a reader also takes
    // the one the disk's end cuts, as far as it goes.
    const int64_t whole =
        std::max<int64_t>(std::min<int64_t>(declared, (disk - m_nDataOffset) / m_nClusterSize), 0);
    const int64_t begun = std::max<int64_t>(
        std::min<int64_t>(declared, (disk - m_nDataOffset + m_nClusterSize - 1) / m_nClusterSize), 0);
    m_nDataClusters = static_cast<int32_t>(whole);
    // Valid clusters are those whose FAT entry exists.
    const auto highest = [this](int64_t clusters)
    {
        int64_t n = std::min<int64_t>(kLastChainCluster, clusters + 1);
        while (n >= 2 && n * 3 / 2 + 1 >= m_nFatSize)
            n--;
        return static_cast<int32_t>(n);
    };
    m_nMaxCluster = highest(whole);
    m_nMaxReadCluster = highest(begun);
    m_bGeometry = true;
    return true;
}

bool CQXDAndos::ReadFatAndRoot()
{
    m_Fat.assign(static_cast<size_t>(m_nFatSize), 0);
    m_Root.assign(static_cast<size_t>(m_nRootSize), 0);
    return ReadDisk(m_nFatOffset, m_Fat.data(), m_Fat.size()) &&
           ReadDisk(m_nRootOffset, m_Root.data(), m_Root.size());
}

bool CQXDAndos::WriteFatAndRoot()
{
    for (int copy = 0; copy < m_nFatCount; copy++)
        if (!WriteDisk(m_nFatOffset + static_cast<int64_t>(copy) * m_nFatSize, m_Fat.data(), m_Fat.size()))
            return false;
    return WriteDisk(m_nRootOffset, m_Root.data(), m_Root.size());
}

int CQXDAndos::GetFat(int n) const
{
    if (n < 0 || static_cast<size_t>(n) * 3 / 2 + 1 >= m_Fat.size())
        return 0xFFF;
    uint16_t word = GetWord(m_Fat.data(), static_cast<size_t>(n) * 3 / 2);
    return (n & 1) ? word >> 4 : word & 0x0FFF;
}

int CQXDAndos::SetFat(int n, int value)
{
    if (n < 0 || static_cast<size_t>(n) * 3 / 2 + 1 >= m_Fat.size())
        return 0xFFF;
    size_t offset = static_cast<size_t>(n) * 3 / 2;
    uint16_t word = GetWord(m_Fat.data(), offset);
    int old = (n & 1) ? word >> 4 : word & 0x0FFF;
    if (n & 1)
        word = static_cast<uint16_t>((value << 4) | (word & 0x000F));
    else
        word = static_cast<uint16_t>((word & 0xF000) | (value & 0x0FFF));
    PutWord(m_Fat.data(), offset, word);
    return old;
}

int CQXDAndos::FindFreeCluster(int n) const
{
    for (n = std::max(n, 2); n <= m_nMaxCluster; n++)
        if (GetFat(n) == 0)
            return n;
    return -1;
}

bool CQXDAndos::ReadCatalogue()
{
    if (!CQXDImage::ReadCatalogue())
        return false;
    if (!ReadDisk(0, m_Sector, 512))
        return false;
    if (!ReadGeometry())
    {
        m_nLastError = IMAGE_ERROR_SEEK;
        return false;
    }
    if (!ReadFatAndRoot())
        return false;

    int32_t freeEntries = m_nRootEntries;
    int64_t usedClusters = 0;
    for (int i = 0; i < m_nRootEntries; i++)
    {
        const uint8_t* e = m_Root.data() + static_cast<size_t>(i) * kEntrySize;
        if (e[0] == 0)
            break;
        freeEntries--;
        CATALOGUE_ITEM item;
        bool deleted = e[0] == kDeleted;
        if (deleted)
        {
            freeEntries++;
            item.attributes |= ITEM_ATTR_DELETED;
        }
        std::string name = TrimBlanks(MachineNameToString(e, 8));
        std::string ext = TrimBlanks(MachineNameToString(e + 8, 3));
        uint32_t length = Dword(e, 0x1C);
        if (e[0x14] != 0)
        {
            item.attributes |= ITEM_ATTR_DIR;
            item.kind = ITEM_KIND_DIR;
            item.name = name + ext;
            item.ownDir = e[0x14];
        }
        else
        {
            item.kind = ITEM_KIND_FILE;
            if (deleted)
                name = std::string("x").append(TrimBlanks(MachineNameToString(e + 1, 7)));
            item.name = ext.empty() ? name : name + "." + ext;
            item.blocks = length == 0
                              ? 0
                              : static_cast<int32_t>((static_cast<int64_t>(length) - 1) / m_nClusterSize + 1);
            if (!deleted)
                usedClusters += item.blocks;
        }
        item.parentDir = e[0x15];
        item.loadAddress = GetWord(e, 0x16);
        item.length = length;
        item.start = GetWord(e, 0x1A);
        item.extra = GetWord(e, 0x18);
        m_Items.push_back(item);
    }
    SetCounters(freeEntries, m_nDataClusters - usedClusters);
    return true;
}

std::string CQXDAndos::GetInfoText()
{
    return FormatInfoText(IDS_QXD_FREE_CLUSTERS, m_nEntryCount, m_nBlockCount,
                          static_cast<int64_t>(m_nBlockCount) * m_nClusterSize);
}

bool CQXDAndos::ExtractFile(const CATALOGUE_ITEM& item, bool useHeader, bool writeLog)
{
    m_nLastError = IMAGE_ERROR_NONE;
    if (item.attributes & (ITEM_ATTR_DIR | ITEM_ATTR_BAD))
        return true;
    if (!m_bGeometry)
        m_nLastError = IMAGE_ERROR_SEEK;
    // Along the chain, cluster by cluster, as the sequential read goes: where the chain
    // ends or loops, so does what the image holds of the file.
    StartChain(m_bGeometry ? item.start : 0);
    return ExtractWith(item, useHeader, writeLog,
                       [&](uint8_t* buffer, size_t count) -> size_t
                       {
                           size_t done = 0;
                           while (done < count)
                           {
                               if (m_nClusterLeft <= 0 && !EnterNextCluster())
                                   break;
                               size_t want =
                                   static_cast<size_t>(std::min<int64_t>(m_nClusterLeft, count - done));
                               size_t got = m_File.Read(buffer + done, want);
                               done += got;
                               m_nClusterLeft -= static_cast<int64_t>(got);
                               if (got < want)
                               {
                                   m_nLastError = IMAGE_ERROR_READ;
                                   break;
                               }
                           }
                           return done;
                       });
}

void CQXDAndos::StartChain(int first)
{
    m_nFirstCluster = first;
    m_nCursor = 0;
    m_nClusterLeft = 0;
    m_nChainEnd = IMAGE_ERROR_NONE;
    m_bChainEnded = false;
    m_Entered.assign(static_cast<size_t>(std::max(m_nMaxReadCluster, 1)) + 1, false);
}

bool CQXDAndos::EnterNextCluster()
{
    if (m_bChainEnded)
        return false;
    const int next = m_nCursor == 0 ? m_nFirstCluster : GetFat(m_nCursor);
    if (!IsReadCluster(next) || m_Entered[static_cast<size_t>(next)])
    {
        // Past the chain's end nothing more belongs to the file; a chain that comes back to
        // a cluster it has passed would give the same bytes again without end.
        m_bChainEnded = true;
        // A cluster number of the chain's kind that the disk does not reach: the image ends.
        if (IsReadCluster(next))
            m_nChainEnd = IMAGE_ERROR_CHAIN_LOOP;
        else
            m_nChainEnd = next >= 2 && next <= kLastChainCluster ? IMAGE_ERROR_SEEK : IMAGE_ERROR_CHAIN_END;
        m_nLastError = m_nChainEnd;
        m_nReadPos = -1;
        return false;
    }
    m_Entered[static_cast<size_t>(next)] = true;
    m_nCursor = next;
    return PositionAtCursor();
}

bool CQXDAndos::PositionAtCursor()
{
    m_nClusterLeft = m_nClusterSize;
    m_nReadPos = ClusterOffset(m_nCursor);
    if (!m_File.Seek(m_nReadPos))
    {
        m_nLastError = IMAGE_ERROR_SEEK;
        m_bChainEnded = true;
        return false;
    }
    return true;
}

bool CQXDAndos::SeekToFileStart(const CATALOGUE_ITEM& item)
{
    StartChain(m_bGeometry ? item.start : 0);
    // An empty file has no cluster to stand at; any other starts at its first one.
    if (item.length <= 0)
        return true;
    // A chain that ends at once is no failure to position: its reads find nothing.
    // (The error tells the two apart.)
    (void)EnterNextCluster();
    return m_nLastError != IMAGE_ERROR_SEEK;
}

int64_t CQXDAndos::SeekInFile(int64_t offset)
{
    // The offset counts from the file's first byte: the walk starts again there, and an
    // offset of exactly one cluster lies at the start of the chain's next cluster.
    StartChain(m_nFirstCluster);
    int64_t within = offset;
    bool entered = EnterNextCluster();
    while (entered && within >= m_nClusterSize)
    {
        entered = EnterNextCluster();
        m_nReadTotal -= m_nClusterSize;
        within -= m_nClusterSize;
    }
    if (!entered || !m_File.Seek(m_nReadPos + within))
        m_nLastError = m_nLastError != IMAGE_ERROR_NONE ? m_nLastError : IMAGE_ERROR_SEEK;
    m_nClusterLeft -= within;
    return m_nReadTotal - within;
}

uint8_t CQXDAndos::ReadByte(int64_t& remaining)
{
    // The next cluster is entered only when a byte of it is wanted, so the last byte of a
    // cluster is had even where the chain or the image ends behind it.
    if (m_nClusterLeft <= 0 && !EnterNextCluster())
    {
        if (m_nLastError == IMAGE_ERROR_NONE)
            m_nLastError = m_nChainEnd != IMAGE_ERROR_NONE ? m_nChainEnd : IMAGE_ERROR_READ;
        remaining -= 1;
        return 0;
    }
    uint8_t b = CQXDImage::ReadByte(remaining);
    m_nClusterLeft--;
    return b;
}

uint16_t CQXDAndos::ReadWord(int64_t& remaining)
{
    // Byte by byte, so a word that straddles two clusters follows the chain.
    uint8_t lo = ReadByte(remaining);
    uint8_t hi = ReadByte(remaining);
    return static_cast<uint16_t>(lo | (hi << 8));
}

uint16_t CQXDAndos::MakeDateWord(std::time_t time)
{
    std::tm local{};
    localtime_r(&time, &local);
    int year = local.tm_year + 1900;
    return static_cast<uint16_t>(((year - 1980) & 0x7F) * 512 + ((local.tm_mon + 1) & 0xF) * 32 +
                                 (local.tm_mday & 0x1F));
}

bool CQXDAndos::MakeShortName(const std::string& name, const std::string& extension, std::string& base,
                              std::string& ext)
{
    // As FAT makes a short name: upper case, only the characters a short name may hold
    // (the others become "_", blanks and further dots go), 8 and 3 at most.
    bool lossy = false;
    const auto clean = [&lossy](const std::string& text)
    {
        std::string out;
        size_t pos = 0;
        while (pos < text.size())
        {
            char32_t c = DecodeUtf8(text, pos);
            // The machine's letters have no Ё: it is written as Е, as Russian has long done
            // (a name of another letter, so it takes a number).
            if (c == U'ё' || c == U'Ё')
            {
                c = U'Е';
                lossy = true;
            }
            uint8_t m = UnicodeToMachineChar(c);
            if (m >= 'a' && m <= 'z')
                m = static_cast<uint8_t>(m - 0x20);
            else if (m >= 0300 && m <= 0337) // Cyrillic small letters: their capitals
                m = static_cast<uint8_t>(m + 040);
            if (m == ' ' || m == '.')
            {
                lossy = true;
                continue;
            }
            const bool allowed = (m >= 'A' && m <= 'Z') || (m >= '0' && m <= '9') ||
                                 (m != 0 && std::strchr("!#$%&'()-@^_`{}~", m) != nullptr) || m >= 0x80;
            if (!allowed)
            {
                m = '_';
                lossy = true;
            }
            out.push_back(static_cast<char>(m));
        }
        return out;
    };
    base = clean(name);
    ext = clean(extension);
    if (base.empty())
    {
        base = "_";
        lossy = true;
    }
    // A first byte 0xE5 marks a deleted entry.
    if (static_cast<uint8_t>(base[0]) == kDeleted)
    {
        base[0] = '_';
        lossy = true;
    }
    if (base.size() > 8 || ext.size() > 3)
        lossy = true;
    base.resize(std::min<size_t>(base.size(), 8));
    ext.resize(std::min<size_t>(ext.size(), 3));
    return lossy;
}

ADD_RESULT CQXDAndos::AddFile(const std::filesystem::path& hostPath, int32_t directory, bool useHeader)
{
    HOST_FILE host;
    ADD_RESULT result = BeginAdd(host, hostPath, useHeader);
    if (result != ADD_RESULT_OK)
        return result;
    if (!m_bGeometry)
        return ADD_RESULT_FAILED;

    uint8_t entry[kEntrySize] = {};
    std::string base, ext;
    const bool lossy = MakeShortName(host.name, host.extension, base, ext);
    const auto putName = [&entry](const std::string& b, const std::string& e)
    {
        std::memset(entry, ' ', 11);
        std::memcpy(entry, b.data(), std::min<size_t>(b.size(), 8));
        std::memcpy(entry + 8, e.data(), std::min<size_t>(e.size(), 3));
    };
    putName(base, ext);
    entry[0x15] = static_cast<uint8_t>(directory);
    PutWord(entry, 0x16, static_cast<uint32_t>(host.loadAddress));
    PutDword(entry, 0x1C, static_cast<uint32_t>(host.length));
    PutWord(entry, 0x18, MakeDateWord(CHostFile::CreationTime(hostPath)));

    // An empty file owns no cluster, as FAT has it: a cluster given to it would be counted
    // by no length and so be lost to the free count.
    int64_t clustersNeeded = (host.length + m_nClusterSize - 1) / m_nClusterSize;
    if (host.length > 0xFFFFFFFFLL ||
        static_cast<int64_t>(m_nBlockCount) * m_nClusterSize < clustersNeeded * m_nClusterSize)
        return ADD_RESULT_NO_SPACE;

    if (!ReadFatAndRoot())
        return ADD_RESULT_FAILED;
    int end = 0;
    while (end < m_nRootEntries && m_Root[static_cast<size_t>(end) * kEntrySize] != 0)
        end++;
    const auto taken = [&]
    {
        for (int i = 0; i < end; i++)
            if (std::memcmp(m_Root.data() + static_cast<size_t>(i) * kEntrySize, entry, 11) == 0)
                return true;
        return false;
    };
    // A name that had to change gets a number of its own, as FAT gives one (NAME~1.EXT);
    // one taken as it stands is the same name.
    if (lossy)
    {
        for (int number = 1;; number++)
        {
            const std::string tail = "~" + std::to_string(number);
            putName(base.substr(0, std::min<size_t>(base.size(), 8 - tail.size())) + tail, ext);
            if (!taken())
                break;
            if (number >= 999999)
                return ADD_RESULT_DUPLICATE;
        }
    }
    else if (taken())
        return ADD_RESULT_DUPLICATE;
    int slot = -1;
    for (int i = 0; i < m_nRootEntries && slot < 0; i++)
    {
        uint8_t first = m_Root[static_cast<size_t>(i) * kEntrySize];
        if (first == kDeleted || first == 0)
            slot = i;
    }
    if (slot < 0)
        return ADD_RESULT_CATALOGUE_FULL;

    // The clusters the live files are read from stay theirs, even where the FAT calls them
    // free: a file whose chain runs into a free cluster must not grow into the new one.
    // A chain that comes back to a cluster it has passed before the file's length is
    // reached says two things at once about that file: nothing is changed.
    std::vector<bool> inUse(static_cast<size_t>(std::max(m_nMaxCluster, m_nMaxReadCluster)) + 1, false);
    for (int i = 0; i < end; i++)
    {
        const uint8_t* e = m_Root.data() + static_cast<size_t>(i) * kEntrySize;
        if (e[0] == kDeleted || e[0x14] != 0)
            continue;
        int64_t left = Dword(e, 0x1C);
        std::vector<bool> passed(inUse.size(), false);
        for (int cluster = GetWord(e, 0x1A); left > 0 && IsReadCluster(cluster); cluster = GetFat(cluster))
        {
            if (passed[static_cast<size_t>(cluster)])
                return ADD_RESULT_BAD_CATALOGUE;
            passed[static_cast<size_t>(cluster)] = true;
            inUse[static_cast<size_t>(cluster)] = true;
            left -= m_nClusterSize;
        }
    }
    // First fit, decided before anything is written: the FAT and the root change only
    // after every cluster of data is on the disk.
    std::vector<int> clusters;
    for (int cursor = 1; static_cast<int64_t>(clusters.size()) < clustersNeeded;)
    {
        cursor = FindFreeCluster(cursor + 1);
        if (cursor < 0)
            return ADD_RESULT_NO_CLUSTERS;
        if (!inUse[static_cast<size_t>(cursor)])
            clusters.push_back(cursor);
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(m_nClusterSize));
    int64_t remaining = host.length;
    for (int cluster : clusters)
    {
        std::fill(buffer.begin(), buffer.end(), 0);
        size_t want = static_cast<size_t>(std::min<int64_t>(remaining, m_nClusterSize));
        if (host.file.Read(buffer.data(), want) != want)
        {
            m_nLastError = IMAGE_ERROR_READ;
            return ADD_RESULT_FAILED;
        }
        if (!WriteDisk(ClusterOffset(cluster), buffer.data(), buffer.size()))
            return ADD_RESULT_FAILED;
        remaining -= static_cast<int64_t>(want);
    }
    host.file.Close();

    for (size_t i = 0; i + 1 < clusters.size(); i++)
        SetFat(clusters[i], clusters[i + 1]);
    if (!clusters.empty())
    {
        SetFat(clusters.back(), 0xFFF);
        PutWord(entry, 0x1A, static_cast<uint32_t>(clusters.front()));
    }
    uint8_t* place = m_Root.data() + static_cast<size_t>(slot) * kEntrySize;
    bool wasEnd = place[0] == 0;
    std::memcpy(place, entry, kEntrySize);
    // Taking the end marker moves the end one entry on; whatever lay beyond the old end
    // must not become part of the catalogue.
    if (wasEnd && slot + 1 < m_nRootEntries)
        place[kEntrySize] = 0;
    if (!WriteFatAndRoot())
        return ADD_RESULT_FAILED;
    const std::string storedBase = TrimBlanks(MachineNameToString(entry, 8));
    const std::string storedExt = TrimBlanks(MachineNameToString(entry + 8, 3));
    SetAddOutcome(storedExt.empty() ? storedBase : storedBase + "." + storedExt, host.length);
    return ADD_RESULT_OK;
}

bool CQXDAndos::DeleteItem(const CATALOGUE_ITEM& item)
{
    m_nLastError = IMAGE_ERROR_NONE;
    if (m_bReadOnly)
    {
        m_nLastError = IMAGE_ERROR_READ_ONLY;
        return false;
    }
    if (!m_bGeometry)
        return false;
    uint8_t probe[kEntrySize] = {};
    std::string name = item.name;
    std::string ext;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
    {
        ext = name.substr(dot + 1);
        name.resize(dot);
    }
    qxd::StringToMachineBytes(name, probe, 8);
    qxd::StringToMachineBytes(ext, probe + 8, 3);
    if (!ReadFatAndRoot())
        return false;
    for (int i = 0; i < m_nRootEntries; i++)
    {
        uint8_t* e = m_Root.data() + static_cast<size_t>(i) * kEntrySize;
        if (e[0] == 0)
            break;
        if (std::memcmp(e, probe, 11) != 0 || GetWord(e, 0x16) != (item.loadAddress & 0xFFFF) ||
            GetWord(e, 0x1A) != item.start || Dword(e, 0x1C) != static_cast<uint32_t>(item.length) ||
            e[0x15] != static_cast<uint8_t>(item.parentDir))
            continue;
        int cluster = GetWord(e, 0x1A);
        for (int steps = 0; IsCluster(cluster) && steps <= m_nDataClusters; steps++)
            cluster = SetFat(cluster, 0);
        e[0] = kDeleted;
        return WriteFatAndRoot();
    }
    return false;
}

int CQXDAndos::GetExtraColumnTitleId() const
{
    return IDS_QXD_COL_DATE;
}

std::string CQXDAndos::FormatExtraColumn(int32_t extra) const
{
    if (extra == 0)
        return std::string();
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", extra & 0x1F, (extra >> 5) & 0xF,
                  ((extra >> 9) & 0x7F) + 1980);
    return text;
}
