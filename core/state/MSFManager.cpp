/*
 * Turns a board's state into a file and back: a header with magic, version and board type, then
 * blocks that each start with their type and their length. The same routines serve both
 * directions, with m_bReading deciding which. OpenFile must come first. For reading it indexes the
 * blocks, so they can be fetched in any order, while writing appends them in the order of the
 * calls. Values read are decoded into copies and checked before they reach the caller. A failure
 * is kept in m_nError, and Close commits a written file only while that is still MSF_OK.
 */
#include "state/MSFManager.h"

#include "common/LittleEndian.h"
#include "common/MessageBox.h"
#include "common/StringTable.h"
#include "common/TextHelpers.h"
#include "settings/Config.h"
#include "settings/Configurations.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint32_t kMemoryMapEntrySize = 20; // five int32
// 16 entries of 20 bytes and the four int32 of the MEMORY_CONTROL: 336 bytes.
constexpr uint32_t kMemoryMapPayload = 16 * kMemoryMapEntrySize + 16;
constexpr uint32_t kPreviewHeaderSize = 40;

// Settings snapshot table offsets.
constexpr size_t kConfigRomRefs = 0; // 21 ROM names, then the 9 folders
// 30 string references of 8 bytes each end here, at 240.
constexpr size_t kConfigUseSavesDir = 240;
constexpr size_t kConfigModel = 244;
constexpr size_t kConfigStartAddress = 252;
constexpr size_t kConfigFrequency = 256;
constexpr size_t kConfigDumpInterval = 260;
constexpr size_t kConfigScreenshotNumber = 264;
constexpr size_t kConfigVolume = 268;
// A double, so it takes 272 to 279 and the options start at 280.
constexpr size_t kConfigSpeed = 272;
constexpr size_t kConfigOptions = 280;
constexpr size_t kConfigDrives = 360;
constexpr size_t kConfigTableSize = 408;
constexpr int kConfigPathRefs = MSF_CONFIG_SNAPSHOT::kRomCount + MSF_CONFIG_SNAPSHOT::kFolderCount;
static_assert(kConfigPathRefs * 8 == kConfigUseSavesDir);
static_assert(MSF_CONFIG_SNAPSHOT::kRomCount == ROM_MODULE_COUNT);
static_assert(kConfigOptions + MSF_CONFIG_SNAPSHOT::kOptionCount * 4 == kConfigDrives);
static_assert(kConfigDrives + MSF_CONFIG_SNAPSHOT::kDriveCount * 8 == kConfigTableSize);

// Tells IndexBlocks which types may occur only once. Blocks of other types are indexed too, may
// repeat, and are otherwise ignored, so a new block type must be added here to be protected
// against duplicates.
bool IsKnownBlockType(uint32_t type)
{
    switch (type)
    {
    case MSF_BLOCK_MEMORY:
    case MSF_BLOCK_CPU_REGISTERS:
    case MSF_BLOCK_PREVIEW:
    case MSF_BLOCK_DISK_MEMORY:
    case MSF_BLOCK_EXT32_MEMORY:
    case MSF_BLOCK_SYSTEM_REGISTERS:
    case MSF_BLOCK_MEMORY_MAP:
    case MSF_BLOCK_MEMORY_11M:
    case MSF_BLOCK_MEMORY_SMK512:
    case MSF_BLOCK_CONFIG:
    case MSF_BLOCK_TAPE:
        return true;
    default:
        return false;
    }
}

