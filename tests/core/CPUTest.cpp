// The processor: decoding, addressing modes and cycles, flags, the order in
// which pending requests are taken, HALT mode, the timer and the STOP key.
// The processor runs on the flat test bus; the few tests of what the board
// answers it (0177716, the bus reset, the STOP key) run on a board.
#include "support/BoardFixture.h"
#include "support/FlatBus.h"

#include <gtest/gtest.h>

#include <set>

using namespace qxtest;

namespace
{
// The processor on the flat bus: memory everywhere, SP at 0700, interrupts masked.
struct Machine : FlatMachine
{
    // Passing false makes the accesses go through the bus instead of the direct pages, so one test
    // body can check both paths.
    explicit Machine(bool bDirectPages = true) : FlatMachine(bDirectPages)
    {
        // Bit 7 (0200) of 0340 masks the timer-like and keyboard requests. A test that expects an
        // interrupt entry has to clear PSW itself.
        cpu.m_nPSW = 0340;
        cpu.m_R[6] = 0700;
    }
    // Each trap vector v points at 03000 + v with PSW 0.
    void InstallVectors()
    {
        // A vector takes two words, PC and then PSW, hence the step of 4. Vector 010 gets the
        // handler address 03010, so the PC after an entry tells which vector was taken. The
        // handlers lie between 03004 and 03274, clear of the programs at 01000 and 04000.
        for (uint16_t v = 4; v <= 0274; v += 4)
            bus.Load(v, {static_cast<uint16_t>(03000 + v), 0});
    }
};

// A base board with its map built and no ROM files: RAM at 0-077777, ROM
// pages readable (and filled through the unprotected writes).
struct BoardMachine
{
    BoardMachine()
    {
        board.BuildMemoryMap();
        cpu.m_nPSW = 0340;
        cpu.m_R[6] = 0700;
    }
    void Load(uint16_t address, const std::vector<uint16_t>& words) { LoadWords(board, address, words); }
    // The unprotected read: it also returns processor registers such as 0177702, for which the
    // protected ReadWord throws.
    uint16_t Word(uint16_t address) { return board.GetWordIndirect(address); }
    void InstallVectors()
    {
        for (uint16_t v = 4; v <= 0274; v += 4)
            LoadWords(board, v, {static_cast<uint16_t>(03000 + v), 0});
    }
    // The qualified name is needed: inside this struct a plain Step would find the member, which
    // takes no board.
    bool Step() { return qxtest::Step(board); }
    void Steps(int n) { qxtest::Steps(board, n); }
    CMotherBoard board;
    // This is a reference into the board above, so board must stay declared first: members are
    // initialized in declaration order. A copied BoardMachine would still refer to the processor
    // of the object it was copied from.
    CCPU& cpu = Inside(board).m_CPU;
};
} // namespace

// Walks the full 16-bit range rather than samples, so a word decoded by mistake fails just as a
// missing instruction does. A word outside the ranges below has to be reserved.
TEST(CpuDecode, EveryWordMapsToItsInstruction)
{
    struct Range
    {
        // Both ends are inclusive and there is no overlap between ranges. The search below keeps
        // the last match, so an overlap would silently hide the earlier entry.
        uint32_t first, last;
        const char* name;
    };
    const Range ranges[] = {
        {0000000, 0000000, "HALT"}, {0000001, 0000001, "WAIT"},  {0000002, 0000002, "RTI"},
        {0000003, 0000003, "BPT"},  {0000004, 0000004, "IOT"},   {0000005, 0000005, "RESET"},
        {0000006, 0000006, "RTT"},  {0000010, 0000013, "START"}, {0000014, 0000017, "STEP"},
        {0000100, 0000177, "JMP"},  {0000200, 0000207, "RTS"},   {0000240, 0000257, "CCC"},
        {0000260, 0000277, "SCC"},  {0000300, 0000377, "SWAB"},  {0000400, 0000777, "BR"},
        {0001000, 0001377, "BNE"},  {0001400, 0001777, "BEQ"},   {0002000, 0002377, "BGE"},
        {0002400, 0002777, "BLT"},  {0003000, 0003377, "BGT"},   {0003400, 0003777, "BLE"},
        {0004000, 0004777, "JSR"},  {0005000, 0005077, "CLR"},   {0005100, 0005177, "COM"},
        {0005200, 0005277, "INC"},  {0005300, 0005377, "DEC"},   {0005400, 0005477, "NEG"},
        {0005500, 0005577, "ADC"},  {0005600, 0005677, "SBC"},   {0005700, 0005777, "TST"},
        {0006000, 0006077, "ROR"},  {0006100, 0006177, "ROL"},   {0006200, 0006277, "ASR"},
        {0006300, 0006377, "ASL"},  {0006400, 0006477, "MARK"},  {0006700, 0006777, "SXT"},
        {0010000, 0017777, "MOV"},  {0020000, 0027777, "CMP"},   {0030000, 0037777, "BIT"},
        {0040000, 0047777, "BIC"},  {0050000, 0057777, "BIS"},   {0060000, 0067777, "ADD"},
        {0074000, 0074777, "XOR"},  {0077000, 0077777, "SOB"},   {0100000, 0100377, "BPL"},
        {0100400, 0100777, "BMI"},  {0101000, 0101377, "BHI"},   {0101400, 0101777, "BLOS"},
        {0102000, 0102377, "BVC"},  {0102400, 0102777, "BVS"},   {0103000, 0103377, "BCC"},
        {0103400, 0103777, "BCS"},  {0104000, 0104377, "EMT"},   {0104400, 0104777, "TRAP"},
        {0105000, 0105077, "CLRB"}, {0105100, 0105177, "COMB"},  {0105200, 0105277, "INCB"},
        {0105300, 0105377, "DECB"}, {0105400, 0105477, "NEGB"},  {0105500, 0105577, "ADCB"},
        {0105600, 0105677, "SBCB"}, {0105700, 0105777, "TSTB"},  {0106000, 0106077, "RORB"},
        {0106100, 0106177, "ROLB"}, {0106200, 0106277, "ASRB"},  {0106300, 0106377, "ASLB"},
        {0106400, 0106477, "MTPS"}, {0106700, 0106777, "MFPS"},  {0110000, 0117777, "MOVB"},
        {0120000, 0127777, "CMPB"}, {0130000, 0137777, "BITB"},  {0140000, 0147777, "BICB"},
        {0150000, 0157777, "BISB"}, {0160000, 0167777, "SUB"},
    };
    const auto& table = CCPU::DispatchTable();
    // One reserved word supplies the handler for comparison. The test thus also requires that
    // reserved words share a single handler and that no named instruction uses it.
    const CpuHandler reserved = table[0170000];
    // Counts the words with an instruction. The reserved gaps summed at the end come to 8521,
    // which leaves 65536 - 8521 = 57015. This guards the range table itself: a mistyped bound
    // would change the count.
    uint32_t named = 0;
    // The counter is wider than 16 bits on purpose: a uint16_t would wrap from 65535 to 0 and the
    // loop would not end.
    for (uint32_t w = 0; w < 65536; w++)
    {
        const char* expected = "reserved";
        for (const Range& r : ranges)
            if (w >= r.first && w <= r.last)
                expected = r.name;
        // ASSERT rather than EXPECT, so that a shifted table stops at the first wrong word instead
        // of printing thousands of failures.
        ASSERT_STREQ(CpuInstructionName(static_cast<uint16_t>(w)), expected) << std::oct << w;
        if (std::string(expected) == "reserved")
            ASSERT_EQ(table[w], reserved) << std::oct << w;
        else
        {
            ASSERT_NE(table[w], reserved) << std::oct << w;
            named++;
        }
    }
    // The reserved words the instruction set leaves open.
    for (uint32_t w : {07u, 020u, 077u, 0210u, 0237u, 06500u, 06677u, 07000u, 07777u, 070000u, 073777u,
                       075000u, 076777u, 0106500u, 0106677u, 0107000u, 0107777u, 0170000u, 0177777u})
        EXPECT_EQ(table[w], reserved) << std::oct << w;
    // 000007, 000020-77, 000210-237, 006500-677, 007000-7777, 070000-73777,
    // 075000-76777, 0106500-677, 0107000-7777, 0170000-177777 are reserved.
    EXPECT_EQ(named, 65536u - (1u + 48u + 24u + 128u + 512u + 2048u + 1024u + 128u + 512u + 4096u));
}

