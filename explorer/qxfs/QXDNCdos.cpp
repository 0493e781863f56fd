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

int CQXDNCdos::ExtractFile(const CATALOGUE_ITEM& item, bool useHeader, bool writeLog)
{
    m_nLastError = IMAGE_ERROR_NONE;
    if (item.attributes & ITEM_ATTR_DIR)
        return 1;
    // Unit by unit in rising order, so the walk ends within the map.
    int cursor = 0;
    bool first = true;
    int64_t left = 0; // bytes of the current unit not yet read
    return ExtractWith(item, useHeader, writeLog,
                       [&](uint8_t* buffer, size_t count) -> size_t
                       {
                           size_t done = 0;
                           while (done < count)
                           {
                               if (left == 0)
                               {
                                   cursor = first ? FirstUnit(item.start) : NextUnit(cursor);
                                   first = false;
                                   if (cursor == 0)
                                       break;
                                   if (!m_File.Seek(cursor * kUnit))
                                   {
                                       m_nLastError = IMAGE_ERROR_SEEK;
                                       break;
                                   }
                                   left = kUnit;
                               }
                               size_t want = static_cast<size_t>(std::min<int64_t>(left, count - done));
                               size_t got = m_File.Read(buffer + done, want);
                               done += got;
                               left -= static_cast<int64_t>(got);
                               if (got < want)
                               {
                                   m_nLastError = IMAGE_ERROR_READ;
                                   break;
                               }
                           }
                           return done;
                       });
}

bool CQXDNCdos::PositionAtCursor()
{
    m_nUnitLeft = kUnit;
    if (m_nCursor == 0)
    {
        m_nReadPos = -1;
        return true;
    }
    m_nReadPos = m_nCursor * kUnit;
    if (!m_File.Seek(m_nReadPos))
    {
        m_nLastError = IMAGE_ERROR_SEEK;
        return false;
    }
    return true;
}

bool CQXDNCdos::SeekToFileStart(const CATALOGUE_ITEM& item)
{
    m_nCursor = FirstUnit(item.start);
    return PositionAtCursor();
}

int64_t CQXDNCdos::SeekInFile(int64_t offset)
{
    // An offset of exactly one unit is the first byte of the file's next unit.
    while (offset >= kUnit && m_nCursor != 0)
    {
        m_nCursor = NextUnit(m_nCursor);
        m_nReadTotal -= kUnit;
        offset -= kUnit;
    }
    if (!PositionAtCursor() || m_nCursor == 0 || !m_File.Seek(m_nReadPos + offset))
        m_nLastError = IMAGE_ERROR_SEEK;
    m_nUnitLeft -= offset;
    return m_nReadTotal - offset;
}

uint8_t CQXDNCdos::ReadByte(int64_t& remaining)
{
    if (m_nCursor == 0)
    {
        // The file has no more units: nothing further belongs to it.
        m_nLastError = IMAGE_ERROR_READ;
        remaining -= 1;
        return 0;
    }
    uint8_t b = CQXDImage::ReadByte(remaining);
    if (--m_nUnitLeft <= 0)
    {
        m_nCursor = NextUnit(m_nCursor);
        PositionAtCursor();
    }
    return b;
}

uint16_t CQXDNCdos::ReadWord(int64_t& remaining)
{
    uint8_t lo = ReadByte(remaining);
    uint8_t hi = ReadByte(remaining);
    return static_cast<uint16_t>(lo | (hi << 8));
}
