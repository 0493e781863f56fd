#pragma once
// NORD disks: the MicroDOS-family catalogue at a place the layout word chooses, with
// logical disks named "X:"; files are added into free areas of the catalogue.
#include "qxfs/MikrodosFamily.h"
#include "qxfs/QXDImage.h"

class CQXDNord : public CQXDImage
{
public:
    explicit CQXDNord(const IMAGE_INFO& info) : CQXDImage(info) {}

    [[nodiscard]] bool ReadCatalogue() override;
    ADD_RESULT AddFile(const std::filesystem::path& hostPath, int32_t directory, bool useHeader) override;

    static constexpr size_t kAreaSize = 5120;
    static constexpr size_t kCatalogueBytes = 3840;

    // What the first sector says about the disk.
    struct LAYOUT
    {
        bool version3 = false;
        int layout = 0;
        int64_t catalogueOffset = 0x140; // from the disk's start
        int64_t systemBlocks = 10;
        int64_t diskBlocks = 0;
    };
    static LAYOUT ReadLayout(const uint8_t* sector, int64_t diskLength);
    // The reader's listing of `available` records from `records` on; the count and the
    // version come from the first sector.
    static mikrodos::LISTING ListRecords(const uint8_t* sector, const uint8_t* records, int available);
    static constexpr int kMaxRecords = static_cast<int>(kCatalogueBytes / 24) - 1; // 159
};