TEST(CpuDecode, ReservedWordTrapsThrough010)
{
    Machine m;
    m.InstallVectors();
    m.cpu.m_nPSW = 0;
    m.Load(01000, {0170000});
    m.cpu.m_R[7] = 01000;
    m.Step();
    // The 96 cycles belong to the reserved word itself. In CheckOrderTable, entering vector 010
    // after a NOP adds nothing to the NOP's 16.
    EXPECT_EQ(m.cpu.m_nCycles, 96);
    // The entry pushes PSW at 0676 and PC at 0674, going down from SP 0700, then loads PC from the
    // word at 010, which holds 03010.
    EXPECT_EQ(m.cpu.m_R[7], 03010);
    EXPECT_EQ(m.Word(0674), 01002); // PC pushed
}

// Operand setup for the cycle tests: R1 and R3 point into a RAM area full of
// pointers to 02000, so every mode resolves to readable, writable RAM.
static void PrepareOperands(Machine& m)
{
    // The area reaches to both sides of 01000, since modes 4 and 5 step down first. For example,
    // mode 5 goes to 0776, reads the pointer 02000 there and takes its operand at 02000.
    for (uint16_t a = 0600; a < 01200; a += 2)
        m.bus.Load(a, {02000});
    m.cpu.m_R[1] = 01000;
    m.cpu.m_R[3] = 01000;
}

TEST(CpuCycles, TwoOperandTablesOverAllModePairs)
{
    // In these three tables a row is a class of source modes, chosen through row[] below, and a
    // column is the destination mode 0 to 7.
    const int movTable[4][8] = {{16, 32, 40, 48, 40, 48, 48, 64},
                                {32, 48, 48, 64, 48, 64, 64, 72},
                                {40, 56, 64, 64, 64, 72, 64, 80},
                                {48, 64, 72, 80, 72, 80, 80, 96}};
    const int cmpTable[4][8] = {{16, 32, 32, 48, 32, 48, 48, 56},
                                {32, 48, 48, 56, 48, 56, 56, 64},
                                {40, 56, 56, 64, 56, 64, 64, 80},
                                {48, 64, 64, 80, 64, 80, 80, 80}};
    // For the operations that read the destination, change it and write it back. With a register
    // source and destination mode 1 they cost 42, where MOV and CMP cost 32.
    const int arithTable[4][8] = {{16, 42, 42, 53, 42, 53, 53, 64},
                                  {32, 48, 48, 64, 53, 64, 64, 72},
                                  {40, 64, 64, 72, 64, 74, 72, 80},
                                  {48, 72, 72, 80, 74, 85, 80, 96}};
    // Maps a source mode to its table row: 0 alone, then 1, 2 and 4, then 3, 5 and 6, then 7
    // alone. Modes that share a row cost the same as a source, though they may differ as a
    // destination.
    const int row[8] = {0, 1, 1, 2, 1, 2, 2, 3};
    struct Op
    {
        uint16_t opcode;
        const int (*table)[8];
    };
    const Op ops[] = {{010000, movTable},    {0110000, movTable},   {020000, cmpTable},
                      {0120000, cmpTable},   {030000, cmpTable},    {0130000, cmpTable},
                      {040000, arithTable},  {0140000, arithTable}, {050000, arithTable},
                      {0150000, arithTable}, {060000, arithTable},  {0160000, arithTable}};
    for (const Op& op : ops)
        for (int sm = 0; sm < 8; sm++)
            for (int dm = 0; dm < 8; dm++)
            {
                // A new machine for each pair, because stepping modes move R1 and R3, and writes
                // can overwrite the pointers the next pair would rely on.
                Machine m;
                PrepareOperands(m);
                // The source is R1 and the destination R3. MOV with source mode 2 and destination
                // mode 1 gives 010000 + 02000 + 0100 + 010 + 3 = 012113, and the expected cost is
                // movTable[1][1] = 48.
                uint16_t word = static_cast<uint16_t>(op.opcode | (sm << 9) | (1 << 6) | (dm << 3) | 3);
                // The two zeros are index words for modes 6 and 7, one for each operand. Other
                // modes leave them unread, as only one instruction is run.
                m.Load(04000, {word, 0, 0});
                m.cpu.m_R[7] = 04000;
                // Step returns true when a bus access failed. The cycle count would then not be
                // that of a completed instruction, so the test stops here.
                ASSERT_FALSE(m.Step()) << std::oct << word;
                EXPECT_EQ(m.cpu.m_nCycles, op.table[row[sm]][dm]) << std::oct << word;
            }
}