// An image name that stays inside the image folder: "<empty>", or a relative
// name none of whose parts climbs out.
bool IsImageNameInsideFolder(const std::string& name)
{
    if (name.empty())
        return true;
    if (name[0] == '/' || name[0] == '\\')
        return false;
    // Compares whole parts between separators, so "a/../b" is refused while "a..b" passes. Both
    // slashes separate parts on every platform.
    size_t start = 0;
    // Start may equal the size: "a/" ends with an empty part at position 2, where compare is still
    // allowed. The next start is 3 and ends the loop.
    while (start <= name.size())
    {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// Snapshot strings: a reference (length in code units, byte offset) into the pool.
class CSnapshotWriter
{
public:
    // The zeroed table comes first, so the pool begins at byte 408 and the first string stored
    // gets that offset.
    CSnapshotWriter() : m_Payload(kConfigTableSize, 0) {}
    void PutString(size_t tableOffset, const std::string& text)
    {
        // The offset must be taken before the units are appended. With an empty pool, "BK" gives
        // length 2 and offset 408, then 4 bytes of text and 2 of terminator, so the next string
        // starts at 414. The length leaves out the terminator, and an empty string still gets a
        // reference and a terminator of its own.
        const std::u16string units = Utf8ToUtf16(text);
        PutLE32(&m_Payload[tableOffset], static_cast<uint32_t>(units.size()));
        PutLE32(&m_Payload[tableOffset + 4], static_cast<uint32_t>(m_Payload.size()));
        for (char16_t unit : units)
        {
            m_Payload.push_back(static_cast<uint8_t>(unit));
            m_Payload.push_back(static_cast<uint8_t>(unit >> 8));
        }
        m_Payload.push_back(0);
        m_Payload.push_back(0);
    }
    void PutInt(size_t tableOffset, int32_t value)
    {
        PutLE32(&m_Payload[tableOffset], static_cast<uint32_t>(value));
    }
    void PutDouble(size_t tableOffset, double value) { PutLEDouble(&m_Payload[tableOffset], value); }
    // Handed out by reference so that EncodeConfig can move the bytes out instead of copying them.
    std::vector<uint8_t>& Payload() { return m_Payload; }

private:
    std::vector<uint8_t> m_Payload;
};

// Reads one reference and its text. The caller must have made sure that the 8 bytes at tableOffset
// lie in the payload, as DecodeConfig does with its size check. The terminator is neither needed
// nor checked.
bool GetSnapshotString(const uint8_t* payload, size_t size, size_t tableOffset, std::string& text)
{
    const int64_t length = GetLE32Signed(payload + tableOffset);
    const int64_t offset = GetLE32Signed(payload + tableOffset + 4);
    // Done in 64 bits because twice a large int32 length would overflow 32. In a payload of 414
    // bytes, offset 408 with length 2 ends at 412 and passes, while length 4 ends at 416 and is
    // refused. This must come before the allocation below, whose size the file chooses.
    if (length < 0 || offset < 0 || offset + 2 * length > static_cast<int64_t>(size))
        return false;
    std::u16string units(static_cast<size_t>(length), u'\0');
    for (int64_t i = 0; i < length; i++)
        units[static_cast<size_t>(i)] = static_cast<char16_t>(GetLE16(payload + offset + 2 * i));
    text = Utf16ToUtf8(units);
    return true;
}

// Gives the live setting for a folder slot of the snapshot. The position in this array is the
// position in the file, so a changed order would misread files already written. The index isn't
// checked.
std::string* FolderField(int index)
{
    std::string* folders[MSF_CONFIG_SNAPSHOT::kFolderCount] = {
        &g_Config.m_strProgramDir,   &g_Config.m_strToolsDir, &g_Config.m_strMemoryDir,
        &g_Config.m_strUserSavesDir, &g_Config.m_strTapesDir, &g_Config.m_strScriptsDir,
        &g_Config.m_strRomDir,       &g_Config.m_strImgDir,   &g_Config.m_strScreenshotsDir,
    };
    return folders[index];
}

// The same for the option switches: the order here is the order of the int32 values from offset
// 280 on.
std::atomic<bool>* OptionField(int index)
{
    std::atomic<bool>* options[MSF_CONFIG_SNAPSHOT::kOptionCount] = {
        &g_Config.m_bSpeaker,
        &g_Config.m_bSpeakerFilter,
        &g_Config.m_bCovox,
        &g_Config.m_bCovoxFilter,
        &g_Config.m_bStereoCovox,
        &g_Config.m_bAY8910,
        &g_Config.m_bAY8910Filter,
        &g_Config.m_bEmulateKeyboard,
        &g_Config.m_bJoystick,
        &g_Config.m_bColorMode,
        &g_Config.m_bAdaptBWMode,
        &g_Config.m_bFullscreenMode,
        &g_Config.m_bPauseCPUAfterStart,
        &g_Config.m_bShowAccessViolationDialog,
        &g_Config.m_bEmulateLoadTape,
        &g_Config.m_bEmulateSaveTape,
        &g_Config.m_bTapeAutoStartDetection,
        &g_Config.m_bTapeAutoEndDetection,
        &g_Config.m_bShowPerformance,
        &g_Config.m_bEmulateFDDIO,
    };
    return options[index];
}

// The settings keys of the snapshot's drives, which name them in messages.
constexpr int kDriveKeys[MSF_CONFIG_SNAPSHOT::kDriveCount] = {40065, 40066, 40067, 40068, 40148, 40149};

// Slots 0 to 3 are m_strDrives; slots 4 and 5 are m_strHdd[0] and m_strHdd[1]. kDriveKeys follows
// the same order.
std::string* DriveField(int index)
{
    return index < 4 ? &g_Config.m_strDrives[index] : &g_Config.m_strHdd[index - 4];
}
} // namespace

CMSFManager::~CMSFManager()
{
    // The writers close and report themselves; a container left open here is
    // closed as Close does, and nobody is left to tell of a failed commit (the
    // old file then stays as it was).
    (void)Close();
}

// Returns false so that callers can fail in one statement. A later failure replaces an earlier
// one, but nothing except OpenFile sets the code back to MSF_OK, so one failed block is enough to
// make Close drop a written file.
bool CMSFManager::Fail(MSF_ERROR error)
{
    m_nError = error;
    return false;
}

bool CMSFManager::OpenFile(bool bReading, const std::string& path)
{
    // A file still open from before is closed as the destructor closes it.
    (void)Close();
    m_bReading = bReading;
    m_strPath = path;
    m_nError = MSF_OK;
    if (!bReading)
    {
        // The board type isn't set here: the header takes m_nBoardType as it stands, so it has to
        // be right before a file is opened for writing. Opening for reading overwrites it from the
        // file.
        m_nMagic = MSF_MAGIC;
        m_nVersion = MSF_VERSION;
        if (!m_Writer.Open(path))
            return Fail(MSF_ERROR_OPEN);
        uint8_t header[MSF_HEADER_SIZE];
        PutLE32(header, m_nMagic);
        PutLE32(header + 4, m_nVersion);
        PutLE32(header + 8, m_nBoardType);
        return WriteBytes(header, sizeof(header));
    }

    if (!m_File.Open(path))
        return Fail(MSF_ERROR_OPEN);
    uint8_t header[MSF_HEADER_SIZE];
    bool ok = false;
    if (!m_File.ReadExact(header, sizeof(header)))
        Fail(MSF_ERROR_SHORT_HEADER);
    else
    {
        m_nMagic = GetLE32(header);
        m_nVersion = GetLE32(header + 4);
        m_nBoardType = GetLE32(header + 8);
        // The magic is tested first because the other two fields mean nothing in a foreign file.
        // Versions older than MSF_VERSION are let through; a block that can't cope with one
        // refuses it itself.
        if (m_nMagic != MSF_MAGIC)
            Fail(MSF_ERROR_MAGIC);
        else if (m_nVersion > MSF_VERSION)
            Fail(MSF_ERROR_VERSION);
        else if (m_nBoardType < BOARD_10 || m_nBoardType > BOARD_11_FDD)
            Fail(MSF_ERROR_BOARD_TYPE);
        else
            ok = IndexBlocks();
    }
    // A refused file doesn't stay open or half indexed; m_nError keeps the reason.
    if (!ok)
    {
        m_File.Close();
        m_Blocks.clear();
    }
    return ok;
}

// Walks the file from header to header without reading any payload, and fails on the first block
// that doesn't fit.
bool CMSFManager::IndexBlocks()
{
    m_Blocks.clear();
    const uint64_t size = m_File.GetSize();
    uint64_t position = MSF_HEADER_SIZE;
    // The unsigned difference can't wrap: the file header has been read, and no step below goes
    // past the end. Leftover bytes too few for a block header are ignored.
    while (size - position >= MSF_BLOCK_HEADER_SIZE)
    {
        uint8_t header[MSF_BLOCK_HEADER_SIZE];
        if (!m_File.Seek(position) || !m_File.ReadExact(header, sizeof(header)))
            return Fail(MSF_ERROR_READ);
        const MSF_BLOCK_INFO info{static_cast<int64_t>(position), GetLE32(header), GetLE32(header + 4)};
        // The length counts the block's own header. A smaller value, such as 0, would keep the
        // walk on the same spot, and would wrap where the payload size is later found by
        // subtracting the header.
        if (info.length < MSF_BLOCK_HEADER_SIZE)
            return Fail(MSF_ERROR_BLOCK_LENGTH);
        if (info.length > size - position)
            return Fail(MSF_ERROR_BLOCK_PAST_END);
        MSF_BLOCK_INFO earlier;
        // FindBlock returns the first match, so a second block of a known type would go unnoticed.
        if (IsKnownBlockType(info.type) && FindBlock(info.type, earlier))
            return Fail(MSF_ERROR_DUPLICATE_BLOCK);
        // Bounds the index, and with it the search for duplicates, which goes through all earlier
        // blocks for each known one.
        if (m_Blocks.size() >= MSF_MAX_BLOCKS)
            return Fail(MSF_ERROR_TOO_MANY_BLOCKS);
        m_Blocks.push_back(info);
        position += info.length;
    }
    return true;
}

// Ends either direction. For reading it always succeeds; for writing the result says whether the
// file was completed.
bool CMSFManager::Close()
{
    m_Blocks.clear();
    if (m_bReading)
    {
        m_File.Close();
        return true;
    }
    // Nothing left to commit: after an earlier Close or a failed open, the answer comes from the
    // recorded error.
    if (!m_Writer.IsOpen())
        return m_nError == MSF_OK;
    if (m_nError != MSF_OK)
    {
        // A block that failed makes the whole file worthless; keep the old one.
        m_Writer.Discard();
        return false;
    }
    if (!m_Writer.Commit())
        return Fail(MSF_ERROR_WRITE);
    return true;
}

// Gives up a file being written even when no error was recorded. The index goes too, so FindBlock
// finds nothing afterwards.
void CMSFManager::Discard()
{
    m_Writer.Discard();
    m_Blocks.clear();
}

// A miss leaves info alone and records no error, because for IndexBlocks a miss is the normal
// case. OpenBlock turns it into MSF_ERROR_MISSING_BLOCK.
bool CMSFManager::FindBlock(uint32_t type, MSF_BLOCK_INFO& info) const
{
    for (const MSF_BLOCK_INFO& block : m_Blocks)
    {
        if (block.type == type)
        {
            info = block;
            return true;
        }
    }
    return false;
}

bool CMSFManager::SeekBlockData(const MSF_BLOCK_INFO& info)
{
    if (!m_bReading || !m_File.IsOpen())
        return Fail(MSF_ERROR_NOT_OPEN);
    // The offset is that of the block's header, so the payload starts one header further. A
    // negative offset would become a huge position in the unsigned cast.
    if (info.offset < 0 || !m_File.Seek(static_cast<uint64_t>(info.offset) + MSF_BLOCK_HEADER_SIZE))
        return Fail(MSF_ERROR_READ);
    return true;
}

// Reads on from the current position, so successive calls walk through a payload, as the tape
// block does. It doesn't know where the block ends; the caller must keep count within the length
// from the index.
bool CMSFManager::ReadData(void* buffer, size_t count)
{
    if (!m_bReading || !m_File.IsOpen())
        return Fail(MSF_ERROR_NOT_OPEN);
    if (!m_File.ReadExact(buffer, count))
        return Fail(MSF_ERROR_READ);
    return true;
}

// Finds a block and leaves the file at its payload. expectedLength includes the block header; 0
// accepts any length, and the caller then has to check info.length itself.
bool CMSFManager::OpenBlock(uint32_t type, uint32_t expectedLength, MSF_BLOCK_INFO& info)
{
    if (!m_bReading || !m_File.IsOpen())
        return Fail(MSF_ERROR_NOT_OPEN);
    if (!FindBlock(type, info))
        return Fail(MSF_ERROR_MISSING_BLOCK);
    if (expectedLength != 0 && info.length != expectedLength)
        return Fail(MSF_ERROR_BLOCK_SIZE);
    return SeekBlockData(info);
}

// Takes a block only if its payload is exactly size bytes; a longer one is refused just like a
// shorter one.
bool CMSFManager::ReadFixedBlock(uint32_t type, void* buffer, size_t size)
{
    MSF_BLOCK_INFO info;
    if (!OpenBlock(type, static_cast<uint32_t>(size + MSF_BLOCK_HEADER_SIZE), info))
        return false;
    // Read whole before the caller's buffer is touched.
    std::vector<uint8_t> payload(size);
    if (!ReadData(payload.data(), size))
        return false;
    std::memcpy(buffer, payload.data(), size);
    return true;
}

// File header, block headers and payloads all go through here, so any failed write ends up in
// m_nError and keeps Close from committing.
bool CMSFManager::WriteBytes(const void* data, size_t count)
{
    if (m_bReading || !m_Writer.IsOpen())
        return Fail(MSF_ERROR_NOT_OPEN);
    if (!m_Writer.Write(data, count))
        return Fail(MSF_ERROR_WRITE);
    return true;
}

// The length includes this header. It comes in as 64 bits so that one too large for the field is
// refused instead of cut down. The caller must then write exactly the rest, or the next header
// won't be where IndexBlocks looks for it.
bool CMSFManager::WriteBlockHeader(uint32_t type, uint64_t length)
{
    if (length > UINT32_MAX)
        return Fail(MSF_ERROR_BAD_VALUE);
    uint8_t header[MSF_BLOCK_HEADER_SIZE];
    PutLE32(header, type);
    PutLE32(header + 4, static_cast<uint32_t>(length));
    return WriteBytes(header, sizeof(header));
}

bool CMSFManager::WriteFixedBlock(uint32_t type, const void* payload, size_t size)
{
    return WriteBlockHeader(type, size + MSF_BLOCK_HEADER_SIZE) && WriteBytes(payload, size);
}

// ---- The blocks, one routine each

namespace
{
// Walks a block's payload field by field: reading takes each field from the
// bytes, writing puts it there, so each block's layout is written once.
class CPayloadCoder
{
public:
    // Nothing here checks bounds: p must cover the whole payload, and the fields of a block must
    // add up to no more than the size given to SerializeFixedBlock.
    CPayloadCoder(uint8_t* p, bool bReading) : m_p(p), m_bReading(bReading) {}

    void Word(uint16_t& v)
    {
        if (m_bReading)
            v = GetLE16(m_p);
        else
            PutLE16(m_p, v);
        m_p += 2;
    }
    void Long(uint32_t& v)
    {
        if (m_bReading)
            v = GetLE32(m_p);
        else
            PutLE32(m_p, v);
        m_p += 4;
    }
    // The variable's type picks the overload; both take the same four bytes.
    void Long(int32_t& v)
    {
        if (m_bReading)
            v = GetLE32Signed(m_p);
        else
            PutLE32(m_p, static_cast<uint32_t>(v));
        m_p += 4;
    }
    void Bytes(uint8_t* data, size_t count)
    {
        if (m_bReading)
            std::memcpy(data, m_p, count);
        else
            std::memcpy(m_p, data, count);
        m_p += count;
    }
    // Bytes the layout leaves zero.
    void Skip(size_t count) { m_p += count; }

private:
    uint8_t* m_p;
    bool m_bReading;
};
} // namespace

// Runs fields once in either direction: before the write to fill the payload, or after the read to
// take the values out. check runs only on a read and after fields, so by then the variables
// captured by fields may hold refused values. That is why callers pass copies and copy back only
// on success.
template <class Fields, class Check>
bool CMSFManager::SerializeFixedBlock(uint32_t type, size_t size, Fields fields, Check check)
{
    // Zeroed so that bytes passed over with Skip are written as 0.
    std::vector<uint8_t> payload(size, 0);
    CPayloadCoder coder(payload.data(), m_bReading);
    if (!m_bReading)
    {
        fields(coder);
        return WriteFixedBlock(type, payload.data(), size);
    }
    if (!ReadFixedBlock(type, payload.data(), size))
        return false;
    fields(coder);
    return check() || Fail(MSF_ERROR_BAD_VALUE);
}

// For plain memory images, which need no decoding and get no check beyond their size. pData must
// hold size bytes in both directions.
bool CMSFManager::SerializeRawBlock(uint32_t type, uint8_t* pData, size_t size)
{
    return m_bReading ? ReadFixedBlock(type, pData, size) : WriteFixedBlock(type, pData, size);
}

bool CMSFManager::SerializeBlockMemory(uint8_t* pMemory)
{
    return SerializeRawBlock(MSF_BLOCK_MEMORY, pMemory, MSF_MEMORY_SIZE);
}

bool CMSFManager::SerializeBlockDiskMemory(uint8_t* pMemory)
{
    return SerializeRawBlock(MSF_BLOCK_DISK_MEMORY, pMemory, MSF_DISK_MEMORY_SIZE);
}

bool CMSFManager::SerializeBlockMemory11M(uint8_t* pMemory)
{
    return SerializeRawBlock(MSF_BLOCK_MEMORY_11M, pMemory, MSF_MEMORY_11M_SIZE);
}

bool CMSFManager::SerializeBlockMemorySMK512(uint8_t* pMemory)
{
    return SerializeRawBlock(MSF_BLOCK_MEMORY_SMK512, pMemory, MSF_MEMORY_SMK512_SIZE);
}

bool CMSFManager::SerializeBlockExt32Memory(uint32_t& bank, uint8_t* pMemory)
{
    // A read goes into copies first: a bad bank leaves the caller's values alone.
    uint32_t stored = bank;
    // Filled from the caller's memory on a read as well, so pMemory must be valid for the full
    // size in both directions.
    std::vector<uint8_t> memory(pMemory, pMemory + MSF_EXT32_MEMORY_SIZE);
    auto fields = [&](CPayloadCoder& c)
    {
        c.Long(stored);
        c.Bytes(memory.data(), memory.size());
    };
    // The bank number comes first, hence the 4 extra bytes. A bank equal to MSF_EXT32_BANK_COUNT
    // is already out of range.
    if (!SerializeFixedBlock(MSF_BLOCK_EXT32_MEMORY, 4 + MSF_EXT32_MEMORY_SIZE, fields,
                             [&] { return stored < MSF_EXT32_BANK_COUNT; }))
        return false;
    bank = stored;
    std::copy(memory.begin(), memory.end(), pMemory);
    return true;
}

bool CMSFManager::SerializeBlockRegisters(uint16_t* pRegisters)
{
    // Goes through Word instead of copying the array as bytes, so the file is little-endian on any
    // host. The check accepts everything, as any 16-bit value is possible in a register.
    uint16_t r[MSF_CPU_REGISTER_COUNT];
    std::copy(pRegisters, pRegisters + MSF_CPU_REGISTER_COUNT, r);
    auto fields = [&](CPayloadCoder& c)
    {
        for (uint16_t& v : r)
            c.Word(v);
    };
    if (!SerializeFixedBlock(MSF_BLOCK_CPU_REGISTERS, sizeof(r), fields, [] { return true; }))
        return false;
    std::copy(r, r + MSF_CPU_REGISTER_COUNT, pRegisters);
    return true;
}

bool CMSFManager::SerializeBlockSystemRegisters(uint16_t* pRegisters)
{
    // Refused before the block is looked for: version 11 fails, version 12 goes on. Writing isn't
    // affected, as it uses MSF_VERSION.
    if (m_bReading && m_nVersion <= 11)
        return Fail(MSF_ERROR_OLD_VERSION);
    uint16_t r[MSF_SYSTEM_REGISTER_COUNT];
    std::copy(pRegisters, pRegisters + MSF_SYSTEM_REGISTER_COUNT, r);
    auto fields = [&](CPayloadCoder& c)
    {
        for (uint16_t& v : r)
            c.Word(v);
    };
    if (!SerializeFixedBlock(MSF_BLOCK_SYSTEM_REGISTERS, sizeof(r), fields, [] { return true; }))
        return false;
    std::copy(r, r + MSF_SYSTEM_REGISTER_COUNT, pRegisters);
    return true;
}

bool CMSFManager::SerializeBlockPreview(uint32_t* pPixels)
{
    // The bitmap header of the only picture this program writes; a read
    // refuses any other, whose sizes the file would choose.
    uint32_t headerSize = kPreviewHeaderSize, compression = 0, imageSize = MSF_PREVIEW_IMAGE_SIZE;
    int32_t width = MSF_PREVIEW_WIDTH, height = MSF_PREVIEW_HEIGHT; // positive height: bottom-up
    uint16_t planes = 1, bitCount = 32;
    std::vector<uint32_t> pixels(pPixels, pPixels + MSF_PREVIEW_IMAGE_SIZE / 4);
    auto fields = [&](CPayloadCoder& c)
    {
        c.Long(headerSize);
        c.Long(width);
        c.Long(height);
        c.Word(planes);
        c.Word(bitCount);
        c.Long(compression); // BI_RGB
        c.Long(imageSize);
        // The fields above take 24 bytes; the remaining 16 of the header are written as zero and
        // ignored on a read.
        c.Skip(kPreviewHeaderSize - 24);
        for (uint32_t& pixel : pixels)
            c.Long(pixel);
    };
    // Each field must equal its starting value above, so the picture size is fixed and the number
    // of pixels never comes from the file.
    auto check = [&]
    {
        return headerSize == kPreviewHeaderSize && width == MSF_PREVIEW_WIDTH &&
               height == MSF_PREVIEW_HEIGHT && planes == 1 && bitCount == 32 && compression == 0 &&
               imageSize == MSF_PREVIEW_IMAGE_SIZE;
    };
    if (!SerializeFixedBlock(MSF_BLOCK_PREVIEW, kPreviewHeaderSize + MSF_PREVIEW_IMAGE_SIZE, fields, check))
        return false;
    std::copy(pixels.begin(), pixels.end(), pPixels);
    return true;
}

// Shrinks a picture to the preview size and writes it. If shrinking fails while a file is being
// written, the recorded error makes Close discard the whole file.
bool CMSFManager::SetBlockPreviewFromBitmap(const uint32_t* pBitmap, int width, int height)
{
    std::vector<uint32_t> preview(MSF_PREVIEW_WIDTH * MSF_PREVIEW_HEIGHT, 0);
    if (!ShrinkBitmap(pBitmap, width, height, preview.data(), MSF_PREVIEW_WIDTH, MSF_PREVIEW_HEIGHT))
        return Fail(MSF_ERROR_BAD_VALUE);
    // Without this, SerializeBlockPreview would read the stored picture into the local buffer and
    // report success.
    if (m_bReading)
        return Fail(MSF_ERROR_NOT_OPEN);
    return SerializeBlockPreview(preview.data());
}

// ---- Memory map

bool CMSFManager::CheckMemoryMap(const MEMORY_MAP_ENTRY* pMap, size_t memorySize)
{
    // One entry for each of the 16 pages of 4096 bytes.
    for (int n = 0; n < 16; n++)
    {
        const MEMORY_MAP_ENTRY& e = pMap[n];
        // The access routines test the flags as they stand.
        if ((e.readable != 0 && e.readable != 1) || (e.writable != 0 && e.writable != 1))
            return false;
        // The offset must be the page's own and the whole page must lie in the memory. With 16384
        // bytes, page 3 gives 12288 and ends exactly at 16384, while page 4 is refused. The 64-bit
        // product keeps a huge page number from overflowing into a plausible offset.
        if (e.page < 0 || int64_t{e.offset} != int64_t{e.page} * 4096 ||
            int64_t{e.offset} + 4096 > static_cast<int64_t>(memorySize))
            return false;
    }
    return true;
}

bool CMSFManager::IsPossibleMemoryControl(const MEMORY_CONTROL& control)
{
    // What the controllers' register gives: the page code (written value &
    // 02015), the last control bits (& 014), and the mode: bits 4-6 of the
    // value, or 8192.
    const bool knownMode =
        control.mode == 8192 || (control.mode >= 0 && control.mode <= 0160 && control.mode % 16 == 0);
    // Modes are 0, 16, 32 and so on up to 112 (0160), or 8192; 40 is refused. In flags, 5 passes
    // and 2 doesn't, as bit 1 is outside 02015. Negative values fail through their high bits.
    return knownMode && (control.flags & ~02015) == 0 && (control.lastBits & ~014) == 0;
}

bool CMSFManager::SerializeBlockMemoryMap(MEMORY_MAP_ENTRY* pMap, MEMORY_CONTROL& control)
{
    // Map and control are checked together and copied back together, so a bad control leaves the
    // caller's map alone too.
    MEMORY_MAP_ENTRY map[16];
    std::copy(pMap, pMap + 16, map);
    MEMORY_CONTROL stored = control;
    auto fields = [&](CPayloadCoder& c)
    {
        for (MEMORY_MAP_ENTRY& e : map)
        {
            c.Long(e.readable);
            c.Long(e.writable);
            c.Long(e.page);
            c.Long(e.bank);
            c.Long(e.offset);
        }
        c.Long(stored.row);
        c.Long(stored.flags);
        c.Long(stored.lastBits);
        c.Long(stored.mode);
    };
    // The map is measured against the largest memory only. Passing here doesn't show that it fits
    // a board with less; that takes CheckMemoryMap with the real size. The row must be a valid
    // index into the configurations.
    auto check = [&]
    {
        return stored.row >= 0 && stored.row < CONFIGURATION_COUNT &&
               CheckMemoryMap(map, MSF_LARGEST_MEMORY) && IsPossibleMemoryControl(stored);
    };
    if (!SerializeFixedBlock(MSF_BLOCK_MEMORY_MAP, kMemoryMapPayload, fields, check))
        return false;
    std::copy(map, map + 16, pMap);
    control = stored;
    return true;
}

// ---- Settings snapshot

std::vector<uint8_t> CMSFManager::EncodeConfig(const MSF_CONFIG_SNAPSHOT& s)
{
    // The table offsets decide where a value is found; the order of the PutString calls decides
    // only the order of the texts in the pool.
    CSnapshotWriter w;
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kRomCount; i++)
        w.PutString(kConfigRomRefs + 8 * i, s.strRomFiles[i]);
    // The folders follow the 21 ROM names: folder 0 is at 168 and folder 8 at 232, which ends at
    // 240.
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kFolderCount; i++)
        w.PutString(kConfigRomRefs + 8 * (MSF_CONFIG_SNAPSHOT::kRomCount + i), s.strFolders[i]);
    w.PutString(kConfigModel, s.strModel);
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kDriveCount; i++)
        w.PutString(kConfigDrives + 8 * i, s.strDrives[i]);
    w.PutInt(kConfigUseSavesDir, s.bUseSavesDir ? 1 : 0);
    w.PutInt(kConfigStartAddress, s.nCpuStartAddress);
    w.PutInt(kConfigFrequency, s.nCpuFrequency);
    w.PutInt(kConfigDumpInterval, s.nRegistersDumpInterval);
    w.PutInt(kConfigScreenshotNumber, s.nScreenshotNumber);
    w.PutInt(kConfigVolume, s.nSoundVolume);
    w.PutDouble(kConfigSpeed, s.dCpuSpeed);
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kOptionCount; i++)
        w.PutInt(kConfigOptions + 4 * i, s.bOptions[i] ? 1 : 0);
    // Payload returns a reference, so without the move the whole vector would be copied.
    return std::move(w.Payload());
}

