// The disassembler against fixed memory: the text of every group and mode,
// lengths that agree with the words the text consumes, the table's ranges
// against the processor's, and the compare-dependent branch names.
#include "qxdebug/Disassembler.h"
#include "cpu/CPU.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The tests put instruction words into a plain array that covers the whole 16-bit address space
// and let CDisassembler read it through the CMachineReader interface, so no processor runs. Each
// test makes its own disassembler, because one Disassemble overload remembers from call to call
// whether the last row was a compare; the other is told so by a bool argument. Where that memory
// matters, the order of the calls is part of the test. Lengths are counted in bytes by
// GetInstructionLength and in words by Disassemble, hence the factor of two between them.
class ArrayMachine : public CMachineReader
{
public:
    ArrayMachine() : m_Memory(32768, 0) {}
    // Dropping bit 0 makes an odd address read the word that contains it. The largest index is
    // 0177777 >> 1 = 32767, so no 16-bit address can leave the array.
    uint16_t ReadWord(uint16_t address) override { return m_Memory[address >> 1]; }
    // The index is not checked, so callers must stay within 0 to 7.
    uint16_t ReadRegister(int n) override { return m_R[n]; }
    uint16_t ReadPSW() override { return m_PSW; }
    void Load(uint16_t address, const std::vector<uint16_t>& words)
    {
        // The cast wraps the address before the shift: a second word loaded at 0177776 lands at 0
        // instead of past the end of the array.
        for (size_t i = 0; i < words.size(); i++)
            m_Memory[static_cast<uint16_t>(address + 2 * i) >> 1] = words[i];
    }
    std::vector<uint16_t> m_Memory;
    uint16_t m_R[8] = {};
    uint16_t m_PSW = 0;
};

// The words serve twice, as the memory to decode and as the expected result: their number is also
// the length the disassembler must report.
struct LineCase
{
    uint16_t address;
    std::vector<uint16_t> words;
    const char* mnemonic;
    // The digit right after a tag is its colour and not part of the text: "<HLC>416" is the text
    // 16 in colour 4.
    const char* arguments;
};

