/*
 * Lists an MKDOS disk, adds files to it and deletes them, working on a copy of the whole catalogue
 * area in m_Area. Each operation reads the area afresh, and a change goes back as one write of the
 * full area. Records run up to an end record, which describes the free space behind the last file;
 * deleted records keep their place and blocks until an add reuses them. AddFile takes the free
 * space from the counter set by ReadCatalogue, and neither AddFile nor DeleteItem refreshes
 * m_Items or the counters, so the catalogue has to be read before an add and again after a change.
 */
#include "qxfs/QXDMkdos.h"

#include "qxfs/ExplorerText.h"
#include "qxfs/MikrodosFamily.h"

#include <algorithm>
#include <cstring>

using namespace qxd;

using namespace mikrodos;

namespace
{
// Values of a record's first byte; an ordinary file has 0. In a directory record the same byte is
// the directory's own number.
constexpr uint8_t kStatusProtected = 1;
constexpr uint8_t kStatusLogDisk = 2;
constexpr uint8_t kStatusBad = 128;
constexpr uint8_t kStatusDeleted = 255;
} // namespace

CQXDMkdos::CQXDMkdos(const IMAGE_INFO& info) : CQXDImage(info), m_Area(kAreaSize) {}

bool CQXDMkdos::ReadArea()
{
    // Cleared first, so that a failed read leaves no records of an earlier one behind.
    std::fill(m_Area.begin(), m_Area.end(), 0);
    return ReadDisk(0, m_Area.data(), kAreaSize);
}

// A zero status alone does not mark the end, since ordinary files have it too; the name must also
// start with two zero bytes.
bool CQXDMkdos::IsEndRecord(int index)
{
    const uint8_t* rec = Record(index);
    return rec[0] == 0 && rec[kNameOffset] == 0 && rec[kNameOffset + 1] == 0;
}

int CQXDMkdos::FindEndRecord(int from)
{
    for (int i = from; i < kMaxRecords; i++)
        if (IsEndRecord(i))
            return i;
    return -1;
}

// The smaller of the image's length and the size the disk declares, in blocks; a declared 0 is
// ignored. For an image of 819200 bytes (1600 blocks), a declared 1000 gives 1000, while 0 or 2000
// gives 1600.
int64_t CQXDMkdos::DiskBlockLimit()
{
    int64_t limit = m_File.Length() / 512;
    int64_t declared = GetWord(m_Area.data(), 0x136);
    if (declared > 0 && declared < limit)
        limit = declared;
    return limit;
}

bool CQXDMkdos::IsFreeRange(int64_t start, int64_t count, int endIndex)
{
    int64_t firstFileBlock = std::max<int64_t>(kAreaBlocks, GetWord(m_Area.data(), 0x138));
    if (start < firstFileBlock || start + count > DiskBlockLimit())
        return false;
    for (int i = 0; i < endIndex; i++)
    {
        const uint8_t* rec = Record(i);
        // Deleted records, directories and empty extents occupy nothing.
        if (rec[0] == kStatusDeleted || rec[kNameOffset] == 0x7F || Extent(rec) == 0)
            continue;
        int64_t s = Start(rec);
        int64_t e = s + Extent(rec);
        // Both ranges exclude their end: against a file in blocks 100 to 104 (s = 100, e = 105), a
        // request starting at 105 is free, one starting at 104 is not.
        if (start < e && s < start + count)
            return false;
    }
    return true;
}

// The area is a parameter so that AddFile can list its changed copy before writing it. The count
// word covers neither deleted nor bad records, though both are listed on the way. With a count of
// 2 and the records file, deleted, file, deleted, the items are 0, 1 and 2, and end is 3: the last
// deleted record is not reached.
LISTING CQXDMkdos::ListRecords(const uint8_t* area)
{
    LISTING listing;
    const int count = GetWord(area, 0x18);
    int normal = 0;
    int index = 0;
    for (; normal < count && index < kMaxRecords; index++)
    {
        const uint8_t* rec = area + kCatalogueOffset + static_cast<size_t>(index) * kRecordSize;
        listing.read++;
        if (rec[0] == 0 && rec[kNameOffset] == 0)
            break;
        listing.items.push_back(index);
        if (rec[0] != kStatusDeleted && rec[0] != kStatusBad)
            normal++;
    }
    listing.end = index;
    return listing;
}

