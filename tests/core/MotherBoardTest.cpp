// The base board: memory map, system registers, power-on state, ROM loading,
// and a fixture monitor taking a keyboard interrupt.
#include "common/StringTable.h"
#include "support/BoardFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qxtest;

namespace
{
struct MappedBoard
{
    MappedBoard() { board.BuildMemoryMap(); }
    CMotherBoard board;
};

} // namespace

TEST(BoardMemoryMap, BaseBoardPagesReadAndWriteTheArray)
{
    MappedBoard m;
    for (int page = 0; page < 16; page++)
    {
        const MEMORY_MAP_ENTRY& e = Inside(m.board).m_MemoryMap[page];
        EXPECT_EQ(e.readable, 1);
        EXPECT_EQ(e.writable, page < 8 ? 1 : 0) << page;
        EXPECT_EQ(e.page, page);
        EXPECT_EQ(e.bank, page / 4);
        EXPECT_EQ(e.offset, page * 4096);
    }
    // A sentinel in every page through the unprotected path reads back
    // through the protected one at the same array offset.
    for (int page = 0; page < 15; page++)
    {
        uint16_t address = static_cast<uint16_t>(page * 010000 + 0124);
        m.board.SetWordIndirect(address, static_cast<uint16_t>(0100 + page));
        EXPECT_EQ(m.board.ReadWord(address), 0100 + page);
        EXPECT_EQ(m.board.GetMainMemory()[page * 4096 + 0124], 0100 + page);
    }
    // RAM is writable, ROM is not.
    m.board.SetWord(077776, 012345);
    EXPECT_EQ(m.board.ReadWord(077776), 012345);
    int32_t address = 0;
    EXPECT_EQ(ReasonOf([&] { m.board.SetWord(0100000, 1); }, &address), "Can't write this address.");
    EXPECT_EQ(address, 0100000);
    EXPECT_EQ(ReasonOf([&] { m.board.SetByte(0100001, 1); }), "Can't write this address.");
    // The unprotected write changes the ROM image.
    m.board.SetByteIndirect(0100001, 0377);
    EXPECT_EQ(m.board.GetByteIndirect(0100001), 0377);
    EXPECT_EQ(m.board.ReadByte(0100001), 0377);
}

TEST(BoardMemoryMap, UnmappedPagesThrowOnRead)
{
    CMotherBoard board; // no map built yet: nothing readable
    int32_t address = 0;
    EXPECT_EQ(ReasonOf([&] { board.ReadWord(01235); }, &address), "Can't read this address.");
    EXPECT_EQ(address, 01234) << "word accesses report the even address";
    EXPECT_NO_THROW(board.GetWordIndirect(01234)) << "unprotected reads never throw";
}

TEST(BoardRegisters, ReadsWritesAndSideEffects)
{
    MappedBoard m;
    CMotherBoard& b = m.board;
    Inside(b).m_Reg177716In = 0100300;
    Inside(b).m_Reg177660 = 0100;

    // 0177716: bit 2 is set by a write and cleared by the next read.
    b.SetWord(0177716, 0123);
    EXPECT_EQ(Inside(b).m_Reg177716Out, 0123);
    EXPECT_EQ(b.ReadWord(0177716), 0100304);
    EXPECT_EQ(b.ReadWord(0177716), 0100300);
    // Word read of the odd address reads the even one; a byte read gives the high byte.
    EXPECT_EQ(b.ReadWord(0177717), 0100300);
    EXPECT_EQ(b.ReadByte(0177717), 0200);
    // Byte writes of the ports: odd address into the high half, the other half 0.
    b.SetByte(0177717, 0252);
    EXPECT_EQ(Inside(b).m_Reg177716Out, 0125000);
    b.SetByte(0177714, 0252);
    EXPECT_EQ(Inside(b).m_Reg177714Out, 0252);
    b.SetByte(0177715, 0252);
    EXPECT_EQ(Inside(b).m_Reg177714Out, 0125000);

    // 0177660: only bit 6 changes, also for a byte write of 0377.
    Inside(b).m_Reg177660 = 0200;
    b.SetByte(0177660, 0377);
    EXPECT_EQ(Inside(b).m_Reg177660, 0300);
    b.SetWord(0177660, 0);
    EXPECT_EQ(Inside(b).m_Reg177660, 0200);
    // Reading 0177662 clears the key-ready bit; reading 0177660 does not.
    Inside(b).m_Reg177662In = 0101;
    EXPECT_EQ(b.ReadWord(0177660), 0200);
    EXPECT_EQ(Inside(b).m_Reg177660, 0200);
    EXPECT_EQ(b.ReadWord(0177662), 0101);
    EXPECT_EQ(Inside(b).m_Reg177660, 0);

    // 0177664: mask 01377, a byte write to either address unshifted.
    Inside(b).m_Reg177664 = 01330;
    b.SetByte(0177665, 07);
    EXPECT_EQ(Inside(b).m_Reg177664, 00007);
    b.SetWord(0177664, 0177777);
    EXPECT_EQ(Inside(b).m_Reg177664, 01377);

    // 0177662 is read-only on this board; unknown register addresses throw.
    int32_t address = 0;
    EXPECT_EQ(ReasonOf([&] { b.SetWord(0177662, 1); }, &address), "Can't write this address.");
    EXPECT_EQ(address, 0177662);
    EXPECT_EQ(ReasonOf([&] { b.ReadWord(0177600); }), "Can't read this address.");
    EXPECT_EQ(ReasonOf([&] { b.SetWord(0177676, 0); }), "Can't write this address.");
}

