#pragma once
// ANDOS and DX-DOS disks: FAT12 volumes whose root directory is the whole catalogue,
// with directories expressed by numbers in two bytes of each entry.
#include "qxfs/QXDImage.h"

#include <vector>

class CQXDAndos : public CQXDImage
{
public:
    explicit CQXDAndos(const IMAGE_INFO& info) : CQXDImage(info) {}

    [[nodiscard]] bool ReadCatalogue() override;
    std::string GetInfoText() override;
    [[nodiscard]] bool ExtractFile(const CATALOGUE_ITEM& item, bool useHeader, bool writeLog) override;
    ADD_RESULT AddFile(const std::filesystem::path& hostPath, int32_t directory, bool useHeader) override;
    [[nodiscard]] bool DeleteItem(const CATALOGUE_ITEM& item) override;
    int GetExtraColumnTitleId() const override;
    std::string FormatExtraColumn(int32_t extra) const override;

    int64_t SeekInFile(int64_t offset) override;
    [[nodiscard]] bool SeekToFileStart(const CATALOGUE_ITEM& item) override;
    uint8_t ReadByte(int64_t& remaining) override;
    uint16_t ReadWord(int64_t& remaining) override;

    // FAT12 entries of the first FAT copy as last read. Entries outside the FAT read as
    // the end of a chain.
    int GetFat(int n) const;
    int SetFat(int n, int value);
    int FindFreeCluster(int n) const;

    int32_t GetClusterSize() const { return m_nClusterSize; }
    int32_t GetFreeClusters() const { return m_nBlockCount; }
    // Highest cluster number that lies wholly on the disk and has a FAT entry: where an
    // add may write.
    int32_t GetMaxCluster() const { return m_nMaxCluster; }

    // The short name FAT would make of a PC name (without and with its extension, in
    // machine bytes); true when it is not the name as it stands (a number must then make it
    // unique).
    static bool MakeShortName(const std::string& name, const std::string& extension, std::string& base,
                              std::string& ext);
    // The date word of a PC file's creation time.
    static uint16_t MakeDateWord(std::time_t time);

private:
    [[nodiscard]] bool ReadGeometry();
    [[nodiscard]] bool ReadFatAndRoot();
    [[nodiscard]] bool WriteFatAndRoot();
    bool IsCluster(int n) const { return n >= 2 && n <= m_nMaxCluster; }
    // A cluster that begins on the disk, though the disk may end inside it: a reader
    // takes what is there.
    bool IsReadCluster(int n) const { return n >= 2 && n <= m_nMaxReadCluster; }
    int64_t ClusterOffset(int n) const
    {
        return m_nDataOffset + static_cast<int64_t>(n - 2) * m_nClusterSize;
    }
    // The walk along one file's chain: each cluster is entered once, and the walk ends
    // where the chain does or where it comes back to a cluster it has entered.
    void StartChain(int first);
    [[nodiscard]] bool EnterNextCluster();
    [[nodiscard]] bool PositionAtCursor();

    bool m_bGeometry = false;
    int32_t m_nBytesPerSector = 0;
    int32_t m_nSectorsPerCluster = 0;
    int32_t m_nClusterSize = 0;
    int32_t m_nReservedSectors = 0;
    int32_t m_nFatCount = 2;
    int32_t m_nRootEntries = 0;
    int32_t m_nRootSize = 0;
    int32_t m_nSectorsPerFat = 0;
    int32_t m_nFatSize = 0;
    int64_t m_nFatOffset = 0;
    int64_t m_nRootOffset = 0;
    int64_t m_nDataOffset = 0;
    int32_t m_nDataClusters = 0;
    int32_t m_nMaxCluster = 0;
    int32_t m_nMaxReadCluster = 0;
    std::vector<uint8_t> m_Fat;
    std::vector<uint8_t> m_Root;

    int m_nFirstCluster = 0;
    int m_nCursor = 0; // the cluster being read; 0 before the first is entered
    int64_t m_nClusterLeft = 0;
    std::vector<bool> m_Entered;                // clusters of this walk
    IMAGE_ERROR m_nChainEnd = IMAGE_ERROR_NONE; // why the walk ended: the chain's end or its loop
    bool m_bChainEnded = false;
};