bool CQXDMkdos::ReadCatalogue()
{
    if (!CQXDImage::ReadCatalogue())
        return false;
    if (!ReadArea())
        return false;
    std::memcpy(m_Sector, m_Area.data(), 512);
    int used = 0;
    int64_t usedBlocks = 0;
    for (int index : ListRecords(m_Area.data()).items)
    {
        uint8_t rec[kRecordSize];
        // A copy, because NameBadRecord changes the record and m_Area has to keep the disk's
        // bytes.
        std::memcpy(rec, Record(index), kRecordSize);
        uint8_t status = rec[0];
        CATALOGUE_ITEM item;
        if (status == kStatusDeleted)
            item.attributes |= ITEM_ATTR_DELETED;
        else if (status == kStatusBad)
        {
            item.attributes |= ITEM_ATTR_BAD;
            NameBadRecord(rec); // a nameless bad record thereby becomes a file
            used++;
        }
        else
            used++;
        if (rec[kNameOffset] == 0x7F)
        {
            item.attributes |= ITEM_ATTR_DIR;
            item.kind = ITEM_KIND_DIR;
            item.name = DirectoryName(rec);
            item.parentDir = rec[1];
            item.ownDir = status;
        }
        else
        {
            item.name = FileName(rec);
            item.blocks = Blocks(rec);
            if (status == kStatusDeleted)
            {
                item.kind = ITEM_KIND_FILE;
                // A deleted record's second byte need not name a directory (AddFile puts 0xFF
                // there for a leftover area), so it is listed in the root.
                item.parentDir = 0;
            }
            else
            {
                item.parentDir = rec[1];
                if (status == kStatusLogDisk)
                {
                    item.attributes |= ITEM_ATTR_LOGDISK;
                    item.kind = ITEM_KIND_LOGDISK;
                }
                else
                    item.kind = ITEM_KIND_FILE;
                if (status == kStatusProtected)
                    item.attributes |= ITEM_ATTR_PROTECTED;
                usedBlocks += item.blocks;
            }
        }
        item.loadAddress = Address(rec);
        item.start = Start(rec);
        // A logical disk is measured by its blocks: 200 of them are 102400 bytes, more than a
        // 16-bit length word can hold.
        item.length = (status == kStatusLogDisk && !(item.attributes & ITEM_ATTR_DIR))
                          ? static_cast<int64_t>(Blocks(rec)) * 512
                          : FileLength(rec);
        m_Items.push_back(item);
    }
    // Deleted records count as available entries, and their blocks as free. With 1600 blocks
    // declared, files from block 20 on and 300 blocks used, 1280 are left.
    SetCounters(kMaxRecords - used, static_cast<int64_t>(GetWord(m_Area.data(), 0x136)) -
                                        GetWord(m_Area.data(), 0x138) - usedBlocks);
    return true;
}

