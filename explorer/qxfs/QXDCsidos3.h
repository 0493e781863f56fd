#pragma once
// CSIDOS3 disks: 20-byte records in sectors 2-9 behind a 12-byte header per sector,
// directories numbered through the status byte, and a machine-type byte per file.
#include "qxfs/QXDImage.h"

#include <vector>

class CQXDCsidos3 : public CQXDImage
{
public:
    explicit CQXDCsidos3(const IMAGE_INFO& info) : CQXDImage(info) {}

    [[nodiscard]] bool ReadCatalogue() override;
    ADD_RESULT AddFile(const std::filesystem::path& hostPath, int32_t directory, bool useHeader) override;
    int GetExtraColumnTitleId() const override;
    std::string FormatExtraColumn(int32_t extra) const override;

    static constexpr size_t kRecordSize = 20;
    static constexpr int kSlots = 200;
    static constexpr int kSectors = 8;
    static constexpr int kRecordsPerSector = 25;
    static constexpr int64_t kCatalogueOffset = 1024;
    static constexpr int kSystemBlocks = 10;

    // Fills the 200 slots from the disk, leaving out status-202 records: 0 or -1.
    int ReadCsidosCatalogue(std::vector<uint8_t>& slots);
    // Writes the 200 slots back behind the sector headers: 0 or -1.
    int WriteCsidosCatalogue(const std::vector<uint8_t>& slots);

private:
    int64_t m_nDiskBlocks = 0;
};
