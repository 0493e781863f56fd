// Machine-state files on real boards: every configuration saved in the middle
// of a program and resumed on a fresh board, which must then run exactly as
// the board that never stopped; and bad files refused with the board and the
// settings left as they were.
#include "ConfigGuard.h"
#include "board/BoardFactory.h"
#include "board/MotherBoard_11M.h"
#include "board/MotherBoard_11M_FDD.h"
#include "board/MotherBoard_11_FDD.h"
#include "board/MotherBoard_EXT32.h"
#include "board/MotherBoard_FDD.h"
#include "common/LittleEndian.h"
#include "common/TextHelpers.h"
#include "screen/Screen.h"
#include "settings/Config.h"
#include "state/MSFManager.h"
#include "support/BoardInside.h"
#include "support/VariantRoms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>

using namespace qxtest;

namespace
{
// ---- Hashes of what a board is

class Fnv
{
public:
    void Bytes(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; i++)
            m_nHash = (m_nHash ^ p[i]) * 0x100000001B3ull;
    }
    template <typename T>
    void Value(const T& value)
    {
        Bytes(&value, sizeof(value));
    }
    uint64_t Hash() const { return m_nHash; }

private:
    uint64_t m_nHash = 0xCBF29CE484222325ull;
};

uint64_t MemoryHash(CMotherBoard& b)
{
    Fnv h;
    h.Value(b.GetMemorySize());
    h.Bytes(b.GetMainMemory(), b.GetMemorySize());
    return h.Hash();
}

// Registers, map, memory control, controller type and the variants' own state.
uint64_t RegisterHash(CMotherBoard& b)
{
    Fnv h;
    h.Bytes(Inside(b).m_CPU.m_R, sizeof(Inside(b).m_CPU.m_R));
    h.Value(Inside(b).m_CPU.m_nPSW);
    h.Bytes(Inside(b).m_CPU.m_InternalRegs, sizeof(Inside(b).m_CPU.m_InternalRegs));
    for (uint16_t r : {Inside(b).m_Reg177660, Inside(b).m_Reg177662In, Inside(b).m_Reg177662Out,
                       Inside(b).m_Reg177664, Inside(b).m_Reg177714In, Inside(b).m_Reg177714Out,
                       Inside(b).m_Reg177716In, Inside(b).m_Reg177716Out, Inside(b).m_PageRegister})
        h.Value(r);
    h.Bytes(Inside(b).m_MemoryMap, sizeof(Inside(b).m_MemoryMap));
    h.Value(Inside(b).m_MemoryControl);
    h.Value(Inside(b).m_nFDDType);
    h.Value(Inside(b).m_bStopBlocked.load());
    if (auto* ext = dynamic_cast<CMotherBoard_EXT32*>(&b))
        h.Value(ext->GetExtBank());
    if (auto* qx11 = dynamic_cast<CMotherBoard_11M*>(&b))
    {
        h.Value(qx11->GetWindow1Page());
        h.Value(qx11->GetWindow2Page());
        h.Value(qx11->GetRomBank());
    }
    return h.Hash();
}

std::vector<uint32_t> ScreenPixels(const CScreen& screen)
{
    std::vector<uint32_t> pixels(SCREEN_PIXELS);
    screen.CopyFrontBuffer(std::span<uint32_t, SCREEN_PIXELS>(pixels.data(), SCREEN_PIXELS));
    return pixels;
}

uint64_t ScreenHash(const CScreen& screen)
{
    Fnv h;
    const std::vector<uint32_t> pixels = ScreenPixels(screen);
    h.Bytes(pixels.data(), pixels.size() * 4);
    return h.Hash();
}

// ---- The settings, kept and compared

std::vector<uint8_t> SettingsBytes()
{
    MSF_CONFIG_SNAPSHOT s;
    CMSFManager::TakeConfigSnapshot(s);
    std::vector<uint8_t> bytes = CMSFManager::EncodeConfig(s);
    bytes.insert(bytes.end(), g_Config.m_strModel.begin(), g_Config.m_strModel.end());
    bytes.push_back(static_cast<uint8_t>(g_Config.m_nFDDType + 1));
    return bytes;
}

void SelectConfiguration(int row)
{
    g_Config.m_strModel = g_Configurations[row].strName;
    g_Config.m_nFDDType = g_Configurations[row].nFDDType;
}

// ---- The program every configuration runs

bool IsQx11Row(int row)
{
    return g_Configurations[row].nBoardType >= BOARD_11M;
}