// Works in a fixed order: build the record, check it against the catalogue, choose a place,
// prepare the changed area in memory, list that as a test, then write the data and last the area.
ADD_RESULT CQXDMkdos::AddFile(const std::filesystem::path& hostPath, int32_t directory, bool useHeader)
{
    HOST_FILE host;
    ADD_RESULT result = BeginAdd(host, hostPath, useHeader);
    if (result != ADD_RESULT_OK)
        return result;

    std::string machineName = host.name;
    if (!host.extension.empty())
        machineName.append(".").append(host.extension);
    uint8_t rec[kRecordSize] = {};
    rec[1] = static_cast<uint8_t>(directory);
    // Converted before the duplicate check, which compares names as the disk stores them.
    qxd::StringToMachineBytes(machineName, rec + kNameOffset, kNameSize);
    // Rounds up to whole blocks: 0 bytes need 0, 512 need 1, 513 need 2.
    int64_t need = (host.length + 511) / 512;
    if (need > 0xFFFF || static_cast<int64_t>(m_nBlockCount) * 512 < need * 512)
        return ADD_RESULT_NO_SPACE;
    PutWord(rec, 18, static_cast<uint32_t>(need));
    PutWord(rec, 20, static_cast<uint32_t>(host.loadAddress));
    PutWord(rec, 22, static_cast<uint32_t>(host.length));

    if (!ReadArea())
        return ADD_RESULT_FAILED;
    int endIndex = FindEndRecord(0);
    // One past the end record, so that the search for a place below reaches it.
    int scanEnd = endIndex < 0 ? kMaxRecords : endIndex + 1;
    for (int i = 0; i < scanEnd && i < kMaxRecords; i++)
    {
        const uint8_t* other = Record(i);
        // The parent directory is not compared: a name may occur only once on the whole disk,
        // whichever directory the file goes to.
        if (other[0] != kStatusDeleted && std::memcmp(other + kNameOffset, rec + kNameOffset, kNameSize) == 0)
            return ADD_RESULT_DUPLICATE;
    }

    // Every check comes before the data is written, so a refused add leaves the disk as it was.
    // No live file's data may lie in the catalogue area this add rewrites.
    const LISTING before = ListRecords(m_Area.data());
    for (int i : before.items)
    {
        const uint8_t* other = Record(i);
        if (other[0] != kStatusDeleted && other[kNameOffset] != 0x7F && Extent(other) > 0 &&
            Start(other) < kAreaBlocks)
            return ADD_RESULT_BAD_CATALOGUE;
    }
    int chosen = -1;
    // The end record's area starts behind the last file, though the record may say less
    // (a fresh disk's end record may say 0).
    int64_t endStart = endIndex >= 0 ? Start(Record(endIndex)) : 0;
    const int64_t firstFileBlock = std::max<int64_t>(kAreaBlocks, GetWord(m_Area.data(), 0x138));
    // Remembered because the end record's own block count does not apply once its start has been
    // moved.
    const bool endMoved = endIndex >= 0 && endStart < firstFileBlock;
    endStart = std::max(endStart, firstFileBlock);
    // The first deleted area that is large enough wins, not the best fitting one; the end record
    // is met last and serves when none fits.
    for (int i = 0; i < scanEnd && i < kMaxRecords; i++)
    {
        const uint8_t* candidate = Record(i);
        if (i == endIndex)
        {
            // The end record's area is only as large as the disk behind it.
            if (endStart > 0xFFFF || !IsFreeRange(endStart, need, endIndex))
                return ADD_RESULT_NO_AREA;
            // The new file takes the end record's slot, so another slot must exist for the end
            // record to move to.
            if (i + 1 >= kMaxRecords)
                return ADD_RESULT_CATALOGUE_FULL;
            chosen = i;
            break;
        }
        // An empty file takes no free area: it goes at the end, where it costs no blocks.
        if (candidate[0] == kStatusDeleted && need > 0 && Blocks(candidate) >= need &&
            IsFreeRange(Start(candidate), need, endIndex < 0 ? kMaxRecords : endIndex))
        {
            chosen = i;
            break;
        }
    }
    if (chosen < 0)
        return ADD_RESULT_CATALOGUE_FULL;
    uint8_t* place = Record(chosen);
    // A deleted area of exactly the needed size is simply replaced; a larger one leaves a rest
    // that needs a record of its own.
    bool split = chosen != endIndex && Blocks(place) > need;
    int splitEnd = -1;
    if (split)
    {
        // Splitting moves every record up to and including the end record one slot on, so the slot
        // behind it must exist.
        splitEnd = FindEndRecord(chosen + 1);
        if (splitEnd < 0 || splitEnd + 1 >= kMaxRecords)
            return ADD_RESULT_CATALOGUE_FULL;
    }

    const int64_t dataStart = chosen == endIndex ? endStart : Start(place);
    PutWord(rec, 16, static_cast<uint32_t>(dataStart));
    // The changed area, read back as the reader will, before anything is written.
    std::vector<uint8_t> changed = m_Area;
    const auto at = [&](int index)
    { return changed.data() + kCatalogueOffset + static_cast<size_t>(index) * kRecordSize; };
    uint8_t* area = changed.data();
    // A count of 0xFFFF would wrap to 0 here and list nothing, one of the cases the comparison of
    // listings below is for.
    PutWord(area, 0x18, GetWord(area, 0x18) + 1u);
    PutWord(area, 0x1A, GetWord(area, 0x1A) + static_cast<uint32_t>(need));
    if (chosen == endIndex)
    {
        // The pointer still refers to m_Area, so the old values stay readable while the copy is
        // changed.
        const int64_t oldFree = Blocks(place);
        std::memcpy(at(chosen), rec, kRecordSize);
        uint8_t* end = at(chosen + 1);
        std::memset(end, 0, kRecordSize);
        PutWord(end, 16, static_cast<uint32_t>(dataStart + need));
        // Normally the old free count less the new blocks, such as 100 - 3 = 97. After a move it
        // is measured from the disk's limit: 1600 - (20 + 3) = 1577.
        const int64_t left = endMoved ? DiskBlockLimit() - (dataStart + need) : oldFree - need;
        PutWord(end, 18, static_cast<uint32_t>(std::max<int64_t>(left, 0)));
    }
    else if (split)
    {
        uint16_t holeStart = Start(place);
        uint16_t holeBlocks = Blocks(place);
        // With the place at 3 and the end record at 7, the five records 3 to 7 move to 4 to 8,
        // which keeps their order and frees slot 3.
        std::memmove(at(chosen + 1), at(chosen), static_cast<size_t>(splitEnd - chosen + 1) * kRecordSize);
        std::memcpy(at(chosen), rec, kRecordSize);
        uint8_t* hole = at(chosen + 1);
        std::memset(hole, 0, kRecordSize);
        // The rest is recorded as a deleted file, so a later add can use it. An area of 10 blocks
        // at 100 that gives 3 away leaves a hole at 103 with 7 blocks and a length of 3584.
        hole[0] = hole[1] = 0xFF;
        std::memcpy(hole + kNameOffset, "<HOLE>", 6);
        uint32_t rest = holeBlocks - static_cast<uint32_t>(need);
        PutWord(hole, 16, holeStart + static_cast<uint32_t>(need));
        PutWord(hole, 18, rest);
        PutWord(hole, 22, rest * 512);
    }
    else
        std::memcpy(at(chosen), rec, kRecordSize);
    // A count that hides records, or one that wraps, would hide files: nothing is changed.
    if (!ListingGainsOne(Record(0), before.items, at(0), ListRecords(changed.data()).items, rec,
                         [](const uint8_t* r) { return r[0] != kStatusDeleted; }))
        return ADD_RESULT_BAD_CATALOGUE;

    // Data goes first: if the copy fails, the catalogue on the disk does not yet mention the file.
    if (!CopyBlocksToImage(host, dataStart))
        return ADD_RESULT_FAILED;
    host.file.Close();
    if (!WriteDisk(0, changed.data(), kAreaSize))
        return ADD_RESULT_FAILED;
    // Taken over only after the write succeeded, so m_Area does not run ahead of the disk.
    m_Area = std::move(changed);
    SetAddOutcome(FileName(rec), host.length);
    return ADD_RESULT_OK;
}

