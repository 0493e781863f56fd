// The opcode table and its rules. Lengths follow from the operand fields
// alone; predictions read the registers and memory as they are now, so they
// mean something only for the instruction at the PC.
#include "qxdebug/Disassembler.h"

#include "cpu/CPU.h"

#include <cstdio>
#include <cstring>

// Turns 16-bit instruction words into listing text, lengths and predicted next addresses. One
// shared table, indexed by the whole word, gives a mnemonic and three rule codes, and the length,
// prediction and listing methods each switch on their own rule. Memory, registers and PSW are
// reached through the CMachineReader passed in, and are only read. Argument text carries inline
// colour tags, which SplitColourRuns turns into coloured pieces and StripColourTags removes. The
// one state kept between calls is m_bCmpFlag, so the Disassemble overload that uses it depends on
// the order of its calls.
const uint32_t g_HlcColors[6] = {0x000000, 0x660000, 0x0000CC, 0x0066CC, 0xFF6600, 0x333333};

// Each name brings its own colour tag, so it can be appended or put into a format without adding
// one. The index is the three-bit register field of the instruction.
const char* const g_RegisterNames[8] = {"<HLC>3R0", "<HLC>3R1", "<HLC>3R2", "<HLC>3R3",
                                        "<HLC>3R4", "<HLC>3R5", "<HLC>3SP", "<HLC>3PC"};

// Indexed by addressing mode, for registers other than PC. Modes 6 and 7 take two arguments, the
// index word and then the register name; the others take the name alone. AppendOperand must pass
// them in just that way.
const char* const g_RegModeFormats[8] = {
    "%s",
    "<HLC>5(%s<HLC>5)",
    "<HLC>5(%s<HLC>5)+",
    "<HLC>5@(%s<HLC>5)+",
    "<HLC>5-(%s<HLC>5)",
    "<HLC>5@-(%s<HLC>5)",
    "<HLC>4%o<HLC>5(%s<HLC>5)",
    "<HLC>5@<HLC>4%o<HLC>5(%s<HLC>5)",
};

// The same modes when the register is PC. Entries 2, 3, 6 and 7 take one number; the other four
// have no conversion and are appended as plain text. For 6 and 7 the number is the address already
// worked out, not the raw index word.
const char* const g_PcModeFormats[8] = {
    "<HLC>3PC",         "<HLC>5(<HLC>3PC<HLC>5)",  "<HLC>5#<HLC>4%o",
    "<HLC>5@#<HLC>1%o", "<HLC>5-(<HLC>3PC<HLC>5)", "<HLC>5@-(<HLC>3PC<HLC>5)",
    "<HLC>1%o",         "<HLC>5@<HLC>1%o",
};

// Addresses are padded to six octal digits, so 01000 shows as 001000; plain numbers are not
// padded.
const char g_AddressFormat[] = "<HLC>1%06o";
const char g_NumberFormat[] = "<HLC>4%o";
const char g_OperandSeparator[] = "<HLC>5,";

