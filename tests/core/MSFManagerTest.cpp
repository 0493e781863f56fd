/*
 * Tests the state-file container CMSFManager by writing files with it, reading them back and
 * feeding it hand-built damaged ones. The same Serialize calls serve both directions: OpenFile
 * with false makes them write, with true read. A new file takes the old one's place through Close;
 * a failed block or Discard leaves the old one as it was. CContainerBytes and its helpers build
 * bytes without the class under test, so a layout error cannot cancel itself out. Tests that alter
 * g_Config hold a CConfigGuard. The last test has outside tools read the layout.
 */
#include "state/MSFManager.h"
#include "ConfigGuard.h"
#include "settings/Config.h"
#include "support/Files.h"
#include "support/OutsideTools.h"
#include "support/RecordingMessageBoxHost.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>

using namespace qxtest;

namespace
{
// The leading zeros make these octal. Nine words are 18 bytes, so the block is 26 bytes long with
// its 8-byte header; the fifteen words below make 30 and 38.
constexpr uint16_t kRegisters[9] = {01, 02, 03, 04, 05, 06, 0157776, 0100000, 0340};
constexpr uint16_t kSystemRegisters[15] = {0100,    0123,    047400,  01330,   0177700,
                                           0177702, 0177704, 0177706, 0177710, 0177712,
                                           0,       0377,    0100300, 0200,    030000};

MSF_BLOCK_INFO BlockAt(const CMSFManager& msf, size_t index)
{
    return msf.GetBlocks().at(index);
}

// The block routines move values both ways; constants are written from copies.
template <size_t N>
std::array<uint16_t, N> Writable(const uint16_t (&words)[N])
{
    std::array<uint16_t, N> copy;
    std::copy(words, words + N, copy.begin());
    return copy;
}

// The memory map of a base board: RAM pages 0-7, ROM pages 8-15.
void BaseMap(MEMORY_MAP_ENTRY* map)
{
    // A page is 4096 bytes and four pages form a bank: page 5 gets bank 1 and offset 20480. The
    // sixteen pages need an array of 0x10000 bytes, the size that the map check is given later.
    for (int n = 0; n < 16; n++)
        map[n] = {1, n < 8 ? 1 : 0, n, n / 4, n * 4096};
}

// Builds a container file from raw blocks.
class CContainerBytes
{
public:
    // The defaults give an acceptable 12-byte header, so a test overrides just the word it wants
    // wrong.
    explicit CContainerBytes(uint32_t version = MSF_VERSION, uint32_t boardType = 1,
                             uint32_t magic = MSF_MAGIC)
    {
        Put32(magic);
        Put32(version);
        Put32(boardType);
    }
    // The stored length counts the 8 header bytes too: 18 bytes of payload give 26.
    CContainerBytes& Block(uint32_t type, const std::vector<uint8_t>& payload)
    {
        return RawBlock(type, static_cast<uint32_t>(payload.size() + 8), payload);
    }
    // Takes the length as given, without comparing it with the payload, so that tests can write
    // lengths that do not match. Returning the object allows chained blocks.
    CContainerBytes& RawBlock(uint32_t type, uint32_t length, const std::vector<uint8_t>& payload)
    {
        Put32(type);
        Put32(length);
        m_Bytes.insert(m_Bytes.end(), payload.begin(), payload.end());
        return *this;
    }
    // A reference into the object: after a chain on a temporary it must be used or copied within
    // the same expression, for example by initialising a vector.
    std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
    // Lowest byte first, independent of the host's byte order: 12 becomes 0C 00 00 00.
    void Put32(uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            m_Bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t> m_Bytes;
};

std::vector<uint8_t> Le32s(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> bytes;
    // The cast to unsigned comes before the shift, so -1 gives four FF bytes without relying on
    // how negative numbers shift.
    for (int32_t v : values)
        for (int i = 0; i < 4; i++)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return bytes;
}

std::vector<uint8_t> MapPayload(const MEMORY_MAP_ENTRY* map, const MEMORY_CONTROL& control)
{
    std::vector<uint8_t> bytes;
    // Sixteen entries of five 32-bit values and then four control values make 320 + 16 = 336
    // bytes, 344 with the block header.
    for (int n = 0; n < 16; n++)
    {
        auto e = Le32s({map[n].readable, map[n].writable, map[n].page, map[n].bank, map[n].offset});
        bytes.insert(bytes.end(), e.begin(), e.end());
    }
    auto c = Le32s({control.row, control.flags, control.lastBits, control.mode});
    bytes.insert(bytes.end(), c.begin(), c.end());
    return bytes;
}

// A snapshot payload written by the container itself, for damaging.
std::vector<uint8_t> SnapshotPayload()
{
    MSF_CONFIG_SNAPSHOT snapshot;
    CMSFManager::TakeConfigSnapshot(snapshot);
    return CMSFManager::EncodeConfig(snapshot);
}

// Overwrites in place and does not grow the vector, so offset + 4 must not exceed its size.
void Poke32(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    for (int i = 0; i < 4; i++)
        bytes[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}
} // namespace

TEST(MSFManager, EveryBlockRoundTripsAndTilesTheFile)
{
    CTempFolder folder;
    CConfigGuard guard;
    const std::string path = folder.Path() + "state.msf";

    std::vector<uint8_t> memory = PatternBytes(MSF_MEMORY_SIZE, 1);
    std::vector<uint8_t> disk = PatternBytes(MSF_DISK_MEMORY_SIZE, 2);
    std::vector<uint8_t> ext32 = PatternBytes(MSF_EXT32_MEMORY_SIZE, 3);
    std::vector<uint8_t> memory11 = PatternBytes(MSF_MEMORY_11M_SIZE, 4);
    std::vector<uint8_t> smk = PatternBytes(MSF_MEMORY_SMK512_SIZE, 5);
    std::vector<uint32_t> preview(MSF_PREVIEW_WIDTH * MSF_PREVIEW_HEIGHT);
    // Consecutive numbers make each pixel unique, so a flipped or shifted row would show. The
    // highest, 0x00102030 + 39999, still leaves the top byte zero.
    std::iota(preview.begin(), preview.end(), 0x00102030u);
    MEMORY_MAP_ENTRY map[16];
    BaseMap(map);
    map[10] = {1, 1, 170, 42, 170 * 4096};
    MEMORY_CONTROL control{12, 02015, 014, 8192};
    const uint16_t codes[5] = {0x41, 0x42, 257, 257, 0x41};
    uint32_t ext32Bank = 2, tapeBits = 7;
    uint64_t tapeBytes = sizeof(codes);

    {
        CMSFManager msf;
        // Set before the file is opened; the header check below finds it as the third word, 8.
        msf.SetBoardType(BOARD_11_FDD);
        ASSERT_TRUE(msf.OpenFile(false, path));
        EXPECT_TRUE(msf.SerializeBlockPreview(preview.data()));
        EXPECT_TRUE(msf.SerializeConfig());
        // The temporary array lives until the end of the full expression, so its pointer is good
        // for this call and no longer.
        EXPECT_TRUE(msf.SerializeBlockRegisters(Writable(kRegisters).data()));
        EXPECT_TRUE(msf.SerializeBlockSystemRegisters(Writable(kSystemRegisters).data()));
        EXPECT_TRUE(msf.SerializeBlockMemoryMap(map, control));
        EXPECT_TRUE(msf.SerializeBlockMemory(memory.data()));
        EXPECT_TRUE(msf.SerializeBlockDiskMemory(disk.data()));
        EXPECT_TRUE(msf.SerializeBlockMemory11M(memory11.data()));
        EXPECT_TRUE(msf.SerializeBlockMemorySMK512(smk.data()));
        EXPECT_TRUE(msf.SerializeBlockExt32Memory(ext32Bank, ext32.data()));
        EXPECT_TRUE(msf.SerializeBlockTape(tapeBits, Writable(codes).data(), tapeBytes));
        // Close succeeds only if no block failed, and the file must be closed before it is read
        // below.
        ASSERT_TRUE(msf.Close());
    }

    const std::vector<uint8_t> file = ReadFile(path);
    ASSERT_GE(file.size(), 12u);
    // Three little-endian words: magic 0x00010000, version 12 and board type 8.
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 12),
              (std::vector<uint8_t>{0, 0, 1, 0, 12, 0, 0, 0, 8, 0, 0, 0}));