// Operands relative to PC are shown as final addresses, counted from just after their own extra
// word. For 016767 at 02000 the source is 02004 + 054 = 02060 and the destination 02006 + 056 =
// 02064. Branches count from the next instruction: 001376 at 02000 has offset -2 words, giving
// 02002 - 4 = 01776.
const LineCase kLines[] = {
    // Register modes 0-7 on a general register, and every PC mode.
    {01000, {005001}, "CLR", "<HLC>3R1"},
    {01000, {005011}, "CLR", "<HLC>5(<HLC>3R1<HLC>5)"},
    {01000, {005021}, "CLR", "<HLC>5(<HLC>3R1<HLC>5)+"},
    {01000, {005031}, "CLR", "<HLC>5@(<HLC>3R1<HLC>5)+"},
    {01000, {005046}, "CLR", "<HLC>5-(<HLC>3SP<HLC>5)"},
    {01000, {005051}, "CLR", "<HLC>5@-(<HLC>3R1<HLC>5)"},
    {01000, {005061, 000016}, "CLR", "<HLC>416<HLC>5(<HLC>3R1<HLC>5)"},
    {01000, {005071, 000016}, "CLR", "<HLC>5@<HLC>416<HLC>5(<HLC>3R1<HLC>5)"},
    {01000, {005007}, "CLR", "<HLC>3PC"},
    {01000, {005017}, "CLR", "<HLC>5(<HLC>3PC<HLC>5)"},
    {01000, {005027, 000100}, "CLR", "<HLC>5#<HLC>4100"},
    {01000, {005037, 0177560}, "CLR", "<HLC>5@#<HLC>1177560"},
    {01000, {005047}, "CLR", "<HLC>5-(<HLC>3PC<HLC>5)"},
    {01000, {005057}, "CLR", "<HLC>5@-(<HLC>3PC<HLC>5)"},
    {01000, {005067, 000100}, "CLR", "<HLC>11104"},
    {01000, {005077, 0177774}, "CLR", "<HLC>5@<HLC>11000"},
    // Two operands: the source takes the first extra word.
    {01000, {012700, 000100}, "MOV", "<HLC>5#<HLC>4100<HLC>5,<HLC>3R0"},
    {01000, {016137, 000016, 0177560}, "MOV", "<HLC>416<HLC>5(<HLC>3R1<HLC>5)<HLC>5,<HLC>5@#<HLC>1177560"},
    {02000, {016767, 000054, 000056}, "MOV", "<HLC>12060<HLC>5,<HLC>12064"},
    {01000, {0110102}, "MOVB", "<HLC>3R1<HLC>5,<HLC>3R2"},
    {01000, {0160203}, "SUB", "<HLC>3R2<HLC>5,<HLC>3R3"},
    // Calls, returns, jumps.
    {01000, {004737, 001000}, "CALL", "<HLC>5@#<HLC>11000"},
    {01000, {004567, 000010}, "JSR", "<HLC>3R5<HLC>5,<HLC>11014"},
    {01000, {000207}, "RETURN", ""},
    {01000, {000205}, "RTS", "<HLC>3R5"},
    {01000, {000113}, "JMP", "<HLC>5(<HLC>3R3<HLC>5)"},
    {01000, {000002}, "RTI", ""},
    {01000, {000000}, "HALT", ""},
    {01000, {000012}, "START", ""},
    {01000, {000016}, "STEP", ""},
    // Branches with their wrap-around, SOB, traps, MARK.
    {002000, {001376}, "BNE", "<HLC>1001776"},
    {000000, {000777}, "BR", "<HLC>1000000"},
    {000000, {000776}, "BR", "<HLC>1177776"},
    {0177776, {000401}, "BR", "<HLC>1000002"},
    {01000, {0100777}, "BMI", "<HLC>1001000"},
    {01000, {077003}, "SOB", "<HLC>3R0<HLC>5,<HLC>1000774"},
    {01000, {0104017}, "EMT", "<HLC>417"},
    {01000, {0104777}, "TRAP", "<HLC>4377"},
    {01000, {006403}, "MARK", "<HLC>43"},
    // The extended group, with operand order.
    {01000, {070127, 000012}, "MUL", "<HLC>5#<HLC>412<HLC>5,<HLC>3R1"},
    {01000, {074312}, "XOR", "<HLC>3R3<HLC>5,<HLC>5(<HLC>3R2<HLC>5)"},
    {01000, {075013}, "FSUB", "<HLC>3R3"},
    {01000, {0106427, 000340}, "MTPS", "<HLC>5#<HLC>4340"},
    {01000, {0106700}, "MFPS", "<HLC>3R0"},
    // Condition codes.
    {01000, {000240}, "NOP", ""},
    {01000, {000241}, "CLC", ""},
    {01000, {000250}, "CLN", ""},
    {01000, {000254}, "CLNZ", ""},
    {01000, {000257}, "CCC", ""},
    {01000, {000260}, "NOP260", ""},
    {01000, {000261}, "SEC", ""},
    {01000, {000263}, "SEVC", ""},
    {01000, {000277}, "SCC", ""},
    // Words outside every range.
    {01000, {0170000}, "WORD", "<HLC>1170000"},
    {01000, {0177777}, "WORD", "<HLC>1177777"},
    {01000, {000007}, "WORD", "<HLC>1000007"},
    {01000, {075040}, "WORD", "<HLC>1075040"},
};
} // namespace

TEST(Disassembler, LinesOfEveryGroupAndMode)
{
    CDisassembler d;
    for (const LineCase& c : kLines)
    {
        // A fresh memory for each line keeps the operand words of an earlier case from being read
        // by a later one.
        ArrayMachine m;
        m.Load(c.address, c.words);
        std::string mnemonic, arguments;
        uint16_t words[3] = {};
        // Passing false says that no compare came before, so the result does not depend on the
        // order of the table.
        const int n = d.Disassemble(m, c.address, false, mnemonic, arguments, words);
        SCOPED_TRACE(testing::Message() << std::oct << c.words[0] << " at " << c.address);
        EXPECT_EQ(mnemonic, c.mnemonic);
        EXPECT_EQ(arguments, c.arguments);
        // This has to be fatal: the loop below indexes both word lists with n.
        ASSERT_EQ(n, static_cast<int>(c.words.size()));
        for (int i = 0; i < n; i++)
            EXPECT_EQ(words[i], c.words[i]);
        EXPECT_EQ(d.GetInstructionLength(c.words[0]), 2 * n);
    }
}