namespace
{
constexpr char kTag[] = "<HLC>";
// Must stay the length of kTag without its closing null: both tag readers step over tags by this
// count.
constexpr size_t kTagLength = 5;

// Whether the operand field (mode in bits 3-5, register in bits 0-2) is
// followed by a word of its own.
bool HasExtraWord(unsigned field)
{
    // Modes 6 and 7 need an index word with any register. Modes 2 and 3 need a word only with PC,
    // where the operand or its address lies in the instruction stream. So field 027 has an extra
    // word and 022 has none. Both the length and the operand text rely on this test, which keeps
    // them in step.
    const unsigned mode = (field >> 3) & 7, reg = field & 7;
    return mode >= 6 || (reg == 7 && (mode == 2 || mode == 3));
}

// printf into a std::string; the formats are the fixed tables above.
template <typename... Args>
void AppendFormat(std::string& out, const char* format, Args... args)
{
    // The longest operand, mode 7 with a six-digit index, takes 41 characters with its tags, so
    // the formats above fit with room to spare.
    char buffer[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
#pragma GCC diagnostic pop
    // snprintf returns the length the full text would have had, which may exceed the buffer. The
    // append is therefore limited to the 63 characters that can really be there, and a negative
    // result adds nothing.
    if (n > 0)
        out.append(buffer,
                   static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

// The branch conditions by (bits 8-10) | (bit 15 >> 12): BR ... BLE at 1-7,
// BPL ... BCS at 8-15; N, Z, V, C are PSW bits 3-0.
bool BranchTaken(uint16_t instruction, uint16_t psw)
{
    // The conversion to bool matters: the masked bits have different weights (N is 8, V is 2), and
    // the signed conditions below compare n with v directly.
    const bool n = psw & 010, z = psw & 4, v = psw & 2, c = psw & 1;
    // Bit 15 lands on bit 3 of the index. BEQ, 0001400, gives 3; BHI, 0101000, gives 2 | 8 = 10.
    // Index 0 would be a word below 0000400, which the table never marks as a branch.
    switch (((instruction >> 8) & 7) | ((instruction >> 12) & 010))
    {
    case 1:
        return true;
    case 2:
        return !z;
    case 3:
        return z;
    case 4:
        return n == v;
    case 5:
        return n != v;
    case 6:
        return !z && n == v;
    case 7:
        return z || n != v;
    case 8:
        return !n;
    case 9:
        return n;
    case 10:
        return !c && !z;
    case 11:
        return c || z;
    case 12:
        return !v;
    case 13:
        return v;
    case 14:
        return !c;
    case 15:
        return c;
    default:
        return false;
    }
}

uint16_t BranchTarget(uint16_t address, uint16_t instruction)
{
    // The low byte is a signed count of words from the address after the branch. At 001000 the
    // word 000777 has offset -1, so the target is 001000 + 2 - 2, the branch itself. The cast
    // wraps the result within 16 bits.
    return static_cast<uint16_t>(address + 2 + 2 * static_cast<int8_t>(instruction & 0377));
}

uint16_t SobTarget(uint16_t address, uint16_t instruction)
{
    // The six-bit offset is unsigned and always subtracted, so SOB only goes back from the
    // following address. With offset 2 at 001004 the target is 001006 - 4 = 001002.
    return static_cast<uint16_t>(address + 2 - 2 * (instruction & 077));
}

// The operand text of a field whose extra word, when it has one, is at e;
// that word goes to words[n++].
void AppendOperand(std::string& out, CMachineReader& machine, unsigned field, uint16_t e, uint16_t* words,
                   int& n)
{
    const unsigned mode = (field >> 3) & 7, reg = field & 7;
    uint16_t extra = 0;
    if (HasExtraWord(field))
    {
        // The word is read and stored only when the field has one, so n ends up as the number of
        // words the instruction takes. With two operands the calls must run source first, to store
        // the words in memory order.
        extra = machine.ReadWord(e);
        words[n++] = extra;
    }
    if (reg == 7)
    {
        switch (mode)
        {
        case 2:
        case 3:
            AppendFormat(out, g_PcModeFormats[mode], static_cast<unsigned>(extra));
            break;
        case 6:
        case 7:
            // PC has already passed the extra word when the index is added, hence e + 2. An index
            // of 000010 at 001002 shows as 001014. The inner cast wraps the sum to 16 bits before
            // it is widened for printing.
            AppendFormat(out, g_PcModeFormats[mode],
                         static_cast<unsigned>(static_cast<uint16_t>(extra + e + 2)));
            break;
        default:
            out += g_PcModeFormats[mode];
            break;
        }
        return;
    }
    if (mode >= 6)
        AppendFormat(out, g_RegModeFormats[mode], static_cast<unsigned>(extra), g_RegisterNames[reg]);
    else
        AppendFormat(out, g_RegModeFormats[mode], g_RegisterNames[reg]);
}

// "CL"/"SE" and the flags of bits 3-0, with the whole-set and empty names.
std::string FlagMnemonic(uint16_t instruction, const char* prefix, const char* all, const char* none)
{
    const unsigned flags = instruction & 017;
    // The full and empty sets are taken out first, since they have names of their own rather than
    // a list of letters.
    if (flags == 017)
        return all;
    if (flags == 0)
        return none;
    std::string name = prefix;
    static const char letters[4] = {'N', 'Z', 'V', 'C'};
    // Walks from bit 3 down to bit 0, in the order of the letters. 0000241 has only bit 0 set and
    // becomes CLC; 0000254 has bits 3 and 2 and becomes CLNZ.
    for (int i = 0; i < 4; i++)
        if (flags & (010u >> i))
            name += letters[i];
    return name;
}
} // namespace

// Cuts tagged text into pieces of one colour, in order and without the tags. Text with no tag at
// all, such as a mnemonic, comes back as a single HLC_TEXT run, even when it is empty.
std::vector<HLC_RUN> SplitColourRuns(const std::string& text)
{
    std::vector<HLC_RUN> runs;
    size_t p = text.find(kTag);
    if (p == std::string::npos)
    {
        runs.push_back({HLC_TEXT, text});
        return runs;
    }
    while (p != std::string::npos)
    {
        int colour = HLC_TEXT;
        size_t start = p + kTagLength;
        // Only digits that index g_HlcColors count as a colour. Any other character after the tag
        // stays in the run's text, and the run keeps HLC_TEXT.
        if (start < text.size() && text[start] >= '0' && text[start] <= '5')
        {
            colour = text[start] - '0';
            start++;
        }
        // The run reaches to the next tag or, without one, to the end of the text; p then becomes
        // npos and ends the loop. Two tags in a row give an empty run between them.
        const size_t next = text.find(kTag, p + kTagLength);
        runs.push_back(
            {colour, text.substr(start, next == std::string::npos ? std::string::npos : next - start)});
        p = next;
    }
    return runs;
}

// Gives the plain text for uses without colour. The character after a tag is dropped without a
// look at it, which suits the text made here, where a digit follows each tag.
std::string StripColourTags(const std::string& text)
{
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        if (text.compare(i, kTagLength, kTag) == 0)
        {
            i += kTagLength;
            if (i < text.size())
                i++; // the colour digit
            continue;
        }
        plain += text[i++];
    }
    return plain;
}

// Gives every word from first to last, both included, the same entry, replacing what was there.
// The counter is wider than 16 bits because last may be 0177777: a uint16_t would wrap to 0 and
// the loop would never end.
void CDisassembler::FillOpcodeRange(OpcodeTableEntry* pTable, uint16_t first, uint16_t last,
                                    const char* mnemonic, LengthRule length, NextRule next,
                                    ArgumentRule argument)
{
    for (uint32_t w = first; w <= last; w++)
        pTable[w] = {mnemonic, length, next, argument};
}

// The table is built on the first call. Initialisation of a local static runs once even when
// threads arrive together, and later callers only read, so no lock is needed.
const CDisassembler::OpcodeTableEntry* CDisassembler::SharedTable()
{
    // Made once and never freed; it never changes afterwards.
    static const OpcodeTableEntry* const pShared = []
    {
        auto* pTable = new OpcodeTableEntry[65536];
        constexpr LengthRule L2 = LENGTH_2, L1 = LENGTH_ONE_OPERAND, LL = LENGTH_TWO_OPERANDS;
        // The whole range is filled first, so words in none of the rows below, such as 0000007,
        // are listed as WORD with their value and have no predicted successor. This call has to
        // come before the rows are laid over it.
        FillOpcodeRange(pTable, 0000000, 0177777, "WORD", L2, NEXT_UNPREDICTABLE, ARG_WORD);
        struct Row
        {
            uint16_t first, last;
            const char* mnemonic;
            LengthRule length;
            NextRule next;
            ArgumentRule argument;
        };
        // The ranges do not overlap, so their order is free. The length rule must fit the argument
        // rule: a row whose text prints an operand field needs L1 or LL, or the listing would fall
        // out of step. MARK and SOB use L2 because their low six bits are a number. Traps count as
        // sequential, so that a step over waits at the address after them.
        static const Row rows[] = {
            {0000000, 0000000, "HALT", L2, NEXT_UNPREDICTABLE, ARG_NONE},
            {0000001, 0000001, "WAIT", L2, NEXT_SEQUENTIAL, ARG_NONE},
            {0000002, 0000002, "RTI", L2, NEXT_RTI, ARG_NONE},
            {0000003, 0000003, "BPT", L2, NEXT_SEQUENTIAL, ARG_NONE},
            {0000004, 0000004, "IOT", L2, NEXT_SEQUENTIAL, ARG_NONE},
            {0000005, 0000005, "RESET", L2, NEXT_SEQUENTIAL, ARG_NONE},
            {0000006, 0000006, "RTT", L2, NEXT_RTI, ARG_NONE},
            {0000010, 0000013, "START", L2, NEXT_UNPREDICTABLE, ARG_NONE},
            {0000014, 0000017, "STEP", L2, NEXT_UNPREDICTABLE, ARG_NONE},
            {0000100, 0000177, "JMP", L1, NEXT_JUMP, ARG_OPERAND},
            {0000200, 0000207, "RTS", L2, NEXT_RTS, ARG_RTS},
            {0000240, 0000257, "NOP", L2, NEXT_SEQUENTIAL, ARG_CLEAR_FLAGS},
            {0000260, 0000277, "NOP260", L2, NEXT_SEQUENTIAL, ARG_SET_FLAGS},
            {0000300, 0000377, "SWAB", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0000400, 0000777, "BR", L2, NEXT_BRANCH, ARG_BRANCH},
            {0001000, 0001377, "BNE", L2, NEXT_BRANCH, ARG_BRANCH},
            {0001400, 0001777, "BEQ", L2, NEXT_BRANCH, ARG_BRANCH},
            {0002000, 0002377, "BGE", L2, NEXT_BRANCH, ARG_BRANCH},
            {0002400, 0002777, "BLT", L2, NEXT_BRANCH, ARG_BRANCH},
            {0003000, 0003377, "BGT", L2, NEXT_BRANCH, ARG_BRANCH},
            {0003400, 0003777, "BLE", L2, NEXT_BRANCH, ARG_BRANCH},
            {0004000, 0004777, "JSR", L1, NEXT_JUMP, ARG_JSR},
            {0005000, 0005077, "CLR", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0005100, 0005177, "COM", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0005200, 0005277, "INC", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0005300, 0005377, "DEC", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0005400, 0005477, "NEG", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0005500, 0005577, "ADC", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0005600, 0005677, "SBC", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0005700, 0005777, "TST", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0006000, 0006077, "ROR", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0006100, 0006177, "ROL", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0006200, 0006277, "ASR", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0006300, 0006377, "ASL", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0006400, 0006477, "MARK", L2, NEXT_MARK, ARG_MARK},
            {0006500, 0006577, "MFPI", L1, NEXT_UNPREDICTABLE, ARG_OPERAND},
            {0006600, 0006677, "MTPI", L1, NEXT_UNPREDICTABLE, ARG_OPERAND},
            {0006700, 0006777, "SXT", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0010000, 0017777, "MOV", LL, NEXT_SEQUENTIAL, ARG_TWO_OPERANDS},
            {0020000, 0027777, "CMP", LL, NEXT_SEQUENTIAL, ARG_COMPARE},
            {0030000, 0037777, "BIT", LL, NEXT_SEQUENTIAL, ARG_TWO_OPERANDS},
            {0040000, 0047777, "BIC", LL, NEXT_SEQUENTIAL, ARG_TWO_OPERANDS},
            {0050000, 0057777, "BIS", LL, NEXT_SEQUENTIAL, ARG_TWO_OPERANDS},
            {0060000, 0067777, "ADD", LL, NEXT_SEQUENTIAL, ARG_TWO_OPERANDS},
            {0070000, 0070777, "MUL", L1, NEXT_SEQUENTIAL, ARG_OPERAND_REGISTER},
            {0071000, 0071777, "DIV", L1, NEXT_SEQUENTIAL, ARG_OPERAND_REGISTER},
            {0072000, 0072777, "ASH", L1, NEXT_SEQUENTIAL, ARG_OPERAND_REGISTER},
            {0073000, 0073777, "ASHC", L1, NEXT_SEQUENTIAL, ARG_OPERAND_REGISTER},
            {0074000, 0074777, "XOR", L1, NEXT_SEQUENTIAL, ARG_REGISTER_OPERAND},
            {0075000, 0075007, "FADD", L2, NEXT_SEQUENTIAL, ARG_REGISTER},
            {0075010, 0075017, "FSUB", L2, NEXT_SEQUENTIAL, ARG_REGISTER},
            {0075020, 0075027, "FMUL", L2, NEXT_SEQUENTIAL, ARG_REGISTER},
            {0075030, 0075037, "FDIV", L2, NEXT_SEQUENTIAL, ARG_REGISTER},
            {0077000, 0077777, "SOB", L2, NEXT_SOB, ARG_SOB},
            {0100000, 0100377, "BPL", L2, NEXT_BRANCH, ARG_BRANCH},
            {0100400, 0100777, "BMI", L2, NEXT_BRANCH, ARG_BRANCH},
            {0101000, 0101377, "BHI", L2, NEXT_BRANCH, ARG_BRANCH},
            {0101400, 0101777, "BLOS", L2, NEXT_BRANCH, ARG_BRANCH},
            {0102000, 0102377, "BVC", L2, NEXT_BRANCH, ARG_BRANCH},
            {0102400, 0102777, "BVS", L2, NEXT_BRANCH, ARG_BRANCH},
            {0103000, 0103377, "BCC", L2, NEXT_BRANCH, ARG_BCC},
            {0103400, 0103777, "BCS", L2, NEXT_BRANCH, ARG_BCS},
            {0104000, 0104377, "EMT", L2, NEXT_SEQUENTIAL, ARG_TRAP_CODE},
            {0104400, 0104777, "TRAP", L2, NEXT_SEQUENTIAL, ARG_TRAP_CODE},
            {0105000, 0105077, "CLRB", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0105100, 0105177, "COMB", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0105200, 0105277, "INCB", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0105300, 0105377, "DECB", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0105400, 0105477, "NEGB", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0105500, 0105577, "ADCB", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0105600, 0105677, "SBCB", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0105700, 0105777, "TSTB", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0106000, 0106077, "RORB", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0106100, 0106177, "ROLB", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0106200, 0106277, "ASRB", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0106300, 0106377, "ASLB", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0106400, 0106477, "MTPS", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0106500, 0106577, "MFPD", L1, NEXT_UNPREDICTABLE, ARG_OPERAND},
            {0106600, 0106677, "MTPD", L1, NEXT_UNPREDICTABLE, ARG_OPERAND},
            {0106700, 0106777, "MFPS", L1, NEXT_SEQUENTIAL, ARG_OPERAND},
            {0110000, 0117777, "MOVB", LL, NEXT_SEQUENTIAL, ARG_TWO_OPERANDS},
            {0120000, 0127777, "CMPB", LL, NEXT_SEQUENTIAL, ARG_COMPARE},
            {0130000, 0137777, "BITB", LL, NEXT_SEQUENTIAL, ARG_TWO_OPERANDS},
            {0140000, 0147777, "BICB", LL, NEXT_SEQUENTIAL, ARG_TWO_OPERANDS},
            {0150000, 0157777, "BISB", LL, NEXT_SEQUENTIAL, ARG_TWO_OPERANDS},
            {0160000, 0167777, "SUB", LL, NEXT_SEQUENTIAL, ARG_TWO_OPERANDS},
        };
        for (const Row& r : rows)
            FillOpcodeRange(pTable, r.first, r.last, r.mnemonic, r.length, r.next, r.argument);
        // The words this processor does not carry out (MUL, DIV, FADD and the
        // like keep their names in the listing) trap through 010 when executed,
        // so the address after them is never where a step over would wait.
        // Asking the processor's own decode ranges keeps the two from disagreeing.
        for (uint32_t w = 0; w < 65536; w++)
            if (std::strcmp(CpuInstructionName(static_cast<uint16_t>(w)), "reserved") == 0)
                pTable[w].next = NEXT_UNPREDICTABLE;
        return pTable;
    }();
    return pShared;
}

// Gives the length in bytes, 2, 4 or 6, from the instruction word alone. Each HasExtraWord result
// counts as 0 or 1: 012737 has source field 027 and destination field 037, both with a word of
// their own, so it is 6 bytes long.
int CDisassembler::GetInstructionLength(uint16_t instruction) const
{
    switch (SharedTable()[instruction].length)
    {
    case LENGTH_ONE_OPERAND:
        return 2 + 2 * HasExtraWord(instruction & 077);
    case LENGTH_TWO_OPERANDS:
        return 2 + 2 * HasExtraWord((instruction >> 6) & 077) + 2 * HasExtraWord(instruction & 077);
    default:
        return 2;
    }
}

// Works out where execution goes after the instruction at address, by reading only: nothing is
// popped, incremented or decremented. On false, next has still been written, with the address
// after the instruction, and must not be taken as a prediction.
bool CDisassembler::PredictNextPC(CMachineReader& machine, uint16_t address, uint16_t& next) const
{
    const uint16_t instruction = machine.ReadWord(address);
    next = static_cast<uint16_t>(address + GetInstructionLength(instruction));
    // A register's value as the instruction sees it: PC is the address after
    // the instruction word (the argument, not whatever PC the processor
    // holds, so the answer is about the instruction asked about).
    const auto reg = [&](unsigned r) -> uint16_t
    { return r == 7 ? static_cast<uint16_t>(address + 2) : machine.ReadRegister(static_cast<int>(r)); };
    switch (SharedTable()[instruction].next)
    {
    case NEXT_SEQUENTIAL:
        return true;
    // RTI and RTT take the new PC from the top of the stack, so the word under SP is the answer.
    case NEXT_RTI:
        next = machine.ReadWord(machine.ReadRegister(6));
        return true;
    // RTS jumps to the value in its register and then reloads that register from the stack. With
    // PC as the register the reload itself decides, so the stack top is the target.
    case NEXT_RTS:
    {
        const unsigned r = instruction & 7;
        next = r == 7 ? machine.ReadWord(machine.ReadRegister(6)) : machine.ReadRegister(static_cast<int>(r));
        return true;
    }
    // Serves JMP and JSR alike, as both keep the destination in the low six bits. The result is
    // the operand's address, not the word stored there, so the deferred modes 3, 5 and 7 read
    // memory once for it.
    case NEXT_JUMP:
    {
        const unsigned mode = (instruction >> 3) & 7, r = instruction & 7;
        const uint16_t value = reg(r);
        switch (mode)
        {
        // A register has no address to jump to, so mode 0 gives no prediction.
        case 0:
            return false;
        case 1:
        // Mode 2 increments the register only after using it, so its present value is the target,
        // as in mode 1.
        case 2:
            next = value;
            break;
        case 3:
            next = machine.ReadWord(value);
            break;
        // Modes 4 and 5 decrement before use, by a whole word, so the register's present value is
        // 2 too high.
        case 4:
            next = static_cast<uint16_t>(value - 2);
            break;
        case 5:
            next = machine.ReadWord(static_cast<uint16_t>(value - 2));
            break;
        case 6:
        case 7:
        {
            // The index word moves PC on by two more before it is added.
            const uint16_t index = machine.ReadWord(static_cast<uint16_t>(address + 2));
            // For 000167 at 001000 with index 000010, value is 001002 and the target 001002 + 2 +
            // 010 = 001014, the same address AppendOperand prints.
            const uint16_t target = static_cast<uint16_t>(index + value + (r == 7 ? 2 : 0));
            next = mode == 6 ? target : machine.ReadWord(target);
            break;
        }
        }
        return true;
    }
    // MARK continues at the address held in R5, read here before the instruction reloads that
    // register.
    case NEXT_MARK:
        next = machine.ReadRegister(5);
        return true;
    case NEXT_SOB:
    {
        const unsigned r = (instruction >> 6) & 7;
        // SOB decrements first and branches while the result is not zero, so only a present value
        // of 1 falls through. A value of 0 wraps to 0177777 and the branch is taken.
        next = reg(r) == 1 ? static_cast<uint16_t>(address + 2) : SobTarget(address, instruction);
        return true;
    }
    case NEXT_BRANCH:
        // The flags are those of this moment, so the answer holds only if nothing changes the PSW
        // before the branch runs.
        next = BranchTaken(instruction, machine.ReadPSW()) ? BranchTarget(address, instruction)
                                                           : static_cast<uint16_t>(address + 2);
        return true;
    default:
        return false;
    }
}

// For listing line after line: it remembers whether the instruction just shown was a compare, so
// that a BCC or BCS right after it gets its unsigned-comparison name. Calls must follow the
// listing order; a caller that jumps about should pass afterCompare to the other overload.
int CDisassembler::Disassemble(CMachineReader& machine, uint16_t address, std::string& mnemonic,
                               std::string& arguments, uint16_t words[3])
{
    const bool afterCompare = m_bCmpFlag;
    const int n = Disassemble(machine, address, afterCompare, mnemonic, arguments, words);
    // Set from this instruction for the next call, and cleared by anything but CMP or CMPB. It
    // relies on words[0], which the other overload always fills.
    m_bCmpFlag = SharedTable()[words[0]].argument == ARG_COMPARE;
    return n;
}

// Writes the texts and returns the number of words used, 1 to 3. Only that many entries of words
// are written; the rest keep their old contents. The count is half of what GetInstructionLength
// gives, as both go by HasExtraWord.
int CDisassembler::Disassemble(CMachineReader& machine, uint16_t address, bool afterCompare,
                               std::string& mnemonic, std::string& arguments, uint16_t words[3])
{
    const uint16_t instruction = machine.ReadWord(address);
    const OpcodeTableEntry& entry = SharedTable()[instruction];
    words[0] = instruction;
    int n = 1;
    mnemonic = entry.mnemonic;
    arguments.clear();
    // Where the first extra word would lie; it wraps to 0 after 0177776.
    const uint16_t e = static_cast<uint16_t>(address + 2);
    switch (entry.argument)
    {
    case ARG_NONE:
        break;
    case ARG_WORD:
        AppendFormat(arguments, g_AddressFormat, static_cast<unsigned>(instruction));
        break;
    // The table holds one name for the whole range, so the real mnemonic is made here from the
    // flag bits.
    case ARG_CLEAR_FLAGS:
        mnemonic = FlagMnemonic(instruction, "CL", "CCC", "NOP");
        break;
    case ARG_SET_FLAGS:
        mnemonic = FlagMnemonic(instruction, "SE", "SCC", "NOP260");
        break;
    case ARG_RTS:
        // RTS through PC is listed as RETURN with no argument, the counterpart of CALL below.
        if ((instruction & 7) == 7)
            mnemonic = "RETURN";
        else
            arguments = g_RegisterNames[instruction & 7];
        break;
    case ARG_REGISTER:
        arguments = g_RegisterNames[instruction & 7];
        break;
    case ARG_OPERAND:
        AppendOperand(arguments, machine, instruction & 077, e, words, n);
        break;
    case ARG_MARK:
        AppendFormat(arguments, g_NumberFormat, static_cast<unsigned>(instruction & 077));
        break;
    case ARG_TRAP_CODE:
        AppendFormat(arguments, g_NumberFormat, static_cast<unsigned>(instruction & 0377));
        break;
    case ARG_BCC:
    case ARG_BCS:
        // After a compare, carry clear means unsigned higher or same and carry set means lower,
        // which the new names say. The fall-through then adds the target, which is the same under
        // either name.
        if (afterCompare)
            mnemonic = entry.argument == ARG_BCC ? "BHIS" : "BLO";
        [[fallthrough]];
    case ARG_BRANCH:
        AppendFormat(arguments, g_AddressFormat, static_cast<unsigned>(BranchTarget(address, instruction)));
        break;
    case ARG_JSR:
    {
        const unsigned link = (instruction >> 6) & 7;
        // With PC as the link register the instruction is a plain subroutine call, so CALL shows
        // just the destination. Any other link register is printed in front of it.
        if (link == 7)
            mnemonic = "CALL";
        else
        {
            arguments = g_RegisterNames[link];
            arguments += g_OperandSeparator;
        }
        AppendOperand(arguments, machine, instruction & 077, e, words, n);
        break;
    }
    // These are written operand first, register second, although the register sits in the higher
    // bits. XOR, in the next case, has the same bit layout but the opposite order.
    case ARG_OPERAND_REGISTER:
        AppendOperand(arguments, machine, instruction & 077, e, words, n);
        arguments += g_OperandSeparator;
        arguments += g_RegisterNames[(instruction >> 6) & 7];
        break;
    case ARG_REGISTER_OPERAND:
        arguments = g_RegisterNames[(instruction >> 6) & 7];
        arguments += g_OperandSeparator;
        AppendOperand(arguments, machine, instruction & 077, e, words, n);
        break;
    case ARG_SOB:
        arguments = g_RegisterNames[(instruction >> 6) & 7];
        arguments += g_OperandSeparator;
        AppendFormat(arguments, g_AddressFormat, static_cast<unsigned>(SobTarget(address, instruction)));
        break;
    case ARG_TWO_OPERANDS:
    case ARG_COMPARE:
    {
        const unsigned source = (instruction >> 6) & 077;
        AppendOperand(arguments, machine, source, e, words, n);
        arguments += g_OperandSeparator;
        // The destination's extra word follows the source's, when there is one. For 012737 000005
        // 001000 at 000100, the source word is at 000102 and the destination word at 000104,
        // giving #5,@#1000 and three words. Were the shift left out, both operands would show the
        // first word.
        AppendOperand(arguments, machine, instruction & 077,
                      static_cast<uint16_t>(e + (HasExtraWord(source) ? 2 : 0)), words, n);
        break;
    }
    }
    return n;
}