TEST(CpuCycles, OneOperandTablesByMode)
{
    const int tst[8] = {16, 32, 32, 40, 32, 40, 40, 48};
    const int one[8] = {16, 37, 37, 48, 37, 48, 48, 58};
    // MTPS differs from the common table only for a register operand: 26 instead of 16.
    const int mtps[8] = {26, 37, 37, 48, 37, 48, 48, 58};
    // XOR differs from the common table only in mode 4: 40 instead of 37.
    const int xorc[8] = {16, 37, 37, 48, 40, 48, 48, 58};
    // A zero marks a mode with no cost to test. A jump to a register has no address, and
    // JumpsSubroutinesAndSob checks the trap it causes.
    const int jmp[8] = {0, 24, 26, 37, 26, 37, 37, 48};
    const int jsr[8] = {0, 32, 37, 48, 37, 48, 48, 58};
    struct Op
    {
        uint16_t opcode;
        const int* table;
    };
    const Op ops[] = {{005000, one},  {005100, one},  {005200, one},  {005300, one},   {005400, one},
                      {005500, one},  {005600, one},  {005700, tst},  {006000, one},   {006100, one},
                      {006200, one},  {006300, one},  {000300, one},  {006700, one},   {0105000, one},
                      {0105700, tst}, {0106300, one}, {0106700, one}, {0106400, mtps}, {074100, xorc},
                      {000100, jmp},  {004100, jsr}};
    for (const Op& op : ops)
        for (int dm = 0; dm < 8; dm++)
        {
            if (op.table[dm] == 0)
                continue;
            Machine m;
            PrepareOperands(m);
            // The base opcode already holds any register field of its own, so only the destination
            // is added: CLR in mode 1 is 005000 + 010 + 3 = 005013 and should cost 37. XOR and JSR
            // carry R1 in 074100 and 004100.
            uint16_t word = static_cast<uint16_t>(op.opcode | (dm << 3) | 3);
            m.Load(04000, {word, 0});
            m.cpu.m_R[7] = 04000;
            ASSERT_FALSE(m.Step()) << std::oct << word;
            EXPECT_EQ(m.cpu.m_nCycles, op.table[dm]) << std::oct << word;
        }
}

TEST(CpuCycles, FixedCosts)
{
    struct Case
    {
        std::vector<uint16_t> words;
        int cycles;
    };
    // BR and BNE are both taken here, as Z is clear in the starting PSW 0340.
    const Case cases[] = {
        {{000001}, 16},   {{000240}, 16}, {{000261}, 16}, {{000400}, 16}, {{001001}, 16}, {{077101}, 21},
        {{000005}, 1140}, {{000207}, 32}, {{006400}, 56}, {{000002}, 48}, {{000006}, 48},
    };
    for (const Case& c : cases)
    {
        Machine m;
        // With 2 in R1, SOB counts down to 1 and so takes its branch.
        m.cpu.m_R[1] = 2;
        // MARK loads PC from R5, so R5 needs a usable even address.
        m.cpu.m_R[5] = 0700;
        m.bus.Load(0700, {04000}); // something to pop
        m.bus.Load(0702, {0});
        m.Load(04000, c.words);
        m.cpu.m_R[7] = 04000;
        m.Step();
        EXPECT_EQ(m.cpu.m_nCycles, c.cycles) << std::oct << c.words[0];
    }
}

