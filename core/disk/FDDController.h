#pragma once
// The floppy-disk controller of the disk configurations: the control/status
// register at 0177130 and the data register at 0177132, four drives A to D on
// raw image files (512-byte sectors, 10 per track, both sides of a cylinder
// one after the other), and the raw track of the current cylinder and side
// turning under the head, read and written one 16-bit word per rotation step.
//
// The same object carries the A16M/SMK512 memory-control latch and the page
// windows of each memory mode, the SMK512's IDE port with its two hard disks,
// and the host's run of the disk ROM's sector routine straight on the image.
#include "common/Device.h"
#include "common/MemoryMap.h"
#include "disk/DiskImageFile.h"
#include "disk/FDDControllerInterface.h"
#include "disk/HDD.h"
#include "settings/Configurations.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CMotherBoard;

// Something the controller could not do with a disk image and the machine
// cannot be told about (the machine's view of the disk and the file differ).
struct FDD_FAILURE
{
    enum Kind
    {
        TRACK_UNDECODABLE, // the raw track written by the machine does not parse: not stored
        TRACK_READ_ONLY,   // the machine wrote to a write-protected image: not stored
        TRACK_WRITE,       // the file refused the track
        TRACK_READ,        // the file could not be read: the machine saw zeros
    };
    Kind kind;
    int drive; // 0-3
    int track;
    int side;
    std::string path;
    std::string detail;
};

class CFDDController : public CDevice, public CFDDControllerInterface
{
public:
    static constexpr int kDrives = 4;
    static constexpr int kRawTrackBytes = 6250;
    static constexpr int kRawTrackWords = kRawTrackBytes / 2;
    static constexpr int kSectorBytes = 512;
    static constexpr int kSectorsPerTrack = 10;
    static constexpr int kTrackBytes = kSectorBytes * kSectorsPerTrack; // 5120
    static constexpr int kLastTrack = 82;

    // Status bits (0177130 read).
    enum : uint16_t
    {
        ST_TRACK0 = 1 << 0,
        ST_READY = 1 << 1,
        ST_WRITE_PROTECT = 1 << 2,
        ST_DATA_READY = 1 << 7,
        ST_CHECK_DONE = 1 << 14,
        ST_INDEX = 1 << 15,
    };
    // Control bits (0177130 write).
    enum : uint16_t
    {
        CMD_SELECT_MASK = 017,
        CMD_MOTOR = 1 << 4,
        CMD_SIDE = 1 << 5,
        CMD_DIRECTION = 1 << 6, // 1: toward higher tracks
        CMD_STEP = 1 << 7,
        CMD_START = 1 << 8,
        CMD_MARKER = 1 << 9,
    };

    CFDDController();
    ~CFDDController() override;

    // CDevice
    void OnReset() override;
    void GetByte(uint16_t address, uint8_t* pValue) override;
    void GetWord(uint16_t address, uint16_t* pValue) override;
    void SetByte(uint16_t address, uint8_t value) override;
    void SetWord(uint16_t address, uint16_t value) override;

    // CFDDControllerInterface
    // A new type (configuration switch, state load) starts with the latch disarmed.
    void SetControllerType(FDD_TYPE type) override
    {
        m_nType = type;
        m_bLatchArmed = false;
    }
    void ResetController() override { Reset(); }
    void MountDrivesFromConfig() override;
    [[nodiscard]] std::vector<std::string> AttachHardDisks() override;
    void RotationTick() override;
    uint16_t ReadPort(uint16_t address, bool bByte) override;
    void WritePort(uint16_t address, uint16_t value, bool bByte) override;
    bool SetMemoryMode(uint16_t value, MEMORY_CONTROL& control) override;
    void MapA16M_10(const MEMORY_CONTROL& control, MEMORY_MAP_ENTRY map[16]) override;
    void MapSMK512_10(const MEMORY_CONTROL& control, MEMORY_MAP_ENTRY map[16]) override;
    void MapA16M_11M(const MEMORY_CONTROL& control, MEMORY_MAP_ENTRY map[16]) override;
    void MapSMK512_11M(const MEMORY_CONTROL& control, MEMORY_MAP_ENTRY map[16]) override;
    bool WriteIdePort(uint16_t address, uint16_t value) override;
    bool ReadIdePort(uint16_t address, uint16_t* pValue) override;
    bool PeekPort(uint16_t address, uint16_t* pValue) override;
    [[nodiscard]] ROMDISK_RESULT RunRomDiskRequest(const uint8_t* pBlock, bool bNewerRom,
                                                   CCpuBus& bus) override;

    FDD_TYPE GetControllerType() const { return m_nType; }

