/*
 * Lists a CSIDOS3 disk and adds host files to it, working on a catalogue of 200 records of 20
 * bytes. ReadCatalogue turns the records into m_Items and sets the free counts and m_nDiskBlocks,
 * which AddFile relies on, so it has to run first. AddFile loads the raw records again, picks an
 * area, edits a copy in memory, then writes the file's data and last the catalogue. It leaves
 * m_Items and the counts as they were, so the catalogue must be read again to show the new file.
 */
#include "qxfs/QXDCsidos3.h"

#include "qxfs/ExplorerStrings.h"
#include "qxfs/ExplorerText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace qxd;

namespace
{
// Status 0 ends the catalogue, and 1 to 200 give the number of the holding directory plus one, so
// these markers lie above that range.
constexpr uint8_t kStatusBad = 201;
constexpr uint8_t kStatusDropped = 202;
constexpr uint8_t kStatusFree = 254;
constexpr uint8_t kStatusDeleted = 255;

uint16_t Word(const uint8_t* p, size_t offset)
{
    return static_cast<uint16_t>(p[offset] | (p[offset + 1] << 8));
}

void PutWord(uint8_t* p, size_t offset, uint32_t value)
{
    p[offset] = static_cast<uint8_t>(value);
    p[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Bytes, or whole blocks with byte 13 bit 7 set for sizes of 64 KB and more.
int64_t SizeInBytes(const uint8_t* rec)
{
    return (rec[13] & 0x80) ? static_cast<int64_t>(Word(rec, 18)) * 512 : Word(rec, 18);
}

// Bit 7 of byte 13 selects the unit and the other seven bits are kept. 70000 bytes are stored as
// 137 blocks and read back as 70144, so the exact length is lost from 64 KB on.
void SetSize(uint8_t* rec, int64_t bytes)
{
    if (bytes < 0x10000)
    {
        rec[13] &= 0x7F;
        PutWord(rec, 18, static_cast<uint32_t>(bytes));
    }
    else
    {
        rec[13] |= 0x80;
        PutWord(rec, 18, static_cast<uint32_t>((bytes + 511) / 512));
    }
}

// A directory is known only by its zero start, load address and size. A file added here starts at
// block 10 or later, so even an empty one is not taken for a directory.
bool IsDirectory(const uint8_t* rec)
{
    return Word(rec, 14) == 0 && Word(rec, 16) == 0 && Word(rec, 18) == 0;
}
} // namespace

bool CQXDCsidos3::ReadCatalogue()
{
    if (!CQXDImage::ReadCatalogue())
        return false;
    if (!m_File.Seek(kCatalogueOffset))
    {
        m_nLastError = IMAGE_ERROR_SEEK;
        return false;
    }
    int used = 0;
    int64_t usedBlocks = 0;
    bool ended = false;
    for (int sector = 0; sector < kSectors && !ended; sector++)
    {
        // Header and records are read in sequence without seeking: 12 + 25 * 20 = 512 bytes, so
        // each pass must consume a whole sector.
        if (m_File.Read(m_Sector, 12) != 12)
        {
            m_nLastError = IMAGE_ERROR_READ;
            return false;
        }
        if (sector == 0)
            m_nDiskBlocks = GetWord(m_Sector, 2);
        for (int r = 0; r < kRecordsPerSector; r++)
        {
            uint8_t rec[kRecordSize];
            if (m_File.Read(rec, kRecordSize) != kRecordSize)
            {
                m_nLastError = IMAGE_ERROR_READ;
                return false;
            }
            uint8_t status = rec[0];
            if (status == 0)
            {
                ended = true;
                break;
            }
            if (status == kStatusDropped || status == kStatusFree)
                continue;
            used++;
            CATALOGUE_ITEM item;
            // Status 1 is the root, directory 0. A directory whose byte 13 is 3 gets ownDir 2,
            // which matches the parentDir of entries with status 3.
            item.parentDir = status <= 200 ? status - 1 : 0;
            if (status == kStatusBad)
            {
                item.attributes |= ITEM_ATTR_BAD;
                // Only the local copy of the record gets this name; the disk is not changed.
                if (TrimBlanks(MachineNameToString(rec + 2, 8)).empty())
                    std::memcpy(rec + 2, "BAD", 3);
            }
            bool deleted = status == kStatusDeleted;
            if (deleted)
            {
                item.attributes |= ITEM_ATTR_DELETED;
                // A deleted file is still listed, but its slot counts as free and its blocks are
                // left out of usedBlocks below.
                used--;
            }
            if (!IsDirectory(rec))
            {
                item.kind = ITEM_KIND_FILE;
                item.name = TrimBlanks(MachineNameToString(rec + 2, 8));
                std::string ext = TrimBlanks(MachineNameToString(rec + 10, 3));
                if (!ext.empty())
                    item.name.append(".").append(ext);
                item.extra = rec[13] & 0x7F;
            }
            else
            {
                item.attributes |= ITEM_ATTR_DIR;
                item.kind = ITEM_KIND_DIR;
                item.name = TrimBlanks(MachineNameToString(rec + 2, 11));
                item.ownDir = rec[13] - 1;
            }
            if (rec[1] & 0x80)
                item.attributes |= ITEM_ATTR_PROTECTED;
            item.loadAddress = Word(rec, 16);
            item.length = SizeInBytes(rec);
            item.start = Word(rec, 14);
            if (!deleted && item.length > 0 && !(item.attributes & ITEM_ATTR_DIR))
            {
                item.blocks = static_cast<int32_t>((item.length + 511) / 512);
                usedBlocks += item.blocks;
            }
            m_Items.push_back(item);
        }
    }
    SetCounters(kSlots - used, m_nDiskBlocks - usedBlocks - kSystemBlocks);
    return true;
}

int CQXDCsidos3::ReadCsidosCatalogue(std::vector<uint8_t>& slots)
{
    // The zero fill matters: records are packed to the front, and the first zero status behind
    // them marks the end for AddFile and for the written catalogue.
    slots.assign(kSlots * kRecordSize, 0);
    if (!m_File.Seek(kCatalogueOffset))
    {
        m_nLastError = IMAGE_ERROR_SEEK;
        return -1;
    }
    int next = 0;
    for (int sector = 0; sector < kSectors; sector++)
    {
        if (!m_File.Skip(12))
        {
            m_nLastError = IMAGE_ERROR_SEEK;
            return -1;
        }
        for (int r = 0; r < kRecordsPerSector; r++)
        {
            uint8_t rec[kRecordSize];
            if (m_File.Read(rec, kRecordSize) != kRecordSize)
            {
                m_nLastError = IMAGE_ERROR_READ;
                return -1;
            }
            if (rec[0] == 0)
                return 0;
            if (rec[0] == kStatusDropped)
                continue;
            std::memcpy(slots.data() + static_cast<size_t>(next++) * kRecordSize, rec, kRecordSize);
        }
    }
    return 0;
}

// Each sector takes 500 bytes behind its 12-byte header, which stays untouched. Sector 1, for
// example, takes slots 25 to 49 at byte 1024 + 512 + 12 = 1548.
int CQXDCsidos3::WriteCsidosCatalogue(const std::vector<uint8_t>& slots)
{
    for (int sector = 0; sector < kSectors; sector++)
    {
        int64_t position = kCatalogueOffset + static_cast<int64_t>(sector) * 512 + 12;
        if (!WriteDisk(position, slots.data() + static_cast<size_t>(sector) * kRecordsPerSector * kRecordSize,
                       kRecordsPerSector * kRecordSize))
            return -1;
    }
    return 0;
}

ADD_RESULT CQXDCsidos3::AddFile(const std::filesystem::path& hostPath, int32_t directory, bool useHeader)
{
    HOST_FILE host;
    ADD_RESULT result = BeginAdd(host, hostPath, useHeader);
    if (result != ADD_RESULT_OK)
        return result;
    // Status 201 and above mean bad, hidden, free or deleted: a directory numbered 200 or
    // more cannot hold entries.
    if (directory < 0 || directory >= 200)
        return ADD_RESULT_FAILED;
    uint8_t rec[kRecordSize] = {};
    rec[0] = static_cast<uint8_t>(directory + 1);
    qxd::StringToMachineBytes(host.name, rec + 2, 8);
    qxd::StringToMachineBytes(host.extension, rec + 10, 3);
    // This must come before SetSize, which sets or clears bit 7 of the same byte.
    // FormatExtraColumn shows 0x24 as "QX11; 2:4".
    rec[13] = 0x24;
    PutWord(rec, 16, static_cast<uint32_t>(host.loadAddress));
    int64_t blocksNeeded = (host.length + 511) / 512;
    // The size word can hold at most 0xFFFF blocks. The free count covers the whole disk, so
    // passing this test does not yet mean that one contiguous area is large enough.
    if (blocksNeeded > 0xFFFF || static_cast<int64_t>(m_nBlockCount) * 512 < blocksNeeded * 512)
        return ADD_RESULT_NO_SPACE;
    SetSize(rec, host.length);

    std::vector<uint8_t> slots;
    if (ReadCsidosCatalogue(slots) != 0)
        return ADD_RESULT_FAILED;
    const auto slot = [&](int i) { return slots.data() + static_cast<size_t>(i) * kRecordSize; };
    int last = 0;
    while (last < kSlots && slot(last)[0] != 0)
        last++;
    // The status byte is not compared, so a name counts as taken whichever directory holds it.
    for (int i = 0; i < last; i++)
    {
        const uint8_t* other = slot(i);
        bool same = true;
        for (int k = 0; k < 11 && same; k++)
        {
            same = other[2 + k] == rec[2 + k];
            if (rec[2 + k] == 0)
                break;
        }
        if (same)
            return ADD_RESULT_DUPLICATE;
    }

    // The free area must lie on the disk, past the catalogue, clear of every live file's
    // data; and no live file may lie where the catalogue is rewritten.
    int64_t diskBlocks = m_File.Length() / 512;
    // The smaller of the declared size and the image's real length is the limit; a declared size
    // of 0 leaves the length alone to decide.
    int64_t declared = m_nDiskBlocks;
    if (declared > 0 && declared < diskBlocks)
        diskBlocks = declared;
    const auto holdsLiveData = [&](const uint8_t* other)
    {
        uint8_t st = other[0];
        return st != kStatusFree && st != kStatusDeleted && st != kStatusDropped && !IsDirectory(other);
    };
    const auto extent = [](const uint8_t* other) { return (SizeInBytes(other) + 511) / 512; };
    // Free and deleted areas push this end forward too, so an appended file starts behind every
    // recorded area, not just behind the live ones.
    int64_t behindLast = kSystemBlocks;
    for (int i = 0; i < last; i++)
    {
        const uint8_t* other = slot(i);
        if (IsDirectory(other) || extent(other) == 0)
            continue;
        behindLast = std::max<int64_t>(behindLast, Word(other, 14) + extent(other));
        if (holdsLiveData(other) && Word(other, 14) < kSystemBlocks)
            return ADD_RESULT_BAD_CATALOGUE;
    }
    const auto isFree = [&](int64_t start)
    {
        if (start < kSystemBlocks || start + blocksNeeded > diskBlocks)
            return false;
        for (int i = 0; i < last; i++)
        {
            const uint8_t* other = slot(i);
            if (!holdsLiveData(other))
                continue;
            int64_t os = Word(other, 14);
            int64_t ob = extent(other);
            // Both ranges exclude their end, so neighbours may touch: 5 blocks from 20 do not
            // clash with a file starting at 25.
            if (start < os + ob && os < start + blocksNeeded)
                return false;
        }
        return true;
    };
    const auto fits = [&](const uint8_t* area)
    {
        // The size word is compared in the area's own unit, blocks if bit 7 is set and bytes
        // otherwise. isFree then checks the whole blocks, since the catalogue's word alone does
        // not prove the area unused.
        int64_t have = Word(area, 18);
        int64_t want = (area[13] & 0x80) ? blocksNeeded : host.length;
        return have >= want && isFree(Word(area, 14));
    };
    // The first area that fits is taken, not the smallest. Deleted files are tried only after all
    // free areas, so their data is reused only when no free area will do.
    int hole = -1;
    for (int i = 0; i < last && hole < 0; i++)
        if (slot(i)[0] == kStatusFree && fits(slot(i)))
            hole = i;
    for (int i = 0; i < last && hole < 0; i++)
        if (slot(i)[0] == kStatusDeleted && fits(slot(i)))
            hole = i;
    // No free area fits: the space behind the last file, which the free count counts too.
    const bool append = hole < 0;
    if (append)
    {
        if (last >= kSlots)
            return ADD_RESULT_CATALOGUE_FULL;
        if (!isFree(behindLast))
            return ADD_RESULT_NO_AREA;
        hole = last;
    }
    const uint16_t holeStart = static_cast<uint16_t>(append ? behindLast : Word(slot(hole), 14));
    // The file takes whole blocks, so what is left of the area is its size less those.
    const int64_t restBytes = append ? 0 : SizeInBytes(slot(hole)) - blocksNeeded * 512;
    const bool split = restBytes > 0;
    // A split needs one more record than before, so it is refused once 199 slots are in use.
    if (split && (last == 0 || last >= kSlots - 1))
        return ADD_RESULT_CATALOGUE_FULL;

    PutWord(rec, 14, holeStart);
    std::vector<uint8_t> changed = slots;
    const auto changedSlot = [&](int i) { return changed.data() + static_cast<size_t>(i) * kRecordSize; };
    if (split)
    {
        // Records from the hole on move up one slot, overlapping themselves, which is why memmove
        // is used. The new file takes the hole's slot and the remainder follows it as a free area.
        std::memmove(changedSlot(hole + 1), changedSlot(hole),
                     static_cast<size_t>(last - hole) * kRecordSize);
        std::memcpy(changedSlot(hole), rec, kRecordSize);
        uint8_t* rest = changedSlot(hole + 1);
        std::memset(rest, 0, kRecordSize);
        rest[0] = kStatusFree;
        PutWord(rest, 14, holeStart + static_cast<uint32_t>(blocksNeeded));
        SetSize(rest, restBytes);
    }
    else
        std::memcpy(changedSlot(hole), rec, kRecordSize);
    // The rewritten catalogue lists what it listed before and the new file, nothing less.
    const auto listed = [](const std::vector<uint8_t>& buffer)
    {
        std::vector<std::vector<uint8_t>> live;
        for (int i = 0; i < kSlots; i++)
        {
            const uint8_t* r = buffer.data() + static_cast<size_t>(i) * kRecordSize;
            if (r[0] == 0)
                break;
            if (r[0] != kStatusFree && r[0] != kStatusDropped && r[0] != kStatusDeleted)
                live.emplace_back(r, r + kRecordSize);
        }
        // Sorting makes the comparison independent of slot order, since a split shifts the records
        // behind it.
        std::sort(live.begin(), live.end());
        return live;
    };
    std::vector<std::vector<uint8_t>> expected = listed(slots);
    expected.emplace_back(rec, rec + kRecordSize);
    std::sort(expected.begin(), expected.end());
    if (listed(changed) != expected)
        return ADD_RESULT_BAD_CATALOGUE;

    // Data goes first: if the copy fails, the catalogue on disk is still the old one and no record
    // points to a half-written file.
    if (!CopyBlocksToImage(host, holeStart))
        return ADD_RESULT_FAILED;
    host.file.Close();
    if (WriteCsidosCatalogue(changed) != 0)
        return ADD_RESULT_FAILED;
    // The name is read back from the record because its fields hold only 8 and 3 bytes, so it may
    // differ from the one asked for.
    std::string stored = TrimBlanks(MachineNameToString(rec + 2, 8));
    std::string ext = TrimBlanks(MachineNameToString(rec + 10, 3));
    if (!ext.empty())
        stored.append(".").append(ext);
    // Sizes of 64 KB and more are kept in whole blocks.
    SetAddOutcome(stored, SizeInBytes(rec));
    return ADD_RESULT_OK;
}

int CQXDCsidos3::GetExtraColumnTitleId() const
{
    return IDS_QXD_COL_MACHINE;
}

std::string CQXDCsidos3::FormatExtraColumn(int32_t extra) const
{
    if (extra == 0)
        return std::string();
    char text[32];
    // Bit 3 chooses the machine name, bits 4 to 6 give the first number and bits 0 to 2 the
    // second. ReadCatalogue has already masked off the size flag in bit 7.
    std::snprintf(text, sizeof text, (extra & 0x08) ? "QX10; %d:%d" : "QX11; %d:%d", (extra >> 4) & 7,
                  extra & 7);
    return text;
}