// Finds the record by its contents (parent, name, start, blocks and address) rather than by a
// position, and marks the first live match. Only the status byte of the record changes; its blocks
// and data stay.
bool CQXDMkdos::DeleteItem(const CATALOGUE_ITEM& item)
{
    m_nLastError = IMAGE_ERROR_NONE;
    if (m_bReadOnly)
    {
        m_nLastError = IMAGE_ERROR_READ_ONLY;
        return false;
    }
    uint8_t probe[kRecordSize] = {};
    probe[1] = static_cast<uint8_t>(item.parentDir);
    qxd::StringToMachineBytes(item.name, probe + kNameOffset, kNameSize);
    if (!ReadArea())
        return false;
    int endIndex = FindEndRecord(0);
    int limit = endIndex < 0 ? kMaxRecords : endIndex;
    for (int i = 0; i < limit; i++)
    {
        uint8_t* rec = Record(i);
        if (rec[0] == kStatusDeleted || rec[1] != probe[1] ||
            std::memcmp(rec + kNameOffset, probe + kNameOffset, kNameSize) != 0 || Start(rec) != item.start ||
            Blocks(rec) != item.blocks || Address(rec) != (item.loadAddress & 0xFFFF))
            continue;
        rec[0] = kStatusDeleted;
        uint8_t* area = m_Area.data();
        // Takes back from the two totals what AddFile adds to them.
        PutWord(area, 0x18, GetWord(area, 0x18) - 1u);
        PutWord(area, 0x1A, GetWord(area, 0x1A) - static_cast<uint32_t>(item.blocks));
        return WriteDisk(0, m_Area.data(), kAreaSize);
    }
    // No live record matches, for example because the item is already deleted; the last error
    // stays at none.
    return false;
}