TEST(BoardRegisters, PeekHasNoSideEffects)
{
    MappedBoard m;
    CMotherBoard& b = m.board;
    Inside(b).m_Reg177660 = 0200;
    Inside(b).m_Reg177662In = 0101;
    Inside(b).m_Reg177716In = 0100304;
    EXPECT_EQ(b.PeekWord(0177662), 0101);
    EXPECT_EQ(b.PeekWord(0177716), 0100304);
    EXPECT_EQ(b.PeekByte(0177717), 0200);
    EXPECT_EQ(Inside(b).m_Reg177660, 0200);
    EXPECT_EQ(Inside(b).m_Reg177716In, 0100304);
    Inside(b).m_CPU.SetInternalRegister(0177706, 0111);
    EXPECT_EQ(b.PeekWord(0177706), 0111);
    b.SetWordIndirect(01000, 0123);
    EXPECT_EQ(b.PeekWord(01000), 0123);
    // The unprotected read, by contrast, has the register's read side effects.
    EXPECT_EQ(b.GetWordIndirect(0177662), 0101);
    EXPECT_EQ(Inside(b).m_Reg177660, 0);
}

TEST(BoardPowerOn, RamPattern)
{
    CMotherBoard board;
    auto word = [&](int i) { return board.GetMainMemory()[2 * i] | (board.GetMainMemory()[2 * i + 1] << 8); };
    const std::pair<int, int> expected[] = {{0, 0},         {1, 0177777},   {2, 0},        {63, 0177777},
                                            {64, 0},        {65, 0},        {66, 0177777}, {127, 0},
                                            {128, 0177777}, {129, 0177777}, {130, 0},      {16383, 0}};
    for (auto [index, value] : expected)
        EXPECT_EQ(word(index), value) << "word " << index;
    EXPECT_EQ(word(16384), 0) << "the pattern covers the first 32 KB only";
}

TEST(BoardRoms, LoadingFromTheRomFolder)
{
    CRecordingMessageBoxHost boxes;
    // Exact size: TRUE. An empty file: TRUE (nothing to read).
    CFixtureRoms roms;
    roms.Add("exact", std::vector<uint8_t>(8192, 0252));
    roms.Add("empty", {});
    CMotherBoard board;
    EXPECT_TRUE(board.LoadRomModule(8, "exact"));
    EXPECT_EQ(board.GetMainMemory()[8 * 4096 + 8191], 0252);
    EXPECT_TRUE(board.LoadRomModule(10, "empty"));
    EXPECT_TRUE(boxes.m_texts.empty());
}

