// Every floppy configuration with its own controller: a program in a fixture
// disk ROM reads a sector's address field through the registers while frames
// turn the disk, and another has the host run the disk ROM's sector routine;
// the memory-control latch and the IDE port through the board's registers.
#include "board/BoardFactory.h"
#include "support/BoardInside.h"
#include "support/DiskFixture.h"
#include "support/VariantRoms.h"

#include <gtest/gtest.h>

using namespace qxtest;

namespace
{
constexpr int kFloppyRows[] = {3, 4, 5, 7, 8, 10, 11, 12};
constexpr size_t kImageSize = 2 * 80 * 5120;

// Selects drive A with the motor on, starts a marker search and stores the
// five words of the first address field at 03000.
std::vector<uint16_t> RegisterProgram()
{
    return {
        012706,  001000,           // 160000 MOV #1000, SP
        012737,  000021,  0177130, // 160004 MOV #21, @#177130    drive A, motor
        012737,  000421,  0177130, // 160012 MOV #421, @#177130   start
        012737,  000021,  0177130, // 160020 MOV #21, @#177130    ...and search
        012701,  003000,           // 160026 MOV #3000, R1
        012702,  000005,           // 160032 MOV #5, R2
        0105737, 0177130,          // 160036 wait: TSTB @#177130  data ready?
        0100375,                   // 160042 BPL wait
        013721,  0177132,          // 160044 MOV @#177132, (R1)+
        077206,                    // 160050 SOB R2, wait
        000777,                    // 160052 BR .
    };
}
constexpr uint16_t kRegisterProgramEnd = 0160052;

// Calls the sector routine with the block at 02000; its exit returns.
std::vector<uint16_t> RoutineProgram()
{
    return {
        012706, 001000,  // 160000 MOV #1000, SP
        012703, 002000,  // 160004 MOV #2000, R3
        004737, 0160422, // 160010 JSR PC, @#160422
        000777,          // 160014 BR .
        000000,          // 160016 the ROM release word (not 0167)
    };
}
constexpr uint16_t kRoutineProgramEnd = 0160014;

// 8 KB of disk ROM: the program at its start, RTS PC at the routine's exit
// (0161540), zeros elsewhere (the modes that show the ROM under the register
// area OR it into the registers' values).
std::vector<uint8_t> DiskRom(const std::vector<uint16_t>& program)
{
    std::vector<uint8_t> rom = WordsToBytes(program, 8192);
    rom[01540] = 0207;
    rom[01541] = 0;
    return rom;
}

struct FloppyMachine
{
    CFixtureRoms roms;
    CDiskSettings disk;
    std::unique_ptr<CMotherBoard> board;
    std::vector<uint8_t> image = PatternImage(kImageSize);

    FloppyMachine(int row, const std::vector<uint16_t>& program)
    {
        AddAllMarkedRoms(roms);
        for (const char* key : {"FDD KNGMD", "FDD A16M", "FDD SMK512"})
            roms.Add(key, DiskRom(program));
        WriteFile(disk.File("disk.img"), image);
        g_Config.m_strDrives[0] = "disk.img";
        g_Config.m_bEmulateFDDIO = true;
        board = CreateConfigurationBoard(row);
        EXPECT_TRUE(board);
        board->InitFrameBuffer();
        EXPECT_TRUE(board->InitBoard());
    }
    // Runs frames from 0160000 until the program reaches its end.
    bool Run(uint16_t end)
    {
        CMotherBoard& b = *board;
        Inside(b).m_CPU.m_R[7] = 0160000;
        Inside(b).m_CPU.m_nPSW = 0340;
        b.RunCPU();
        for (int frame = 0; frame < 20; frame++)
        {
            b.RunFrame();
            if (Inside(b).m_CPU.m_R[7] == end)
                return true;
        }
        return false;
    }
};
} // namespace