// The machines whose controller has its own memory start in the disk ROM
// (see DiskStartRom); the others in their monitor.
bool StartsInDiskRom(int row)
{
    return g_Configurations[row].nFDDType == FDD_A16M || g_Configurations[row].nFDDType == FDD_SMK512;
}

std::string ProgramRomKey(int row)
{
    if (g_Configurations[row].nFDDType == FDD_A16M)
        return "FDD A16M";
    if (g_Configurations[row].nFDDType == FDD_SMK512)
        return "FDD SMK512";
    if (g_Configurations[row].nBoardType == BOARD_11M || g_Configurations[row].nBoardType == BOARD_11M_FDD)
        return "QX11M Monitor BOS";
    if (IsQx11Row(row))
        return "QX11 Monitor BOS";
    return "QX10 Monitor";
}

uint16_t ProgramBase(int row)
{
    if (StartsInDiskRom(row))
        return 0160000;
    return IsQx11Row(row) ? 0140000 : 0100000;
}

// A second window the loop writes besides the screen: the EXT32 bank, the
// controller's memory, or the QX-0011 page-register window (0120000 up).
bool HasSecondWindow(int row)
{
    return g_Configurations[row].nBoardType == BOARD_10_EXT32 || StartsInDiskRom(row) || IsQx11Row(row);
}

struct Program
{
    std::vector<uint16_t> words;
    uint16_t doneAddress;
};

// A generator whose carry is live across almost every instruction, through a
// subroutine (so the stack holds a return address most of the time), writing
// the screen from 040000, a table from 02000 and the second window. Before
// the loop it sets what the registers must bring back: the scroll, a timer
// whose counter differs from its reload value, and on the QX-0011 boards the
// palette and a page register with video bank 5 at 040000 and bank 7 at
// 0100000; the EXT32 board selects bank 2 and after the loop bank 1.
Program StateProgram(int row, uint16_t count)
{
    const uint16_t base = ProgramBase(row);
    const bool ext32 = g_Configurations[row].nBoardType == BOARD_10_EXT32;
    std::vector<uint16_t> w = {
        012706, 001000,           // MOV #1000, SP
        012737, 001234,  0177664, // MOV #1234, @#177664
        012737, 001234,  0177706, // MOV #1234, @#177706
        005037, 0177712,          // CLR @#177712 (the counter takes 1234)
        012737, 004321,  0177706, // MOV #4321, @#177706
    };
    if (IsQx11Row(row))
        w.insert(w.end(), {012737, 043400, 0177662,   // palette 7, no frame interrupt
                           012737, 016400, 0177716}); // page register
    if (ext32)
        w.insert(w.end(), {012737, 2, 0100000}); // bank 2
    w.insert(w.end(), {012700, 040000, 012701, count, 012702, 0123456, 012703, 070707, 005004, 012705, 002000,
                       000261}); // R0-R5, SEC
    auto here = [&] { return static_cast<uint16_t>(base + 2 * w.size()); };
    const uint16_t loop = here();
    w.insert(w.end(), {006102, 006103, 005504, 004767}); // ROL R2; ROL R3; ADC R4; JSR PC, mix
    const size_t jsrOffset = w.size();
    w.push_back(0);
    w.push_back(010220); // MOV R2, (R0)+
    if (HasSecondWindow(row))
        w.insert(w.end(), {010365, 0116000});                               // MOV R3, 116000(R5)
    w.push_back(010425);                                                    // MOV R4, (R5)+
    w.push_back(static_cast<uint16_t>(077100 | ((here() + 2 - loop) / 2))); // SOB R1, loop
    if (ext32)
        w.insert(w.end(), {012737, 1, 0100000, 010437, 0120000}); // bank 1; MOV R4, @#120000
    const uint16_t done = here();
    w.push_back(000777); // BR .
    w[jsrOffset] = static_cast<uint16_t>(here() - (base + 2 * (jsrOffset + 1)));
    w.insert(w.end(), {074302, 010246, 006203, 062603,
                       000207}); // mix: XOR R3,R2; MOV R2,-(SP); ASR R3; ADD (SP)+,R3; RTS PC
    return {w, done};
}

constexpr uint16_t kIterations = 2048;

// Every ROM key marked, the program in the image the row starts in.
void AddStateRoms(CFixtureRoms& roms, const Program& program, int row)
{
    const std::string programKey = ProgramRomKey(row);
    for (const std::string& key : AllRomKeys())
    {
        if (key != programKey)
        {
            roms.Add(key, MarkedRom(key));
            continue;
        }
        std::vector<uint8_t> bytes = MarkedRom(key, program.words);
        if (StartsInDiskRom(row))
            bytes[07717] = 0340; // the start address the reset mode shows (see DiskStartRom)
        roms.Add(key, bytes);
    }
}

