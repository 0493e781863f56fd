#pragma once
// HC-DOS disks: a map of one byte per kilobyte names the file that owns each unit; the
// catalogue numbers files by position. Read only.
#include "qxfs/QXDImage.h"

#include <vector>

class CQXDNCdos : public CQXDImage
{
public:
    explicit CQXDNCdos(const IMAGE_INFO& info);

    bool ReadCatalogue() override;
    int ExtractFile(const CATALOGUE_ITEM& item, bool useHeader, bool writeLog) override;
    int64_t SeekInFile(int64_t offset) override;
    bool SeekToFileStart(const CATALOGUE_ITEM& item) override;
    uint8_t ReadByte(int64_t& remaining) override;
    uint16_t ReadWord(int64_t& remaining) override;

    static constexpr size_t kMapSize = 800;
    static constexpr int64_t kUnit = 1024;
    // File numbers live in 7 bits of the map.
    static constexpr int kLastFileNumber = 127;

    int FirstUnit(int fileNumber) const;
    int NextUnit(int unit) const;

private:
    bool PositionAtCursor();

    std::vector<uint8_t> m_Map;
    int m_nCursor = 0;
    int64_t m_nUnitLeft = 0;
};