    // Drives.
    [[nodiscard]] bool MountImage(int drive, const std::string& path);
    void UnmountImage(int drive);
    // Closes every drive's image, and opens again those it closed (a drive whose
    // image did not open before stays empty).
    void UnmountAll();
    void MountAll();
    bool IsMounted(int drive) const;
    bool IsReadOnly(int drive) const;
    const std::string& GetImagePath(int drive) const;
    // Why the last MountImage failed.
    const std::string& GetMountError() const { return m_strMountError; }
    // Why the drive's image named in the settings could not be mounted by the
    // last MountDrivesFromConfig; empty when it was (or none is named).
    const std::string& GetDriveMountError(int drive) const;

    // The registers.
    uint16_t GetState();
    void SetCommand(uint16_t value);
    uint16_t GetData();
    void WriteData(uint16_t value);
    int GetSelectedDrive() const { return m_nDrive; }
    int GetHeadTrack() const { return m_nTrack; }
    int GetHeadSide() const { return m_nSide; }
    bool IsTrackDirty() const { return m_bTrackDirty; }
    // The registers as the debugger shows them, read without touching
    // anything: what the machine would read from 0177130 and 0177132, and the
    // words it last wrote there.
    uint16_t PeekStatus() const;
    uint16_t PeekData() const { return HasImage(m_nDrive) ? m_nDataIn : 0; }
    uint16_t PeekControl() const { return m_nControl; }
    uint16_t PeekWriteData() const { return m_nWriteBuffer; }

    // Stores the selected drive's track when the machine wrote to it; false
    // when a written track could not be stored (see TakeFailures).
    [[nodiscard]] bool FlushTrack();
    void LoadTrack();

    // One revolution of bytes and their marker words from 10 sectors of data.
    static void EncodeRawTrack(const uint8_t* data, int track, int side, uint8_t* raw, uint8_t* markers);
    // The sectors of a raw track in the order they stand on it; false when the
    // track does not parse.
    [[nodiscard]] static bool DecodeRawTrack(const uint8_t* raw, uint8_t* data);

    // The hard disks of the SMK512 (0 master, 1 slave).
    CHDD& GetHardDisk(int n) { return m_HDD[n & 1]; }

    // Track losses since the last call (any thread); the user has been told of
    // the first of each mounted image in a box.
    std::vector<FDD_FAILURE> TakeFailures();
    static std::string FormatFailure(const FDD_FAILURE& failure);

    // The frame loop skips the rotation tick while this is set.
    bool m_bRotationSuspended = false;

private:
    struct Drive
    {
        std::string path;
        CDiskImageFile file;
        int32_t readOnly = 0;
        uint16_t position = 0;
        uint8_t raw[kRawTrackBytes] = {};
        uint8_t markers[kRawTrackWords] = {};
        uint16_t loadedTrack = 0, loadedSide = 0;
        bool bFailureShown = false; // the user has been told of a loss since the image was mounted
        bool bRemount = false;      // held an image when UnmountAll closed it
    };

    void InitRegisters();
    bool HasImage(int drive) const { return drive >= 0 && drive < kDrives && m_Drives[drive].file.IsOpen(); }
    // Notes the loss for TakeFailures and tells the user of the image's first one.
    void ReportFailure(FDD_FAILURE::Kind kind, Drive& d, int drive, std::string detail);
    static bool IdeRegister(uint16_t address, bool bWrite, int* pReg);
    void MapA16M(const MEMORY_CONTROL& control, MEMORY_MAP_ENTRY map[16], bool b10);
    void MapSMK512(const MEMORY_CONTROL& control, MEMORY_MAP_ENTRY map[16], bool b10);

    Drive m_Drives[kDrives];
    FDD_TYPE m_nType = FDD_KNGMD;

    int32_t m_nDrive = -1;
    uint16_t m_nTrack = 0;
    uint16_t m_nSide = 0;
    uint16_t m_nStatus = 0;
    uint16_t m_nControl = 0x0260;
    uint16_t m_nDataIn = 0;
    uint16_t m_nWriteBuffer = 0, m_nHeldWord = 0;
    bool m_bBufferFull = false, m_bWordHeld = false;
    bool m_bMarkerRequest = false, m_bMarkerPending = false;
    bool m_bWriting = false;
    bool m_bSearching = true;
    bool m_bStartLatch = false;
    bool m_bCheckPending = false;
    bool m_bTrackDirty = false;

    // Memory-control latch.
    bool m_bLatchArmed = false;
    MEMORY_MODE m_nPendingMode = MEMORY_MODE_NONE;
    int32_t m_nPendingFlags = 0;

    CHDD m_HDD[2] = {CHDD(false), CHDD(true)};
    std::string m_strMountError;
    std::string m_strDriveErrors[kDrives];

    std::mutex m_FailureLock;
    std::vector<FDD_FAILURE> m_Failures;
};