    CMSFManager msf;
    ASSERT_TRUE(msf.OpenFile(true, path));
    EXPECT_EQ(msf.GetBoardType(), uint32_t{BOARD_11_FDD});
    EXPECT_TRUE(msf.IsStateVersion());
    // The fixed lengths of the blocks, in the order written, tiling the file.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {MSF_BLOCK_PREVIEW, 160048},
        {MSF_BLOCK_CONFIG, 0},
        {MSF_BLOCK_CPU_REGISTERS, 26},
        {MSF_BLOCK_SYSTEM_REGISTERS, 38},
        {MSF_BLOCK_MEMORY_MAP, 344},
        {MSF_BLOCK_MEMORY, 0x10008},
        {MSF_BLOCK_DISK_MEMORY, 0x6008},
        {MSF_BLOCK_MEMORY_11M, 0x38008},
        {MSF_BLOCK_MEMORY_SMK512, 0x7C008},
        {MSF_BLOCK_EXT32_MEMORY, 0x800C},
        {MSF_BLOCK_TAPE, 22},
    };
    ASSERT_EQ(msf.GetBlocks().size(), expected.size());
    int64_t offset = 12;
    for (size_t i = 0; i < expected.size(); i++)
    {
        const MSF_BLOCK_INFO info = BlockAt(msf, i);
        EXPECT_EQ(info.offset, offset) << i;
        EXPECT_EQ(info.type, expected[i].first) << i;
        // The settings block varies with its strings, so 0 in the table stands for an unchecked
        // length. The others include the 8-byte block header: the preview is 8 + 40 + 200 * 200 *
        // 4 = 160048, the EXT32 block 8 + 4 + 0x8000 = 0x800C, the tape 8 + 4 + 10 = 22.
        if (expected[i].second != 0)
        {
            EXPECT_EQ(info.length, expected[i].second) << i;
        }
        offset += info.length;
    }
    // The first block starts behind the 12-byte file header and each next one where the last
    // ended, so this equality rules out gaps and trailing bytes.
    EXPECT_EQ(offset, static_cast<int64_t>(file.size()));

    std::vector<uint32_t> previewBack(preview.size());
    EXPECT_TRUE(msf.SerializeBlockPreview(previewBack.data()));
    EXPECT_EQ(previewBack, preview);
    uint16_t registers[9] = {};
    EXPECT_TRUE(msf.SerializeBlockRegisters(registers));
    EXPECT_TRUE(std::equal(registers, registers + 9, kRegisters));
    uint16_t system[15] = {};
    EXPECT_TRUE(msf.SerializeBlockSystemRegisters(system));
    EXPECT_TRUE(std::equal(system, system + 15, kSystemRegisters));
    MEMORY_MAP_ENTRY mapBack[16] = {};
    MEMORY_CONTROL controlBack{};
    EXPECT_TRUE(msf.SerializeBlockMemoryMap(mapBack, controlBack));
    EXPECT_EQ(std::memcmp(mapBack, map, sizeof(map)), 0);
    EXPECT_EQ(std::memcmp(&controlBack, &control, sizeof(control)), 0);
    std::vector<uint8_t> back;
    back.assign(MSF_MEMORY_SIZE, 0);
    EXPECT_TRUE(msf.SerializeBlockMemory(back.data()));
    EXPECT_EQ(back, memory);
    back.assign(MSF_DISK_MEMORY_SIZE, 0);
    EXPECT_TRUE(msf.SerializeBlockDiskMemory(back.data()));
    EXPECT_EQ(back, disk);
    back.assign(MSF_MEMORY_11M_SIZE, 0);
    EXPECT_TRUE(msf.SerializeBlockMemory11M(back.data()));
    EXPECT_EQ(back, memory11);
    back.assign(MSF_MEMORY_SMK512_SIZE, 0);
    EXPECT_TRUE(msf.SerializeBlockMemorySMK512(back.data()));
    EXPECT_EQ(back, smk);
    back.assign(MSF_EXT32_MEMORY_SIZE, 0);
    // Starts at a value the file does not hold, so that the 2 can only come from the block.
    uint32_t bank = 9;
    EXPECT_TRUE(msf.SerializeBlockExt32Memory(bank, back.data()));
    EXPECT_EQ(bank, 2u);
    EXPECT_EQ(back, ext32);
    uint32_t bitLength = 0;
    uint64_t codeBytes = 0;
    // A null buffer asks for the sizes alone. The caller then provides codeBytes of room and calls
    // again; the ASSERT in between protects the five-element array from a longer answer.
    EXPECT_TRUE(msf.SerializeBlockTape(bitLength, nullptr, codeBytes));
    EXPECT_EQ(bitLength, 7u);
    ASSERT_EQ(codeBytes, 10u);
    uint16_t codesBack[5] = {};
    EXPECT_TRUE(msf.SerializeBlockTape(bitLength, codesBack, codeBytes));
    EXPECT_TRUE(std::equal(codesBack, codesBack + 5, codes));
    MSF_CONFIG_SNAPSHOT snapshot;
    EXPECT_TRUE(msf.SerializeConfig(snapshot));
}

