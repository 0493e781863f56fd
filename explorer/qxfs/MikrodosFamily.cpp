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

namespace
{
bool IsDeleted(const uint8_t* rec, const ADD_RULES& rules)
{
    return rules.aodos ? (rec[1] & 0x80) != 0 : (rec[0] & 0x80) != 0;
}

bool IsEnd(const uint8_t* rec, const ADD_RULES& rules)
{
    return rules.aodos && rec[0] == 0 && rec[1] == 0 && rec[2] == 0 && rec[3] == 0;
}

const uint8_t* At(const uint8_t* records, int i)
{
    return records + static_cast<size_t>(i) * kRecordSize;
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
    // A free area is used only where it really is free: inside the file area of the disk
    // and clear of every live record.
    const auto isFree = [&](int64_t start)
    {
        if (start < rules.firstBlock || start + need > rules.diskBlocks)
            return false;
        for (int i = 0; i < scanEnd; i++)
        {
            const uint8_t* rec = At(records, i);
            if (IsDeleted(rec, rules) || Blocks(rec) == 0)
                continue;
            if (start < Start(rec) + Blocks(rec) && Start(rec) < start + need)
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
        plan.result = ADD_RESULT_CATALOGUE_FULL; // no free area that fits
        return plan;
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
    return plan;
}

void ApplyAdd(uint8_t* records, uint8_t* header, const uint8_t* newRecord, const ADD_RULES& rules,
              const ADD_PLAN& plan)
{
    uint8_t* hole = records + static_cast<size_t>(plan.hole) * kRecordSize;
    uint16_t holeStart = Start(hole);
    uint16_t holeBlocks = Blocks(hole);
    uint16_t need = Blocks(newRecord);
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
} // namespace mikrodos
