// The debugger on a real board: breakpoints stopping a running machine (and
// changed while it runs), step out and step over through the board's run
// modes, predictions checked against what the processor then does, lengths
// against how far the processor moves PC, the listing walk and the panes'
// side-effect-free reads.
#include "qxdebug/Debugger.h"
#include "support/BoardFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qxtest;

namespace
{
// A program board running `words` under the debugger.
struct DebugMachine
{
    explicit DebugMachine(const std::vector<uint16_t>& words, uint16_t psw = 0)
    {
        SetUpProgramBoard(board, words, psw);
        debugger.AttachBoard(&board);
    }
    // Frames until the machine stops (bounded).
    void RunUntilStopped(int frames = 50)
    {
        for (int i = 0; i < frames && board.IsRunning(); i++)
            board.RunFrame();
    }
    CMotherBoard board;
    CDebugger debugger;
};
} // namespace

TEST(Debugger, BreakpointListAndBoardFlag)
{
    DebugMachine m({000777});
    EXPECT_FALSE(Inside(m.board).m_bCheckBreakpoints);
    EXPECT_TRUE(m.debugger.AddBreakpoint(01000));
    EXPECT_FALSE(m.debugger.AddBreakpoint(01000));
    EXPECT_TRUE(m.debugger.AddBreakpoint(0177776));
    EXPECT_TRUE(m.debugger.AddBreakpoint(0));
    EXPECT_TRUE(Inside(m.board).m_bCheckBreakpoints);
    EXPECT_EQ(m.debugger.GetBreakpoints(), (std::vector<uint16_t>{01000, 0177776, 0}));
    EXPECT_TRUE(m.debugger.IsBreakpoint(0177776));
    EXPECT_FALSE(m.debugger.IsBreakpoint(0177774));
    EXPECT_TRUE(m.debugger.CheckBreakpoint(0));
    EXPECT_TRUE(m.debugger.IsAtBreakpoint());
    EXPECT_FALSE(m.debugger.CheckBreakpoint(2));
    EXPECT_FALSE(m.debugger.IsAtBreakpoint());
    EXPECT_TRUE(m.debugger.RemoveBreakpoint(01000));
    EXPECT_FALSE(m.debugger.RemoveBreakpoint(01000));
    EXPECT_FALSE(m.debugger.IsBreakpoint(01000));
    EXPECT_TRUE(m.debugger.RemoveBreakpoint(0));
    EXPECT_TRUE(Inside(m.board).m_bCheckBreakpoints);
    EXPECT_TRUE(m.debugger.RemoveBreakpoint(0177776));
    EXPECT_FALSE(Inside(m.board).m_bCheckBreakpoints);

    // Breakpoints outlive the board: a new one gets the flag on attach.
    m.debugger.AddBreakpoint(01234);
    CMotherBoard other;
    m.debugger.AttachBoard(&other);
    EXPECT_EQ(Inside(other).m_pDebugger, &m.debugger);
    EXPECT_TRUE(Inside(other).m_bCheckBreakpoints);
    m.debugger.AttachBoard(nullptr);
    EXPECT_EQ(m.debugger.GetRegister(7), 0);
}

TEST(Debugger, BreakpointsStopARunningBoard)
{
    // loop: INC R2; INC R3; BR loop
    DebugMachine m({005202, 005203, 000775});
    m.debugger.AddBreakpoint(01002);
    m.board.RunCPU();
    m.RunUntilStopped();
    EXPECT_EQ(Inside(m.board).m_CPU.m_R[7], 01002);
    EXPECT_EQ(Inside(m.board).m_CPU.m_R[2], 1);
    EXPECT_EQ(Inside(m.board).m_CPU.m_R[3], 0);

    // A run that starts on the breakpoint executes it first and stops when
    // execution next arrives there.
    m.board.RunCPU();
    m.RunUntilStopped();
    EXPECT_EQ(Inside(m.board).m_CPU.m_R[7], 01002);
    EXPECT_EQ(Inside(m.board).m_CPU.m_R[2], 2);
    EXPECT_EQ(Inside(m.board).m_CPU.m_R[3], 1);

    // Without breakpoints the board runs on.
    m.debugger.RemoveBreakpoint(01002);
    m.board.RunCPU();
    m.board.RunFrame();
    EXPECT_TRUE(m.board.IsRunning());
}