TEST(Disassembler, LengthsForEveryModeCombination)
{
    // An operand has a word of its own in modes 6 and 7, and in modes 2 and
    // 3 on PC.
    const auto extra = [](unsigned field)
    {
        // The field is three bits of mode above three bits of register: 027 is mode 2 on register
        // 7 and takes a word, while 021 is the same mode on R1 and takes none.
        const unsigned mode = field >> 3, reg = field & 7;
        return (mode >= 6 || (reg == 7 && (mode == 2 || mode == 3))) ? 1 : 0;
    };
    CDisassembler d;
    for (unsigned src = 0; src < 64; src++)
        for (unsigned dst = 0; dst < 64; dst++)
        {
            const uint16_t mov = static_cast<uint16_t>(010000 | (src << 6) | dst);
            ASSERT_EQ(d.GetInstructionLength(mov), 2 + 2 * extra(src) + 2 * extra(dst)) << std::oct << mov;
            // The OR turns operation code 01 into 015, a byte instruction with the same two
            // operand fields, so the length must not change.
            ASSERT_EQ(d.GetInstructionLength(static_cast<uint16_t>(mov | 0150000)),
                      2 + 2 * extra(src) + 2 * extra(dst));
        }
    // These bases leave just the low six bits free for one operand. Bits 6 to 8, where they name a
    // register as in 0070100, must add nothing to the length.
    for (unsigned dst = 0; dst < 64; dst++)
        for (uint16_t base : {0000100, 0004700, 0005000, 0105700, 0006700, 0070100, 0074300, 0106400})
            EXPECT_EQ(d.GetInstructionLength(static_cast<uint16_t>(base | dst)), 2 + 2 * extra(dst))
                << std::oct << base << " " << dst;
    // The low bits here are not an operand, even where they look like one: 067 in 0000767 would be
    // mode 6 on PC with an extra word, but it belongs to a branch offset.
    for (uint16_t w : {0000767, 0006477, 0077777, 0104777, 0000277, 0075037, 0000017, 0170067})
        EXPECT_EQ(d.GetInstructionLength(w), 2) << std::oct << w;
}

TEST(Disassembler, WholeTableAgreesWithItselfAndTheProcessor)
{
    CDisassembler d;
    ArrayMachine m;
    // Names the processor gives differently, or words it does not carry out.
    const auto sameName = [](const std::string& ours, const char* cpu)
    {
        if (ours == cpu)
            return true;
        // The disassembler still names some instructions that the processor reports as reserved,
        // so those names are accepted as well as WORD.
        if (std::strcmp(cpu, "reserved") == 0)
            return ours == "WORD" || ours == "MFPI" || ours == "MTPI" || ours == "MFPD" || ours == "MTPD" ||
                   ours == "MUL" || ours == "DIV" || ours == "ASH" || ours == "ASHC" || ours == "FADD" ||
                   ours == "FSUB" || ours == "FMUL" || ours == "FDIV";
        // The processor uses one name for a whole condition-code group, while the disassembler
        // gives the words that change no flag names of their own.
        return (ours == "NOP" && std::strcmp(cpu, "CCC") == 0) ||
               (ours == "NOP260" && std::strcmp(cpu, "SCC") == 0);
    };
    for (uint32_t w = 0; w < 65536; w++)
    {
        const uint16_t word = static_cast<uint16_t>(w);
        // Only this word changes from pass to pass. The words after it stay zero, so extra operand
        // words are read as 0.
        m.m_Memory[01000 >> 1] = word;
        std::string mnemonic, arguments;
        uint16_t words[3];
        const int n = d.Disassemble(m, 01000, false, mnemonic, arguments, words);
        ASSERT_EQ(d.GetInstructionLength(word), 2 * n) << std::oct << w;
        // rfind with position 0 is a prefix test: text that is not empty must open with a colour
        // tag, so that no part of it lacks a colour.
        ASSERT_TRUE(arguments.empty() || arguments.rfind("<HLC>", 0) == 0) << std::oct << w;
        ASSERT_TRUE(sameName(d.Entry(word).mnemonic, CpuInstructionName(word)))
            << std::oct << w << " " << d.Entry(word).mnemonic << " / " << CpuInstructionName(word);
        // A word the processor refuses traps through 010: never predictable.
        if (std::strcmp(CpuInstructionName(word), "reserved") == 0)
        {
            uint16_t next;
            ASSERT_FALSE(d.PredictNextPC(m, 01000, next)) << std::oct << w;
        }
    }
}

