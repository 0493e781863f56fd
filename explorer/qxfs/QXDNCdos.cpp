#include "qxfs/QXDNCdos.h"

#include "qxfs/ExplorerText.h"

#include <algorithm>

using namespace qxd;

namespace
{
constexpr int64_t kMapOffset = 512;
constexpr size_t kRecordSize = 22;
} // namespace

CQXDNCdos::CQXDNCdos(const IMAGE_INFO& info) : CQXDImage(info), m_Map(kMapSize, 0) {}

int CQXDNCdos::FirstUnit(int fileNumber) const
{
    for (size_t i = 1; i < m_Map.size(); i++)
        if ((m_Map[i] & 0x7F) == fileNumber)
            return static_cast<int>(i);
    return 0;
}

int CQXDNCdos::NextUnit(int unit) const
{
    if (unit <= 0 || static_cast<size_t>(unit) >= m_Map.size())
        return 0;
    int owner = m_Map[static_cast<size_t>(unit)] & 0x7F;
    for (size_t i = static_cast<size_t>(unit) + 1; i < m_Map.size(); i++)
        if ((m_Map[i] & 0x7F) == owner)
            return static_cast<int>(i);
    return 0;
}

bool CQXDNCdos::ReadCatalogue()
{
    if (!CQXDImage::ReadCatalogue())
        return false;
    std::fill(m_Map.begin(), m_Map.end(), 0);
    uint8_t rec[kRecordSize];
    if (!ReadDisk(kMapOffset, m_Map.data(), kMapSize))
        return false;
    if (m_File.Read(rec, kRecordSize) != kRecordSize)
    {
        m_nLastError = IMAGE_ERROR_READ;
        return false;
    }
    int fileNumber = 2;
    int64_t usedBlocks = 0;
    // A catalogue that does not end before the numbers run out is cut there.
    for (; fileNumber <= kLastFileNumber; fileNumber++)
    {
        if (m_File.Read(rec, kRecordSize) != kRecordSize)
        {
            m_nLastError = IMAGE_ERROR_READ;
            return false;
        }
        if (rec[0] == 0)
            break;
        CATALOGUE_ITEM item;
        if (rec[12] == '.')
            item.name =
                TrimBlanks(MachineNameToString(rec, 12)) + TrimBlanks(MachineNameToString(rec + 12, 4));
        else
            item.name = TrimBlanks(MachineNameToString(rec, 16));
        item.kind = ITEM_KIND_FILE;
        item.loadAddress = GetWord(rec, 16);
        item.length = GetWord(rec, 18);
        item.blocks = static_cast<int32_t>((item.length + 511) / 512);
        usedBlocks += item.blocks;
        item.start = fileNumber;
        if (m_Map[static_cast<size_t>(FirstUnit(fileNumber))] & 0x80)
            item.attributes |= ITEM_ATTR_PROTECTED;
        m_Items.push_back(item);
    }
    SetCounters(125 - fileNumber, 1592 - usedBlocks);
    return true;
}

bool CQXDNCdos::ExtractFile(const CATALOGUE_ITEM& item, bool useHeader, bool writeLog)
{
    m_nLastError = IMAGE_ERROR_NONE;
    if (item.attributes & ITEM_ATTR_DIR)
        return true;
    // Unit by unit in rising order (so the walk ends within the map), as the sequential
    // read goes.
    m_nFileNumber = item.start;
    m_nCursor = 0;
    m_nUnitLeft = 0;
    return ExtractWith(item, useHeader, writeLog,
                       [&](uint8_t* buffer, size_t count) -> size_t
                       {
                           size_t done = 0;
                           while (done < count)
                           {
                               if (m_nUnitLeft <= 0 && !EnterNextUnit())
                                   break;
                               size_t want =
                                   static_cast<size_t>(std::min<int64_t>(m_nUnitLeft, count - done));
                               size_t got = m_File.Read(buffer + done, want);
                               done += got;
                               m_nUnitLeft -= static_cast<int64_t>(got);
                               if (got < want)
                               {
                                   m_nLastError = IMAGE_ERROR_READ;
                                   break;
                               }
                           }
                           return done;
                       });
}

bool CQXDNCdos::EnterNextUnit()
{
    const int next = m_nCursor == 0 ? FirstUnit(m_nFileNumber) : NextUnit(m_nCursor);
    if (next == 0)
    {
        // The file has no more units: nothing further belongs to it.
        m_nLastError = IMAGE_ERROR_CHAIN_END;
        m_nUnitLeft = 0;
        m_nReadPos = -1;
        return false;
    }
    m_nCursor = next;
    m_nUnitLeft = kUnit;
    m_nReadPos = m_nCursor * kUnit;
    if (!m_File.Seek(m_nReadPos))
    {
        m_nLastError = IMAGE_ERROR_SEEK;
        m_nUnitLeft = 0;
        return false;
    }
    return true;
}

bool CQXDNCdos::SeekToFileStart(const CATALOGUE_ITEM& item)
{
    m_nFileNumber = item.start;
    m_nCursor = 0;
    m_nUnitLeft = 0;
    if (item.length <= 0)
        return true;
    // A file without units is no failure to position: its reads find nothing.
    // (The error tells the two apart.)
    (void)EnterNextUnit();
    return m_nLastError != IMAGE_ERROR_SEEK;
}

int64_t CQXDNCdos::SeekInFile(int64_t offset)
{
    // The offset counts from the file's first byte; an offset of exactly one unit is the
    // first byte of the file's next unit.
    m_nCursor = 0;
    int64_t within = offset;
    bool entered = EnterNextUnit();
    while (entered && within >= kUnit)
    {
        entered = EnterNextUnit();
        m_nReadTotal -= kUnit;
        within -= kUnit;
    }
    if (!entered || !m_File.Seek(m_nReadPos + within))
        m_nLastError = m_nLastError != IMAGE_ERROR_NONE ? m_nLastError : IMAGE_ERROR_SEEK;
    m_nUnitLeft -= within;
    return m_nReadTotal - within;
}

uint8_t CQXDNCdos::ReadByte(int64_t& remaining)
{
    // The next unit is entered only when a byte of it is wanted, so the last byte of a
    // unit is had even where the image ends behind it.
    if (m_nUnitLeft <= 0 && !EnterNextUnit())
    {
        remaining -= 1;
        return 0;
    }
    uint8_t b = CQXDImage::ReadByte(remaining);
    m_nUnitLeft--;
    return b;
}

uint16_t CQXDNCdos::ReadWord(int64_t& remaining)
{
    uint8_t lo = ReadByte(remaining);
    uint8_t hi = ReadByte(remaining);
    return static_cast<uint16_t>(lo | (hi << 8));
}
