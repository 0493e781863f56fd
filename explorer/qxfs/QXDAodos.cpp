/*
 * Lists the files and directories of a disk whose catalogue of 24-byte records starts inside its
 * first block, and adds files to it. ListRecords alone decides where a catalogue ends, and both
 * reading and adding rely on it, so an add is judged by the same rule that later displays it. An
 * add works on an in-memory image of the catalogue area: it is planned, applied and listed again
 * there. Only then does the file's data go to disk, followed by the two catalogue copies.
 */
#include "qxfs/QXDAodos.h"

#include "qxfs/ExplorerText.h"
#include "qxfs/MikrodosFamily.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace qxd;
using namespace mikrodos;

// The size word at 0x136 counts only when it lies in 1..0x7FFF. Otherwise the image length
// decides, but never below 1600 blocks: a 409600-byte image holds 800 blocks and still yields
// 1600.
int64_t CQXDAodos::DiskBlocks(const uint8_t* sector, int64_t diskLength)
{
    int64_t size = Word(sector, 0x136);
    if (size == 0 || size >= 0x8000)
        size = std::max<int64_t>(diskLength / 512, 1600);
    return size;
}

// Stops at the header's count (capped at 200), at a record whose first four bytes are zero, or
// where the supplied records run out. With a count of 10 and zeros at record 4, items holds 0 to
// 3, read is 5 and end is 4.
LISTING CQXDAodos::ListRecords(const uint8_t* sector, const uint8_t* records, int available)
{
    LISTING listing;
    int count = std::min<int>(Word(sector, 0x18), kMaxFamilyRecords);
    int i = 0;
    for (; i < count; i++)
    {
        if (i >= available)
        {
            // The count promises a record that the caller could not supply; ending at a zero
            // record instead leaves the listing complete.
            listing.complete = false;
            break;
        }
        const uint8_t* rec = records + static_cast<size_t>(i) * kRecordSize;
        listing.read++;
        if (rec[0] == 0 && rec[1] == 0 && rec[2] == 0 && rec[3] == 0)
            break;
        listing.items.push_back(i);
    }
    listing.end = i;
    return listing;
}

bool CQXDAodos::ReadCatalogue()
{
    if (!CQXDImage::ReadCatalogue())
        return false;
    if (!ReadDisk(0, m_Sector, 512))
        return false;
    if (!m_File.Seek(kCatalogueOffset))
    {
        m_nLastError = IMAGE_ERROR_SEEK;
        return false;
    }
    std::vector<uint8_t> records(kMaxFamilyRecords * kRecordSize, 0);
    // Only the declared records are read, and the division below drops a record cut off by the
    // image's end.
    const size_t wanted = std::min<size_t>(GetWord(m_Sector, 0x18), kMaxFamilyRecords) * kRecordSize;
    const int available = static_cast<int>(m_File.Read(records.data(), wanted) / kRecordSize);
    const LISTING listing = ListRecords(m_Sector, records.data(), available);
    int used = listing.read;
    int64_t usedBlocks = 0;
    for (int index : listing.items)
    {
        uint8_t rec[kRecordSize];
        std::memcpy(rec, records.data() + static_cast<size_t>(index) * kRecordSize, kRecordSize);
        CATALOGUE_ITEM item;
        bool deleted = (rec[1] & 0x80) != 0;
        if (deleted)
        {
            item.attributes |= ITEM_ATTR_DELETED;
            // A deleted record is still listed, but its slot counts as free and its blocks are not
            // added to the used ones.
            used--;
        }
        else if (rec[0] & 0x80)
        {
            item.attributes |= ITEM_ATTR_BAD;
            NameBadRecord(rec);
        }
        item.name = FileName(rec);
        item.parentDir = rec[1] & 0x7F;
        // Zero blocks mark a directory, except in a deleted record, which is always shown as a
        // file in directory 0.
        if (Blocks(rec) != 0 || deleted)
        {
            item.kind = ITEM_KIND_FILE;
            item.loadAddress = Address(rec);
            if (deleted)
                item.parentDir = 0;
            else
            {
                if (rec[0] & 0x01)
                    item.attributes |= ITEM_ATTR_PROTECTED;
                if (rec[0] & 0x02)
                    item.attributes |= ITEM_ATTR_HIDDEN;
                item.blocks = Blocks(rec);
                usedBlocks += item.blocks;
            }
        }
        else
        {
            item.attributes |= ITEM_ATTR_DIR;
            item.kind = ITEM_KIND_DIR;
            // In a directory record the low bits of byte 0 are its own number, not the protected
            // and hidden flags they are for a file.
            item.ownDir = rec[0] & 0x7F;
        }
        item.length = FileLength(rec);
        item.start = Start(rec);
        m_Items.push_back(item);
    }
    SetCounters(kMaxFamilyRecords - used, DiskBlocks(m_Sector, m_File.Length()) - usedBlocks - kSystemBlocks);
    // The items and counters gathered so far stay set even though the call fails.
    if (!listing.complete)
    {
        m_nLastError = IMAGE_ERROR_READ;
        return false;
    }
    return true;
}