TEST(CpuInstructions, ResultsAndFlags)
{
    // Each case: R0/R1 before, the program, R0/R1 and NZVC after.
    struct Case
    {
        const char* what;
        uint16_t r0, r1, psw;
        std::vector<uint16_t> program;
        // The flags are packed as N = 010, Z = 04, V = 02 and C = 01. CMP #1,#2 computes 1 - 2 =
        // 0177777, which is negative and borrows, so N and C give 011.
        uint16_t r0After, r1After, nzvc;
    };
    // Byte operations take their flags from the byte, not from the word. BISB turns 0177400 into
    // 0177401 with N clear, because the low byte is 1. SWAB turns 0100377 into 0177600 and sets N
    // from the low byte 0200.
    const Case cases[] = {
        {"MOVB #200,R0 sign-extends", 0, 0, 0, {0112700, 0200}, 0177600, 0, 010},
        {"CLRB R0 clears the low byte", 0123456, 0, 0, {0105000}, 0123400, 0, 04},
        {"CMP #1,#2", 0, 0, 0, {022727, 1, 2}, 0, 0, 011},
        {"NEG 0100000", 0100000, 0, 0, {005400}, 0100000, 0, 013},
        {"INC 077777 overflows", 077777, 0, 0, {005200}, 0100000, 0, 012},
        {"DEC 0100000 overflows", 0100000, 0, 0, {005300}, 077777, 0, 02},
        {"ADC with carry at 0177777", 0177777, 0, 1, {005500}, 0, 0, 05},
        {"SBC borrows from 0", 0, 0, 1, {005600}, 0177777, 0, 011},
        {"COM sets C", 0, 0, 0, {005100}, 0177777, 0, 011},
        {"ROR through carry", 1, 0, 0, {006000}, 0, 0, 07},
        {"ROL into N", 040000, 0, 0, {006100}, 0100000, 0, 012},
        {"ASR keeps the sign", 0100001, 0, 0, {006200}, 0140000, 0, 011},
        {"ASL out of the sign", 0100000, 0, 0, {006300}, 0, 0, 07},
        {"SWAB flags from the new low byte", 0100377, 0, 0, {000300}, 0177600, 0, 010},
        {"SXT with N set", 5, 0, 010, {006700}, 0177777, 0, 010},
        {"SXT with N clear keeps C", 5, 0, 1, {006700}, 0, 0, 05},
        {"MFPS sign-extends into a register", 0, 0, 0200, {0106700}, 0177600, 0, 010},
        {"MTPS #20 leaves T clear", 0, 0, 0, {0106427, 0357}, 0, 0, 017},
        {"ADD carries", 0177777, 1, 0, {060100}, 0, 1, 05},
        {"ADD overflows", 077777, 1, 0, {060100}, 0100000, 1, 012},
        {"SUB borrows", 0, 1, 0, {0160100}, 0177777, 1, 011},
        {"SUB overflows", 0100000, 1, 0, {0160100}, 077777, 1, 02},
        {"BIC", 0177777, 0377, 0, {040100}, 0177400, 0377, 010},
        {"BISB into a register keeps the high byte", 0177400, 1, 0, {0150100}, 0177401, 1, 0},
        {"XOR", 0123456, 0177777, 0, {074100}, 0054321, 0177777, 0},
        {"BIT leaves both", 1, 2, 0, {030100}, 1, 2, 04},
        {"SOB with 1 falls through", 0, 1, 0, {077101}, 0, 0, 0},
    };
    // With direct pages, as on a board, and with every access through the bus.
    for (bool direct : {true, false})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(direct ? "direct pages" : "through the bus");
            // Each case runs once per access path with the same expectations, so the two paths
            // cannot drift apart unnoticed.
            Machine m(direct);
            m.cpu.m_R[0] = c.r0;
            m.cpu.m_R[1] = c.r1;
            m.cpu.m_nPSW = c.psw;
            m.Load(04000, c.program);
            m.cpu.m_R[7] = 04000;
            ASSERT_FALSE(m.Step()) << c.what;
            EXPECT_EQ(m.cpu.m_R[0], c.r0After) << c.what;
            EXPECT_EQ(m.cpu.m_R[1], c.r1After) << c.what;
            // The mask drops the bits above the four flags, such as the 0200 that the MFPS case
            // starts with.
            EXPECT_EQ(m.cpu.m_nPSW & 017, c.nzvc) << c.what;
        }
}

TEST(CpuInstructions, AddressingModeSteps)
{
    for (bool direct : {true, false})
    {
        SCOPED_TRACE(direct ? "direct pages" : "through the bus");
        Machine m(direct);
        // MOVB (R5)+,R0 steps R5 by 1; MOVB (R6)+,R0 and MOVB -(R6),R0 step by 2.
        m.cpu.m_R[5] = 01000;
        // The stack pointer has to stay even for the word pushes of subroutines and traps, which
        // is why a byte access through it still steps by 2. R5 has no such rule.
        m.Load(04000, {0112500, 0112600, 0114600});
        m.cpu.m_R[7] = 04000;
        m.Step();
        EXPECT_EQ(m.cpu.m_R[5], 01001);
        m.Step();
        EXPECT_EQ(m.cpu.m_R[6], 0702);
        m.Step();
        EXPECT_EQ(m.cpu.m_R[6], 0700);
        // MOVB R0,(R1) writes one byte.
        Machine b(direct);
        b.bus.Load(01000, {0177777});
        b.cpu.m_R[0] = 0125;
        // An odd address selects the high byte. 0125 lands there and the low byte keeps 0377,
        // which together make 0052777.
        b.cpu.m_R[1] = 01001;
        b.Load(04000, {0110011});
        b.cpu.m_R[7] = 04000;
        b.Step();
        EXPECT_EQ(b.Word(01000), 0052777);
        // Mode 6 on PC is relative to the advanced PC: MOV 2(PC),R0.
        Machine p(direct);
        // The index word is fetched from 04002, which moves PC to 04004 before the addition. The
        // operand is therefore at 04004 + 2 = 04006, the fourth word loaded.
        p.Load(04000, {016700, 2, 0, 012345});
        p.cpu.m_R[7] = 04000;
        p.Step();
        EXPECT_EQ(p.cpu.m_R[0], 012345);
        EXPECT_EQ(p.cpu.m_R[7], 04004);
    }
}