TEST(MSFManager, SettingsSnapshotRoundTripsThroughTheSettings)
{
    CTempFolder folder;
    CConfigGuard guard;
    const std::string path = folder.Path() + "config.msf";
    g_Config.m_strRomFiles[ROM_QX10_MONITOR] = "монитор.rom";
    g_Config.m_strRomFiles[ROM_FDD_SMK512] = "smk-\xF0\x9F\x98\x80.rom"; // a surrogate pair in UTF-16
    g_Config.m_strRomFiles[ROM_QX10_BASIC1] = "../../outside/basic.rom";
    g_Config.m_strModel = "QX-0011M_SMK512";
    g_Config.m_bUseSavesDir = true;
    g_Config.m_nCpuStartAddress = 0177776;
    g_Config.m_nCpuFrequency = 4500000;
    g_Config.m_nRegistersDumpInterval = 7;
    g_Config.m_nScreenshotNumber = 41;
    g_Config.m_nSoundVolume = 12345;
    g_Config.m_dCpuSpeed = 1.5;
    // The index here is the index in bOptions, so the assignments below follow the snapshot's
    // order. The mixed pattern makes a shift by one place visible.
    const bool options[20] = {false, true, true,  false, true,  false, true,  false, true,  false,
                              true,  true, false, true,  false, true,  false, true,  false, true};
    g_Config.m_bSpeaker = options[0];
    g_Config.m_bSpeakerFilter = options[1];
    g_Config.m_bCovox = options[2];
    g_Config.m_bCovoxFilter = options[3];
    g_Config.m_bStereoCovox = options[4];
    g_Config.m_bAY8910 = options[5];
    g_Config.m_bAY8910Filter = options[6];
    g_Config.m_bEmulateKeyboard = options[7];
    g_Config.m_bJoystick = options[8];
    g_Config.m_bColorMode = options[9];
    g_Config.m_bAdaptBWMode = options[10];
    g_Config.m_bFullscreenMode = options[11];
    g_Config.m_bPauseCPUAfterStart = options[12];
    g_Config.m_bShowAccessViolationDialog = options[13];
    g_Config.m_bEmulateLoadTape = options[14];
    g_Config.m_bEmulateSaveTape = options[15];
    g_Config.m_bTapeAutoStartDetection = options[16];
    g_Config.m_bTapeAutoEndDetection = options[17];
    g_Config.m_bShowPerformance = options[18];
    g_Config.m_bEmulateFDDIO = options[19];
    g_Config.m_strDrives[1] = "игры/диск.img";
    g_Config.m_strHdd[1] = "hdd1.img";
    g_Config.m_strImgDir = "/saved/img/";
    {
        CMSFManager msf;
        ASSERT_TRUE(msf.OpenFile(false, path));
        ASSERT_TRUE(msf.SerializeConfig());
        ASSERT_TRUE(msf.Close());
    }
    // Taken before the settings change, as the yardstick for the drive and ROM names compared
    // further down.
    MSF_CONFIG_SNAPSHOT saved;
    CMSFManager::TakeConfigSnapshot(saved);

    // Another set of values, then the file's back.
    for (std::string& rom : g_Config.m_strRomFiles)
        rom = "mine.rom";
    g_Config.m_strModel = "QX-0010-01";
    g_Config.m_nCpuStartAddress = 0;
    g_Config.m_dCpuSpeed = 1.0;
    g_Config.m_nSoundVolume = 0;
    g_Config.m_bSpeaker = true;
    g_Config.m_bEmulateFDDIO = false;
    g_Config.m_strDrives[1] = "<empty>";
    g_Config.m_strImgDir = "/mine/img/";
    CMSFManager msf;
    ASSERT_TRUE(msf.OpenFile(true, path));
    // Without an argument, the stored snapshot is applied to g_Config; the next lines take a fresh
    // snapshot from g_Config to see what arrived.
    ASSERT_TRUE(msf.SerializeConfig());
    MSF_CONFIG_SNAPSHOT loaded;
    CMSFManager::TakeConfigSnapshot(loaded);
    EXPECT_EQ(loaded.strModel, "QX-0011M_SMK512");
    EXPECT_TRUE(loaded.bUseSavesDir);
    EXPECT_EQ(loaded.nCpuStartAddress, 0177776);
    EXPECT_EQ(loaded.nCpuFrequency, 4500000);
    EXPECT_EQ(loaded.nRegistersDumpInterval, 7);
    EXPECT_EQ(loaded.nScreenshotNumber, 41);
    EXPECT_EQ(loaded.nSoundVolume, 12345);
    EXPECT_EQ(loaded.dCpuSpeed, 1.5);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(loaded.bOptions[i], options[i]) << i;
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kDriveCount; i++)
        EXPECT_EQ(loaded.strDrives[i], saved.strDrives[i]) << i;
    // The ROM names and the folders are this installation's: they are stored
    // but not taken back, so no state file moves where the next board reads
    // its ROMs from (a name climbing out of the ROM folder included).
    EXPECT_EQ(g_Config.m_strImgDir, "/mine/img/");
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kRomCount; i++)
        EXPECT_EQ(g_Config.m_strRomFiles[i], "mine.rom") << i;
    // Reads the stored snapshot itself instead of its effect on the settings, which shows that the
    // ROM names and the folder are in the file although they were not applied.
    MSF_CONFIG_SNAPSHOT stored;
    ASSERT_TRUE(msf.SerializeConfig(stored));
    EXPECT_EQ(stored.strFolders[7], "/saved/img/");
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kRomCount; i++)
        EXPECT_EQ(stored.strRomFiles[i], saved.strRomFiles[i]) << i;
}