ADD_RESULT CQXDAodos::AddFile(const std::filesystem::path& hostPath, int32_t directory, bool useHeader)
{
    HOST_FILE host;
    ADD_RESULT result = BeginAdd(host, hostPath, useHeader);
    if (result != ADD_RESULT_OK)
        return result;
    std::string machineName = host.name;
    if (!host.extension.empty())
        machineName.append(".").append(host.extension);
    uint8_t rec[kRecordSize] = {};
    // Bit 7 must stay clear, since it would mark the new record as deleted.
    rec[1] = static_cast<uint8_t>(directory & 0x7F);
    qxd::StringToMachineBytes(machineName, rec + kNameOffset, kNameSize);
    // A record without blocks is a directory here, so even an empty file takes one block.
    int64_t need = std::max<int64_t>((host.length + 511) / 512, 1);
    if (need > 0xFFFF || static_cast<int64_t>(m_nBlockCount) * 512 < need * 512)
        return ADD_RESULT_NO_SPACE;
    PutWord(rec, 18, static_cast<uint32_t>(need));
    PutWord(rec, 20, static_cast<uint32_t>(host.loadAddress));
    // Only the low 16 bits fit; the block count supplies the rest. For 70000 bytes, 137 blocks and
    // the word 4464 give 137 / 128 = 1, so 65536 + 4464.
    PutWord(rec, 22, static_cast<uint32_t>(host.length));

    // Both copies of the catalogue are written: a disk too short for them takes nothing.
    std::vector<uint8_t> area(kAreaSize, 0);
    if (m_File.Length() < static_cast<int64_t>(2 * kAreaSize))
    {
        m_nLastError = IMAGE_ERROR_SEEK;
        return ADD_RESULT_FAILED;
    }
    if (!ReadDisk(0, area.data(), kAreaSize))
        return ADD_RESULT_FAILED;
    uint8_t* records = area.data() + kCatalogueOffset;
    const int slots = static_cast<int>((kAreaSize - kCatalogueOffset) / kRecordSize);
    const LISTING before = ListRecords(area.data(), records, slots);
    ADD_RULES rules;
    rules.aodos = true;
    rules.firstBlock = kSystemBlocks;
    rules.writtenBlocks = 2 * kAreaSize / 512;
    // The image's real length caps the declared size, so the 1600-block minimum cannot place data
    // past the end.
    rules.diskBlocks = std::min(DiskBlocks(area.data(), m_File.Length()), m_File.Length() / 512);
    rules.endIndex = before.end;
    ADD_PLAN plan = PlanAdd(records, GetWord(area.data(), 0x18), rec, rules);
    if (plan.result != 0)
        return plan.result;
    // The start must be set before ApplyAdd, and the check below compares the record byte for
    // byte.
    PutWord(rec, 16,
            static_cast<uint32_t>(plan.append
                                      ? plan.appendStart
                                      : Start(records + static_cast<size_t>(plan.hole) * kRecordSize)));
    // The changed catalogue is read back as the reader would before anything is written.
    std::vector<uint8_t> changed = area;
    ApplyAdd(changed.data() + kCatalogueOffset, changed.data(), rec, rules, plan);
    const LISTING after = ListRecords(changed.data(), changed.data() + kCatalogueOffset, slots);
    if (!ListingGainsOne(records, before.items, changed.data() + kCatalogueOffset, after.items, rec,
                         [](const uint8_t* r) { return (r[1] & 0x80) == 0; }))
        return ADD_RESULT_BAD_CATALOGUE;
    // Data goes first, so a failed copy leaves the catalogue on disk as it was.
    if (!CopyBlocksToImage(host, Start(rec)))
        return ADD_RESULT_FAILED;
    host.file.Close();
    if (!WriteDisk(0, changed.data(), kAreaSize) || !WriteDisk(kAreaSize, changed.data(), kAreaSize))
        return ADD_RESULT_FAILED;
    SetAddOutcome(FileName(rec), host.length);
    return ADD_RESULT_OK;
}
