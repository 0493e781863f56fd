/*
 * Walks a catalogue held as a chain of two-block segments and turns each entry into an item.
 * Entries store a length but no position, so a file's start is found by adding up the lengths
 * before it in the segment, unused areas included. The counters hold used entries and blocks, not
 * free ones, and GetInfoText prints them as such. ReadCatalogue packs three entry fields into the
 * item's extra value, which FormatExtraColumn later takes apart.
 */
#include "qxfs/QXDRT11.h"

#include "qxfs/ExplorerStrings.h"
#include "qxfs/ExplorerText.h"

#include <cstdio>
#include <vector>

using namespace qxd;

namespace
{
constexpr int64_t kFirstSegmentBlock = 6;
constexpr int64_t kSegmentBytes = 1024;
constexpr size_t kHeaderSize = 10;
constexpr size_t kEntrySize = 14;

constexpr uint16_t kTentative = 0x0100;
constexpr uint16_t kEmpty = 0x0200;
constexpr uint16_t kEndOfSegment = 0x0800;
constexpr uint16_t kProtected = 0x8000;
} // namespace

std::string CQXDRT11::DecodeRadix50(const uint16_t* words, int count)
{
    static const char alphabet[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ$. 0123456789";
    std::string text;
    for (int i = 0; i < count; i++)
    {
        unsigned w = words[i];
        // Three characters per word, in base 40: 1683 is 1 * 1600 + 2 * 40 + 3 and gives "ABC".
        // The remainder matters here too, since words from 64000 up divide to 40, one past the
        // last character.
        text += alphabet[(w / 1600) % 40];
        text += alphabet[(w / 40) % 40];
        text += alphabet[w % 40];
    }
    return text;
}

bool CQXDRT11::ReadCatalogue()
{
    if (!CQXDImage::ReadCatalogue())
        return false;
    if (!ReadDisk(512, m_Sector, 512))
        return false;
    int32_t usedEntries = 0;
    int64_t usedBlocks = 0;
    // One element more than the segment limit, so segment numbers, which start at 1, index it
    // directly.
    std::vector<bool> visited(kMaxSegments + 1, false);
    int segment = 1;
    // Each segment is read at most once: a chain that comes back on itself ends.
    int lastSegment = kMaxSegments;
    while (segment >= 1 && segment <= lastSegment && !visited[static_cast<size_t>(segment)])
    {
        visited[static_cast<size_t>(segment)] = true;
        // Segments are numbered from 1 and take two blocks each: segment 3 begins at block 10,
        // byte 5120.
        int64_t base = (kFirstSegmentBlock + (segment - 1) * 2) * 512;
        uint8_t header[kHeaderSize];
        if (!ReadDisk(base, header, kHeaderSize))
            return false;
        int next = GetWord(header, 2);
        int64_t extra = GetWord(header, 6);
        // Start block of the segment's first entry; the loop moves it on from there.
        int64_t block = GetWord(header, 8);
        // Entries never reach past the segment's two blocks, however large the extra bytes;
        // a segment without an end mark ends at its last whole entry.
        for (int64_t at = kHeaderSize; at + static_cast<int64_t>(kEntrySize) <= kSegmentBytes;
             at += static_cast<int64_t>(kEntrySize) + extra)
        {
            uint8_t e[kEntrySize];
            if (!ReadDisk(base + at, e, kEntrySize))
                return false;
            uint16_t status = GetWord(e, 0);
            if (status & kEndOfSegment)
                break;
            uint16_t nameWords[2] = {GetWord(e, 2), GetWord(e, 4)};
            uint16_t typeWord = GetWord(e, 6);
            std::string type = TrimBlanks(DecodeRadix50(&typeWord, 1));
            CATALOGUE_ITEM item;
            item.name = TrimBlanks(DecodeRadix50(nameWords, 2));
            if (!type.empty())
                item.name.append(".").append(type);
            if (status & kTentative)
                item.attributes |= ITEM_ATTR_TEMPORARY;
            if (status & kProtected)
                item.attributes |= ITEM_ATTR_PROTECTED;
            // An empty area is listed as deleted and left out of both counters, yet it still moves
            // the running block below.
            if (status & kEmpty)
                item.attributes |= ITEM_ATTR_DELETED;
            else
                usedEntries++;
            if (type == "DSK")
            {
                item.attributes |= ITEM_ATTR_LOGDISK;
                item.kind = ITEM_KIND_LOGDISK;
            }
            else
                item.kind = ITEM_KIND_FILE;
            uint16_t blocks = GetWord(e, 8);
            item.length = static_cast<int64_t>(blocks) * 512;
            item.blocks = blocks;
            item.start = static_cast<int32_t>(block);
            // Byte 10 goes to bits 24-31, byte 11 to bits 16-23 and the date word to the low 16
            // bits; FormatExtraColumn depends on this order.
            item.extra =
                static_cast<int32_t>((static_cast<uint32_t>(e[10]) << 24) | (e[11] << 16) | GetWord(e, 12));
            if (!(status & kEmpty))
                usedBlocks += blocks;
            // Must happen for every entry, whatever its status. From block 14, entries of 10 and 5
            // blocks start at 14 and 24, and the next at 29.
            block += blocks;
            m_Items.push_back(item);
        }
        // Only the first segment's header may lower the limit; a count of zero or one not below
        // the limit leaves it unchanged.
        if (segment == 1 && GetWord(header, 0) >= 1 && GetWord(header, 0) < lastSegment)
            lastSegment = GetWord(header, 0);
        segment = next;
        if (next <= 0)
            break;
    }
    SetCounters(usedEntries, usedBlocks);
    return true;
}

std::string CQXDRT11::GetInfoText()
{
    return FormatInfoText(IDS_QXD_USED_BLOCKS, m_nEntryCount, m_nBlockCount,
                          static_cast<int64_t>(m_nBlockCount) * 512);
}

int CQXDRT11::GetExtraColumnTitleId() const
{
    return IDS_QXD_COL_RT11;
}

std::string CQXDRT11::FormatExtraColumn(int32_t extra) const
{
    // Made unsigned so that shifting down the top byte brings in no sign bits.
    uint32_t v = static_cast<uint32_t>(extra);
    // Bits 14-15 of the date count further 32-year periods ("age"), without which dates
    // from 2004 on cannot be told apart from those 32 years earlier.
    unsigned year = 1972 + (v & 0x1F) + 32 * ((v >> 14) & 3);
    char text[48];
    // A date word of 0x4DF4 has year 20, day 15, month 3 and age 1, and prints as 15.03.2024.
    std::snprintf(text, sizeof text, "T%u:C%u; %02u.%02u.%4u", v >> 24, (v >> 16) & 0xFF, (v >> 5) & 0x1F,
                  (v >> 10) & 0xF, year);
    return text;
}