TEST(CpuInstructions, JumpsSubroutinesAndSob)
{
    Machine m;
    m.InstallVectors();
    // JMP R3 and JSR PC,R3 trap through 4 and cost nothing.
    for (uint16_t word : {000103, 004703})
    {
        Machine j;
        j.InstallVectors();
        j.Load(04000, {word});
        j.cpu.m_R[7] = 04000;
        // PSW 0 is the ordinary mode with T clear, so the illegal jump goes through vector 4.
        j.cpu.m_nPSW = 0;
        j.Step();
        EXPECT_EQ(j.cpu.m_R[7], 03004) << std::oct << word;
    }
    // JSR R5,@#5000 / at 5000: RTS R5.
    m.Load(04000, {004537, 05000});
    m.Load(05000, {000205});
    m.cpu.m_R[5] = 0111;
    m.cpu.m_R[7] = 04000;
    // JSR pushes the old R5 (0111) at 0676 and puts the return address in R5. That is 04004,
    // because the instruction takes two words.
    m.Step();
    EXPECT_EQ(m.cpu.m_R[7], 05000);
    EXPECT_EQ(m.cpu.m_R[5], 04004);
    EXPECT_EQ(m.cpu.m_R[6], 0676);
    // RTS undoes this in reverse: PC comes from R5, then R5 is popped, which brings SP back to
    // 0700.
    m.Step();
    EXPECT_EQ(m.cpu.m_R[7], 04004);
    EXPECT_EQ(m.cpu.m_R[5], 0111);
    EXPECT_EQ(m.cpu.m_R[6], 0700);
    // SOB with R = 0 loops 65536 times.
    Machine s;
    // SOB R1 with offset 1 branches back to itself: 04002 - 2 = 04000. R1 goes from 0 to 0177777
    // on the first pass, so it reaches 0 only on pass 65536.
    s.Load(04000, {077101});
    int loops = 0;
    do
    {
        // PC is read again after the step: 04000 means the branch was taken, 04002 that it fell
        // through. The limit of 70000 ends the test if the count never reaches zero.
        s.cpu.m_R[7] = 04000;
        s.Step();
        loops++;
    } while (s.cpu.m_R[7] == 04000 && loops < 70000);
    EXPECT_EQ(loops, 65536);
}

TEST(CpuRequests, CheckOrderTable)
{
    // Each case runs one NOP at 01000 (or nothing, with a bus error pending)
    // with the requests set, and names where the processor goes.
    enum Where : int
    {
        NEXT = -1, // no entry: PC after the NOP
        STAY = -2, // no fetch, no entry
        // A HALT-mode entry is written as the negated PC it loads: entry 2 gives 0162, entry 6
        // gives 0166 and entry 012 gives 0172. The sign keeps them apart from the ordinary
        // vectors, which are positive.
        HALT2 = -0162,
        HALT6 = -0166,
        HALT012 = -0172,
    };
    struct Case
    {
        const char* what;
        uint32_t requests;
        uint16_t psw;
        // These three are raised by calls on the processor, not through the requests word above.
        bool halt, frame, queued;
        int where;     // a vector, or one of the above
        uint32_t left; // requests still pending afterwards (within the tested ones)
        // Cycles on top of the NOP's 16, if it runs. In these cases the bus error kinds cost 64,
        // an interrupt 96 and the other entries nothing.
        int extraCycles;
    };
    const uint32_t STEPS = CCPU::REQ_STEP_SKIP, RTTS = CCPU::REQ_RTT_SKIP, HALTI = CCPU::REQ_HALT_INSN,
                   BADJ = CCPU::REQ_BAD_JUMP, BPT = CCPU::REQ_BPT, IOT = CCPU::REQ_IOT, EMT = CCPU::REQ_EMT,
                   TRP = CCPU::REQ_TRAP, BUS = CCPU::REQ_BUS_ERROR, DBL = CCPU::REQ_DOUBLE_BUS_ERROR,
                   VEC = CCPU::REQ_VECTOR_BUS_ERROR, RES = CCPU::REQ_RESERVED;
    // The order is proved pair by pair: two requests are set, the earlier must be entered and the
    // later must stay pending. With BPT and IOT set, PC goes to the handler of 014 and IOT is
    // left. A change to the order of checks should come with a change to the matching pair here.
    const Case cases[] = {
        {"step skip skips all checks", STEPS | BPT, 0, false, false, false, NEXT, BPT, 0},
        {"RTT skip skips all checks", RTTS | BPT, 0, false, false, false, NEXT, BPT, 0},
        {"HALT request first", BPT, 0, true, false, false, HALT2, BPT, 0},
        {"HALT request waits in HALT mode", BPT, 04000, true, false, false, 014, 0, 0},
        {"HALT instruction before bad jump", HALTI | BADJ, 0, false, false, false, HALT2, BADJ, 0},
        {"bad jump before BPT", BADJ | BPT, 0, false, false, false, 4, BPT, 0},
        {"BPT before IOT", BPT | IOT, 0, false, false, false, 014, IOT, 0},
        {"IOT before EMT", IOT | EMT, 0, false, false, false, 020, EMT, 0},
        {"EMT before TRAP", EMT | TRP, 0, false, false, false, 030, TRP, 0},
        {"TRAP before a bus error", TRP | BUS, 0, false, false, false, 034, BUS, 0},
        {"bus error: trap 4", BUS, 0, false, false, false, 4, 0, 64},
        {"bus error in HALT mode: entry 2", BUS, 02000, false, false, false, HALT2, 0, 64},
        {"double bus error: entry 6", DBL, 0, false, false, false, HALT6, 0, 64},
        {"double bus error in HALT mode: trap 4", DBL, 02000, false, false, false, 4, 0, 64},
        {"vector bus error: entry 012", VEC | RES, 0, false, false, false, HALT012, RES, 64},
        {"reserved before T", RES, 020, false, false, false, 010, 0, 0},
        {"T before the frame interrupt", 0, 020, false, true, false, 014, 0, 0},
        {"T not taken in HALT mode", 0, 02020, false, false, false, NEXT, 0, 0},
        {"frame interrupt before the keyboard", 0, 0, false, true, true, 0100, 0, 96},
        {"masked interrupts wait", 0, 0200, false, true, true, NEXT, 0, 0},
        {"queued vector", 0, 0, false, false, true, 060, 0, 96},
    };
    for (const Case& c : cases)
    {
        // The flat bus takes the HALT-mode saves at 0177674 and 0177676, so
        // the entries complete and can be told apart by the PC they load.
        Machine m;
        CCPU& cpu = m.cpu;
        m.InstallVectors();
        // HALT-mode entry n reads its PC from 0160000 + n, so entry 2 finds 0162 at 0160002. The
        // PSW word beside it is 0, yet 04000 is expected below: that bit comes from the entry, not
        // from the table.
        for (uint16_t n : {2, 6, 012})
            m.Load(static_cast<uint16_t>(0160000 + n), {static_cast<uint16_t>(0160 + n), 0});
        m.Load(01000, {000240});
        cpu.m_R[6] = 0700;
        cpu.m_R[7] = 01000;
        cpu.m_nPSW = c.psw;
        cpu.m_nRequests = c.requests;
        if (c.halt)
            cpu.RequestHalt();
        if (c.frame)
            cpu.RequestFrameInterrupt();
        if (c.queued)
            cpu.QueueInterrupt(060);
        // With a bus error kind pending no instruction is fetched: PC stays at 01000 and only the
        // entry is paid for. Otherwise the NOP runs first and the requests are looked at after it.
        bool fetch = !(c.requests & (BUS | DBL | VEC));
        ASSERT_FALSE(m.Step()) << c.what;
        const uint32_t tested = STEPS | RTTS | HALTI | BADJ | BPT | IOT | EMT | TRP | BUS | DBL | VEC | RES;
        EXPECT_EQ(cpu.m_nRequests & tested, c.left) << c.what;
        // The queued vector costs 16 + 96 = 112 cycles, and a plain bus error 0 + 64.
        EXPECT_EQ(cpu.m_nCycles, (fetch ? 16 : 0) + c.extraCycles) << c.what;
        uint16_t pcAfterNop = fetch ? 01002 : 01000;
        switch (c.where)
        {
        case NEXT:
            EXPECT_EQ(cpu.m_R[7], pcAfterNop) << c.what;
            break;
        case HALT2:
        case HALT6:
        case HALT012:
            // Undoes the negation in Where. These entries save PC at the fixed address 0177674,
            // not on the stack.
            EXPECT_EQ(cpu.m_R[7], static_cast<uint16_t>(-c.where)) << c.what;
            EXPECT_EQ(cpu.m_nPSW, 04000) << c.what;
            EXPECT_EQ(m.Word(0177674), pcAfterNop) << c.what;
            break;
        default:
            // An ordinary entry leaves PC at 0674 and the PSW from before the entry at 0676. The
            // saved PSW must still show bits such as T.
            EXPECT_EQ(cpu.m_R[7], 03000 + c.where) << c.what;
            EXPECT_EQ(m.Word(0674), pcAfterNop) << c.what;
            EXPECT_EQ(m.Word(0676), c.psw) << c.what;
            break;
        }
    }
}