bool CMSFManager::DecodeConfig(const uint8_t* p, size_t size, MSF_CONFIG_SNAPSHOT& snapshot)
{
    // Every fixed offset read below relies on this check.
    if (size < kConfigTableSize)
        return false;
    // Decoded into a local, so a bad reference halfway leaves the caller's snapshot unchanged.
    MSF_CONFIG_SNAPSHOT s;
    bool ok = true;
    // Once ok is false no further reference is read.
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kRomCount; i++)
        ok = ok && GetSnapshotString(p, size, kConfigRomRefs + 8 * i, s.strRomFiles[i]);
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kFolderCount; i++)
        ok = ok && GetSnapshotString(p, size, kConfigRomRefs + 8 * (MSF_CONFIG_SNAPSHOT::kRomCount + i),
                                     s.strFolders[i]);
    ok = ok && GetSnapshotString(p, size, kConfigModel, s.strModel);
    // A drive name that leaves the image folder is kept here as it stands:
    // applying the snapshot leaves that drive empty and says so, and the rest
    // of the file is as good as ever.
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kDriveCount; i++)
        ok = ok && GetSnapshotString(p, size, kConfigDrives + 8 * i, s.strDrives[i]);
    if (!ok)
        return false;
    s.bUseSavesDir = GetLE32(p + kConfigUseSavesDir) != 0;
    // Only the low 16 bits count: 0x18000 becomes 0x8000.
    s.nCpuStartAddress = static_cast<uint16_t>(GetLE32(p + kConfigStartAddress));
    // The same limits as the settings file's values.
    s.nCpuFrequency = std::max(GetLE32Signed(p + kConfigFrequency), 0);
    s.nRegistersDumpInterval = GetLE32Signed(p + kConfigDumpInterval);
    s.nScreenshotNumber = GetLE32Signed(p + kConfigScreenshotNumber);
    // 70000 becomes 65535 and -1 becomes 0, where a refusal would lose the whole file for one
    // setting.
    s.nSoundVolume = std::clamp(GetLE32Signed(p + kConfigVolume), 0, 65535);
    s.dCpuSpeed = CConfig::CleanCpuSpeed(GetLEDouble(p + kConfigSpeed));
    // Any value but 0 means on, though EncodeConfig writes only 0 and 1.
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kOptionCount; i++)
        s.bOptions[i] = GetLE32(p + kConfigOptions + 4 * i) != 0;
    snapshot = std::move(s);
    return true;
}

