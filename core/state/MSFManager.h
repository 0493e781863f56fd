#pragma once
// The machine-state container: a 12-byte header followed by typed blocks, each a
// type, a length and a payload. Machine-state files (".msf") hold everything that
// resumes a board; packed tape files (".tap") hold one tape block.
//
// Reading indexes the whole file at open and refuses a container whose blocks do
// not tile the file; every typed reader checks its block's exact length and the
// values it hands out before it writes anything into the caller's buffers, so a
// caller that reads all its blocks into temporaries first changes nothing when a
// block fails. Writing goes to a temporary file that Close renames into place.
#include "common/BinaryFile.h"
#include "common/MemoryMap.h"
#include "common/SafeFileWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum MSF_BLOCK_TYPE : uint32_t
{
    MSF_BLOCK_MEMORY = 0,
    MSF_BLOCK_CPU_REGISTERS = 1,
    MSF_BLOCK_PREVIEW = 2,
    MSF_BLOCK_DISK_MEMORY = 3,
    MSF_BLOCK_EXT32_MEMORY = 4,
    MSF_BLOCK_SYSTEM_REGISTERS = 6,
    MSF_BLOCK_MEMORY_MAP = 7,
    MSF_BLOCK_MEMORY_11M = 8,
    MSF_BLOCK_MEMORY_SMK512 = 9,
    MSF_BLOCK_CONFIG = 10,
    MSF_BLOCK_TAPE = 200,
};

constexpr uint32_t MSF_MAGIC = 0x00010000;
constexpr uint32_t MSF_VERSION = 12;           // what is written; a newer file is refused
constexpr uint32_t MSF_STATE_MIN_VERSION = 12; // a machine state needs at least this
constexpr uint32_t MSF_HEADER_SIZE = 12;
constexpr uint32_t MSF_BLOCK_HEADER_SIZE = 8;

// Payload sizes of the fixed blocks.
constexpr size_t MSF_MEMORY_SIZE = 0x10000;        // the QX-0010-01 boards' 64 KB array
constexpr size_t MSF_DISK_MEMORY_SIZE = 0x6000;    // array 0x10000-0x15FFF of the floppy board
constexpr size_t MSF_EXT32_MEMORY_SIZE = 0x8000;   // array 0x10000-0x17FFF of the EXT32 board
constexpr size_t MSF_MEMORY_11M_SIZE = 0x38000;    // the QX-0011(M) array up to the SMK512 part
constexpr size_t MSF_MEMORY_SMK512_SIZE = 0x7C000; // the SMK512 memory
constexpr int MSF_CPU_REGISTER_COUNT = 9;          // R0-R7, PSW
constexpr int MSF_SYSTEM_REGISTER_COUNT = 15;
constexpr int MSF_EXT32_BANK_COUNT = 4;
constexpr int MSF_PREVIEW_WIDTH = 200;
constexpr int MSF_PREVIEW_HEIGHT = 200;
constexpr uint32_t MSF_PREVIEW_IMAGE_SIZE = MSF_PREVIEW_WIDTH * MSF_PREVIEW_HEIGHT * 4;
// The largest memory array of any board (QX-0011 with SMK512); no page of a
// memory map may point past it.
constexpr size_t MSF_LARGEST_MEMORY = 0xB4000;
// A settings snapshot is a few kilobytes; anything past this is not one.
constexpr uint32_t MSF_CONFIG_MAX_PAYLOAD = 1 << 20;
// Real files hold a dozen blocks; the index refuses a file of thousands.
constexpr size_t MSF_MAX_BLOCKS = 1024;

// One entry of the block index.
struct MSF_BLOCK_INFO
{
    int64_t offset; // file offset of the block's 8-byte header
    uint32_t type;
    uint32_t length; // including the 8-byte header
};

// Why the last operation failed.
enum MSF_ERROR : int
{
    MSF_OK = 0,
    MSF_ERROR_NOT_OPEN,     // no file, or opened the other way
    MSF_ERROR_OPEN,         // the file could not be opened or created
    MSF_ERROR_SHORT_HEADER, // fewer than 12 bytes
    MSF_ERROR_MAGIC,        // not a container
    MSF_ERROR_VERSION,      // newer than this program writes
    MSF_ERROR_BOARD_TYPE,   // header board type outside 1-8
    MSF_ERROR_BLOCK_LENGTH, // a block shorter than its own header
    MSF_ERROR_BLOCK_PAST_END,
    MSF_ERROR_DUPLICATE_BLOCK,
    MSF_ERROR_TOO_MANY_BLOCKS,
    MSF_ERROR_MISSING_BLOCK,
    MSF_ERROR_BLOCK_SIZE,  // a block whose length is not the one of its type
    MSF_ERROR_OLD_VERSION, // the block needs a newer file
    MSF_ERROR_BAD_VALUE,   // an offset, index or reference out of range
    MSF_ERROR_READ,
    MSF_ERROR_WRITE,
};