TEST(Debugger, BreakpointsChangeWhileTheBoardRuns)
{
    DebugMachine m({005202, 005203, 000775});
    m.board.RunCPU();
    std::thread ui(
        [&]
        {
            // Addresses the loop never reaches come and go; then one it does.
            for (int i = 0; i < 20000; i++)
            {
                const uint16_t a = static_cast<uint16_t>(020000 + 2 * (i % 500));
                if (i % 3 == 2)
                    m.debugger.RemoveBreakpoint(a);
                else
                    m.debugger.AddBreakpoint(a);
            }
            m.debugger.AddBreakpoint(01004);
        });
    int frames = 0;
    while (m.board.IsRunning() && frames++ < 100000)
        m.board.RunFrame();
    ui.join();
    m.RunUntilStopped();
    EXPECT_FALSE(m.board.IsRunning());
    EXPECT_EQ(Inside(m.board).m_CPU.m_R[7], 01004);
    for (const uint16_t a : m.debugger.GetBreakpoints())
        EXPECT_TRUE(m.debugger.IsBreakpoint(a));
}

TEST(Debugger, StepOutCountsCallsTrapsAndReturns)
{
    CDebugger d; // no board: plain counting
    d.ResetStepOutDepth();
    const struct
    {
        uint16_t word;
        bool done;
    } run[] = {{004737, false}, {0104010, false}, {005000, false}, {000002, false}, {000207, false},
               {000003, false}, {000006, false},  {004567, false}, {000205, false}, {000207, true}};
    for (const auto& r : run)
        EXPECT_EQ(d.CheckStepOut(r.word), r.done) << std::oct << r.word;
    EXPECT_EQ(d.GetStepOutDepth(), -1);
    d.ResetStepOutDepth();
    EXPECT_EQ(d.GetStepOutDepth(), 0);
    EXPECT_FALSE(d.CheckStepOut(000004));
    EXPECT_FALSE(d.CheckStepOut(0104777));
    EXPECT_FALSE(d.CheckStepOut(000002));
    EXPECT_FALSE(d.CheckStepOut(000002));
    EXPECT_TRUE(d.CheckStepOut(000002));
}

TEST(Debugger, StepOutOfARoutineThatCallsTwoOthers)
{
    // 01000: CALL A; INC R0; BR .   A (01010): CALL B; CALL B; RETURN
    // B (01030): INC R1; RETURN
    DebugMachine m({004737, 01010, 005200, 000777,                 //
                    004737, 01030, 004737, 01030, 000207, 0, 0, 0, //
                    005201, 000207});
    // Into A, then step out from its first instruction.
    m.board.StepInto();
    m.RunUntilStopped();
    ASSERT_EQ(Inside(m.board).m_CPU.m_R[7], 01010);
    m.board.StepOut();
    m.RunUntilStopped();
    EXPECT_EQ(Inside(m.board).m_CPU.m_R[7], 01004);
    EXPECT_EQ(Inside(m.board).m_CPU.m_R[1], 2);
    EXPECT_EQ(Inside(m.board).m_CPU.m_R[0], 0);
}