TEST(CpuRequests, InterruptsWaitForTheMaskToOpen)
{
    Machine m;
    m.InstallVectors();
    // MTPS #200 is in force; RTI to 01000 with PSW 0 opens the mask.
    m.bus.Load(0676, {01000});
    m.bus.Load(0700, {0});
    m.cpu.m_R[6] = 0676;
    m.Load(04000, {000002});
    m.Load(01000, {000240, 000240});
    m.cpu.m_R[7] = 04000;
    m.cpu.m_nPSW = 0200;
    m.cpu.RequestFrameInterrupt();
    m.cpu.QueueInterrupt(060);
    m.Step(); // RTI: the frame interrupt is entered right after it
    EXPECT_EQ(m.cpu.m_R[7], 03100);
    // One entry per call: the keyboard vector loses to the frame interrupt and must remain in the
    // queue, not be lost.
    EXPECT_EQ(m.cpu.m_nQueued.load(), 1);
    m.cpu.m_nPSW = 0200; // the handler runs masked: the keyboard stays queued
    m.Load(03100, {000240, 000240});
    m.Step();
    EXPECT_EQ(m.cpu.m_R[7], 03102);
    // Opening the mask by hand lets the next NOP run to its end, and the queued vector is entered
    // in the same call.
    m.cpu.m_nPSW = 0;
    m.Step();
    EXPECT_EQ(m.cpu.m_R[7], 03060);
    EXPECT_EQ(m.cpu.m_nQueued.load(), 0);
}

TEST(CpuRequests, RttRunsOneMoreInstructionBeforeTheTraceTrap)
{
    // Both return words start from the same stack, so the only difference is when the restored T
    // bit takes effect.
    for (uint16_t returnWord : {000006, 000002})
    {
        Machine m;
        m.InstallVectors();
        m.bus.Load(0674, {01000});
        m.bus.Load(0676, {020}); // PSW with T
        m.cpu.m_R[6] = 0674;
        m.Load(04000, {returnWord});
        m.Load(01000, {000240, 000240});
        m.cpu.m_R[7] = 04000;
        m.Step();
        if (returnWord == 000002)
        {
            EXPECT_EQ(m.cpu.m_R[7], 03014) << "RTI traps at once";
            continue;
        }
        // No trap yet. Without this delay a trace handler would return into another trap before
        // the traced program had moved on by one instruction.
        EXPECT_EQ(m.cpu.m_R[7], 01000);
        m.Step();
        EXPECT_EQ(m.cpu.m_R[7], 03014) << "RTT: the trap follows the next instruction";
        // The top of the stack holds the saved PC. 01002 shows that the NOP at 01000 really ran
        // before the trap.
        EXPECT_EQ(m.Word(m.cpu.m_R[6]), 01002);
    }
}