// The settings snapshot of a state file, decoded. Strings are UTF-8.
struct MSF_CONFIG_SNAPSHOT
{
    static constexpr int kRomCount = 21;
    static constexpr int kFolderCount = 9;
    static constexpr int kOptionCount = 20;
    static constexpr int kDriveCount = 6; // A: to D:, HDD0, HDD1

    std::string strRomFiles[kRomCount];
    // Program, Tools, Memory, User Saves, Tapes, Scripts, Rom, IMG, Screenshots.
    std::string strFolders[kFolderCount];
    bool bUseSavesDir = false;
    std::string strModel;
    uint16_t nCpuStartAddress = 0;
    int32_t nCpuFrequency = 0;
    int32_t nRegistersDumpInterval = 0;
    int32_t nScreenshotNumber = 0;
    int32_t nSoundVolume = 0;
    double dCpuSpeed = 1.0;
    // In the order of the block: speaker, speaker filter, Covox, Covox filter,
    // stereo Covox, AY, AY filter, keyboard, joystick, colour, adapt black & white,
    // full screen, pause after start, access-violation dialog, load tape, save
    // tape, tape auto start, tape auto end, performance string, FDD IO.
    bool bOptions[kOptionCount] = {};
    std::string strDrives[kDriveCount];
};

class CMSFManager
{
public:
    CMSFManager() = default;
    // Closes the file; a file being written is committed as by Close.
    virtual ~CMSFManager();
    CMSFManager(const CMSFManager&) = delete;
    CMSFManager& operator=(const CMSFManager&) = delete;

    // Reading: reads the header and indexes the blocks. Writing: set the board
    // type first; the header goes to a temporary file at once.
    [[nodiscard]] bool OpenFile(bool bReading, const std::string& path);
    // Reading: closes the file and empties the index. Writing: renames the
    // temporary file into place; false (old file untouched) when a write failed.
    [[nodiscard]] bool Close();
    // Writing only: drops everything written; the old file stays as it was.
    void Discard();

    bool IsReading() const { return m_bReading; }
    // The file last given to OpenFile.
    const std::string& GetPath() const { return m_strPath; }
    bool IsOpen() const { return m_bReading ? m_File.IsOpen() : m_Writer.IsOpen(); }
    MSF_ERROR GetError() const { return m_nError; }
    uint32_t GetMagic() const { return m_nMagic; }
    uint32_t GetVersion() const { return m_nVersion; }
    uint32_t GetBoardType() const { return m_nBoardType; }
    void SetBoardType(uint32_t type) { m_nBoardType = type; }
    // The version a machine state needs (the loader refuses older files).
    bool IsStateVersion() const { return m_nVersion >= MSF_STATE_MIN_VERSION; }
    const std::vector<MSF_BLOCK_INFO>& GetBlocks() const { return m_Blocks; }

    [[nodiscard]] bool FindBlock(uint32_t type, MSF_BLOCK_INFO& info) const;
    [[nodiscard]] bool SeekBlockData(const MSF_BLOCK_INFO& info);
    [[nodiscard]] bool ReadData(void* buffer, size_t count);

    // Typed blocks, one routine each, which reads or writes by the direction
    // the container is open in. Reading finds the first block of the type,
    // checks its exact length and its values, and only then stores them into
    // the caller's (on a failure they stay as they were); writing appends the
    // block made of the caller's values.
    [[nodiscard]] bool SerializeBlockMemory(uint8_t* pMemory);       // MSF_MEMORY_SIZE bytes
    [[nodiscard]] bool SerializeBlockDiskMemory(uint8_t* pMemory);   // MSF_DISK_MEMORY_SIZE bytes
    [[nodiscard]] bool SerializeBlockMemory11M(uint8_t* pMemory);    // MSF_MEMORY_11M_SIZE bytes
    [[nodiscard]] bool SerializeBlockMemorySMK512(uint8_t* pMemory); // MSF_MEMORY_SMK512_SIZE bytes
    // Bank 0-3 and MSF_EXT32_MEMORY_SIZE bytes; a bank read out of range fails.
    [[nodiscard]] bool SerializeBlockExt32Memory(uint32_t& bank, uint8_t* pMemory);
    [[nodiscard]] bool SerializeBlockRegisters(uint16_t* pRegisters); // R0-R7, PSW
    // 0177660, 0177662 in, 0177662 out, 0177664, 0177700-0177712, 0177714 in and
    // out, 0177716 in and out, page register. A read fails in files older than version 12.
    [[nodiscard]] bool SerializeBlockSystemRegisters(uint16_t* pRegisters);
    // A 200 x 200 32-bit picture, rows in memory order (bottom-up, as the screen's).
    [[nodiscard]] bool SerializeBlockPreview(uint32_t* pPixels);
    // Writing only: the preview of a picture of any size (the screen's 512 x
    // 256), reduced by the box filter; rows in memory order, so a bottom-up
    // picture stays bottom-up.
    [[nodiscard]] bool SetBlockPreviewFromBitmap(const uint32_t* pBitmap, int width, int height);
    // The 16 map entries and the memory control. A read fails for a configuration
    // row outside the table, a page outside the largest memory array, flags other
    // than 0 and 1, or a memory control no board has (IsPossibleMemoryControl);
    // the board then checks the pages against its own array (CheckMemoryMap).
    [[nodiscard]] bool SerializeBlockMemoryMap(MEMORY_MAP_ENTRY* pMap, MEMORY_CONTROL& control);
    // The settings snapshot, read and checked without touching g_Config.
    [[nodiscard]] bool SerializeConfig(MSF_CONFIG_SNAPSHOT& snapshot);
    // The same from and into g_Config; a read changes g_Config only when the
    // whole block was good. A board that reads more blocks after this one should
    // read the snapshot into a temporary and apply it when everything has read.
    [[nodiscard]] bool SerializeConfig();
    // The unpacked bit-signal length in bytes and the LZW codes (codeBytes
    // bytes of them). A read without a code buffer gives codeBytes the stored
    // count; with one, codeBytes must be that count.
    [[nodiscard]] bool SerializeBlockTape(uint32_t& bitBufferLength, uint16_t* pCodes, uint64_t& codeBytes);

