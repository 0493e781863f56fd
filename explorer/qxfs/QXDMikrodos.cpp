/*
 * Lists a MicroDOS disk: after the base class's own step, the first sector gives the record count,
 * and records read one after another from kCatalogueOffset become entries of m_Items. Any failed
 * read ends the listing with false.
 */
#include "qxfs/QXDMikrodos.h"

#include "qxfs/MikrodosFamily.h"

#include <algorithm>

using namespace mikrodos;

bool CQXDMikrodos::ReadCatalogue()
{
    if (!CQXDImage::ReadCatalogue())
        return false;
    if (!ReadDisk(0, m_Sector, 512))
        return false;
    // The catalogue has room for 200 records; a larger count comes from a damaged disk.
    int count = std::min<int>(GetWord(m_Sector, 0x18), kMaxRecords);
    int64_t usedBlocks = 0;
    // The loop's reads continue from this position, so the seek has to come after ReadDisk, which
    // moves it.
    if (!m_File.Seek(kCatalogueOffset))
    {
        m_nLastError = IMAGE_ERROR_SEEK;
        return false;
    }
    int records = 0;
    for (; records < count; records++)
    {
        uint8_t rec[kRecordSize];
        if (m_File.Read(rec, kRecordSize) != kRecordSize)
        {
            m_nLastError = IMAGE_ERROR_READ;
            return false;
        }
        CATALOGUE_ITEM item;
        if (rec[0] & 0x80)
        {
            item.attributes |= ITEM_ATTR_BAD;
            NameBadRecord(rec);
        }
        // A record without blocks is listed as a directory too, but takes its name from FileName.
        if (rec[kNameOffset] == 0x7F || Blocks(rec) == 0)
        {
            item.attributes |= ITEM_ATTR_DIR;
            item.kind = ITEM_KIND_DIR;
            item.name = rec[kNameOffset] == 0x7F ? DirectoryName(rec) : FileName(rec);
            item.parentDir = rec[1] & 0x7F;
            item.ownDir = rec[0] & 0x7F;
        }
        else
        {
            item.kind = ITEM_KIND_FILE;
            item.name = FileName(rec);
            item.loadAddress = Address(rec);
            item.blocks = Blocks(rec);
            usedBlocks += item.blocks;
        }
        item.length = FileLength(rec);
        item.start = Start(rec);
        m_Items.push_back(item);
    }
    // With 50 records, a size word of 800 and 300 used blocks, this gives 150 entries and 490
    // blocks.
    SetCounters(kMaxRecords - records, GetWord(m_Sector, 0x136) - usedBlocks - 10);
    return true;
}