// The drives are opened for writing, so a name that climbs out of the image
// folder is never taken; the rest of the snapshot is as good as ever, and the
// drive is left empty rather than keeping an image the saved machine never had.
TEST(MSFManager, SnapshotDriveNamesOutsideTheImageFolderLeaveTheirDrivesEmpty)
{
    CConfigGuard guard;
    CRecordingMessageBoxHost boxes;
    MSF_CONFIG_SNAPSHOT saved;
    CMSFManager::TakeConfigSnapshot(saved);
    saved.strDrives[0] = "игры/диск.img";
    saved.strDrives[1] = "../../home/user/.profile";
    saved.strDrives[2] = "";
    // Backslashes count as separators too: a goes one level down and the two .. go two up, which
    // ends outside the folder.
    saved.strDrives[3] = "a\\..\\..\\b.img";
    saved.strDrives[4] = "/etc/hdd.img";
    saved.strDrives[5] = "hdd1.img";
    saved.nScreenshotNumber = 41;
    const std::vector<uint8_t> payload = CMSFManager::EncodeConfig(saved);
    MSF_CONFIG_SNAPSHOT decoded;
    // Decoding accepts the names unchanged; they are judged when the snapshot is applied.
    ASSERT_TRUE(CMSFManager::DecodeConfig(payload.data(), payload.size(), decoded));
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kDriveCount; i++)
        EXPECT_EQ(decoded.strDrives[i], saved.strDrives[i]) << i;

    // Presets that differ from both outcomes: a drive left alone would still show mine.img instead
    // of a saved name or the empty marker.
    for (std::string& drive : g_Config.m_strDrives)
        drive = "mine.img";
    g_Config.m_strHdd[0] = g_Config.m_strHdd[1] = "mine.hdd";
    CMSFManager::ApplyConfigSnapshot(decoded);
    EXPECT_EQ(g_Config.m_strDrives[0], "игры/диск.img");
    EXPECT_EQ(g_Config.m_strDrives[1], "<empty>");
    EXPECT_EQ(g_Config.m_strDrives[2], "") << "an empty name stays inside the folder";
    EXPECT_EQ(g_Config.m_strDrives[3], "<empty>");
    // Snapshot drives 4 and 5 are the two hard disks, which follow the floppy drives 0 to 3.
    EXPECT_EQ(g_Config.m_strHdd[0], "<empty>");
    EXPECT_EQ(g_Config.m_strHdd[1], "hdd1.img");
    EXPECT_EQ(g_Config.m_nScreenshotNumber, 41);
    ASSERT_EQ(boxes.m_texts.size(), 1u) << "one box for every drive left empty";
    EXPECT_EQ(boxes.m_texts[0],
              "Файл состояния называет образы дисков вне папки образов. Эти имена не приняты, "
              "дисководы оставлены пустыми:\n"
              "Drive B: '../../home/user/.profile'\n"
              "Drive D: 'a\\..\\..\\b.img'\n"
              "HDD0 '/etc/hdd.img'");
    EXPECT_EQ(boxes.m_flags[0], unsigned(MB_OK | MB_ICONWARNING));
    // Loaded from a file, the warning names it, as the state load's other messages do.
    boxes.Clear();
    CMSFManager::ApplyConfigSnapshot(decoded, "/states/s.msf");
    ASSERT_EQ(boxes.m_texts.size(), 1u);
    // With start position 0, rfind can match at the very beginning alone, so this tests the
    // prefix.
    EXPECT_EQ(boxes.m_texts[0].rfind(
                  "Файл состояния \"/states/s.msf\" называет образы дисков вне папки образов.", 0),
              0u)
        << boxes.m_texts[0];
    EXPECT_NE(boxes.m_texts[0].find("\nHDD0 '/etc/hdd.img'"), std::string::npos);
    EXPECT_EQ(boxes.m_flags[0], unsigned(MB_OK | MB_ICONWARNING));

    // A snapshot whose names all stay inside says nothing.
    boxes.Clear();
    // The settings now hold the result of the last apply, empty markers included, so this also
    // shows that a drive left empty is not reported again.
    CMSFManager::TakeConfigSnapshot(saved);
    CMSFManager::ApplyConfigSnapshot(saved);
    EXPECT_TRUE(boxes.m_texts.empty());
}

TEST(MSFManager, SnapshotOfEmptyStringsCountsEveryTerminator)
{
    // 37 strings (30 names and folders, the model, 6 drives), each with its zero unit.
    MSF_CONFIG_SNAPSHOT empty;
    const std::vector<uint8_t> payload = CMSFManager::EncodeConfig(empty);
    // The table takes 408 bytes and each empty string still takes its 2-byte terminator: 408 + 74
    // = 482 bytes of payload, 490 as a block.
    EXPECT_EQ(payload.size() + 8, 8u + 408u + 37u * 2u);
    // References point at consecutive zero units from offset 408 on.
    for (int ref = 0; ref < 30; ref++)
    {
        // A reference is 8 bytes, the length in the first four and the offset in the last four, so
        // string 3 has length 0 and offset 414.
        EXPECT_EQ(payload[8 * ref], 0) << ref;
        EXPECT_EQ(payload[8 * ref + 4] | (payload[8 * ref + 5] << 8), 408 + 2 * ref) << ref;
    }
    // The model's reference starts at 244 and its string is the 31st: 408 + 30 * 2 = 468. The last
    // drive's reference starts at 400 and ends with the table at 408; its string is the 37th, at
    // 480.
    EXPECT_EQ(payload[248] | (payload[249] << 8), 408 + 60);
    EXPECT_EQ(payload[360 + 8 * 5 + 4] | (payload[360 + 8 * 5 + 5] << 8), 408 + 72);
}

