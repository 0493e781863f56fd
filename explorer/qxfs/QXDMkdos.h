#pragma once
// MKDOS disks: a 20-sector catalogue area with directories and logical disks; files
// are added into a free area of the catalogue or at its end.
#include "qxfs/MikrodosFamily.h"
#include "qxfs/QXDImage.h"

#include <vector>

class CQXDMkdos : public CQXDImage
{
public:
    explicit CQXDMkdos(const IMAGE_INFO& info);

    [[nodiscard]] bool ReadCatalogue() override;
    ADD_RESULT AddFile(const std::filesystem::path& hostPath, int32_t directory, bool useHeader) override;
    [[nodiscard]] bool DeleteItem(const CATALOGUE_ITEM& item) override;

    static constexpr size_t kAreaSize = 10240;
    static constexpr int kMaxRecords = 173;
    static constexpr int kAreaBlocks = 20;
    // The reader's listing of a catalogue area.
    static mikrodos::LISTING ListRecords(const uint8_t* area);

private:
    uint8_t* Record(int index) { return m_Area.data() + 0x140 + static_cast<size_t>(index) * 24; }
    [[nodiscard]] bool ReadArea();
    bool IsEndRecord(int index);
    // The end record's index below the limit, from `from` on; -1 when there is none.
    int FindEndRecord(int from);
    // True when blocks [start, start + count) lie in the file area of the disk and touch no
    // block that a live record holds.
    bool IsFreeRange(int64_t start, int64_t count, int endIndex);
    int64_t DiskBlockLimit();

    std::vector<uint8_t> m_Area;
};
