#pragma once
// One IDE (ATA) hard disk of the SMK512 controller as its software sees it: the
// task file of byte registers, the 16-bit data register, the status and a small
// set of commands, on an image file whose first sector is the disk's identify
// block (sector n in LBA terms lies at (n + 1) x 512).
#include "disk/DiskImageFile.h"

#include <cstdint>
#include <string>
#include <vector>

class CHDD
{
public:
    // Status bits.
    enum : uint8_t
    {
        STATUS_BSY = 0x80,
        STATUS_DRDY = 0x40,
        STATUS_DF = 0x20,
        STATUS_DSC = 0x10,
        STATUS_DRQ = 0x08,
        STATUS_ERR = 0x01,
    };
    // Register numbers as the IDE port passes them.
    enum : int
    {
        REG_DATA = 0,
        REG_FEATURES_ERROR = 1,
        REG_SECTOR_COUNT = 2,
        REG_SECTOR_NUMBER = 3,
        REG_CYLINDER_LOW = 4,
        REG_CYLINDER_HIGH = 5,
        REG_DRIVE_HEAD = 6,
        REG_COMMAND_STATUS = 7,
        REG_CONTROL_ALTSTATUS = 8,
        REG_DRIVE_ADDRESS = 9,
    };
    enum : int32_t
    {
        TRANSFER_NONE = -1, // no usable image
        TRANSFER_IDLE = 0,
        TRANSFER_OUT = 1,    // the machine writes a sector
        TRANSFER_IN = 2,     // the machine reads
        TRANSFER_FORMAT = 3, // the sector table of a format command, taken and dropped
    };

    // The slave answers when bit 4 of drive/head is set, the master when it is clear.
    explicit CHDD(bool bSlave = false);
    virtual ~CHDD();
    CHDD(const CHDD&) = delete;
    CHDD& operator=(const CHDD&) = delete;

    // True when the image opened and its identify block is valid.
    [[nodiscard]] bool Open(const std::string& path, bool bSlave);
    void Close();
    bool HasImage() const { return m_File.IsOpen(); }
    bool IsReadOnly() const { return m_bReadOnly; }
    const std::string& GetPath() const { return m_strPath; }
    // Why the last Open failed.
    const std::string& GetOpenError() const { return m_strOpenError; }

    // Power-on (flag set) or software reset.
    void Reset(bool bPowerOn);
    void WriteRegister(int reg, uint16_t value);
    // 0xFFFF when this disk does not answer.
    uint16_t ReadRegister(int reg);
    // What ReadRegister would answer, without moving the data register on.
    uint16_t PeekRegister(int reg) const;

    int32_t GetCylinders() const { return m_nCylinders; }
    int32_t GetHeads() const { return m_nHeads; }
    int32_t GetSectorsPerTrack() const { return m_nSectors; }
    int64_t GetCurrentLba() const { return m_nCurrentLba; }
    int32_t GetTransferState() const { return m_nTransfer; }
    uint8_t GetStatus() const { return m_nStatus; }
    uint8_t GetError() const { return m_nError; }

    // Identify block validity: byte 510 is 0xA5 and the 512 bytes sum to 0.
    static bool IsValidIdentify(const uint8_t block[512]);

private:
    bool IsSelected() const { return (m_nDriveHead & 0x10) == m_nDeviceBit; }
    bool IsFree() const { return (m_nStatus & (STATUS_BSY | STATUS_DRQ)) == 0; }
    void ReadyState();
    void Signature(bool bPowerOn);
    void ExecuteCommand();
    // Takes the task file's address for the next sector; false (with the error
    // set) when it lies outside the disk.
    [[nodiscard]] bool SectorAddress();
    void AdvanceTaskFile(bool lba, int h, int s);
    void FailCommand(uint8_t error);
    [[nodiscard]] bool ReadSector();
    void StartRead();
    void StartWrite();
    void StoreSector();
    uint16_t DataRead();
    void DataWrite(uint16_t value);
    uint16_t BufferWord(int index) const;
    uint64_t Capacity() const;

    CDiskImageFile m_File;
    std::string m_strPath;
    std::string m_strOpenError;
    int32_t m_nDeviceBit = 0;
    bool m_bReadOnly = false;
    bool m_bBufferDirty = false;
    std::vector<uint8_t> m_Buffer; // 512 bytes
    int32_t m_nCylinders = 0, m_nHeads = 0, m_nSectors = 0;
    int64_t m_nCurrentLba = 0; // 64-bit: a CHS geometry can pass 2^31 sectors
    int32_t m_nWordIndex = -1;
    uint16_t m_nLastData = 0xFFFF;
    bool m_bWriteFailed = false; // a sector of the running write could not be stored

    uint8_t m_nError = 0xFF, m_nFeatures = 0xFF, m_nSectorCount = 0xFF, m_nSectorNumber = 0xFF;
    uint8_t m_nCylinderLow = 0xFF, m_nCylinderHigh = 0xFF, m_nDriveHead = 0xFF, m_nStatus = 0xFF;
    uint8_t m_nCommand = 0xFF, m_nDeviceControl = 0xFF, m_nDriveAddress = 0xFF;
    int32_t m_nTransfer = TRANSFER_NONE;
};