TEST(MSFManager, HeaderOnlyFileHasAnEmptyIndex)
{
    CTempFolder folder;
    const std::string path = folder.Path() + "empty.msf";
    CContainerBytes bytes;
    // A block of only its header, of a type nobody reads, and a torn header at the end.
    bytes.RawBlock(5, 8, {});
    // Three bytes cannot hold a block header; the open still succeeds and the index leaves them
    // out.
    bytes.Bytes().insert(bytes.Bytes().end(), {1, 2, 3});
    WriteFile(path, bytes.Bytes());
    CMSFManager msf;
    ASSERT_TRUE(msf.OpenFile(true, path));
    ASSERT_EQ(msf.GetBlocks().size(), 1u);
    EXPECT_EQ(BlockAt(msf, 0).length, 8u);
    std::vector<uint8_t> buffer(MSF_MEMORY_11M_SIZE);
    uint16_t words[15];
    MEMORY_MAP_ENTRY map[16];
    MEMORY_CONTROL control;
    uint32_t bank;
    uint32_t bits;
    uint64_t codeBytes;
    MSF_CONFIG_SNAPSHOT snapshot;
    std::vector<uint32_t> preview(MSF_PREVIEW_WIDTH * MSF_PREVIEW_HEIGHT);
    // One reader for each kind of block that the round-trip test writes. The file holds none of
    // these kinds, so each call must report a missing block and not some other error.
    const std::vector<std::function<bool()>> readers = {
        [&] { return msf.SerializeBlockMemory(buffer.data()); },
        [&] { return msf.SerializeBlockRegisters(words); },
        [&] { return msf.SerializeBlockPreview(preview.data()); },
        [&] { return msf.SerializeBlockDiskMemory(buffer.data()); },
        [&] { return msf.SerializeBlockExt32Memory(bank, buffer.data()); },
        [&] { return msf.SerializeBlockSystemRegisters(words); },
        [&] { return msf.SerializeBlockMemoryMap(map, control); },
        [&] { return msf.SerializeBlockMemory11M(buffer.data()); },
        [&] { return msf.SerializeBlockMemorySMK512(buffer.data()); },
        [&] { return msf.SerializeConfig(snapshot); },
        [&] { return msf.SerializeBlockTape(bits, nullptr, codeBytes); },
    };
    for (size_t i = 0; i < readers.size(); i++)
    {
        EXPECT_FALSE(readers[i]()) << i;
        EXPECT_EQ(msf.GetError(), MSF_ERROR_MISSING_BLOCK) << i;
    }
}

TEST(MSFManager, BadContainersAreRefusedAtOpen)
{
    CTempFolder folder;
    std::vector<uint8_t> registers(18, 0);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        MSF_ERROR error;
    };
    // The lambda's return type is deduced as a value, so the vector is copied before the temporary
    // builder is destroyed.
    auto header = [](uint32_t version, uint32_t board, uint32_t magic)
    { return CContainerBytes(version, board, magic).Bytes(); };
    const std::vector<uint8_t> full = header(12, 1, MSF_MAGIC);
    std::vector<uint8_t> tooMany = CContainerBytes().Bytes();
    // Each block is a bare 8-byte header with length 8. The 1025 of them must be refused for their
    // number, although they also share one type.
    for (int i = 0; i < 1025; i++)
        tooMany.insert(tooMany.end(), {5, 0, 0, 0, 8, 0, 0, 0});
    // Length 27 is one more than the 26 bytes left. In the wrapping case the second block starts
    // at 38, and 38 + 0xFFFFFFF4 is 26 in 32 bits, which lies inside the file; a wider sum is
    // needed to see the overrun. Lengths below 8 do not even cover the block's own header, and 0
    // would keep a walk through the blocks in place.
    const std::vector<Case> cases = {
        {"empty file", {}, MSF_ERROR_SHORT_HEADER},
        {"shorter than the header", std::vector<uint8_t>(full.begin(), full.begin() + 11),
         MSF_ERROR_SHORT_HEADER},
        {"wrong magic", header(12, 1, 0x00020000), MSF_ERROR_MAGIC},
        {"version too new", header(13, 1, MSF_MAGIC), MSF_ERROR_VERSION},
        {"board type 0", header(12, 0, MSF_MAGIC), MSF_ERROR_BOARD_TYPE},
        {"board type 9", header(12, 9, MSF_MAGIC), MSF_ERROR_BOARD_TYPE},
        {"block length 0", CContainerBytes().RawBlock(1, 0, registers).Bytes(), MSF_ERROR_BLOCK_LENGTH},
        {"block length 7", CContainerBytes().RawBlock(1, 7, registers).Bytes(), MSF_ERROR_BLOCK_LENGTH},
        {"block past the end", CContainerBytes().RawBlock(1, 27, registers).Bytes(),
         MSF_ERROR_BLOCK_PAST_END},
        {"length that wraps the offset",
         CContainerBytes().RawBlock(1, 26, registers).RawBlock(0, 0xFFFFFFF4u, {}).Bytes(),
         MSF_ERROR_BLOCK_PAST_END},
        {"duplicate block", CContainerBytes().Block(1, registers).Block(1, registers).Bytes(),
         MSF_ERROR_DUPLICATE_BLOCK},
        {"thousands of blocks", tooMany, MSF_ERROR_TOO_MANY_BLOCKS},
    };
    for (const Case& c : cases)
    {
        const std::string path = folder.Path() + "bad.msf";
        WriteFile(path, c.bytes);
        CMSFManager msf;
        EXPECT_FALSE(msf.OpenFile(true, path)) << c.name;
        EXPECT_EQ(msf.GetError(), c.error) << c.name;
        // A refused file leaves no usable part behind, not even the sound first block of the
        // duplicate case, and a later read must fail.
        EXPECT_TRUE(msf.GetBlocks().empty()) << c.name;
        uint16_t words[9];
        EXPECT_FALSE(msf.SerializeBlockRegisters(words)) << c.name;
    }
    CMSFManager msf;
    EXPECT_FALSE(msf.OpenFile(true, folder.Path() + "missing.msf"));
    EXPECT_EQ(msf.GetError(), MSF_ERROR_OPEN);
}