// Copies the settings one by one. The options are atomics loaded separately, so a change made by
// another thread meanwhile may be caught for some of them and not for others.
void CMSFManager::TakeConfigSnapshot(MSF_CONFIG_SNAPSHOT& s)
{
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kRomCount; i++)
        s.strRomFiles[i] = g_Config.m_strRomFiles[i];
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kFolderCount; i++)
        s.strFolders[i] = *FolderField(i);
    s.bUseSavesDir = g_Config.m_bUseSavesDir;
    s.strModel = g_Config.m_strModel;
    s.nCpuStartAddress = g_Config.m_nCpuStartAddress;
    s.nCpuFrequency = g_Config.m_nCpuFrequency;
    s.nRegistersDumpInterval = g_Config.m_nRegistersDumpInterval;
    s.nScreenshotNumber = g_Config.m_nScreenshotNumber;
    s.nSoundVolume = g_Config.m_nSoundVolume;
    s.dCpuSpeed = g_Config.m_dCpuSpeed;
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kOptionCount; i++)
        s.bOptions[i] = OptionField(i)->load();
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kDriveCount; i++)
        s.strDrives[i] = *DriveField(i);
}

// Puts a decoded snapshot into the live settings. source names the file in the warning; when it is
// empty the text without a name is used.
void CMSFManager::ApplyConfigSnapshot(const MSF_CONFIG_SNAPSHOT& s, const std::string& source)
{
    // The ROM file names and the folders stay this installation's own: the
    // state's memory already holds its ROMs, and names from another
    // installation would only make the next board look for files elsewhere.
    g_Config.m_bUseSavesDir = s.bUseSavesDir;
    g_Config.m_strModel = s.strModel;
    g_Config.m_nCpuStartAddress = s.nCpuStartAddress;
    g_Config.m_nCpuFrequency = s.nCpuFrequency;
    g_Config.m_nRegistersDumpInterval = s.nRegistersDumpInterval;
    g_Config.m_nScreenshotNumber = s.nScreenshotNumber;
    g_Config.m_nSoundVolume = s.nSoundVolume;
    g_Config.m_dCpuSpeed = s.dCpuSpeed;
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kOptionCount; i++)
        OptionField(i)->store(s.bOptions[i]);
    // The drives are opened for writing: a name that reaches outside the image
    // folder is not taken, and its drive is left empty rather than keeping an
    // image the saved machine never had.
    std::string refused;
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kDriveCount; i++)
    {
        if (IsImageNameInsideFolder(s.strDrives[i]))
        {
            *DriveField(i) = s.strDrives[i];
            continue;
        }
        *DriveField(i) = g_DriveNames[DRIVE_NAME_EMPTY];
        // One line for each refused drive, with its label and the name that was turned down.
        refused += "\n" + LoadQxString(kDriveKeys[i]) + " '" + s.strDrives[i] + "'";
    }
    // The warning comes after the loop, when all settings are in place, and covers all refused
    // drives at once.
    if (refused.empty())
        return;
    const std::string text = source.empty()
                                 ? LoadQxString(IDS_MSF_DRIVES_OUT)
                                 : FormatQxString(IDS_MSF_DRIVES_OUT_OF_FILE, "\"" + source + "\"");
    QxMessageBox(text + refused, MB_OK | MB_ICONWARNING);
}