TEST(Debugger, StepOutIsNotEndedByAnInterruptInsideTheRoutine)
{
    // 01000: CALL A; INC R0; BR .   A (01010): MOV #200,R1; SOB R1,.; RETURN
    // The interrupt's handler (03100) is a bare RTI.
    DebugMachine m({004737, 01010, 005200, 000777, //
                    012701, 000200, 077101, 000207});
    m.board.StepInto();
    m.RunUntilStopped();
    ASSERT_EQ(Inside(m.board).m_CPU.m_R[7], 01010);
    m.board.SetWordIndirect(0300, 03100);
    m.board.SetWordIndirect(0302, 0);
    Inside(m.board).m_CPU.QueueInterrupt(0300);
    m.board.StepOut();
    m.RunUntilStopped();
    EXPECT_EQ(Inside(m.board).m_CPU.m_R[7], 01004);
    EXPECT_EQ(Inside(m.board).m_CPU.m_R[1], 0);
    EXPECT_EQ(Inside(m.board).m_CPU.m_R[6], 0700);
}

TEST(Debugger, StepOverRunsPastCallsAndFollowsPredictions)
{
    // 01000: CALL 01020; BEQ 01012; INC R0; BR .   01020: INC R1; RETURN
    DebugMachine m({004737, 01020, 001403, 005200, 000777, 0, 0, 0, 005201, 000207});
    m.board.StepOver();
    m.RunUntilStopped();
    EXPECT_EQ(Inside(m.board).m_CPU.m_R[7], 01004);
    EXPECT_EQ(Inside(m.board).m_CPU.m_R[1], 1);
    Inside(m.board).m_CPU.m_nPSW = 0; // Z clear: BEQ falls through
    m.board.StepOver();
    m.RunUntilStopped();
    EXPECT_EQ(Inside(m.board).m_CPU.m_R[7], 01006);
    EXPECT_TRUE(m.debugger.NeedsStepOver(077001));
    EXPECT_TRUE(m.debugger.NeedsStepOver(0104400));
    EXPECT_FALSE(m.debugger.NeedsStepOver(000207));
    EXPECT_FALSE(m.debugger.NeedsStepOver(000137));
}

// Every prediction the debugger makes for the instruction at PC is where the
// processor then goes.
TEST(Debugger, PredictionsAgreeWithTheProcessor)
{
    struct Case
    {
        std::vector<uint16_t> code;
        int reg;
        uint16_t value;
    };
    std::vector<Case> cases;
    for (uint16_t base : {000400, 001000, 001400, 002000, 002400, 003000, 003400, 0100000, 0100400, 0101000,
                          0101400, 0102000, 0102400, 0103000, 0103400})
    {
        cases.push_back({{static_cast<uint16_t>(base | 003)}, 0, 0});
        cases.push_back({{static_cast<uint16_t>(base | 0375)}, 0, 0});
    }
    for (uint16_t op : {0000100, 0004700, 0004500})
        for (int mode = 1; mode < 8; mode++)
            for (int r : {3, 6, 7})
            {
                if (r == 7 && (mode == 4 || mode == 5))
                    continue;
                cases.push_back({{static_cast<uint16_t>(op | (mode << 3) | r), 0100}, r, 02000});
            }
    cases.push_back({{000207}, 0, 0});
    cases.push_back({{000203}, 3, 02222});
    cases.push_back({{000002}, 0, 0});
    cases.push_back({{006400}, 5, 02400});
    for (uint16_t r0 : {0, 1, 2})
        cases.push_back({{077002}, 0, r0});
    cases.push_back({{016737, 2, 02000}, 0, 0});
    cases.push_back({{005727, 0}, 0, 0});

    DebugMachine m({});
    for (const Case& c : cases)
        for (uint16_t flags = 0; flags < 16; flags++)
        {
            LoadWords(m.board, 01000, c.code);
            Inside(m.board).m_CPU.m_nPSW = static_cast<uint16_t>(0340 | flags);
            Inside(m.board).m_CPU.m_R[7] = 01000;
            // Pointers everywhere a jump may look lead to even RAM addresses.
            for (uint16_t a = 02000; a < 03000; a += 2)
                m.board.SetWordIndirect(a, 02400);
            m.board.SetWordIndirect(0700, 02600); // return address on the stack
            m.board.SetWordIndirect(0702, 0340);
            Inside(m.board).m_CPU.m_R[3] = 02000;
            Inside(m.board).m_CPU.m_R[5] = 02200;
            Inside(m.board).m_CPU.m_R[6] = 0700;
            if (c.reg != 7)
                Inside(m.board).m_CPU.m_R[c.reg] = c.value;
            if (c.reg == 6)
                Inside(m.board).m_CPU.m_R[6] = 02000;
            uint16_t next = 0;
            if (!m.debugger.PredictNextPC(01000, next))
            {
                ADD_FAILURE() << "no prediction for " << std::oct << c.code[0];
                continue;
            }
            ASSERT_FALSE(Step(m.board));
            EXPECT_EQ(Inside(m.board).m_CPU.m_R[7], next) << std::oct << c.code[0] << " NZVC " << flags;
        }
}