TEST(MSFManager, BadBlocksAreRefusedAndLeaveTheBuffersAlone)
{
    CTempFolder folder;
    CConfigGuard guard;
    MEMORY_MAP_ENTRY map[16];
    BaseMap(map);
    const MEMORY_CONTROL control{4, 0, 0, 48};

    // Changes one entry or the row of an otherwise good map, so that the expected error can have
    // just one cause.
    auto mapWith = [&](int entry, MEMORY_MAP_ENTRY e, int row = 4)
    {
        MEMORY_MAP_ENTRY m[16];
        BaseMap(m);
        m[entry] = e;
        MEMORY_CONTROL c = control;
        c.row = row;
        return CContainerBytes().Block(MSF_BLOCK_MEMORY_MAP, MapPayload(m, c)).Bytes();
    };
    // Damages a payload that the container encoded itself, so the rest of the snapshot stays
    // valid.
    auto snapshotWith = [](const std::function<void(std::vector<uint8_t>&)>& damage)
    {
        std::vector<uint8_t> payload = SnapshotPayload();
        damage(payload);
        return CContainerBytes().Block(MSF_BLOCK_CONFIG, payload).Bytes();
    };
    std::vector<uint8_t> ext32(4 + MSF_EXT32_MEMORY_SIZE, 0x55);
    // The bank number sits in front of the 0x8000 data bytes, which is why the vector has 4 extra.
    Poke32(ext32, 0, 4);
    std::vector<uint8_t> preview(40 + MSF_PREVIEW_IMAGE_SIZE, 0);
    {
        // A bitmap info header with size 40, width 201 and height 200; the lines below set one
        // plane at byte 12, 32 bits per pixel at 14 and the image size at 20. The width alone is
        // wrong.
        auto h = Le32s({40, 201, 200});
        std::copy(h.begin(), h.end(), preview.begin());
        preview[12] = 1;
        preview[14] = 32;
        Poke32(preview, 20, MSF_PREVIEW_IMAGE_SIZE);
    }

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        MSF_ERROR error;
    };
    // Several cases sit just off a limit: register payloads of 16 and 20 bytes around the right
    // 18, 407 bytes for a table of 408, a one-unit string starting at the payload's end. Page 3
    // belongs at offset 12288, not 0x7FFFF000. The length 0x40000000 counts two-byte units, so in
    // bytes it is 0x80000000, beyond a signed 32-bit number. The version-11 block has the right 30
    // bytes, so its version is the reason for refusal.
    const std::vector<Case> cases = {
        {"registers block too short", CContainerBytes().Block(1, std::vector<uint8_t>(16)).Bytes(),
         MSF_ERROR_BLOCK_SIZE},
        {"registers block too long", CContainerBytes().Block(1, std::vector<uint8_t>(20)).Bytes(),
         MSF_ERROR_BLOCK_SIZE},
        {"memory block of only its header", CContainerBytes().Block(0, {}).Bytes(), MSF_ERROR_BLOCK_SIZE},
        {"system registers in a version-11 file",
         CContainerBytes(11).Block(6, std::vector<uint8_t>(30)).Bytes(), MSF_ERROR_OLD_VERSION},
        {"map page past the largest array", mapWith(3, {1, 1, 180, 45, 180 * 4096}), MSF_ERROR_BAD_VALUE},
        {"map offset not its page's", mapWith(3, {1, 1, 3, 0, 0x7FFFF000}), MSF_ERROR_BAD_VALUE},
        {"map negative page", mapWith(0, {1, 1, -1, 0, -4096}), MSF_ERROR_BAD_VALUE},
        {"configuration row 13", mapWith(0, {1, 1, 0, 0, 0}, 13), MSF_ERROR_BAD_VALUE},
        {"configuration row -1", mapWith(0, {1, 1, 0, 0, 0}, -1), MSF_ERROR_BAD_VALUE},
        {"EXT32 bank 4", CContainerBytes(12, 3).Block(4, ext32).Bytes(), MSF_ERROR_BAD_VALUE},
        {"preview of another size", CContainerBytes().Block(2, preview).Bytes(), MSF_ERROR_BAD_VALUE},
        {"snapshot shorter than its table", CContainerBytes().Block(10, std::vector<uint8_t>(407)).Bytes(),
         MSF_ERROR_BLOCK_SIZE},
        {"snapshot string past the payload",
         snapshotWith(
             [](std::vector<uint8_t>& p)
             {
                 Poke32(p, 0, 1);
                 Poke32(p, 4, static_cast<int32_t>(p.size()));
             }),
         MSF_ERROR_BAD_VALUE},
        {"snapshot string length past the payload",
         snapshotWith([](std::vector<uint8_t>& p) { Poke32(p, 244, 0x40000000); }), MSF_ERROR_BAD_VALUE},
        {"snapshot negative offset", snapshotWith([](std::vector<uint8_t>& p) { Poke32(p, 364, -2); }),
         MSF_ERROR_BAD_VALUE},
        {"snapshot negative length", snapshotWith([](std::vector<uint8_t>& p) { Poke32(p, 0, -1); }),
         MSF_ERROR_BAD_VALUE},
        {"tape block without its length", CContainerBytes().Block(200, {1, 0, 0}).Bytes(),
         MSF_ERROR_BLOCK_SIZE},
        {"tape block with half a code", CContainerBytes().Block(200, {8, 0, 0, 0, 1}).Bytes(),
         MSF_ERROR_BLOCK_SIZE},
    };

    for (const Case& c : cases)
    {
        const std::string path = folder.Path() + "block.msf";
        WriteFile(path, c.bytes);
        MSF_CONFIG_SNAPSHOT before;
        CMSFManager::TakeConfigSnapshot(before);
        CMSFManager msf;
        // The container is well formed and must open; the content of a block is checked when the
        // block is read.
        ASSERT_TRUE(msf.OpenFile(true, path)) << c.name;
        // Sentinels that a refused block must not change.
        std::vector<uint8_t> buffer(MSF_EXT32_MEMORY_SIZE, 0xA5);
        uint16_t words[15];
        std::fill(words, words + 15, 0xA5A5);
        MEMORY_MAP_ENTRY mapOut[16];
        BaseMap(mapOut);
        MEMORY_CONTROL controlOut{7, 7, 7, 7};
        uint32_t bank = 3;
        uint32_t bits = 0;
        uint64_t codeBytes = 0;
        std::vector<uint32_t> pixels(MSF_PREVIEW_WIDTH * MSF_PREVIEW_HEIGHT, 0xA5A5A5A5);
        bool result = true;
        const uint32_t type = msf.GetBlocks().at(0).type;
        switch (type)
        {
        case MSF_BLOCK_MEMORY:
        {
            // Memory is 0x10000 bytes and would overrun the shared buffer of 0x8000, so it gets
            // one of its own, compared in full.
            std::vector<uint8_t> memory(MSF_MEMORY_SIZE, 0xA5);
            result = msf.SerializeBlockMemory(memory.data());
            EXPECT_EQ(memory, std::vector<uint8_t>(MSF_MEMORY_SIZE, 0xA5)) << c.name;
            break;
        }
        case MSF_BLOCK_CPU_REGISTERS:
            result = msf.SerializeBlockRegisters(words);
            break;
        case MSF_BLOCK_SYSTEM_REGISTERS:
            result = msf.SerializeBlockSystemRegisters(words);
            break;
        case MSF_BLOCK_MEMORY_MAP:
            result = msf.SerializeBlockMemoryMap(mapOut, controlOut);
            break;
        case MSF_BLOCK_EXT32_MEMORY:
            result = msf.SerializeBlockExt32Memory(bank, buffer.data());
            break;
        case MSF_BLOCK_PREVIEW:
            result = msf.SerializeBlockPreview(pixels.data());
            break;
        case MSF_BLOCK_CONFIG:
            // Applies to g_Config on success, which is why the settings are compared before and
            // after.
            result = msf.SerializeConfig();
            break;
        case MSF_BLOCK_TAPE:
            result = msf.SerializeBlockTape(bits, nullptr, codeBytes);
            break;
        default:
            FAIL() << c.name;
        }
        EXPECT_FALSE(result) << c.name;
        EXPECT_EQ(msf.GetError(), c.error) << c.name;
        EXPECT_EQ(words[0], 0xA5A5) << c.name;
        EXPECT_EQ(controlOut.row, 7) << c.name;
        EXPECT_EQ(bank, 3u) << c.name;
        EXPECT_EQ(buffer[0], 0xA5) << c.name;
        EXPECT_EQ(pixels[0], 0xA5A5A5A5u) << c.name;
        MSF_CONFIG_SNAPSHOT after;
        CMSFManager::TakeConfigSnapshot(after);
        EXPECT_EQ(CMSFManager::EncodeConfig(after), CMSFManager::EncodeConfig(before)) << c.name;
    }
}