// Every page of the array that holds no ROM image gets a pattern of its own,
// so that every memory block carries something a fresh board does not have.
void FillRam(CMotherBoard& b, int row)
{
    uint8_t* mem = b.GetMainMemory();
    const bool qx11 = IsQx11Row(row);
    for (size_t i = 0; i < b.GetMemorySize(); i++)
    {
        const size_t page = i / 4096;
        const bool rom =
            qx11 ? (page >= 32 && page < 40) || (page >= 48 && page < 52) : (page >= 8 && page < 18);
        if (!rom)
            mem[i] = static_cast<uint8_t>(((i * 2654435761u) >> 13) ^ static_cast<size_t>(row));
    }
}

struct RunningBoard
{
    CScreen screen;
    std::unique_ptr<CMotherBoard> board;
};

void StartBoard(RunningBoard& r, int row)
{
    r.board = CreateConfigurationBoard(row);
    ASSERT_TRUE(r.board);
    Inside(*r.board).m_pScreen = &r.screen;
    r.board->InitFrameBuffer();
    ASSERT_TRUE(r.board->InitBoard());
}

// ---- State files taken apart and put together again

struct Block
{
    uint32_t type;
    std::vector<uint8_t> payload;
};

struct Container
{
    std::vector<uint8_t> header;
    std::vector<Block> blocks;

    std::vector<uint8_t>& Payload(uint32_t type)
    {
        for (Block& b : blocks)
            if (b.type == type)
                return b.payload;
        ADD_FAILURE() << "no block of type " << type;
        static std::vector<uint8_t> none;
        return none;
    }
};

// A well-formed file written by the program.
Container Parse(const std::vector<uint8_t>& bytes)
{
    Container c;
    c.header.assign(bytes.begin(), bytes.begin() + MSF_HEADER_SIZE);
    size_t pos = MSF_HEADER_SIZE;
    while (pos + MSF_BLOCK_HEADER_SIZE <= bytes.size())
    {
        const uint32_t length = GetLE32(&bytes[pos + 4]);
        c.blocks.push_back({GetLE32(&bytes[pos]),
                            std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(pos) + 8,
                                                 bytes.begin() + static_cast<ptrdiff_t>(pos + length))});
        pos += length;
    }
    return c;
}

std::vector<uint8_t> Assemble(const Container& c)
{
    std::vector<uint8_t> bytes = c.header;
    for (const Block& b : c.blocks)
    {
        uint8_t head[8];
        PutLE32(head, b.type);
        PutLE32(head + 4, static_cast<uint32_t>(b.payload.size() + 8));
        bytes.insert(bytes.end(), head, head + 8);
        bytes.insert(bytes.end(), b.payload.begin(), b.payload.end());
    }
    return bytes;
}

// Memory-map payload: 16 entries of five int32, then row, flags, bits, mode.
constexpr size_t kMapEntry = 20;
constexpr size_t kMapRow = 16 * kMapEntry;

constexpr int kFramesBeforeSave = 3;
constexpr int kFramesAfterSave = 14;
} // namespace

// ---- Round trips