TEST(Disassembler, BranchAfterCompareTakesItsUnsignedName)
{
    CDisassembler d;
    ArrayMachine m;
    // The two equal words 0103402 differ only in what precedes them: the first follows CMP, the
    // second follows a branch. CMPB takes three words, 01006 to 01012, which puts its branch at
    // 01014.
    m.Load(01000, {020001, 0103402, 0103402, 0122737, 000001, 001000, 0103001, 005000, 0103001});
    std::string mnemonic, arguments;
    uint16_t words[3];
    const struct
    {
        uint16_t address;
        const char* name;
    } sequence[] = {{01000, "CMP"},  {01002, "BLO"}, {01004, "BCS"}, {01006, "CMPB"},
                    {01014, "BHIS"}, {01016, "CLR"}, {01020, "BCC"}};
    // The rows must be decoded in this order, since this overload names a branch by the row it
    // decoded last.
    for (const auto& s : sequence)
    {
        d.Disassemble(m, s.address, mnemonic, arguments, words);
        EXPECT_EQ(mnemonic, s.name) << std::oct << s.address;
    }
    // Given explicitly, the previous row decides; the carried flag stays.
    d.Disassemble(m, 01000, mnemonic, arguments, words); // CMP
    // The flag carried from the CMP is still set here, so BCS shows that the argument overrides
    // it.
    d.Disassemble(m, 01004, false, mnemonic, arguments, words);
    EXPECT_EQ(mnemonic, "BCS");
    d.Disassemble(m, 01004, true, mnemonic, arguments, words);
    EXPECT_EQ(mnemonic, "BLO");
    d.Disassemble(m, 01004, mnemonic, arguments, words);
    EXPECT_EQ(mnemonic, "BLO");
    // Lengths and predictions leave it alone too.
    d.Disassemble(m, 01000, mnemonic, arguments, words);
    // Both this call and the prediction below are given a CLR. Had either recorded it as the last
    // row, the branch at 01004 would be named BCS. The CMP is decoded again beforehand because
    // showing a branch uses the flag up.
    d.GetInstructionLength(005000);
    uint16_t next;
    d.PredictNextPC(m, 01016, next);
    d.Disassemble(m, 01004, mnemonic, arguments, words);
    EXPECT_EQ(mnemonic, "BLO");
}

