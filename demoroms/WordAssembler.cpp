/*
 * Builds PDP-11 machine code in two steps, so that a label can be used before its address is
 * known. Instruction calls append words to one list and, where a label is involved, note the
 * word's index and the kind of patch it needs. Bind gives a label the address at the current end
 * of that list. Finish then walks the notes and patches a copy of the words.
 */
#include "demoroms/WordAssembler.h"

ASM_OPERAND R(int n)
{
    return {static_cast<uint16_t>(n & 7)};
}

ASM_OPERAND Deferred(int n)
{
    return {static_cast<uint16_t>(010 | (n & 7))};
}

ASM_OPERAND AutoInc(int n)
{
    return {static_cast<uint16_t>(020 | (n & 7))};
}

ASM_OPERAND AutoDec(int n)
{
    return {static_cast<uint16_t>(040 | (n & 7))};
}

ASM_OPERAND Imm(uint16_t value)
{
    // 027 is autoincrement through PC: the operand is the word after the instruction, and fetching
    // it steps PC past it.
    return {027, true, value};
}

ASM_OPERAND ImmLabel(int label)
{
    return {027, true, 0, label};
}

ASM_OPERAND Abs(uint16_t address)
{
    return {037, true, address};
}

ASM_OPERAND AbsLabel(int label)
{
    return {037, true, 0, label};
}

ASM_OPERAND Indexed(int n, uint16_t offset)
{
    return {static_cast<uint16_t>(060 | (n & 7)), true, offset};
}

ASM_OPERAND IndexedLabel(int n, int label)
{
    return {static_cast<uint16_t>(060 | (n & 7)), true, 0, label};
}

int CWordAssembler::NewLabel()
{
    m_Labels.push_back(-1);
    return static_cast<int>(m_Labels.size()) - 1;
}

void CWordAssembler::Bind(int label)
{
    m_Labels.at(label) = Here();
}

void CWordAssembler::Operand(const ASM_OPERAND& operand)
{
    if (!operand.bHasWord)
        return;
    if (operand.nLabel >= 0)
        m_Fixups.push_back({m_Words.size(), operand.nLabel, FIXUP_ADDRESS});
    m_Words.push_back(operand.nWord);
}

void CWordAssembler::Double(uint16_t opcode, const ASM_OPERAND& src, const ASM_OPERAND& dst)
{
    // MOV #5, R0 gives 010000 | 02700 | 0 = 012700, with 5 in the next word. The source's extra
    // word has to come before the destination's, the order in which the processor fetches them.
    m_Words.push_back(static_cast<uint16_t>(opcode | (src.nBits << 6) | dst.nBits));
    Operand(src);
    Operand(dst);
}

void CWordAssembler::Single(uint16_t opcode, const ASM_OPERAND& dst)
{
    m_Words.push_back(static_cast<uint16_t>(opcode | dst.nBits));
    Operand(dst);
}

void CWordAssembler::Branch(uint16_t opcode, int label)
{
    m_Fixups.push_back({m_Words.size(), label, FIXUP_BRANCH});
    m_Words.push_back(opcode);
}

void CWordAssembler::Sob(int reg, int label)
{
    m_Fixups.push_back({m_Words.size(), label, FIXUP_SOB});
    m_Words.push_back(static_cast<uint16_t>(077000 | ((reg & 7) << 6)));
}

void CWordAssembler::Text(const std::string& text)
{
    std::string bytes = text;
    bytes.push_back('\0');
    // "AB" with its zero byte is three bytes, so a fourth is added and the loop can read pairs.
    // The first of a pair goes in the low byte.
    if (bytes.size() % 2)
        bytes.push_back('\0');
    for (size_t i = 0; i < bytes.size(); i += 2)
        m_Words.push_back(static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) |
                                                (static_cast<uint8_t>(bytes[i + 1]) << 8)));
}

std::vector<uint16_t> CWordAssembler::Finish() const
{
    std::vector<uint16_t> words = m_Words;
    for (const FIXUP& fixup : m_Fixups)
    {
        const int32_t target = m_Labels.at(fixup.nLabel);
        if (target < 0)
            throw std::logic_error("a label is never bound");
        // A branch counts in words from the word after it.
        const int32_t next = m_nOrigin + 2 * static_cast<int32_t>(fixup.nIndex) + 2;
        switch (fixup.kind)
        {
        case FIXUP_ADDRESS:
            words[fixup.nIndex] = static_cast<uint16_t>(target);
            break;
        case FIXUP_BRANCH:
        {
            // A branch to itself has target = next - 2, so the offset is -1 and the low byte
            // becomes 0377.
            const int32_t offset = (target - next) / 2;
            if (offset < -128 || offset > 127)
                throw std::logic_error("a branch does not reach its label");
            words[fixup.nIndex] |= static_cast<uint16_t>(offset & 0377);
            break;
        }
        case FIXUP_SOB:
        {
            // SOB can only go back: its six bits are a count of words subtracted from PC, so a
            // label beyond the next word gives a negative offset and throws.
            const int32_t offset = (next - target) / 2;
            if (offset < 0 || offset > 077)
                throw std::logic_error("a SOB does not reach its label");
            words[fixup.nIndex] |= static_cast<uint16_t>(offset);
            break;
        }
        }
    }
    return words;
}
