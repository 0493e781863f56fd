/*
 * Lists and extends a MicroDOS-family catalogue whose place, size and version come from words in
 * the disk's first sector. Reading and adding share ReadLayout and ListRecords, so an add works on
 * the same records that a listing shows. An add plans and applies its change on copies in memory,
 * lists the changed copy again, and only then touches the disk. The file's blocks are written
 * before the catalogue, so a failed copy leaves the catalogue on disk as it was.
 */
#include "qxfs/QXDNord.h"

#include "qxfs/ExplorerText.h"
#include "qxfs/MikrodosFamily.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace qxd;
using namespace mikrodos;

CQXDNord::LAYOUT CQXDNord::ReadLayout(const uint8_t* sector, int64_t diskLength)
{
    LAYOUT l;
    l.version3 = sector[0x0A] == '3';
    l.layout = Word(sector, 0x24);
    int64_t size = Word(sector, 0x136);
    // A stored size of zero or from 0x8000 up is not used; the word at 0x22 picks 1600, 800 or 400
    // blocks instead. With any other code there the number read is kept.
    if (size == 0 || size >= 0x8000)
    {
        switch (Word(sector, 0x22))
        {
        case 0:
            size = 1600;
            break;
        case 1:
        case 2:
            size = 800;
            break;
        case 3:
            size = 400;
            break;
        default:
            break;
        }
    }
    int64_t imageBlocks = diskLength / 512;
    // A nonzero word at 0x16 makes the image length alone decide. Otherwise the larger figure
    // wins: a stored 1600 with an image of 400 blocks gives 1600, so diskBlocks can lie past the
    // image's end.
    l.diskBlocks = Word(sector, 0x16) != 0 ? imageBlocks : std::max(size, imageBlocks);
    switch (l.layout)
    {
    case 0:
    case 1:
        l.systemBlocks = l.version3 ? 20 : 10;
        break;
    case 2:
        // 0x1540 is 5120 + 0x140: the usual record offset, but inside the second ten-sector area.
        l.catalogueOffset = 0x1540;
        l.systemBlocks = 20;
        break;
    case 3:
        l.systemBlocks = 20;
        break;
    default:
        l.systemBlocks = 0;
        break;
    }
    return l;
}

LISTING CQXDNord::ListRecords(const uint8_t* sector, const uint8_t* records, int available)
{
    LISTING listing;
    const bool version3 = sector[0x0A] == '3';
    int toRead = Word(sector, 0x18);
    int i = 0;
    for (; i < toRead && i < kMaxRecords; i++)
    {
        // Running out of whole records marks the listing incomplete but keeps the items already
        // gathered.
        if (i >= available)
        {
            listing.complete = false;
            break;
        }
        const uint8_t* rec = records + static_cast<size_t>(i) * kRecordSize;
        listing.read++;
        uint8_t status = rec[0];
        if (status == 0 && rec[kNameOffset] == 0)
            break;
        // Status 0xFF alone is an ordinary deleted record; it ends the list only when the words at
        // 18, 20 and 22 are all 0xFFFF too.
        if (status == 0xFF && Word(rec, 18) == 0xFFFF && Word(rec, 20) == 0xFFFF && Word(rec, 22) == 0xFFFF)
            break;
        listing.items.push_back(i);
        // Version 3 counts live records only: each deleted one met means one more to read.
        if (rec[kNameOffset] != 0x7F && (status & 0x80) && version3)
            toRead++;
    }
    // The index where reading stopped, which AddFile passes on as the end of the list. For version
    // 3, a count of 3 with one deleted record among the first three reads four records and gives
    // 4, if no end mark comes earlier.
    listing.end = i;
    return listing;
}