TEST(MSFManager, PreviewOfTheScreenIsReducedTo200By200)
{
    CTempFolder folder;
    const std::string path = folder.Path() + "preview.msf";
    // Left half red, right half blue, in a 512 x 256 picture.
    std::vector<uint32_t> screen(512 * 256);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 512; x++)
            screen[y * 512 + x] = x < 256 ? 0x00FF0000 : 0x000000FF;
    {
        CMSFManager msf;
        ASSERT_TRUE(msf.OpenFile(false, path));
        EXPECT_FALSE(msf.SetBlockPreviewFromBitmap(nullptr, 512, 256));
        // A failed block spoils the file being written, so it is given up and opened anew.
        msf.Discard();
        ASSERT_TRUE(msf.OpenFile(false, path));
        ASSERT_TRUE(msf.SetBlockPreviewFromBitmap(screen.data(), 512, 256));
        ASSERT_TRUE(msf.Close());
    }
    CMSFManager msf;
    ASSERT_TRUE(msf.OpenFile(true, path));
    std::vector<uint32_t> preview(200 * 200);
    ASSERT_TRUE(msf.SerializeBlockPreview(preview.data()));
    // Samples rows 0, 37 and so on up to 185. Preview column 100 corresponds to screen column 100
    // * 512 / 200 = 256, the first blue one, and column 99 to 253, still red, so the border must
    // stay sharp.
    for (int y = 0; y < 200; y += 37)
    {
        EXPECT_EQ(preview[y * 200 + 0], 0x00FF0000u) << y;
        EXPECT_EQ(preview[y * 200 + 99], 0x00FF0000u) << y;
        EXPECT_EQ(preview[y * 200 + 100], 0x000000FFu) << y;
        EXPECT_EQ(preview[y * 200 + 199], 0x000000FFu) << y;
    }
}

TEST(MSFManager, MemoryMapIsCheckedAgainstTheBoardsArray)
{
    MEMORY_MAP_ENTRY map[16];
    BaseMap(map);
    EXPECT_TRUE(CMSFManager::CheckMemoryMap(map, 0x10000));
    // An array of 0x10000 bytes holds pages 0 to 15. Page 16 ends at 0x11000, so it needs the
    // larger array of 0x16000 bytes.
    map[14] = {1, 0, 16, 4, 16 * 4096}; // the disk ROM page of the floppy board
    EXPECT_FALSE(CMSFManager::CheckMemoryMap(map, 0x10000));
    EXPECT_TRUE(CMSFManager::CheckMemoryMap(map, 0x16000));
    // The product wraps to -4096 in 32 bits, so page and offset still agree in such arithmetic;
    // the page number itself has to be range-checked. The entry is refused though it is neither
    // readable nor writable.
    map[14] = {0, 0, 0x7FFFFFFF, 0, static_cast<int32_t>(0x7FFFFFFFu * 4096u)};
    EXPECT_FALSE(CMSFManager::CheckMemoryMap(map, MSF_LARGEST_MEMORY));
}

TEST(MSFManager, SaveThatFailsKeepsThePreviousFile)
{
    CTempFolder folder;
    const std::string path = folder.Path() + "keep.msf";
    {
        CMSFManager msf;
        ASSERT_TRUE(msf.OpenFile(false, path));
        ASSERT_TRUE(msf.SerializeBlockRegisters(Writable(kRegisters).data()));
        ASSERT_TRUE(msf.Close());
    }
    const std::vector<uint8_t> original = ReadFile(path);
    ASSERT_EQ(original.size(), 12u + 26u);

    {
        // Abandoned by its caller.
        CMSFManager msf;
        ASSERT_TRUE(msf.OpenFile(false, path));
        ASSERT_TRUE(msf.SerializeBlockSystemRegisters(Writable(kSystemRegisters).data()));
        msf.Discard();
        EXPECT_EQ(ReadFile(path), original);
    }
    {
        // A block that could not be written spoils the whole file.
        CMSFManager msf;
        ASSERT_TRUE(msf.OpenFile(false, path));
        uint16_t code = 1;
        uint32_t bits = 1;
        // A code takes two bytes, so a length of 1 is refused; Close then fails as well and the
        // old file stays.
        uint64_t oddBytes = 1;
        EXPECT_FALSE(msf.SerializeBlockTape(bits, &code, oddBytes));
        EXPECT_FALSE(msf.Close());
    }
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"keep.msf"});

    CMSFManager msf;
    // Opening for writing fails at once when the folder is missing, and Close must then report
    // failure instead of success over nothing.
    EXPECT_FALSE(msf.OpenFile(false, folder.Path() + "no-such-folder/x.msf"));
    EXPECT_EQ(msf.GetError(), MSF_ERROR_OPEN);
    EXPECT_FALSE(msf.Close());
}