// Each case follows one path to the next PC. JMP @relative reads its pointer at 01004 + 0774 =
// 02000, which holds 03000. SOB decrements before it tests, so a count of 1 falls through, while 0
// wraps to 0177777 and loops back to 01002 - 4 = 0776.
TEST(Disassembler, PredictionsFromRegistersAndMemory)
{
    CDisassembler d;
    struct Case
    {
        const char* what;
        std::vector<uint16_t> code; // at 01000
        uint16_t r3, sp, r5, r0, psw;
        // False marks instructions whose successor cannot be given, such as HALT or a jump to a
        // register; next is then not compared.
        bool known;
        uint16_t next;
    };
    // Memory: 02000 holds 03000, 01776 holds 03100, SP points at 04000 which holds 05000.
    const Case cases[] = {
        {"BEQ taken", {001403}, 0, 04000, 0, 0, 4, true, 01010},
        {"BEQ not taken", {001403}, 0, 04000, 0, 0, 0, true, 01002},
        {"BR back", {000776}, 0, 04000, 0, 0, 0, true, 000776},
        {"JMP R3 (mode 0)", {000103}, 02000, 04000, 0, 0, 0, false, 0},
        {"JMP (R3)", {000113}, 02000, 04000, 0, 0, 0, true, 02000},
        {"JMP (R3)+", {000123}, 02000, 04000, 0, 0, 0, true, 02000},
        {"JMP @(R3)+", {000133}, 02000, 04000, 0, 0, 0, true, 03000},
        {"JMP -(R3)", {000143}, 02000, 04000, 0, 0, 0, true, 01776},
        {"JMP @-(R3)", {000153}, 02000, 04000, 0, 0, 0, true, 03100},
        {"JMP 4(R3)", {000163, 4}, 01774, 04000, 0, 0, 0, true, 02000},
        {"JMP @4(R3)", {000173, 4}, 01774, 04000, 0, 0, 0, true, 03000},
        {"JMP @#2000", {000137, 02000}, 0, 04000, 0, 0, 0, true, 02000},
        {"JMP relative", {000167, 000100}, 0, 04000, 0, 0, 0, true, 01104},
        {"JMP @relative", {000177, 000774}, 0, 04000, 0, 0, 0, true, 03000},
        {"CALL @#2000", {004737, 02000}, 0, 04000, 0, 0, 0, true, 02000},
        {"RTS PC", {000207}, 0, 04000, 0, 0, 0, true, 05000},
        {"RTS R3", {000203}, 02222, 04000, 0, 0, 0, true, 02222},
        {"RTI", {000002}, 0, 04000, 0, 0, 0, true, 05000},
        {"MARK", {006402}, 0, 04000, 03330, 0, 0, true, 03330},
        {"SOB falls through at 1", {077002}, 0, 04000, 0, 1, 0, true, 01002},
        {"SOB loops at 0", {077002}, 0, 04000, 0, 0, 0, true, 000776},
        {"SOB loops at 5", {077002}, 0, 04000, 0, 5, 0, true, 000776},
        {"MOV is sequential", {016737, 2, 4}, 0, 04000, 0, 0, 0, true, 01006},
        {"HALT", {000000}, 0, 04000, 0, 0, 0, false, 0},
        {"MUL traps here", {070127, 5}, 0, 04000, 0, 0, 0, false, 0},
        {"WORD", {0170000}, 0, 04000, 0, 0, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        ArrayMachine m;
        m.Load(02000, {03000});
        m.Load(01776, {03100});
        m.Load(04000, {05000});
        m.Load(01000, c.code);
        m.m_R[0] = c.r0;
        m.m_R[3] = c.r3;
        m.m_R[5] = c.r5;
        m.m_R[6] = c.sp;
        // R7 matches the address passed to PredictNextPC, as it would with the processor stopped
        // at that instruction.
        m.m_R[7] = 01000;
        m.m_PSW = c.psw;
        uint16_t next = 0;
        EXPECT_EQ(d.PredictNextPC(m, 01000, next), c.known) << c.what;
        if (c.known)
        {
            EXPECT_EQ(next, c.next) << c.what;
        }
    }
}

TEST(Disassembler, ColourRunsAndPlainText)
{
    const std::string text = "<HLC>416<HLC>5(<HLC>3R1<HLC>5)<HLC>5,<HLC>5@#<HLC>1177560";
    EXPECT_EQ(StripColourTags(text), "16(R1),@#177560");
    const std::vector<HLC_RUN> runs = SplitColourRuns(text);
    // Seven tags give seven runs: the closing bracket and the comma stay apart although both have
    // colour 5. The check is fatal because the lines below index up to 6.
    ASSERT_EQ(runs.size(), 7u);
    EXPECT_EQ(runs[0].colour, HLC_NUMBER);
    EXPECT_EQ(runs[0].text, "16");
    EXPECT_EQ(runs[2].colour, HLC_REGISTER);
    EXPECT_EQ(runs[2].text, "R1");
    EXPECT_EQ(runs[5].text, "@#");
    EXPECT_EQ(runs[6].colour, HLC_ADDRESS);
    EXPECT_EQ(runs[6].text, "177560");
    // Text without a tag still comes back as one run, so a caller that draws run by run loses
    // nothing.
    const std::vector<HLC_RUN> plain = SplitColourRuns("plain");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].text, "plain");
    // A tag cut off at the end of the text reads no further.
    EXPECT_EQ(StripColourTags("<HLC>3R0<HLC>"), "R0");
    // A lone tag without its colour digit also gives one run, not an empty list.
    EXPECT_EQ(SplitColourRuns("<HLC>").size(), 1u);
    // The table is indexed by the same constants that a run carries as its colour.
    EXPECT_EQ(g_HlcColors[HLC_NUMBER], 0xFF6600u);
}
