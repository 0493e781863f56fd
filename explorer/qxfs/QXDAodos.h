#pragma once
// AO-DOS disks: the MicroDOS-family catalogue with a second copy in sectors 10-19;
// files are added into free areas of the catalogue.
#include "qxfs/MikrodosFamily.h"
#include "qxfs/QXDImage.h"

class CQXDAodos : public CQXDImage
{
public:
    explicit CQXDAodos(const IMAGE_INFO& info) : CQXDImage(info) {}

    [[nodiscard]] bool ReadCatalogue() override;
    ADD_RESULT AddFile(const std::filesystem::path& hostPath, int32_t directory, bool useHeader) override;

    static constexpr size_t kAreaSize = 5120;
    static constexpr int kSystemBlocks = 20;

    // Disk size in blocks from the first sector (word 0x136), else from the disk's length.
    static int64_t DiskBlocks(const uint8_t* sector, int64_t diskLength);

    // The reader's listing of `available` records from `records` on; the count comes from
    // the first sector.
    static mikrodos::LISTING ListRecords(const uint8_t* sector, const uint8_t* records, int available);
};