// savedRow's machine saved in the middle of its program, loaded into a fresh
// board of targetRow (the same board class), and both run on.
static void RoundTrip(int savedRow, int targetRow)
{
    SCOPED_TRACE(testing::Message() << g_Configurations[savedRow].strName << " into a board made as "
                                    << g_Configurations[targetRow].strName);
    CConfigGuard settings;
    CRecordingMessageBoxHost boxes;
    const Program program = StateProgram(savedRow, kIterations);
    CFixtureRoms roms;
    AddStateRoms(roms, program, savedRow);
    CTempFolder dir;
    const std::string path = (dir / "state.msf").string();

    SelectConfiguration(savedRow);
    RunningBoard a;
    StartBoard(a, savedRow);
    ASSERT_EQ(Inside(*a.board).m_CPU.m_R[7], ProgramBase(savedRow));
    FillRam(*a.board, savedRow);
    a.board->RunCPU();
    for (int f = 0; f < kFramesBeforeSave; f++)
        a.board->RunFrame();
    ASSERT_NE(Inside(*a.board).m_CPU.m_R[7], program.doneAddress) << "the save must fall inside the loop";
    ASSERT_NE(Inside(*a.board).m_CPU.m_R[1], 0);

    const std::vector<uint32_t> picture = ScreenPixels(a.screen);
    ASSERT_EQ(a.board->SaveStateFile(path, picture.data(), 512, 256), MSF_OK);
    {
        // The preview is the screen reduced by the box filter.
        std::vector<uint32_t> expected(MSF_PREVIEW_WIDTH * MSF_PREVIEW_HEIGHT), stored(expected.size());
        ASSERT_TRUE(
            ShrinkBitmap(picture.data(), 512, 256, expected.data(), MSF_PREVIEW_WIDTH, MSF_PREVIEW_HEIGHT));
        CMSFManager msf;
        ASSERT_TRUE(msf.OpenFile(true, path));
        ASSERT_TRUE(msf.SerializeBlockPreview(stored.data()));
        EXPECT_EQ(stored, expected);
    }
    const uint64_t savedMemory = MemoryHash(*a.board);
    const uint64_t savedRegisters = RegisterHash(*a.board);

    // The front end builds the board of the file's type from the settings it
    // has, then loads.
    SelectConfiguration(targetRow);
    RunningBoard b;
    StartBoard(b, targetRow);
    ASSERT_EQ(b.board->LoadStateFile(path), MSF_OK);
    EXPECT_EQ(MemoryHash(*b.board), savedMemory);
    EXPECT_EQ(RegisterHash(*b.board), savedRegisters);
    EXPECT_EQ(Inside(*b.board).m_CPU.m_InternalRegs[4], 01234) << "the timer counter keeps its own value";
    EXPECT_EQ(Inside(*b.board).m_CPU.m_InternalRegs[3], 04321);
    EXPECT_EQ(g_Config.m_strModel, g_Configurations[savedRow].strName);
    EXPECT_EQ(g_Config.m_nFDDType, g_Configurations[savedRow].nFDDType);
    EXPECT_EQ(b.screen.m_nPalette.load(), IsQx11Row(savedRow) ? 7 : 0);

    b.board->RunCPU();
    for (int f = 0; f < kFramesAfterSave; f++)
    {
        a.board->RunFrame();
        b.board->RunFrame();
    }
    EXPECT_EQ(Inside(*a.board).m_CPU.m_R[7], program.doneAddress) << "the program ran to its end";
    EXPECT_EQ(Inside(*b.board).m_CPU.m_R[7], program.doneAddress);
    EXPECT_EQ(MemoryHash(*b.board), MemoryHash(*a.board));
    EXPECT_EQ(RegisterHash(*b.board), RegisterHash(*a.board));
    EXPECT_EQ(ScreenHash(b.screen), ScreenHash(a.screen));
    EXPECT_NE(ScreenHash(a.screen), ScreenHash(CScreen())) << "the program drew something";
    EXPECT_TRUE(boxes.m_texts.empty());
}

TEST(StateFile, EveryConfigurationResumesAsIfNeverSaved)
{
    for (int row = 0; row < CONFIGURATION_COUNT; row++)
        RoundTrip(row, row);
}

TEST(StateFile, SmkStateResizesABoardMadeForTheStandardController)
{
    RoundTrip(5, 3);   // QX-0010-01_SMK512 on a QX-0010-01_FDD board
    RoundTrip(12, 10); // QX-0011M_SMK512 on a QX-0011M_FDD board
    RoundTrip(8, 7);   // QX-0011_SMK512 on a QX-0011_FDD board
}

// ---- Bad files