// Works on the given snapshot alone and leaves g_Config as it is, so a load can check everything
// else before it applies the settings.
bool CMSFManager::SerializeConfig(MSF_CONFIG_SNAPSHOT& snapshot)
{
    if (!m_bReading)
    {
        const std::vector<uint8_t> payload = EncodeConfig(snapshot);
        return WriteFixedBlock(MSF_BLOCK_CONFIG, payload.data(), payload.size());
    }
    MSF_BLOCK_INFO info;
    // The string pool makes the length vary, so any length is accepted here and the limits are
    // tested below.
    if (!OpenBlock(MSF_BLOCK_CONFIG, 0, info))
        return false;
    // Can't wrap, as IndexBlocks refuses lengths below the block header.
    const uint32_t size = info.length - MSF_BLOCK_HEADER_SIZE;
    // The upper limit keeps the file from choosing the size of the allocation below.
    if (size < kConfigTableSize || size > MSF_CONFIG_MAX_PAYLOAD)
        return Fail(MSF_ERROR_BLOCK_SIZE);
    std::vector<uint8_t> payload(size);
    if (!ReadData(payload.data(), size))
        return false;
    if (!DecodeConfig(payload.data(), size, snapshot))
        return Fail(MSF_ERROR_BAD_VALUE);
    return true;
}