TEST(CpuRequests, WaitWithInterruptsMaskedKeepsTheTimerRunning)
{
    Machine m;
    m.Load(04000, {000001});
    m.cpu.m_R[7] = 04000;
    m.cpu.m_nPSW = 0200;
    // The reload value has to be written before the control word, because writing control copies
    // it into the counter.
    m.cpu.SetInternalRegister(0177706, 2);
    m.cpu.SetInternalRegister(0177712, 020);
    // A queued vector behind a closed mask must not end the wait.
    m.cpu.QueueInterrupt(060);
    for (int i = 0; i < 100; i++)
    {
        m.Step();
        ASSERT_EQ(m.cpu.m_nCycles, 16);
    }
    // PC stays just past the WAIT word: the idle calls use up 16 cycles each without fetching
    // anything.
    EXPECT_EQ(m.cpu.m_R[7], 04002);
    EXPECT_TRUE(m.cpu.IsWaiting());
    // 1600 cycles: 12 ticks of 128; the counter ran 2, 1, 2, 1, ...
    EXPECT_EQ(m.cpu.GetInternalRegister(0177710), 2);
}

TEST(CpuRequests, QueueKeepsSixteenVectorsAndDropsTheRest)
{
    Machine m;
    for (int i = 0; i < 20; i++)
        m.cpu.QueueInterrupt(static_cast<uint16_t>(0300 + 4 * i));
    // The queue is full at 16, so calls 17 to 20 are dropped. The last slot still holds vector
    // 0374 from i = 15, which shows that later calls overwrite nothing.
    EXPECT_EQ(m.cpu.m_nQueued.load(), 16);
    EXPECT_EQ(m.cpu.m_Queue[15], 0300 + 4 * 15);
}

TEST(CpuTimer, Modes)
{
    // Cycles per count for the prescaler bits, and what happens at zero.
    struct Case
    {
        const char* what;
        uint16_t control, reload;
        // The total to run, not the prescaler. In the second case 2047 cycles allow 127 calls of
        // 16, or 2032 cycles: three counts of 512, with the fourth still short.
        int cycles;
        uint16_t counter, controlAfter;
    };
    // Bit 5 multiplies the base of 128 by 4 and bit 6 by 16, so both give 8192. The one-shot case
    // counts 2, 1, 0 within two of its five periods. It then loads 2 again and clears bit 4,
    // turning 030 into 010, and the other three periods change nothing.
    const Case cases[] = {
        {"128 cycles per count", 020, 10, 128 * 3, 7, 020},
        {"512 with bit 5", 060, 10, 512 * 3 + 511, 7, 060},
        {"2048 with bit 6", 0120, 10, 2048 * 2, 8, 0120},
        {"8192 with both", 0160, 10, 8192, 9, 0160},
        {"stopped without bit 4", 0, 10, 128 * 5, 10, 0},
        {"reload at zero sets bit 7 with bit 2", 024, 3, 128 * 3, 3, 0224},
        {"one-shot stops at zero", 030, 2, 128 * 5, 2, 010},
        {"bit 1 runs on through zero", 022, 2, 128 * 3, 0177777, 022},
        {"bit 0 holds the reload value", 021, 7, 128 * 4, 7, 021},
    };
    for (const Case& c : cases)
    {
        Machine m;
        m.cpu.SetInternalRegister(0177706, c.reload);
        m.cpu.SetInternalRegister(0177712, c.control);
        // The counter takes the reload value at the control write even when bit 4 leaves the timer
        // stopped, as in the case with control 0.
        EXPECT_EQ(m.cpu.GetInternalRegister(0177710), c.reload) << c.what;
        m.Load(04000, {000001}); // WAIT: 16 cycles a call
        m.cpu.m_R[7] = 04000;
        m.cpu.m_nPSW = 0200;
        for (int done = 0; done + 16 <= c.cycles; done += 16)
            m.Step();
        EXPECT_EQ(m.cpu.GetInternalRegister(0177710), c.counter) << c.what;
        // The upper byte of the control register reads as ones, so only the lower byte is
        // compared.
        EXPECT_EQ(m.cpu.GetInternalRegister(0177712) & 0377, c.controlAfter) << c.what;
    }
}

TEST(CpuTimer, CountsThreeTwoOneThenReloads)
{
    Machine m;
    m.cpu.SetInternalRegister(0177706, 3);
    m.cpu.SetInternalRegister(0177712, 024);
    m.Load(04000, {000001});
    m.cpu.m_R[7] = 04000;
    m.cpu.m_nPSW = 0200;
    std::vector<uint16_t> seen;
    for (int step = 0; step < 4; step++)
    {
        // Sampled before each period, so the first value is the one just loaded. Zero does not
        // show up: the count that reaches it reloads 3 at once.
        seen.push_back(m.cpu.GetInternalRegister(0177710));
        m.Steps(8); // 128 cycles
    }
    EXPECT_EQ(seen, (std::vector<uint16_t>{3, 2, 1, 3}));
    // The control word 024 includes bit 2, so passing zero leaves bit 7 set.
    EXPECT_TRUE(m.cpu.GetInternalRegister(0177712) & 0200);
}

TEST(CpuInternalRegisters, MasksAndByteWrites)
{
    BoardMachine m;
    m.cpu.Reset();
    // Unused bits read as ones. That is why writing 0377 below shows up as 0177740 + 07 = 0177747.
    EXPECT_EQ(m.cpu.GetInternalRegister(0177700), 0177740);
    EXPECT_EQ(m.cpu.GetInternalRegister(0177702), 0177777);
    EXPECT_EQ(m.cpu.GetInternalRegister(0177704), 0177440);
    EXPECT_EQ(m.cpu.GetInternalRegister(0177712), 0177400);
    // A byte write of 0377 to 0177703 sets 0177702 to 0177400 (processor traffic).
    m.cpu.m_R[0] = 0377;
    // Three MOVB R0,@#address instructions of two words each. Unlike a byte write to RAM, the one
    // to 0177703 does not keep the other half: the low byte of 0177702 becomes 0.
    m.Load(04000, {0110037, 0177703, 0110037, 0177700, 0110037, 0177710});
    m.cpu.m_R[7] = 04000;
    m.Steps(3);
    EXPECT_EQ(m.cpu.GetInternalRegister(0177702), 0177400);
    EXPECT_EQ(m.cpu.GetInternalRegister(0177700), 0177747); // mask 07
    EXPECT_EQ(m.cpu.GetInternalRegister(0177710), 0177777); // read-only
    // The board's protected read does not answer them; the unprotected one does.
    EXPECT_THROW(m.board.ReadWord(0177702), CExceptionHalt);
    EXPECT_EQ(m.board.GetWordIndirect(0177702), 0177400);
}