// For the instructions that go on in sequence, the length is how far the
// processor moves PC, over every pair of operand modes.
TEST(Debugger, LengthsAgreeWithTheProcessor)
{
    DebugMachine m({000240});
    for (uint16_t a = 04200; a < 010000; a += 2)
        m.board.SetWordIndirect(a, 02000);
    const CDisassembler& d = m.debugger.GetDisassembler();
    int checked = 0;
    for (uint32_t w = 0; w < 65536; w++)
    {
        const uint16_t word = static_cast<uint16_t>(w);
        const CDisassembler::OpcodeTableEntry& e = d.Entry(word);
        if (e.next != CDisassembler::NEXT_SEQUENTIAL || e.length == CDisassembler::LENGTH_2)
            continue;
        // Operands that move PC themselves: writes to PC, -(PC) and @-(PC).
        const unsigned src = (word >> 6) & 077, dst = word & 077;
        const bool twoOperands = e.length == CDisassembler::LENGTH_TWO_OPERANDS;
        if (dst == 007 || ((dst & 7) == 7 && ((dst >> 3) == 4 || (dst >> 3) == 5)))
            continue;
        if (twoOperands && (src & 7) == 7 && ((src >> 3) == 4 || (src >> 3) == 5))
            continue;
        // Bit patterns sampled: every destination, every source for MOV and ADD.
        if (twoOperands && (word >> 12) != 01 && (word >> 12) != 06 && src != 027 && src != 0)
            continue;
        // Restore the pointers the last instruction may have changed.
        for (uint16_t a = 01700; a < 04200; a += 2)
            m.board.SetWordIndirect(a, 02000);
        for (uint16_t a = 05700; a < 06100; a += 2)
            m.board.SetWordIndirect(a, 02000);
        LoadWords(m.board, 01000, {word, 02000, 02000});
        for (int r = 0; r < 6; r++)
            Inside(m.board).m_CPU.m_R[r] = 02000;
        Inside(m.board).m_CPU.m_R[6] = 04000;
        Inside(m.board).m_CPU.m_R[7] = 01000;
        Inside(m.board).m_CPU.m_nPSW = 0340;
        ASSERT_FALSE(Step(m.board)) << std::oct << word;
        ASSERT_EQ(Inside(m.board).m_CPU.m_R[7], 01000 + d.GetInstructionLength(word)) << std::oct << word;
        checked++;
    }
    EXPECT_GT(checked, 10000);
}

