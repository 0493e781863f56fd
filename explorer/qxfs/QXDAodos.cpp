#include "qxfs/QXDAodos.h"

#include "qxfs/ExplorerText.h"
#include "qxfs/MikrodosFamily.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace qxd;
using namespace mikrodos;

int64_t CQXDAodos::DiskBlocks(const uint8_t* sector, int64_t diskLength)
{
    int64_t size = Word(sector, 0x136);
    if (size == 0 || size >= 0x8000)
        size = std::max<int64_t>(diskLength / 512, 1600);
    return size;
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
    int count = std::min<int>(GetWord(m_Sector, 0x18), kMaxFamilyRecords);
    int used = 0;
    int64_t usedBlocks = 0;
    for (int i = 0; i < count; i++)
    {
        uint8_t rec[kRecordSize];
        if (m_File.Read(rec, kRecordSize) != kRecordSize)
        {
            m_nLastError = IMAGE_ERROR_READ;
            return false;
        }
        used++;
        if (rec[0] == 0 && rec[1] == 0 && rec[2] == 0 && rec[3] == 0)
            break;
        CATALOGUE_ITEM item;
        bool deleted = (rec[1] & 0x80) != 0;
        if (deleted)
        {
            item.attributes |= ITEM_ATTR_DELETED;
            used--;
        }
        else if (rec[0] & 0x80)
        {
            item.attributes |= ITEM_ATTR_BAD;
            NameBadRecord(rec);
        }
        item.name = FileName(rec);
        item.parentDir = rec[1] & 0x7F;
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
            item.ownDir = rec[0] & 0x7F;
        }
        item.length = FileLength(rec);
        item.start = Start(rec);
        m_Items.push_back(item);
    }
    m_nEntryCount = kMaxFamilyRecords - used;
    m_nBlockCount = static_cast<int32_t>(DiskBlocks(m_Sector, m_File.Length()) - usedBlocks - kSystemBlocks);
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
    rec[1] = static_cast<uint8_t>(directory & 0x7F);
    qxd::StringToMachineBytes(machineName, rec + kNameOffset, kNameSize);
    // A record without blocks is a directory here, so even an empty file takes one block.
    int64_t need = std::max<int64_t>((host.length + 511) / 512, 1);
    if (need > 0xFFFF || static_cast<int64_t>(m_nBlockCount) * 512 < need * 512)
        return ADD_RESULT_NO_SPACE;
    PutWord(rec, 18, static_cast<uint32_t>(need));
    PutWord(rec, 20, static_cast<uint32_t>(host.loadAddress));
    PutWord(rec, 22, static_cast<uint32_t>(host.length));

    std::vector<uint8_t> area(kAreaSize, 0);
    if (!ReadDisk(0, area.data(), kAreaSize))
        return ADD_RESULT_FAILED;
    ADD_RULES rules;
    rules.aodos = true;
    rules.firstBlock = kSystemBlocks;
    rules.diskBlocks = std::min(DiskBlocks(area.data(), m_File.Length()), m_File.Length() / 512);
    uint8_t* records = area.data() + kCatalogueOffset;
    ADD_PLAN plan = PlanAdd(records, GetWord(area.data(), 0x18), rec, rules);
    if (plan.result != 0)
        return plan.result;
    PutWord(rec, 16, Start(records + static_cast<size_t>(plan.hole) * kRecordSize));
    if (!CopyBlocksToImage(host, Start(rec)))
        return ADD_RESULT_FAILED;
    host.file.Close();
    ApplyAdd(records, area.data(), rec, rules, plan);
    if (!WriteDisk(0, area.data(), kAreaSize) || !WriteDisk(kAreaSize, area.data(), kAreaSize))
        return ADD_RESULT_FAILED;
    return ADD_RESULT_OK;
}