// The direct form: a read applies the settings as soon as this block is decoded, whatever happens
// to the other blocks afterwards.
bool CMSFManager::SerializeConfig()
{
    MSF_CONFIG_SNAPSHOT snapshot;
    if (!m_bReading)
        TakeConfigSnapshot(snapshot);
    if (!SerializeConfig(snapshot))
        return false;
    if (m_bReading)
        ApplyConfigSnapshot(snapshot);
    return true;
}

// ---- Tape

bool CMSFManager::SerializeBlockTape(uint32_t& bitBufferLength, uint16_t* pCodes, uint64_t& codeBytes)
{
    if (!m_bReading)
        return WriteBlockTape(bitBufferLength, pCodes, codeBytes);
    MSF_BLOCK_INFO info;
    if (!OpenBlock(MSF_BLOCK_TAPE, 0, info))
        return false;
    // A code is two bytes: an odd count is a damaged block.
    if (info.length < MSF_BLOCK_HEADER_SIZE + 4 || (info.length - MSF_BLOCK_HEADER_SIZE - 4) % 2 != 0)
        return Fail(MSF_ERROR_BLOCK_SIZE);
    // The payload is the 4-byte bit buffer length and then the codes: 10 bytes of payload mean 6
    // bytes of codes, or 3 codes.
    const uint64_t stored = info.length - MSF_BLOCK_HEADER_SIZE - 4;
    uint8_t length[4];
    if (!ReadData(length, 4))
        return false;
    // Reading takes two calls. With a null pCodes the first gives only the sizes; the caller then
    // provides codeBytes bytes and calls again. Each call finds the block anew, so nothing is
    // carried over between them.
    if (pCodes == nullptr)
    {
        bitBufferLength = GetLE32(length);
        codeBytes = stored;
        return true;
    }
    // The second call must bring exactly the size the first one gave, as the loop below fills
    // pCodes by the stored size.
    if (codeBytes != stored)
        return Fail(MSF_ERROR_BAD_VALUE);
    // All codes are read before pCodes or bitBufferLength is touched, so a failed read changes
    // neither.
    std::vector<uint8_t> bytes(stored);
    if (!ReadData(bytes.data(), bytes.size()))
        return false;
    for (uint64_t i = 0; i < stored / 2; i++)
        pCodes[i] = GetLE16(&bytes[2 * i]);
    bitBufferLength = GetLE32(length);
    return true;
}

