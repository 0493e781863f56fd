#pragma once
// A small assembler of PDP-11 words for the demo ROMs: the instructions those
// programs use, written as calls, with labels for branches and addresses. The
// words are placed from an origin address; Finish resolves every label.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// An operand: its six mode-and-register bits and, for the modes that have
// one, the word after the instruction (a value or a label's address).
struct ASM_OPERAND
{
    uint16_t nBits = 0;
    bool bHasWord = false;
    uint16_t nWord = 0;
    int nLabel = -1; // the word is this label's address
};

// Rn, (Rn), (Rn)+, -(Rn), #value, #label, @#address, @#label, X(Rn), label(Rn).
ASM_OPERAND R(int n);
ASM_OPERAND Deferred(int n);
ASM_OPERAND AutoInc(int n);
ASM_OPERAND AutoDec(int n);
ASM_OPERAND Imm(uint16_t value);
ASM_OPERAND ImmLabel(int label);
ASM_OPERAND Abs(uint16_t address);
ASM_OPERAND AbsLabel(int label);
ASM_OPERAND Indexed(int n, uint16_t offset);
ASM_OPERAND IndexedLabel(int n, int label);

constexpr int SP = 6;
constexpr int PC = 7;

class CWordAssembler
{
public:
    explicit CWordAssembler(uint16_t origin) : m_nOrigin(origin) {}

    int NewLabel();
    // The label stands for the address of the next word.
    void Bind(int label);
    uint16_t Here() const { return static_cast<uint16_t>(m_nOrigin + 2 * m_Words.size()); }

    // Two-operand instructions (octal opcode in the top four bits: 01 MOV, 011
    // MOVB, 02 CMP, 03 BIT, 04 BIC, 05 BIS, 06 ADD, 016 SUB) and one-operand
    // ones (the opcode with its low six bits clear: 0050 CLR, 0052 INC, ...).
    void Double(uint16_t opcode, const ASM_OPERAND& src, const ASM_OPERAND& dst);
    void Single(uint16_t opcode, const ASM_OPERAND& dst);
    void Mov(const ASM_OPERAND& src, const ASM_OPERAND& dst) { Double(010000, src, dst); }
    void Movb(const ASM_OPERAND& src, const ASM_OPERAND& dst) { Double(0110000, src, dst); }
    void Cmp(const ASM_OPERAND& src, const ASM_OPERAND& dst) { Double(020000, src, dst); }
    void Bic(const ASM_OPERAND& src, const ASM_OPERAND& dst) { Double(040000, src, dst); }
    void Add(const ASM_OPERAND& src, const ASM_OPERAND& dst) { Double(060000, src, dst); }
    void Sub(const ASM_OPERAND& src, const ASM_OPERAND& dst) { Double(0160000, src, dst); }
    void Clr(const ASM_OPERAND& dst) { Single(005000, dst); }
    void Inc(const ASM_OPERAND& dst) { Single(005200, dst); }
    void Dec(const ASM_OPERAND& dst) { Single(005300, dst); }
    void Tst(const ASM_OPERAND& dst) { Single(005700, dst); }
    void Tstb(const ASM_OPERAND& dst) { Single(0105700, dst); }
    void Asl(const ASM_OPERAND& dst) { Single(006300, dst); }
    void Mtps(const ASM_OPERAND& src) { Single(0106400, src); }
    void Jmp(const ASM_OPERAND& dst) { Single(000100, dst); }
    // JSR PC, dst and RTS PC.
    void Call(const ASM_OPERAND& dst) { Single(004700, dst); }
    void Return() { Word(000207); }
    void Rti() { Word(000002); }

    // Branches (0400 BR, 01000 BNE, 01400 BEQ, 0100000 BPL, 0103000 BCC
    // (BHIS), 0103400 BCS (BLO)) and SOB, to a label.
    void Branch(uint16_t opcode, int label);
    void Br(int label) { Branch(000400, label); }
    void Bne(int label) { Branch(001000, label); }
    void Beq(int label) { Branch(001400, label); }
    void Bpl(int label) { Branch(0100000, label); }
    void Bhis(int label) { Branch(0103000, label); }
    void Blo(int label) { Branch(0103400, label); }
    void Sob(int reg, int label);

    // Data.
    void Word(uint16_t value) { m_Words.push_back(value); }
    void Words(const std::vector<uint16_t>& words)
    {
        m_Words.insert(m_Words.end(), words.begin(), words.end());
    }
    // The characters and a zero byte, padded to a whole word.
    void Text(const std::string& text);

    // The words with every label in place; throws std::logic_error for a label
    // never bound or a branch that does not reach.
    std::vector<uint16_t> Finish() const;

private:
    enum FIXUP_KIND
    {
        FIXUP_ADDRESS,
        FIXUP_BRANCH,
        FIXUP_SOB
    };
    struct FIXUP
    {
        size_t nIndex;
        int nLabel;
        FIXUP_KIND kind;
    };
    void Operand(const ASM_OPERAND& operand);

    uint16_t m_nOrigin;
    std::vector<uint16_t> m_Words;
    std::vector<int32_t> m_Labels; // the address of each label, -1 while unbound
    std::vector<FIXUP> m_Fixups;
};
