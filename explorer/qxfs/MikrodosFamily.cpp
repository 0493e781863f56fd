#include "qxfs/MikrodosFamily.h"

#include "qxfs/ExplorerText.h"

#include <algorithm>
#include <cstring>

using namespace qxd;

namespace mikrodos
{
std::string FileName(const uint8_t* rec)
{
    std::string text = TrimBlanks(MachineNameToString(rec + kNameOffset, kNameSize));
    size_t dot = text.rfind('.');
    if (dot == std::string::npos)
        return text;
    std::string before = TrimBlanks(text.substr(0, dot));
    std::string after = text.substr(dot + 1);
    return after.empty() ? before : before + "." + after;
}

std::string DirectoryName(const uint8_t* rec)
{
    return TrimBlanks(MachineNameToString(rec + kNameOffset + 1, kNameSize - 1));
}

void NameBadRecord(uint8_t* rec)
{
    if (TrimBlanks(MachineNameToString(rec + kNameOffset, kNameSize)).empty())
    {
        rec[kNameOffset] = 'B';
        rec[kNameOffset + 1] = 'A';
        rec[kNameOffset + 2] = 'D';
    }
}

int64_t FileLength(const uint8_t* rec)
{
    int64_t blocks = Blocks(rec);
    int64_t length = blocks / 128 * 65536 + LengthWord(rec);
    if (length >= 65536 && length > blocks * 512)
        length -= 65536;
    return length;
}

bool NamesEqual(const uint8_t* a, const uint8_t* b)
{
    for (size_t i = 0; i < kNameSize; i++)
    {
        if (a[kNameOffset + i] != b[kNameOffset + i])
            return false;
        if (a[kNameOffset + i] == 0)
            return true;
    }
    return true;
}

int64_t Extent(const uint8_t* rec)
{
    return std::max<int64_t>(Blocks(rec), (FileLength(rec) + 511) / 512);
}

namespace
{
bool IsDeleted(const uint8_t* rec, const ADD_RULES& rules)
{
    return rules.aodos ? (rec[1] & 0x80) != 0 : (rec[0] & 0x80) != 0 && rec[kNameOffset] != 0x7F;
}

bool IsEnd(const uint8_t* rec, const ADD_RULES& rules)
{
    return rules.aodos && rec[0] == 0 && rec[1] == 0 && rec[2] == 0 && rec[3] == 0;
}

// Where a reader that ignored the count would stop: the catalogue's own end record.
bool IsEndRecord(const uint8_t* rec, const ADD_RULES& rules)
{
    if (rules.aodos)
        return IsEnd(rec, rules);
    return (rec[0] == 0 && rec[kNameOffset] == 0) ||
           (rec[0] == 0xFF && Word(rec, 18) == 0xFFFF && Word(rec, 20) == 0xFFFF && Word(rec, 22) == 0xFFFF);
}

// Directories hold no blocks: AO-DOS marks them by 0 blocks, NORD by the 0x7F name byte.
bool HoldsData(const uint8_t* rec, const ADD_RULES& rules)
{
    return rules.aodos ? Blocks(rec) != 0 : rec[kNameOffset] != 0x7F;
}

const uint8_t* At(const uint8_t* records, int i)
{
    return records + static_cast<size_t>(i) * kRecordSize;
}

// The add rewrites the records from the plan's hole to `last`. Where one of them is a
// record the count hides, the catalogue says two things at once: nothing is changed.
ADD_PLAN Unhidden(ADD_PLAN plan, int last, const ADD_RULES& rules, int written)
{
    const int hiddenFrom = rules.endIndex;
    if (plan.result == ADD_RESULT_OK && hiddenFrom >= 0 && hiddenFrom < written && plan.hole < written &&
        last >= hiddenFrom)
        plan.result = ADD_RESULT_BAD_CATALOGUE;
    return plan;
}
} // namespace

ADD_PLAN PlanAdd(const uint8_t* records, int count, const uint8_t* newRecord, const ADD_RULES& rules)
{
    ADD_PLAN plan;
    int need = Blocks(newRecord);
    // The scans cover records 0 .. count; in NORD 3 each deleted record met widens that.
    const int maxRecords = std::min(rules.maxRecords, kMaxFamilyRecords);
    int limit = std::min(count + 1, maxRecords);
    int endIndex = -1;
    for (int i = 0; i < limit; i++)
    {
        const uint8_t* rec = At(records, i);
        if (IsEnd(rec, rules))
        {
            endIndex = i;
            break;
        }
        if (IsDeleted(rec, rules))
        {
            if (rules.version3)
                limit = std::min(limit + 1, maxRecords);
            continue;
        }
        if (NamesEqual(rec, newRecord))
        {
            plan.result = ADD_RESULT_DUPLICATE;
            return plan;
        }
    }
    int scanEnd = endIndex >= 0 ? endIndex : limit;
    // Records may stand between the count's last and the catalogue's end record: the
    // reader hides them, but they are written all the same, and so is their data.
    int written = 0;
    while (written < maxRecords && !IsEndRecord(At(records, written), rules))
        written++;
    // Every live record's data, as a reader takes it, stays where it is: none may lie where
    // the add rewrites the catalogue, and new data goes only where none of it lies.
    const int64_t lowest = std::max(rules.firstBlock, rules.writtenBlocks);
    const int listed = std::max(rules.endIndex >= 0 ? std::max(scanEnd, rules.endIndex) : scanEnd, written);
    int64_t behindLast = lowest;
    for (int i = 0; i < std::min(listed, kMaxFamilyRecords); i++)
    {
        const uint8_t* rec = At(records, i);
        if (!HoldsData(rec, rules))
            continue;
        int64_t extent = Extent(rec);
        if (extent == 0)
            continue;
        behindLast = std::max(behindLast, Start(rec) + extent);
        if (!IsDeleted(rec, rules) && Start(rec) < rules.writtenBlocks)
        {
            plan.result = ADD_RESULT_BAD_CATALOGUE;
            return plan;
        }
    }
    const auto isFree = [&](int64_t start)
    {
        if (start < lowest || start + need > rules.diskBlocks)
            return false;
        for (int i = 0; i < std::min(listed, kMaxFamilyRecords); i++)
        {
            const uint8_t* rec = At(records, i);
            if (IsDeleted(rec, rules) || !HoldsData(rec, rules))
                continue;
            int64_t extent = Extent(rec);
            if (extent > 0 && start < Start(rec) + extent && Start(rec) < start + need)
                return false;
        }
        return true;
    };
    for (int i = 0; i < scanEnd; i++)
    {
        const uint8_t* rec = At(records, i);
        if (IsDeleted(rec, rules) && Blocks(rec) >= need && isFree(Start(rec)))
        {
            plan.hole = i;
            break;
        }
    }
    if (plan.hole < 0)
    {
        // No free area record fits: the space behind the last file, where the reader's
        // free count finds it too.
        const int at = rules.endIndex >= 0 ? rules.endIndex : scanEnd;
        if (at >= maxRecords)
        {
            plan.result = ADD_RESULT_CATALOGUE_FULL;
            return plan;
        }
        if (!isFree(behindLast))
        {
            plan.result = ADD_RESULT_NO_AREA;
            return plan;
        }
        plan.append = true;
        plan.hole = at;
        plan.appendStart = behindLast;
        return Unhidden(plan, at + 1, rules, written);
    }
    if (Blocks(At(records, plan.hole)) > need)
    {
        plan.split = true;
        if (plan.hole == count)
            plan.end = plan.hole + 1;
        else if (rules.aodos)
            plan.end = endIndex >= 0 ? endIndex : count + 1;
        else
            plan.end = limit;
        plan.end = std::max(plan.end, plan.hole + 1);
        if (plan.end >= maxRecords)
            plan.result = ADD_RESULT_CATALOGUE_FULL;
    }
    return Unhidden(plan, plan.split ? plan.end : plan.hole, rules, written);
}

void ApplyAdd(uint8_t* records, uint8_t* header, const uint8_t* newRecord, const ADD_RULES& rules,
              const ADD_PLAN& plan)
{
    uint8_t* hole = records + static_cast<size_t>(plan.hole) * kRecordSize;
    uint16_t holeStart = Start(hole);
    uint16_t holeBlocks = Blocks(hole);
    uint16_t need = Blocks(newRecord);
    if (plan.append)
    {
        // The new record ends the listing: the record after it says "no more".
        std::memcpy(hole, newRecord, kRecordSize);
        if (plan.hole + 1 < kMaxFamilyRecords)
            std::memset(hole + kRecordSize, 0, kRecordSize);
        PutWord(header, 0x18, Word(header, 0x18) + 1u);
        PutWord(header, 0x1A, static_cast<uint32_t>(Start(newRecord) + need));
        return;
    }
    if (!plan.split)
    {
        std::memcpy(hole, newRecord, kRecordSize);
        // NORD 3 counts live records only, and one more is live now.
        if (rules.version3)
            PutWord(header, 0x18, Word(header, 0x18) + 1u);
        return;
    }
    PutWord(header, 0x18, Word(header, 0x18) + 1u);
    std::memmove(hole + kRecordSize, hole, static_cast<size_t>(plan.end - plan.hole) * kRecordSize);
    std::memcpy(hole, newRecord, kRecordSize);
    uint8_t* rest = hole + kRecordSize;
    std::memset(rest, rules.aodos ? 0 : 0xFF, kRecordSize);
    rest[0] = rest[1] = 0xFF;
    if (rules.aodos)
        std::memcpy(rest + kNameOffset, "<UNUSED>", 8);
    uint32_t restBlocks = holeBlocks - need;
    PutWord(rest, 16, holeStart + static_cast<uint32_t>(need));
    PutWord(rest, 18, restBlocks);
    PutWord(rest, 20, 0);
    PutWord(rest, 22, restBlocks * 512);
    if (plan.end == plan.hole + 1)
        PutWord(header, 0x1A, holeStart + static_cast<uint32_t>(need));
}

bool ListingGainsOne(const uint8_t* beforeRecords, const std::vector<int>& before,
                     const uint8_t* afterRecords, const std::vector<int>& after, const uint8_t* newRecord,
                     const std::function<bool(const uint8_t*)>& live)
{
    using RECORD = std::vector<uint8_t>;
    const auto collect = [&](const uint8_t* records, const std::vector<int>& listed)
    {
        std::vector<RECORD> out;
        for (int i : listed)
        {
            const uint8_t* rec = At(records, i);
            if (live(rec))
                out.emplace_back(rec, rec + kRecordSize);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<RECORD> expected = collect(beforeRecords, before);
    expected.emplace_back(newRecord, newRecord + kRecordSize);
    std::sort(expected.begin(), expected.end());
    return collect(afterRecords, after) == expected;
}
} // namespace mikrodos