bool CQXDNord::ReadCatalogue()
{
    if (!CQXDImage::ReadCatalogue())
        return false;
    if (!ReadDisk(0, m_Sector, 512))
        return false;
    LAYOUT layout = ReadLayout(m_Sector, m_File.Length());
    if (!m_File.Seek(layout.catalogueOffset))
    {
        m_nLastError = IMAGE_ERROR_SEEK;
        return false;
    }
    std::vector<uint8_t> records(static_cast<size_t>(kMaxRecords) * kRecordSize, 0);
    // A short read is rounded down to whole records, so 50 bytes count as 2.
    const int available = static_cast<int>(m_File.Read(records.data(), records.size()) / kRecordSize);
    const LISTING listing = ListRecords(m_Sector, records.data(), available);
    int used = 0;
    int64_t usedBlocks = 0;
    for (int index : listing.items)
    {
        uint8_t rec[kRecordSize];
        std::memcpy(rec, records.data() + static_cast<size_t>(index) * kRecordSize, kRecordSize);
        uint8_t status = rec[0];
        CATALOGUE_ITEM item;
        used++;
        bool logDisk = false;
        // Tested before the deleted bit, because a directory keeps its own number in the status
        // byte and that number may have 0x80 set.
        if (rec[kNameOffset] == 0x7F)
        {
            item.attributes = ITEM_ATTR_DIR;
            item.kind = ITEM_KIND_DIR;
            item.name = DirectoryName(rec);
            item.parentDir = rec[1];
            item.ownDir = status;
        }
        else if (status & 0x80)
        {
            item.attributes = ITEM_ATTR_DELETED;
            // Takes back the count made above: deleted records are listed, under directory 1, but
            // use up neither a record nor blocks in the counters.
            used--;
            item.kind = ITEM_KIND_FILE;
            item.parentDir = 1;
            item.loadAddress = Address(rec);
            item.name = FileName(rec);
        }
        else
        {
            if (status == 2)
            {
                item.attributes |= ITEM_ATTR_BAD;
                NameBadRecord(rec);
            }
            // Status 2 shares no bit with this mask, so a bad record is not shown as protected for
            // that status.
            if (status & 0x4D)
                item.attributes |= ITEM_ATTR_PROTECTED;
            item.name = FileName(rec);
            logDisk = rec[kNameOffset + 1] == ':' && rec[kNameOffset] >= 'A' && rec[kNameOffset] <= 'Z';
            if (logDisk)
            {
                item.attributes |= ITEM_ATTR_LOGDISK;
                item.kind = ITEM_KIND_LOGDISK;
            }
            else
                item.kind = ITEM_KIND_FILE;
            item.parentDir = rec[1];
            item.loadAddress = Address(rec);
            item.blocks = Blocks(rec);
            usedBlocks += item.blocks;
        }
        item.start = Start(rec);
        // A logical disk's length comes from its block count, so 100 blocks give 51200 bytes;
        // other records use the length worked out from the record itself.
        item.length = logDisk ? static_cast<int64_t>(Blocks(rec)) * 512 : FileLength(rec);
        m_Items.push_back(item);
    }
    // Set before the completeness test, so a cut catalogue returns false with its items and
    // counters already in place.
    SetCounters(kMaxFamilyRecords - used, layout.diskBlocks - layout.systemBlocks - usedBlocks);
    if (!listing.complete)
    {
        m_nLastError = IMAGE_ERROR_READ;
        return false;
    }
    return true;
}