// A running EXT32 machine whose state must survive every one of these files
// untouched, settings included; the file itself loads.
TEST(StateFile, BadFilesAreRefusedAndChangeNothing)
{
    CConfigGuard settings;
    CRecordingMessageBoxHost boxes;
    const int row = 2; // EXT32: every kind of check has a block here
    const Program program = StateProgram(row, kIterations);
    CFixtureRoms roms;
    AddStateRoms(roms, program, row);
    CTempFolder dir;
    const std::string good = (dir / "good.msf").string();
    const std::string bad = (dir / "bad.msf").string();

    SelectConfiguration(row);
    RunningBoard a;
    StartBoard(a, row);
    a.board->RunCPU();
    for (int f = 0; f < kFramesBeforeSave; f++)
        a.board->RunFrame();
    ASSERT_EQ(a.board->SaveStateFile(good, nullptr, 0, 0), MSF_OK);
    const std::vector<uint8_t> file = ReadFile(good);

    RunningBoard b;
    StartBoard(b, row);
    b.board->RunCPU();
    b.board->RunFrame();
    g_Config.m_nScreenshotNumber = 77; // the file says otherwise
    g_Config.m_strModel = "QX-0011M";
    const uint64_t memory = MemoryHash(*b.board);
    const uint64_t registers = RegisterHash(*b.board);
    const std::vector<uint8_t> config = SettingsBytes();

    using Edit = std::function<void(std::vector<uint8_t>&)>;
    auto blocks = [](const std::function<void(Container&)>& edit) -> Edit
    {
        return [edit](std::vector<uint8_t>& f)
        {
            Container c = Parse(f);
            edit(c);
            f = Assemble(c);
        };
    };
    auto mapEntry = [&](int n, size_t field, int32_t value)
    {
        return blocks(
            [=](Container& c) {
                PutLE32(&c.Payload(MSF_BLOCK_MEMORY_MAP)[n * kMapEntry + field],
                        static_cast<uint32_t>(value));
            });
    };
    auto mapRow = [&](int32_t value)
    {
        return blocks([=](Container& c)
                      { PutLE32(&c.Payload(MSF_BLOCK_MEMORY_MAP)[kMapRow], static_cast<uint32_t>(value)); });
    };
    // The memory control after the row: the page code, the last control bits, the mode.
    auto mapControl = [&](size_t field, int32_t value)
    {
        return blocks(
            [=](Container& c)
            { PutLE32(&c.Payload(MSF_BLOCK_MEMORY_MAP)[kMapRow + field], static_cast<uint32_t>(value)); });
    };
    const size_t firstLength = MSF_HEADER_SIZE + 4;
    const struct
    {
        const char* name;
        Edit edit;
        MSF_ERROR expected;
    } cases[] = {
        {"shorter than the header", [](std::vector<uint8_t>& f) { f.resize(11); }, MSF_ERROR_SHORT_HEADER},
        {"wrong magic", [](std::vector<uint8_t>& f) { PutLE32(&f[0], 0x00020000); }, MSF_ERROR_MAGIC},
        {"version too new", [](std::vector<uint8_t>& f) { PutLE32(&f[4], 13); }, MSF_ERROR_VERSION},
        {"version too old", [](std::vector<uint8_t>& f) { PutLE32(&f[4], 11); }, MSF_ERROR_OLD_VERSION},
        {"board type outside 1-8", [](std::vector<uint8_t>& f) { PutLE32(&f[8], 9); }, MSF_ERROR_BOARD_TYPE},
        {"another board's file", [](std::vector<uint8_t>& f) { PutLE32(&f[8], BOARD_10); },
         MSF_ERROR_BOARD_TYPE},
        {"block length 0", [&](std::vector<uint8_t>& f) { PutLE32(&f[firstLength], 0); },
         MSF_ERROR_BLOCK_LENGTH},
        {"block length below its header", [&](std::vector<uint8_t>& f) { PutLE32(&f[firstLength], 7); },
         MSF_ERROR_BLOCK_LENGTH},
        {"block too short for its type",
         blocks([](Container& c) { c.Payload(MSF_BLOCK_CPU_REGISTERS).resize(16); }), MSF_ERROR_BLOCK_SIZE},
        {"block past the end of the file", [](std::vector<uint8_t>& f) { f.pop_back(); },
         MSF_ERROR_BLOCK_PAST_END},
        {"block length that wraps", [&](std::vector<uint8_t>& f) { PutLE32(&f[firstLength], 0xFFFFFFF8); },
         MSF_ERROR_BLOCK_PAST_END},
        {"duplicate block",
         blocks(
             [](Container& c) {
                 c.blocks.push_back({MSF_BLOCK_CPU_REGISTERS, std::vector<uint8_t>(18)});
             }),
         MSF_ERROR_DUPLICATE_BLOCK},
        {"missing block",
         blocks(
             [](Container& c)
             { std::erase_if(c.blocks, [](const Block& b) { return b.type == MSF_BLOCK_EXT32_MEMORY; }); }),
         MSF_ERROR_MISSING_BLOCK},
        {"snapshot reference outside the snapshot",
         blocks([](Container& c) { PutLE32(&c.Payload(MSF_BLOCK_CONFIG)[4], 0x7FFFFFF0); }),
         MSF_ERROR_BAD_VALUE},
        {"snapshot string longer than the snapshot",
         blocks([](Container& c) { PutLE32(&c.Payload(MSF_BLOCK_CONFIG)[0], 0x40000000); }),
         MSF_ERROR_BAD_VALUE},
        // Page 0x20 lies inside the largest array but past this board's 0x18000 bytes.
        {"map page past the board's array",
         blocks(
             [](Container& c)
             {
                 PutLE32(&c.Payload(MSF_BLOCK_MEMORY_MAP)[3 * kMapEntry + 8], 0x20);
                 PutLE32(&c.Payload(MSF_BLOCK_MEMORY_MAP)[3 * kMapEntry + 16], 0x20 * 4096);
             }),
         MSF_ERROR_BAD_VALUE},
        {"map page past every array", mapEntry(15, 8, 0x7FFFF), MSF_ERROR_BAD_VALUE},
        {"map page negative", mapEntry(0, 8, -1), MSF_ERROR_BAD_VALUE},
        {"map offset not its page's", mapEntry(5, 16, 5 * 4096 + 1), MSF_ERROR_BAD_VALUE},
        {"map bank not its page's", mapEntry(6, 12, 0x7FFFFFFF), MSF_ERROR_BAD_VALUE},
        // The access routines test the flags and the mode as they stand.
        {"map entry readable neither 0 nor 1", mapEntry(4, 0, 2), MSF_ERROR_BAD_VALUE},
        {"map entry writable neither 0 nor 1", mapEntry(7, 4, -1), MSF_ERROR_BAD_VALUE},
        {"memory mode no controller sets", mapControl(12, 7), MSF_ERROR_BAD_VALUE},
        {"memory mode past the mode bits", mapControl(12, 0200), MSF_ERROR_BAD_VALUE},
        {"page code outside its bits", mapControl(4, 040), MSF_ERROR_BAD_VALUE},
        {"control bits outside their bits", mapControl(8, 1), MSF_ERROR_BAD_VALUE},
        {"configuration row past the table", mapRow(CONFIGURATION_COUNT), MSF_ERROR_BAD_VALUE},
        {"configuration row negative", mapRow(-1), MSF_ERROR_BAD_VALUE},
        {"configuration row of another board", mapRow(9), MSF_ERROR_BAD_VALUE},
        {"EXT32 bank out of range",
         blocks([](Container& c) { PutLE32(&c.Payload(MSF_BLOCK_EXT32_MEMORY)[0], 4); }),
         MSF_ERROR_BAD_VALUE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = file;
        c.edit(bytes);
        WriteFile(bad, bytes);
        EXPECT_EQ(b.board->LoadStateFile(bad), c.expected);
        EXPECT_EQ(MemoryHash(*b.board), memory);
        EXPECT_EQ(RegisterHash(*b.board), registers);
        EXPECT_EQ(SettingsBytes(), config);
    }

    // The same file unchanged loads, snapshot and model with it.
    WriteFile(bad, Assemble(Parse(file)));
    ASSERT_EQ(b.board->LoadStateFile(bad), MSF_OK);
    EXPECT_EQ(RegisterHash(*b.board), RegisterHash(*a.board));
    EXPECT_EQ(MemoryHash(*b.board), MemoryHash(*a.board));
    EXPECT_NE(g_Config.m_nScreenshotNumber, 77);
    EXPECT_EQ(g_Config.m_strModel, g_Configurations[row].strName);
    EXPECT_TRUE(boxes.m_texts.empty());
}

// A drive named outside the image folder is never mounted, but the rest of
// the file is sound: the machine loads, that drive is left empty and the user
// is told which.
TEST(StateFile, DriveNamedOutsideTheImageFolderLoadsWithThatDriveEmpty)
{
    CConfigGuard settings;
    CRecordingMessageBoxHost boxes;
    CFixtureRoms roms;
    AddAllMarkedRoms(roms);
    CTempFolder dir;
    const std::string path = (dir / "state.msf").string();
    const int row = 3; // QX-0010-01_FDD
    SelectConfiguration(row);
    RunningBoard a;
    StartBoard(a, row);
    a.board->RunCPU();
    a.board->RunFrame();
    g_Config.m_strDrives[0] = "game.img";
    g_Config.m_strDrives[1] = "<empty>";
    g_Config.m_strDrives[2] = "../../home/user/.profile";
    g_Config.m_strDrives[3] = "data.img";
    ASSERT_EQ(a.board->SaveStateFile(path, nullptr, 0, 0), MSF_OK);

    for (std::string& drive : g_Config.m_strDrives)
        drive = "mine.img";
    g_Config.m_nScreenshotNumber = 77;
    RunningBoard b;
    StartBoard(b, row);
    ASSERT_EQ(b.board->LoadStateFile(path), MSF_OK);
    EXPECT_EQ(MemoryHash(*b.board), MemoryHash(*a.board));
    EXPECT_EQ(RegisterHash(*b.board), RegisterHash(*a.board));
    EXPECT_NE(g_Config.m_nScreenshotNumber, 77) << "the rest of the snapshot is taken";
    EXPECT_EQ(g_Config.m_strDrives[0], "game.img");
    EXPECT_EQ(g_Config.m_strDrives[1], "<empty>");
    EXPECT_EQ(g_Config.m_strDrives[2], "<empty>") << "not the image the drive had before";
    EXPECT_EQ(g_Config.m_strDrives[3], "data.img");
    ASSERT_EQ(boxes.m_texts.size(), 1u);
    EXPECT_NE(boxes.m_texts[0].find("Drive C: '../../home/user/.profile'"), std::string::npos)
        << boxes.m_texts[0];
    EXPECT_EQ(boxes.m_flags[0] & MB_ICONMASK, unsigned(MB_ICONWARNING));
}

// A state whose row names the SMK512 needs its memory: without it the board
// keeps its array (not enlarged) and everything else.
TEST(StateFile, SmkRowWithoutItsMemoryLeavesTheBoard)
{
    CConfigGuard settings;
    CRecordingMessageBoxHost boxes;
    for (const int row : {3, 7, 10})
    {
        SCOPED_TRACE(g_Configurations[row].strName);
        CFixtureRoms roms;
        AddAllMarkedRoms(roms);
        CTempFolder dir;
        const std::string path = (dir / "state.msf").string();
        SelectConfiguration(row);
        RunningBoard a;
        StartBoard(a, row);
        ASSERT_EQ(a.board->SaveStateFile(path, nullptr, 0, 0), MSF_OK);
        Container c = Parse(ReadFile(path));
        const int smkRow = row == 3 ? 5 : row == 7 ? 8 : 12;
        PutLE32(&c.Payload(MSF_BLOCK_MEMORY_MAP)[kMapRow], smkRow);
        WriteFile(path, Assemble(c));

        const size_t size = a.board->GetMemorySize();
        const uint64_t memory = MemoryHash(*a.board);
        const uint64_t registers = RegisterHash(*a.board);
        const std::vector<uint8_t> config = SettingsBytes();
        EXPECT_EQ(a.board->LoadStateFile(path), MSF_ERROR_MISSING_BLOCK);
        EXPECT_EQ(a.board->GetMemorySize(), size);
        EXPECT_EQ(MemoryHash(*a.board), memory);
        EXPECT_EQ(RegisterHash(*a.board), registers);
        EXPECT_EQ(SettingsBytes(), config);
    }
}

// The settings may name another machine than the board (a board made for a
// program file, say): the file then records the board's own configuration,
// so that it loads back into a board of its type.
TEST(StateFile, SaveRecordsARowOfTheBoardItself)
{
    CConfigGuard settings;
    CRecordingMessageBoxHost boxes;
    CFixtureRoms roms;
    AddAllMarkedRoms(roms);
    CTempFolder dir;
    const std::string path = (dir / "state.msf").string();
    const struct
    {
        int boardRow;
        const char* model;
        int recordedRow;
    } cases[] = {
        {0, "QX-0011M", 0},       {4, "QX-0010-01_A16M", 4},
        {4, "QX-0010-01_FDD", 4}, // same board, the controller decides
        {12, "QX-0010-01", 12},   {6, "no such model", 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << g_Configurations[c.boardRow].strName << " with " << c.model);
        RunningBoard a;
        StartBoard(a, c.boardRow);
        g_Config.m_strModel = c.model;
        ASSERT_EQ(a.board->SaveStateFile(path, nullptr, 0, 0), MSF_OK);
        EXPECT_EQ(Inside(*a.board).m_MemoryControl.row, c.recordedRow);
        CMSFManager msf;
        ASSERT_TRUE(msf.OpenFile(true, path));
        MEMORY_MAP_ENTRY map[16];
        MEMORY_CONTROL control;
        ASSERT_TRUE(msf.SerializeBlockMemoryMap(map, control));
        EXPECT_EQ(control.row, c.recordedRow);
        EXPECT_EQ(msf.GetBoardType(), static_cast<uint32_t>(a.board->GetBoardType()));
        EXPECT_EQ(a.board->LoadState(msf), MSF_OK);
        EXPECT_EQ(g_Config.m_strModel, g_Configurations[c.recordedRow].strName);
    }
}

// The floppy boards keep two notes the file does not hold: the A16M overlay
// of the QX-0010-01 board and the disk ROM's routine entry. Both follow what
// the file restores.
TEST(StateFile, FloppyBoardsResumeTheirOverlayAndDiskHook)
{
    CConfigGuard settings;
    CRecordingMessageBoxHost boxes;
    CTempFolder dir;
    const std::string path = (dir / "state.msf").string();
    // Arm the latch and set mode 112 (a rebuild) before bit 3, or set bit 3
    // straight after power-on (drive D's select bit), before any mode write:
    // either way the board's ROM goes over 0120000-0177777.
    const std::vector<uint16_t> orders[] = {{006, 0160, 010}, {010}};
    for (const std::vector<uint16_t>& writes : orders)
    {
        SCOPED_TRACE(writes.size() == 1 ? "bit 3 before any mode write" : "a mode write first");
        CFixtureRoms roms;
        AddAllMarkedRoms(roms);
        const int row = 4; // QX-0010-01_A16M
        SelectConfiguration(row);
        RunningBoard a;
        StartBoard(a, row);
        auto* fddA = dynamic_cast<CMotherBoard_FDD*>(a.board.get());
        ASSERT_TRUE(fddA);
        for (uint16_t value : writes)
            a.board->SetWordIndirect(0177130, value);
        ASSERT_TRUE(fddA->IsRomOverlayOn());
        ASSERT_EQ(a.board->SaveStateFile(path, nullptr, 0, 0), MSF_OK);

        RunningBoard b;
        StartBoard(b, row);
        auto* fddB = dynamic_cast<CMotherBoard_FDD*>(b.board.get());
        ASSERT_EQ(b.board->LoadStateFile(path), MSF_OK);
        EXPECT_TRUE(fddB->IsRomOverlayOn());
        EXPECT_EQ(RegisterHash(*b.board), RegisterHash(*a.board));
        // Bit 3 cleared: both put back the windows of mode 112, the disk ROM
        // at 0160000 and the controller's pages below it.
        a.board->SetWordIndirect(0177130, 0);
        b.board->SetWordIndirect(0177130, 0);
        EXPECT_FALSE(fddB->IsRomOverlayOn());
        EXPECT_EQ(RegisterHash(*b.board), RegisterHash(*a.board));
        for (CMotherBoard* board : {a.board.get(), b.board.get()})
        {
            EXPECT_EQ(Inside(*board).m_MemoryMap[12].page, 18) << "the controller's first page again";
            EXPECT_EQ(board->ReadByte(0160400), RomMarker("FDD A16M"));
            board->SetByte(0120000, 0111);
            EXPECT_EQ(board->ReadByte(0120000), 0111);
        }
    }

    // A disk ROM whose word at 016 is 0167 has its routine at 0160372; the
    // board that loads was made with the other release (0160422).
    for (const int row : {3, 7, 10})
    {
        SCOPED_TRACE(g_Configurations[row].strName);
        SelectConfiguration(row);
        RunningBoard a;
        {
            CFixtureRoms roms;
            for (const std::string& key : AllRomKeys())
            {
                std::vector<uint8_t> bytes = MarkedRom(key);
                if (key == "FDD KNGMD")
                {
                    bytes[016] = 0167;
                    bytes[017] = 0;
                }
                roms.Add(key, bytes);
            }
            StartBoard(a, row);
        }
        ASSERT_EQ(a.board->SaveStateFile(path, nullptr, 0, 0), MSF_OK);
        RunningBoard b;
        {
            CFixtureRoms roms;
            AddAllMarkedRoms(roms);
            StartBoard(b, row);
        }
        auto hook = [](CMotherBoard& board)
        {
            if (auto* p = dynamic_cast<CMotherBoard_FDD*>(&board))
                return p->GetFDDLink().GetHookAddress();
            if (auto* p = dynamic_cast<CMotherBoard_11M_FDD*>(&board))
                return p->GetFDDLink().GetHookAddress();
            return dynamic_cast<CMotherBoard_11_FDD&>(board).GetFDDLink().GetHookAddress();
        };
        EXPECT_EQ(hook(*a.board), 0160372);
        EXPECT_EQ(hook(*b.board), 0160422);
        ASSERT_EQ(b.board->LoadStateFile(path), MSF_OK);
        EXPECT_EQ(hook(*b.board), 0160372);
        EXPECT_EQ(RegisterHash(*b.board), RegisterHash(*a.board)) << "entry 14 is the saved one again";
    }
}