TEST(FloppyControllerBoards, ProgramReadsAnAddressFieldThroughTheRegisters)
{
    for (int row : kFloppyRows)
    {
        SCOPED_TRACE(g_Configurations[row].strName);
        FloppyMachine m(row, RegisterProgram());
        ASSERT_TRUE(Inside(*m.board).m_FDDController.IsMounted(0));
        ASSERT_TRUE(m.Run(kRegisterProgramEnd)) << "PC 0" << std::oct << Inside(*m.board).m_CPU.m_R[7];
        std::vector<uint16_t> words;
        for (int i = 0; i < 5; i++)
            words.push_back(m.board->GetWordIndirect(static_cast<uint16_t>(03000 + 2 * i)));
        EXPECT_EQ(words, (std::vector<uint16_t>{0xA1A1, 0xA1FE, 0x0000, 0x0102, 0x1234}));
    }
}

TEST(FloppyControllerBoards, HostRunsTheDiskRomSectorRoutine)
{
    for (int row : kFloppyRows)
    {
        SCOPED_TRACE(g_Configurations[row].strName);
        FloppyMachine m(row, RoutineProgram());
        CMotherBoard& b = *m.board;
        for (int i = 0; i < 27; i++)
            b.SetWordIndirect(static_cast<uint16_t>(02000 + 2 * i), 0);
        b.SetWordIndirect(02000 + 22, 04000); // buffer
        b.SetWordIndirect(02000 + 24, 256);   // words to read
        b.SetByteIndirect(02000 + 26, 1);     // side
        b.SetByteIndirect(02000 + 27, 3);     // track
        b.SetByteIndirect(02000 + 28, 0);     // drive A
        b.SetByteIndirect(02000 + 29, 7);     // sector
        b.SetWordIndirect(052, 0177777);
        ASSERT_TRUE(m.Run(kRoutineProgramEnd)) << "PC 0" << std::oct << Inside(b).m_CPU.m_R[7];
        EXPECT_EQ(b.GetWordIndirect(052), 0);
        EXPECT_EQ(Inside(b).m_CPU.m_nPSW & 1, 0);
        const size_t at = ((3 * 2 + 1) * 10 + 6) * 512;
        for (int i = 0; i < 256; i++)
            ASSERT_EQ(b.GetWordIndirect(static_cast<uint16_t>(04000 + 2 * i)),
                      m.image[at + 2 * i] | (m.image[at + 2 * i + 1] << 8))
                << i;
        EXPECT_TRUE(Inside(b).m_FDDController.IsMounted(0));
    }
}

TEST(FloppyControllerBoards, LatchAndIdePortThroughTheRegisters)
{
    for (int row : {5, 8, 12}) // the SMK512 configurations
    {
        SCOPED_TRACE(g_Configurations[row].strName);
        FloppyMachine m(row, RegisterProgram());
        CMotherBoard& b = *m.board;
        // No disk attached: the status reads 0xFF00.
        EXPECT_EQ(b.ReadWord(0177740), 0xFF00);
        b.SetWord(0177130, 0006);
        b.SetWord(0177130, 0);
        EXPECT_EQ(Inside(b).m_MemoryControl.mode, 8192);
        b.SetWord(0177130, 0006);
        b.SetWord(0177130, 0160);
        EXPECT_EQ(Inside(b).m_MemoryControl.mode, 112);
        EXPECT_EQ(Inside(b).m_MemoryControl.flags, 0);
        for (const MEMORY_MAP_ENTRY& e : Inside(b).m_MemoryMap)
            ASSERT_LE(static_cast<size_t>(e.offset) + 4096, b.GetMemorySize());
    }

    // A16M in mode 16 on the QX-0010-01: 0100000 read-only, 0120000 absent.
    FloppyMachine m(4, RegisterProgram());
    CMotherBoard& b = *m.board;
    b.SetWord(0177130, 0006);
    b.SetWord(0177130, 0020);
    ASSERT_EQ(Inside(b).m_MemoryControl.mode, 16);
    EXPECT_NO_THROW(b.ReadWord(0100000));
    EXPECT_THROW(b.SetWord(0100000, 1), CExceptionHalt);
    EXPECT_THROW(b.ReadWord(0120000), CExceptionHalt);
    EXPECT_THROW(b.SetByte(0120001, 1), CExceptionHalt);
    // The window shows the controller's first page.
    b.SetWordIndirect(0110000, 012345);
    EXPECT_EQ(b.GetAddMemory()[0x1000], 0345);
}