    // Every page of the map inside an array of memorySize bytes, the offsets
    // the pages' own, and the readable and writable flags 0 or 1.
    [[nodiscard]] static bool CheckMemoryMap(const MEMORY_MAP_ENTRY* pMap, size_t memorySize);
    // A memory control the boards can have: a mode the controllers set, and
    // flags and control bits inside the bits they keep.
    static bool IsPossibleMemoryControl(const MEMORY_CONTROL& control);
    // The snapshot of g_Config's current values, and the reverse. Applying leaves
    // g_Config's ROM file names and folders as they are (a state file from
    // elsewhere must not move where the emulator reads ROMs, images and tools),
    // and the drive and disk names are applied only as names inside the image
    // folder: a drive named outside it is left empty ("<empty>"), and one box
    // (a warning) names every such drive.
    static void TakeConfigSnapshot(MSF_CONFIG_SNAPSHOT& snapshot);
    // source: the state file, which the warning then names.
    static void ApplyConfigSnapshot(const MSF_CONFIG_SNAPSHOT& snapshot, const std::string& source = {});
    // Snapshot payload bytes, and their decoding (false for a reference outside
    // the payload or a payload too short for the table).
    static std::vector<uint8_t> EncodeConfig(const MSF_CONFIG_SNAPSHOT& snapshot);
    [[nodiscard]] static bool DecodeConfig(const uint8_t* payload, size_t size,
                                           MSF_CONFIG_SNAPSHOT& snapshot);

private:
    // Notes the error; false, for "return Fail(...)".
    bool Fail(MSF_ERROR error);
    [[nodiscard]] bool IndexBlocks();
    // The first block of the type, whose length must be expectedLength; the file
    // is left at its payload.
    [[nodiscard]] bool OpenBlock(uint32_t type, uint32_t expectedLength, MSF_BLOCK_INFO& info);
    [[nodiscard]] bool ReadFixedBlock(uint32_t type, void* buffer, size_t size);
    // A block of size payload bytes, laid out by fields (a function of the
    // payload coder): writing codes the caller's values into it and appends
    // it; reading reads it (exact length), decodes it, then asks check
    // whether the values may be used (MSF_ERROR_BAD_VALUE when not).
    template <class Fields, class Check>
    [[nodiscard]] bool SerializeFixedBlock(uint32_t type, size_t size, Fields fields, Check check);
    // A block whose payload is the bytes as they stand.
    [[nodiscard]] bool SerializeRawBlock(uint32_t type, uint8_t* pData, size_t size);
    [[nodiscard]] bool WriteBlockTape(uint32_t bitBufferLength, const uint16_t* pCodes, uint64_t codeBytes);
    [[nodiscard]] bool WriteBlockHeader(uint32_t type, uint64_t length);
    [[nodiscard]] bool WriteFixedBlock(uint32_t type, const void* payload, size_t size);
    [[nodiscard]] bool WriteBytes(const void* data, size_t count);

    CBinaryFile m_File;
    CSafeFileWriter m_Writer;
    bool m_bReading = true;
    std::string m_strPath;
    MSF_ERROR m_nError = MSF_OK;
    uint32_t m_nMagic = MSF_MAGIC;
    uint32_t m_nVersion = MSF_VERSION;
    uint32_t m_nBoardType = 1;
    std::vector<MSF_BLOCK_INFO> m_Blocks;
};
