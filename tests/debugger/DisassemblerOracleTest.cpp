// The disassembler against an independent one: simh's pdp11 examines every
// instruction word in its symbolic form. Each word sits in a slot of three
// words followed by two operand words (000054 and 000056, which no
// instruction uses); where simh's next line starts in the slot gives its
// length, and its text, once the differences of spelling below are
// normalised, must be ours.
#include "qxdebug/Disassembler.h"
#include "support/BoardFixture.h"
#include "support/OutsideTools.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

using namespace qxtest;

namespace
{
constexpr uint16_t kOperand1 = 000054, kOperand2 = 000056;
constexpr uint32_t kSlotsPerBatch = 8000; // 48000 bytes, clear of the I/O page

class SlotMachine : public CMachineReader
{
public:
    uint16_t ReadWord(uint16_t address) override
    {
        const uint16_t offset = static_cast<uint16_t>((address - m_Base) & 0177776);
        return offset == 0 ? m_Word : offset == 2 ? kOperand1 : offset == 4 ? kOperand2 : 0;
    }
    uint16_t ReadRegister(int) override { return 0; }
    uint16_t ReadPSW() override { return 0; }
    uint16_t m_Base = 0, m_Word = 0;
};

// Leading zeros off every octal number.
std::string StripLeadingZeros(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size();)
    {
        if (std::isdigit(static_cast<unsigned char>(s[i])) &&
            (i == 0 || !std::isalnum(static_cast<unsigned char>(s[i - 1]))))
        {
            size_t j = i;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                j++;
            size_t k = i;
            while (k + 1 < j && s[k] == '0')
                k++;
            out.append(s, k, j - k);
            i = j;
        }
        else
            out += s[i++];
    }
    return out;
}

// Our line in simh's spelling: JSR PC and RTS PC for CALL and RETURN, one
// mnemonic per flag for the condition-code instructions.
std::string Normalise(const std::string& mnemonic, const std::string& arguments)
{
    std::string name = mnemonic, args = StripColourTags(arguments);
    if (name == "CALL")
    {
        name = "JSR";
        args = "PC," + args;
    }
    else if (name == "RETURN")
    {
        name = "RTS";
        args = "PC";
    }
    else if (name == "NOP260")
        name = "NOP";
    else if ((name.rfind("CL", 0) == 0 || name.rfind("SE", 0) == 0) && name.size() > 2 && name != "CLR" &&
             name != "CLRB" && name != "SEC" && name != "SEN" && name != "SEZ" && name != "SEV")
    {
        std::string split;
        for (size_t i = 2; i < name.size(); i++)
            split += (split.empty() ? "" : " ") + name.substr(0, 2) + name[i];
        name = split;
    }
    return args.empty() ? name : name + " " + StripLeadingZeros(args);
}
} // namespace

TEST(DisassemblerOracle, EveryInstructionWordAgreesWithSimh)
{
    if (!HaveTools("pdp11"))
        GTEST_SKIP() << "simh's pdp11 is not installed";
    CTempFolder dir;
    const std::string script = (dir / "words.sim").string();
    {
        std::ofstream f(script);
        f << std::oct << "set cpu 11/03\nset cpu 64K\n";
        for (uint32_t first = 0; first < 65536; first += kSlotsPerBatch)
        {
            f << "echo @@batch " << first << "\n";
            for (uint32_t w = first; w < first + kSlotsPerBatch && w < 65536; w++)
            {
                const uint32_t a = 6 * (w - first);
                f << "dep " << a << " " << w << "\ndep " << a + 2 << " " << kOperand1 << "\ndep " << a + 4
                  << " " << kOperand2 << "\n";
            }
            for (uint32_t w = first; w < first + kSlotsPerBatch && w < 65536; w++)
            {
                const uint32_t a = 6 * (w - first);
                f << "e -m " << a << "-" << a + 4 << "\n";
            }
        }
        f << "q\n";
    }
    // simh's lines by word: the text at the slot's start, the next line's offset.
    std::vector<std::string> text(65536);
    std::vector<int> length(65536, 6);
    std::istringstream lines(RunPdp11(script).output);
    uint32_t batch = 0;
    bool inBatch = false;
    for (std::string row; std::getline(lines, row);)
    {
        const char* line = row.c_str();
        unsigned first, address;
        if (std::sscanf(line, "@@batch %o", &first) == 1)
        {
            batch = first;
            inBatch = true;
            continue;
        }
        const char* tab = std::strchr(line, '\t');
        if (!inBatch || !tab || std::sscanf(line, "%o:", &address) != 1)
            continue;
        const uint32_t w = batch + address / 6;
        if (w >= 65536)
            continue;
        std::string s(tab + 1);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
            s.pop_back();
        if (address % 6 == 0)
            text[w] = s;
        else if (length[w] == 6)
            length[w] = static_cast<int>(address % 6);
    }
    ASSERT_FALSE(text[0].empty()) << "pdp11 gave no output";

    CDisassembler d;
    SlotMachine m;
    int compared = 0, failures = 0;
    for (uint32_t w = 0; w < 65536 && failures < 20; w++)
    {
        const uint16_t word = static_cast<uint16_t>(w);
        const std::string ours = d.Entry(word).mnemonic;
        // Words we show as data, and START/STEP, which simh shows as numbers.
        if (ours == "WORD" || ours == "START" || ours == "STEP")
            continue;
        // simh's own table names these two "CLN CLZ CLC" and "SEN SEZ SEC".
        if (word == 000256 || word == 000276)
            continue;
        m.m_Word = word;
        m.m_Base = static_cast<uint16_t>(6 * (w % kSlotsPerBatch));
        std::string mnemonic, arguments;
        uint16_t words[3];
        d.Disassemble(m, m.m_Base, false, mnemonic, arguments, words);
        const std::string normal = Normalise(mnemonic, arguments);
        const bool ok = d.GetInstructionLength(word) == length[w] && normal == text[w];
        EXPECT_TRUE(ok) << std::oct << w << ": ours \"" << normal << "\" length "
                        << d.GetInstructionLength(word) << ", simh \"" << text[w] << "\" length "
                        << length[w];
        failures += !ok;
        compared++;
    }
    EXPECT_GT(compared, 50000);
}