TEST(CpuReset, KeepsGeneralRegistersAndLoadsPcFromTheStartAddress)
{
    BoardMachine m;
    // The start address has bit 2 set as well, to show that this bit does not end up in PC.
    Inside(m.board).m_Reg177716In = 0100004;
    m.cpu.m_R[0] = 1;
    m.cpu.m_R[6] = 0123;
    // Cleared first, so that the 0340 found afterwards must come from the reset.
    m.cpu.m_nPSW = 0;
    m.cpu.Reset();
    EXPECT_EQ(m.cpu.m_R[0], 1);
    EXPECT_EQ(m.cpu.m_R[6], 0123);
    EXPECT_EQ(m.cpu.m_R[7], 0100000);
    EXPECT_EQ(m.cpu.m_nPSW, 0340);
    EXPECT_EQ(Inside(m.board).m_Reg177716In & 04, 0) << "reading 0177716 clears bit 2";
    EXPECT_EQ(Inside(m.board).m_Reg177660, 0100) << "the bus reset";
}

TEST(CpuHaltMode, StopKeyEndsInTrap4OnTheThirdCall)
{
    BoardMachine m;
    m.InstallVectors();
    m.cpu.m_nPSW = 0;
    // The branch to itself keeps PC at 01000, which makes the PC saved by the final trap
    // predictable.
    m.Load(01000, {000777}); // BR .
    m.cpu.m_R[7] = 01000;
    m.board.StopKeyDown();
    EXPECT_TRUE(m.Step()) << "the save for HALT-mode entry 2 fails";
    EXPECT_EQ(m.cpu.m_nRequests & CCPU::REQ_DOUBLE_BUS_ERROR, CCPU::REQ_DOUBLE_BUS_ERROR);
    EXPECT_TRUE(Inside(m.board).m_Reg177716Out & 010);
    EXPECT_TRUE(m.Step()) << "the save for HALT-mode entry 6 fails";
    EXPECT_EQ(m.cpu.m_nRequests & CCPU::REQ_BUS_ERROR, CCPU::REQ_BUS_ERROR);
    // Neither HALT-mode entry completed, so PSW is still 0 and the pending bus error goes to
    // vector 4, not back to entry 2. The stack is in RAM, so this save succeeds.
    EXPECT_FALSE(m.Step());
    EXPECT_EQ(m.cpu.m_nCycles, 64);
    EXPECT_EQ(m.cpu.m_R[7], 03004);
    EXPECT_EQ(m.Word(0674), 01000);
    // A held key raises one request only.
    m.Steps(5);
    EXPECT_FALSE(m.cpu.m_bHaltRequest.load());
    // The key is released first so that the next press counts as a new one. Otherwise the held key
    // alone could explain the missing request.
    m.board.StopKeyUp();
    Inside(m.board).m_bStopBlocked = 1;
    m.board.StopKeyDown();
    EXPECT_FALSE(m.cpu.m_bHaltRequest.load()) << "a blocked STOP key does nothing";
}

TEST(CpuHaltMode, StartReadsTheSaveAddressesAndFails)
{
    Machine m;
    m.bus.SetAbsent(0177674, 0177677); // the save addresses answer nothing, as on a base board
    m.InstallVectors();
    m.cpu.m_nPSW = 0;
    m.Load(01000, {000010});
    m.cpu.m_R[7] = 01000;
    EXPECT_TRUE(m.Step());
    // The failed read left a bus error pending. This call takes it without fetching and enters
    // vector 4.
    EXPECT_FALSE(m.Step());
    EXPECT_EQ(m.cpu.m_R[7], 03004);
}

TEST(CpuHaltMode, FailingInterruptEntryBecomesTheVectorBusError)
{
    Machine m;
    m.bus.SetReadOnly(0100000, 0177577);
    m.Map();
    m.cpu.m_nPSW = 0;
    // The push would go to 0100006, inside the read-only range set above.
    m.cpu.m_R[6] = 0100010; // the stack is in ROM: the push fails
    m.Load(01000, {000240});
    m.cpu.m_R[7] = 01000;
    m.cpu.QueueInterrupt(060);
    EXPECT_TRUE(m.Step());
    // It is kept apart from a plain bus error because it leads elsewhere: to HALT-mode entry 012,
    // not to vector 4.
    EXPECT_EQ(m.cpu.m_nRequests & CCPU::REQ_VECTOR_BUS_ERROR, CCPU::REQ_VECTOR_BUS_ERROR);
}

TEST(CpuDispatch, OneTableForTheWholeProcess)
{
    // Only the address is kept, and it outlives the machine in the inner block. Finding the same
    // address later shows that the table does not belong to a single processor.
    const CpuHandler* first;
    {
        FlatMachine a;
        first = CCPU::DispatchTable().data();
    }
    FlatMachine b;
    EXPECT_EQ(CCPU::DispatchTable().data(), first);
    // INC R0 shows that the table still works, not just that its address is unchanged, after the
    // first machine is gone.
    b.Load(01000, {005200});
    b.cpu.m_R[7] = 01000;
    b.Step();
    EXPECT_EQ(b.cpu.m_R[0], 1);
}