TEST(MSFManager, Version11FileOpensButIsNoMachineState)
{
    CTempFolder folder;
    const std::string path = folder.Path() + "old.msf";
    // A bit length of 16, then one code of two bytes. The tape stays readable even though the file
    // does not count as a machine state.
    std::vector<uint8_t> tape = {16, 0, 0, 0, 0x41, 0};
    WriteFile(path, CContainerBytes(11).Block(MSF_BLOCK_TAPE, tape).Bytes());
    CMSFManager msf;
    ASSERT_TRUE(msf.OpenFile(true, path));
    EXPECT_EQ(msf.GetVersion(), 11u);
    EXPECT_FALSE(msf.IsStateVersion());
    uint32_t bits = 0;
    uint64_t codeBytes = 0;
    EXPECT_TRUE(msf.SerializeBlockTape(bits, nullptr, codeBytes));
    EXPECT_EQ(bits, 16u);
    EXPECT_EQ(codeBytes, 2u);
}

// ---- Oracles: tools nobody here wrote read the layout.

TEST(MSFManagerOracle, PreviewIsAStandardBitmapAndStringsAreUtf16)
{
    CTempFolder folder;
    CConfigGuard guard;
    g_Config.m_strModel = "QX-0011M_FDD";
    g_Config.m_strRomFiles[ROM_QX11_MSTD] = "мстд-\xF0\x9F\x98\x80.rom";
    const std::string path = folder.Path() + "oracle.msf";
    std::vector<uint32_t> preview(MSF_PREVIEW_WIDTH * MSF_PREVIEW_HEIGHT, 0x00336699);
    {
        CMSFManager msf;
        msf.SetBoardType(BOARD_11M_FDD);
        ASSERT_TRUE(msf.OpenFile(false, path));
        ASSERT_TRUE(msf.SerializeBlockPreview(preview.data()));
        ASSERT_TRUE(msf.SerializeConfig());
        ASSERT_TRUE(msf.Close());
    }
    TOOL_RESULT xxd = RunTool("xxd -p -l 12 " + ShellQuote(path) + " 2>/dev/null");
    ASSERT_TRUE(xxd.Ok());
    EXPECT_EQ(xxd.output, "000001000c00000006000000\n");

    // The preview payload behind a 14-byte bitmap file header is a complete BMP.
    const std::vector<uint8_t> file = ReadFile(path);
    ASSERT_GE(file.size(), 12u + 160048u);
    std::vector<uint8_t> bmp = {'B', 'M'};
    auto put32 = [&](uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            bmp.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // The file size comes first, then a reserved word, then the start of the pixels: 14 + 40 = 54.
    put32(14 + 160040);
    put32(0);
    put32(54);
    // Leaves out the 12-byte file header and the 8-byte block header; what remains starts with the
    // bitmap's own 40-byte header.
    bmp.insert(bmp.end(), file.begin() + 12 + 8, file.begin() + 12 + 160048);
    WriteFile(folder.Path() + "preview.bmp", bmp);
    TOOL_RESULT kind = RunTool("file -b " + ShellQuote(folder.Path() + "preview.bmp"));
    ASSERT_TRUE(kind.Ok()) << kind.output;
    EXPECT_NE(kind.output.find("PC bitmap"), std::string::npos) << kind.output;
    EXPECT_NE(kind.output.find("200 x 200 x 32"), std::string::npos) << kind.output;

    // The snapshot's strings, cut out by their references, decode from UTF-16LE.
    const size_t payload = 12 + 160048 + 8;
    // Takes the position of an 8-byte reference within the payload, which lies behind the file
    // header, the whole preview block and the settings block's own header. The length counts
    // 16-bit units without the terminator, so QX-0011M_FDD has length 12 and covers 24 bytes, with
    // two zero bytes behind them. The offset counts bytes from the start of the payload.
    auto stringAt = [&](size_t reference)
    {
        auto get32 = [&](size_t o)
        {
            // Widening before the shift keeps a high fourth byte from being shifted into the sign
            // bit of an int.
            return uint32_t{file[o]} | uint32_t{file[o + 1]} << 8 | uint32_t{file[o + 2]} << 16 |
                   uint32_t{file[o + 3]} << 24;
        };
        const uint32_t length = get32(payload + reference);
        const uint32_t offset = get32(payload + reference + 4);
        EXPECT_EQ(file[payload + offset + 2 * length], 0);
        EXPECT_EQ(file[payload + offset + 2 * length + 1], 0);
        const std::string piece = folder.Path() + "piece.bin";
        WriteFile(piece, std::vector<uint8_t>(file.begin() + payload + offset,
                                              file.begin() + payload + offset + 2 * length));
        TOOL_RESULT iconv = RunTool("iconv -f UTF-16LE -t UTF-8 " + ShellQuote(piece) + " 2>/dev/null");
        EXPECT_TRUE(iconv.Ok());
        return iconv.output;
    };
    // The ROM references start at 0, the model's at 244 and the drives' at 360. The character
    // beyond 16 bits in the ROM name takes two units, so that name has length 4 + 1 + 2 + 4 = 11,
    // not 10.
    EXPECT_EQ(stringAt(244), "QX-0011M_FDD");
    EXPECT_EQ(stringAt(8 * ROM_QX11_MSTD), "мстд-\xF0\x9F\x98\x80.rom");
    EXPECT_EQ(stringAt(360), g_Config.m_strDrives[0]);
}
