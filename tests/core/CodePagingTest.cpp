// Code that changes what the processor fetches from: a write that pages
// another bank into the window the code itself runs in, and a write into the
// page that is running. Either way the very next instruction comes from the
// new bytes, on every board that pages memory.
#include "board/BoardFactory.h"
#include "support/BoardFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace qxtest;

namespace
{
constexpr uint16_t kIncR0 = 005200, kIncR1 = 005201;

struct PAGING_CASE
{
    const char* name;
    BOARD_TYPE board;
    FDD_TYPE fdd;
    std::vector<uint16_t> before;     // bus writes (address, value) that lay the first map
    uint16_t window;                  // where the code runs
    size_t offsetBefore;              // the array bytes the window shows before the switch ...
    size_t offsetAfter;               // ... and after it
    std::vector<uint16_t> pageSwitch; // the code's words that switch the window
};

// MOV #value, @#address
std::vector<uint16_t> Store(uint16_t value, uint16_t address)
{
    return {012737, value, address};
}
std::vector<uint16_t> Join(std::vector<uint16_t> a, const std::vector<uint16_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The controller memory latch of the A16M and SMK512: arm, then the mode.
std::vector<uint16_t> MemoryMode(uint16_t mode)
{
    return Join(Store(6, 0177130), Store(mode, 0177130));
}

std::vector<PAGING_CASE> Cases()
{
    return {
        // The page register's window 1 (040000) from bank 1 to bank 5.
        {"QX-0011M page register", BOARD_11M, FDD_NONE, {}, 040000, 0x4000, 0x14000, Store(014000, 0177716)},
        {"QX-0011 page register", BOARD_11, FDD_NONE, {}, 040000, 0x4000, 0x14000, Store(014000, 0177716)},
        // The extra memory's window (0120000) from bank 0 to bank 1.
        {"QX-0010-01 extra memory",
         BOARD_10_EXT32,
         FDD_NONE,
         {},
         0120000,
         0x10000,
         0x12000,
         Store(1, 0100000)},
        // Controller memory at 0100000 (mode 0120): the SMK512's next 32 KB
        // block, the A16M's own memory for the monitor ROM (mode 040).
        {"QX-0010-01 SMK512",
         BOARD_10_FDD,
         FDD_SMK512,
         {0177130, 6, 0177130, 0120},
         0100000,
         18 * 4096,
         26 * 4096,
         MemoryMode(02120)},
        {"QX-0010-01 A16M",
         BOARD_10_FDD,
         FDD_A16M,
         {0177130, 6, 0177130, 0120},
         0100000,
         18 * 4096,
         8 * 4096,
         MemoryMode(040)},
        {"QX-0011M SMK512",
         BOARD_11M_FDD,
         FDD_SMK512,
         {0177130, 6, 0177130, 0120},
         0100000,
         52 * 4096,
         60 * 4096,
         MemoryMode(02120)},
        {"QX-0011 A16M",
         BOARD_11_FDD,
         FDD_A16M,
         {0177130, 6, 0177130, 0120},
         0100000,
         52 * 4096,
         0x4000,
         MemoryMode(040)},
    };
}

std::unique_ptr<CMotherBoard> MakeBoard(const PAGING_CASE& c)
{
    std::unique_ptr<CMotherBoard> board = CreateMotherBoard(c.board);
    if (c.fdd != FDD_NONE)
        board->SetFDDType(c.fdd, true);
    board->BuildMemoryMap();
    for (size_t i = 0; i + 1 < c.before.size(); i += 2)
        board->SetWord(c.before[i], c.before[i + 1]);
    return board;
}

void Put(CMotherBoard& board, size_t offset, const std::vector<uint16_t>& words)
{
    uint8_t* memory = board.GetMainMemory();
    for (uint16_t w : words)
    {
        memory[offset++] = static_cast<uint8_t>(w);
        memory[offset++] = static_cast<uint8_t>(w >> 8);
    }
}

void RunUpTo(CMotherBoard& board, uint16_t from, uint16_t to)
{
    CCPU& cpu = Inside(board).m_CPU;
    cpu.m_R[0] = cpu.m_R[1] = 0;
    cpu.m_R[6] = 01000;
    cpu.m_R[7] = from;
    cpu.m_nPSW = 0340;
    for (int i = 0; i < 10 && cpu.m_R[7] != to; i++)
        ASSERT_FALSE(Step(board)) << std::oct << "a bus error at " << cpu.m_R[7];
    ASSERT_EQ(cpu.m_R[7], to);
    ASSERT_FALSE(Step(board));
}
} // namespace

TEST(CodePaging, TheInstructionAfterAWindowSwitchComesFromTheNewBank)
{
    for (const PAGING_CASE& c : Cases())
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CMotherBoard> board = MakeBoard(c);
        ASSERT_EQ(board->GetMemoryMapEntry(c.window >> 12).offset, static_cast<int32_t>(c.offsetBefore));
        const uint16_t next = static_cast<uint16_t>(c.window + 2 * c.pageSwitch.size());
        // The old bank goes on with INC R0, the new one with INC R1.
        Put(*board, c.offsetBefore, Join(c.pageSwitch, {kIncR0}));
        Put(*board, c.offsetAfter + 2 * c.pageSwitch.size(), {kIncR1});
        RunUpTo(*board, c.window, next);
        EXPECT_EQ(board->GetMemoryMapEntry(c.window >> 12).offset, static_cast<int32_t>(c.offsetAfter));
        EXPECT_EQ(board->Cpu().m_R[1], 1);
        EXPECT_EQ(board->Cpu().m_R[0], 0);
    }
}

TEST(CodePaging, AnInstructionWrittenIntoTheRunningPageRunsNext)
{
    for (const PAGING_CASE& c : Cases())
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CMotherBoard> board = MakeBoard(c);
        // MOV #INC R1, @#next over the INC R0 that is there, from the
        // window's page and from a page of plain RAM.
        const uint16_t next = static_cast<uint16_t>(c.window + 6);
        Put(*board, c.offsetBefore, Join(Store(kIncR1, next), {kIncR0}));
        RunUpTo(*board, c.window, next);
        EXPECT_EQ(board->Cpu().m_R[1], 1);
        EXPECT_EQ(board->Cpu().m_R[0], 0);
    }
}