// Every load that fails says so, naming the file: the board's caller has
// nothing else to tell the user with.
TEST(BoardRoms, EveryFailedLoadSaysWhichFile)
{
    CRecordingMessageBoxHost boxes;
    CFixtureRoms roms;
    roms.AddMissing("QX10 Monitor");
    roms.SetName("QX10 Basic1", "");
    roms.AddFolder("images");
    roms.SetName("QX10 Basic2", "images");
    // A named pipe would hold the open until someone writes to it.
    ASSERT_EQ(::mkfifo((roms.GetRomFolder() + "pipe").c_str(), 0600), 0);
    roms.SetName("QX10 Basic3", "pipe");
    roms.Add("big", std::vector<uint8_t>(3 * 4096, 0125));
    roms.Add("exact", std::vector<uint8_t>(8192, 0252));
    const std::string folder = roms.GetRomFolder();
    const std::string cannotOpen = "Невозможно открыть файл.'";
    const struct
    {
        const char* name;
        int page;
        const char* key;
        std::string text;
    } cases[] = {
        {"missing file", 8, "QX10 Monitor", cannotOpen + folder + roms.GetRomFileName("QX10 Monitor") + "'"},
        // The path is then the folder itself: the box names the entry too.
        {"empty name", 10, "QX10 Basic1",
         cannotOpen + folder +
             "'\nВ разделе [Rom modules] файла qx.ini не указано имя файла для \"QX10 Basic1\"."},
        {"name of a folder", 12, "QX10 Basic2", cannotOpen + folder + "images'"},
        {"name of a named pipe", 14, "QX10 Basic3", cannotOpen + folder + "pipe'"},
        // The array is filled to its end all the same.
        {"longer than the array from its page", 14, "big",
         "Образ ПЗУ длиннее места для него в памяти машины (8192 байт) и загружен не полностью: '" + folder +
             roms.GetRomFileName("big") + "'"},
        {"page past the array", 17, "exact",
         "Образ ПЗУ длиннее места для него в памяти машины (0 байт) и загружен не полностью: '" + folder +
             roms.GetRomFileName("exact") + "'"},
    };
    CMotherBoard board;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        EXPECT_FALSE(board.LoadRomModule(c.page, c.key));
        ASSERT_EQ(boxes.m_texts.size(), 1u);
        EXPECT_EQ(boxes.m_texts[0], c.text);
        EXPECT_EQ(boxes.m_flags[0] & MB_ICONMASK, unsigned(MB_ICONERROR));
    }
    EXPECT_EQ(board.GetMainMemory()[0xFFFF], 0125);
    EXPECT_EQ(board.GetMemorySize(), 0x10000u);
}

TEST(BoardRoms, InitBoardStopsAtTheFirstMissingModule)
{
    CRecordingMessageBoxHost boxes;
    CFixtureRoms roms;
    roms.Add("QX10 Monitor", MonitorRom());
    roms.AddMissing("QX10 Basic1");
    roms.AddMissing("QX10 Basic2");
    roms.Add("QX10 Basic3", {1, 2});
    CMotherBoard board;
    EXPECT_FALSE(board.InitBoard());
    EXPECT_EQ(boxes.m_texts.size(), 1u) << "one message, for the first missing file";
    EXPECT_EQ(Inside(board).m_MemoryMap[8].readable, 0) << "the map is left untouched";
}

TEST(BoardPowerOn, InitBoardState)
{
    CFixtureRoms roms;
    AddBaseRoms(roms);
    CMotherBoard board;
    ASSERT_TRUE(board.InitBoard());
    EXPECT_EQ(Inside(board).m_CPU.m_R[7], 0100000);
    EXPECT_EQ(Inside(board).m_CPU.m_nPSW, 0340);
    EXPECT_EQ(Inside(board).m_Reg177660, 0100);
    EXPECT_EQ(Inside(board).m_Reg177662Out, 047400);
    EXPECT_EQ(Inside(board).m_Reg177664, 01330);
    EXPECT_EQ(Inside(board).m_Reg177716Out, 0200);
    EXPECT_EQ(board.ReadWord(0177716), 0100300) << "start high byte, bits 6 and 7, bit 2 clear";
    EXPECT_EQ(board.InitFrameBuffer(), 882);
    EXPECT_EQ(Inside(board).m_nMinFrequency, 441000);
    EXPECT_EQ(Inside(board).m_nMaxFrequency, 44100000);
}