TEST(Debugger, ListingWalkAndCursor)
{
    // 01000: MOV #1,R0 (4); MOV 16(R1),@#177560 (6); NOP (2); CLR R0
    DebugMachine m({012700, 1, 016137, 016, 0177560, 000240, 005000});
    m.debugger.m_wTopAddress = 01000;
    EXPECT_EQ(m.debugger.GetRowAddress(-1), 0);
    EXPECT_EQ(m.debugger.GetRowAddress(0), 01000);
    EXPECT_EQ(m.debugger.GetRowAddress(1), 01004);
    EXPECT_EQ(m.debugger.GetRowAddress(2), 01012);
    EXPECT_EQ(m.debugger.GetRowAddress(3), 01014);
    m.debugger.SetListingRows(3);
    EXPECT_EQ(m.debugger.GetPageEndAddress(), 01014);
    EXPECT_FALSE(m.debugger.HasCursor());
    EXPECT_EQ(m.debugger.GetCursorAddress(), 0);
    m.debugger.SetCursorRow(2);
    EXPECT_EQ(m.debugger.GetCursorAddress(), 01012);
    EXPECT_TRUE(m.debugger.SetBreakpointAtCursor());
    EXPECT_FALSE(m.debugger.SetBreakpointAtCursor());
    EXPECT_TRUE(m.debugger.RemoveBreakpointAtCursor());
    EXPECT_FALSE(m.debugger.IsBreakpoint(01012));
    m.debugger.ScrollDown();
    EXPECT_EQ(m.debugger.m_wTopAddress, 01004);
    m.debugger.ScrollUp();
    EXPECT_EQ(m.debugger.m_wTopAddress, 01002);
    m.debugger.m_wTopAddress = 0;
    m.debugger.ScrollUp();
    EXPECT_EQ(m.debugger.m_wTopAddress, 0177776);

    std::string mnemonic, arguments;
    uint16_t words[3];
    EXPECT_EQ(m.debugger.Disassemble(01004, mnemonic, arguments, words), 3);
    EXPECT_EQ(arguments, "<HLC>416<HLC>5(<HLC>3R1<HLC>5)<HLC>5,<HLC>5@#<HLC>1177560");
}

TEST(Debugger, PaneReadsLeaveTheMachineAlone)
{
    DebugMachine m({000777});
    for (uint16_t a = 0; a < 02000; a += 2)
        m.board.SetWordIndirect(a, a);
    Inside(m.board).m_Reg177660 = 0200;
    Inside(m.board).m_Reg177662In = 0123;
    Inside(m.board).m_Reg177716In = 0177777;
    Inside(m.board).m_PageRegister = 012345;
    Inside(m.board).m_CPU.m_R[4] = 04444;
    Inside(m.board).m_CPU.m_nPSW = 0217;

    uint16_t buffer[256];
    m.debugger.ReadMemory(buffer, 0177600);
    EXPECT_EQ(Inside(m.board).m_Reg177660, 0200);
    EXPECT_EQ(Inside(m.board).m_Reg177716In, 0177777);
    EXPECT_EQ(buffer[(0177662 - 0177600) / 2], 0123);
    // 128 words up to 0177776, then the words from 0.
    m.debugger.ReadMemory(buffer, 0177401);
    EXPECT_EQ(buffer[127], m.board.PeekWord(0177776));
    EXPECT_EQ(buffer[128], 0);
    EXPECT_EQ(buffer[255], 0376);
    m.debugger.ReadMemory(buffer, 0400);
    EXPECT_EQ(buffer[0], 0400);
    EXPECT_EQ(buffer[255], 01376);

    EXPECT_EQ(m.debugger.GetPortValue(0), 0200);
    EXPECT_EQ(m.debugger.GetPortValue(1), 0123);
    EXPECT_EQ(m.debugger.GetPortValue(12), 0177777);
    EXPECT_EQ(m.debugger.GetPortValue(14), 012345);
    EXPECT_EQ(m.debugger.GetPortValue(15), 0);
    EXPECT_EQ(m.debugger.GetPortValue(-1), 0);
    EXPECT_EQ(m.debugger.GetRegister(4), 04444);
    EXPECT_EQ(m.debugger.GetPSW(), 0217);
    EXPECT_EQ(Inside(m.board).m_Reg177660, 0200);

    CDebugger alone;
    buffer[0] = 0111;
    alone.ReadMemory(buffer, 0);
    EXPECT_EQ(buffer[0], 0111);
    EXPECT_EQ(alone.GetPortValue(0), 0);
    EXPECT_EQ(alone.GetPSW(), 0);
    std::string mnemonic, arguments;
    uint16_t words[3];
    EXPECT_EQ(alone.Disassemble(0, mnemonic, arguments, words), 0);
    EXPECT_FALSE(alone.PredictNextPC(0).has_value());
}
