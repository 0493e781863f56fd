#pragma once
// HC-DOS disks: a map of one byte per kilobyte names the file that owns each unit; the
// catalogue numbers files by position. Read only.
#include "qxfs/QXDImage.h"

#include <vector>

class CQXDNCdos : public CQXDImage
{
public:
    explicit CQXDNCdos(const IMAGE_INFO& info);

    [[nodiscard]] bool ReadCatalogue() override;
    [[nodiscard]] bool ExtractFile(const CATALOGUE_ITEM& item, bool useHeader, bool writeLog) override;
    int64_t SeekInFile(int64_t offset) override;
    [[nodiscard]] bool SeekToFileStart(const CATALOGUE_ITEM& item) override;
    uint8_t ReadByte(int64_t& remaining) override;
    uint16_t ReadWord(int64_t& remaining) override;

    static constexpr size_t kMapSize = 800;
    static constexpr int64_t kUnit = 1024;
    // File numbers live in 7 bits of the map.
    static constexpr int kLastFileNumber = 127;

    int FirstUnit(int fileNumber) const;
    int NextUnit(int unit) const;

private:
    // Moves the read to the file's next unit (its first while none is entered).
    [[nodiscard]] bool EnterNextUnit();

    std::vector<uint8_t> m_Map;
    int m_nFileNumber = 0;
    int m_nCursor = 0; // the unit being read; 0 before the first is entered
    int64_t m_nUnitLeft = 0;
};