bool CMSFManager::WriteBlockTape(uint32_t bitBufferLength, const uint16_t* pCodes, uint64_t codeBytes)
{
    // Tested before the header goes out: the loop writes whole codes only, and an odd count would
    // leave the block one byte shorter than its header says.
    if (codeBytes % 2 != 0)
        return Fail(MSF_ERROR_BAD_VALUE);
    if (!WriteBlockHeader(MSF_BLOCK_TAPE, MSF_BLOCK_HEADER_SIZE + 4 + codeBytes))
        return false;
    uint8_t length[4];
    PutLE32(length, bitBufferLength);
    if (!WriteBytes(length, 4))
        return false;
    // The codes go out in pieces of about 64 KB, or 32768 codes, so a long tape needn't be held a
    // second time as bytes. clear keeps the capacity, so the buffer is reused.
    std::vector<uint8_t> chunk;
    chunk.reserve(1 << 16);
    for (uint64_t i = 0; i < codeBytes / 2; i++)
    {
        chunk.push_back(static_cast<uint8_t>(pCodes[i]));
        chunk.push_back(static_cast<uint8_t>(pCodes[i] >> 8));
        if (chunk.size() == chunk.capacity())
        {
            if (!WriteBytes(chunk.data(), chunk.size()))
                return false;
            chunk.clear();
        }
    }
    // Writes what is left, which is 0 bytes for an empty tape or when the last full chunk held the
    // final code.
    return WriteBytes(chunk.data(), chunk.size());
}