TEST(BoardPowerOn, RestartMasksTheStartAddress)
{
    CFixtureRoms roms;
    AddBaseRoms(roms);
    CMotherBoard board;
    ASSERT_TRUE(board.InitBoard());
    Inside(board).m_CPU.m_R[0] = 0111;
    board.Restart(0);
    EXPECT_EQ(Inside(board).m_CPU.m_R[7], 0100000);
    EXPECT_EQ(Inside(board).m_CPU.m_R[0], 0111);
    board.Restart(0100000);
    EXPECT_EQ(Inside(board).m_CPU.m_R[7], 0);
    EXPECT_EQ(Inside(board).m_Reg177716In & 0177400, 0100000) << "the start byte is back after the restart";
}

TEST(BoardPowerOn, RestartRecoversAMachineThatARunawayProgramLeftTrapping)
{
    // A runaway program has filled the vectors with 000004/000377 and left a
    // PSW that traps (T bit), masks everything (priority 7) or sits in HALT
    // mode, with a trap and an interrupt pending. The restart starts the
    // monitor as power-on does: it sets up its stack and runs its loop.
    CFixtureRoms roms;
    AddBaseRoms(roms);
    const struct
    {
        const char* what;
        uint16_t psw;
    } cases[] = {
        {"the T bit", 0000020},
        {"the T bit under priority 7", 0000360},
        {"HALT mode and priority 7", 0002340},
        {"every bit", 0177777},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CMotherBoard board;
        ASSERT_TRUE(board.InitBoard());
        Steps(board, 50);
        for (uint16_t address = 0; address < 01000; address += 4)
        {
            board.SetWordIndirect(address, 000004);
            board.SetWordIndirect(static_cast<uint16_t>(address + 2), 000377);
        }
        board.SetPSW(c.psw);
        board.KeyboardInterrupt(060);
        Inside(board).m_CPU.m_R[2] = 0;
        board.Restart(0);
        EXPECT_EQ(Inside(board).m_CPU.m_nPSW, 0340);
        EXPECT_EQ(Inside(board).m_CPU.m_R[7], 0100000);
        Steps(board, 200);
        EXPECT_EQ(Inside(board).m_CPU.m_R[6], 01000) << "the monitor's stack";
        const uint16_t pc = Inside(board).m_CPU.m_R[7];
        EXPECT_TRUE(pc >= 0100034 && pc <= 0100036) << "the monitor's loop, not a vector: " << std::oct << pc;
        EXPECT_GT(Inside(board).m_CPU.m_R[2], 0) << "the loop has run";
    }
}

TEST(BoardKeyboard, FixtureMonitorStoresTheKeyCode)
{
    CFixtureRoms roms;
    AddBaseRoms(roms);
    CMotherBoard board;
    ASSERT_TRUE(board.InitBoard());
    Steps(board, 200);
    EXPECT_EQ(Inside(board).m_CPU.m_R[6], 01000);
    EXPECT_EQ(Inside(board).m_Reg177660 & 0100, 0) << "the monitor unmasked the keyboard";
    uint16_t loops = Inside(board).m_CPU.m_R[2];
    EXPECT_GT(loops, 0);

    for (uint16_t code : {0101, 0102, 015})
    {
        Inside(board).m_Reg177662In = code;
        Inside(board).m_Reg177660 |= 0200;
        board.KeyboardInterrupt(060);
        Steps(board, 20);
    }
    EXPECT_EQ(board.GetByteIndirect(02000), 0101);
    EXPECT_EQ(board.GetByteIndirect(02001), 0102);
    EXPECT_EQ(board.GetByteIndirect(02002), 015);
    EXPECT_EQ(Inside(board).m_CPU.m_R[4], 02003);
    EXPECT_EQ(Inside(board).m_Reg177660 & 0200, 0) << "reading the code cleared the ready bit";
    EXPECT_EQ(Inside(board).m_CPU.m_R[6], 01000) << "every interrupt returned";
    EXPECT_GT(Inside(board).m_CPU.m_R[2], loops) << "the idle loop went on";

    // With the keyboard masked (bit 6 of 0177660) no vector is queued.
    Inside(board).m_Reg177660 = 0100;
    board.KeyboardInterrupt(060);
    EXPECT_EQ(Inside(board).m_CPU.m_nQueued.load(), 0);
}