ADD_RESULT CQXDNord::AddFile(const std::filesystem::path& hostPath, int32_t directory, bool useHeader)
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
    qxd::StringToMachineBytes(machineName, rec + kNameOffset, kNameSize);
    // Rounds up to whole blocks: 513 bytes need 2, an empty file needs 0. The count must also fit
    // the record's 16-bit word.
    int64_t need = (host.length + 511) / 512;
    if (need > 0xFFFF || static_cast<int64_t>(m_nBlockCount) * 512 < need * 512)
        return ADD_RESULT_NO_SPACE;
    PutWord(rec, 18, static_cast<uint32_t>(need));
    PutWord(rec, 20, static_cast<uint32_t>(host.loadAddress));
    PutWord(rec, 22, static_cast<uint32_t>(host.length));

    // Sectors 0-9 hold the header words; with layout 2 the records the reader lists are
    // those at 0x1540, so the add works on (and writes back) that copy.
    std::vector<uint8_t> area(kAreaSize, 0);
    if (!ReadDisk(0, area.data(), kAreaSize))
        return ADD_RESULT_FAILED;
    LAYOUT layout = ReadLayout(area.data(), m_File.Length());
    // True for layout 3 and for higher layouts with bit 1 set, such as 6 and 7, but not 4 or 5.
    // Layout 2 is handled apart, since its two areas are not copies of each other.
    const bool secondCopy = layout.layout == 3 || (layout.layout > 3 && (layout.layout & 2));
    std::vector<uint8_t> second;
    if (layout.layout == 2)
    {
        second.assign(kAreaSize, 0);
        if (!ReadDisk(kAreaSize, second.data(), kAreaSize))
            return ADD_RESULT_FAILED;
    }
    else if (secondCopy && m_File.Length() < static_cast<int64_t>(2 * kAreaSize))
    {
        // Where the second copy goes the disk must hold it, or nothing is written.
        m_nLastError = IMAGE_ERROR_SEEK;
        return ADD_RESULT_FAILED;
    }
    uint8_t* records = (layout.layout == 2 ? second.data() : area.data()) + kCatalogueOffset;
    const LISTING before = ListRecords(area.data(), records, kMaxRecords);
    ADD_RULES rules;
    rules.version3 = layout.version3;
    rules.firstBlock = layout.systemBlocks;
    // 20 blocks when both areas get written, 10 when only the first does.
    rules.writtenBlocks = (layout.layout == 2 || secondCopy ? 2 : 1) * kAreaSize / 512;
    // Capped at the image's real length, because ReadLayout may report a larger disk.
    rules.diskBlocks = std::min(layout.diskBlocks, m_File.Length() / 512);
    rules.maxRecords = kMaxRecords;
    rules.endIndex = before.end;
    ADD_PLAN plan = PlanAdd(records, GetWord(area.data(), 0x18), rec, rules);
    if (plan.result != 0)
        return plan.result;
    // A reused record keeps the start block of the hole it fills; an appended one gets the planned
    // start. This has to be set before ApplyAdd is given the record.
    PutWord(rec, 16,
            static_cast<uint32_t>(plan.append
                                      ? plan.appendStart
                                      : Start(records + static_cast<size_t>(plan.hole) * kRecordSize)));
    // The changed catalogue is read back as the reader would before anything is written.
    std::vector<uint8_t> changedArea = area;
    std::vector<uint8_t> changedSecond = second;
    uint8_t* changed = (layout.layout == 2 ? changedSecond.data() : changedArea.data()) + kCatalogueOffset;
    // The header area is passed separately because with layout 2 the count word and the records
    // lie in different buffers.
    ApplyAdd(changed, changedArea.data(), rec, rules, plan);
    const LISTING after = ListRecords(changedArea.data(), changed, kMaxRecords);
    // The test for a live record checks the directory mark first, as the reader does, so a
    // directory numbered 0x80 or higher still counts as live.
    if (!ListingGainsOne(records, before.items, changed, after.items, rec,
                         [](const uint8_t* r) { return r[kNameOffset] == 0x7F || !(r[0] & 0x80); }))
        return ADD_RESULT_BAD_CATALOGUE;
    if (!CopyBlocksToImage(host, Start(rec)))
        return ADD_RESULT_FAILED;
    host.file.Close();

    bool ok;
    // With layout 2 only the first sector of the first area is written back; the changed records
    // all lie in the second area.
    if (layout.layout == 2)
        ok = WriteDisk(0, changedArea.data(), 512) && WriteDisk(kAreaSize, changedSecond.data(), kAreaSize);
    else
    {
        // The reader's copy in sectors 0-9 always; the second copy where the layout keeps one.
        ok = WriteDisk(0, changedArea.data(), kAreaSize);
        if (ok && secondCopy)
            ok = WriteDisk(kAreaSize, changedArea.data(), kAreaSize);
    }
    if (!ok)
        return ADD_RESULT_FAILED;
    SetAddOutcome(FileName(rec), host.length);
    return ADD_RESULT_OK;
}
