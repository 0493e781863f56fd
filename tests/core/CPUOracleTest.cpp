// The processor against an independent PDP-11: simh's pdp11 set up as an
// 11/03 (no EIS, no FIS). Each program runs on our processor and in simh from
// the same memory image, registers and PSW, and the two must end with the
// same R0-R7, PSW low byte (T aside) and memory.
//
// Only instructions and states that both processors define are used. Left out,
// because this processor does them differently on purpose:
//   - HALT (enters HALT mode here); a HALT ends each program in simh only, and
//     our run stops when PC reaches it;
//   - START and STEP (000010-000017; reserved instructions in simh), WAIT,
//     RESET (also resets the board's devices and the timer here);
//   - MTPS with T set in its operand (here MTPS always clears T);
//   - the internal registers 0177700-0177712 and the rest of the I/O page;
//   - the PSW high byte (HALT-mode state here);
//   - timing: simh counts no cycles, so the cycle tables are not compared.
#include "support/BoardFixture.h"
#include "support/FlatBus.h"
#include "support/OutsideTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace qxtest;

namespace
{
// Memory image shared by every program, 0-02777:
//   0-0237     trap vectors (4, 010, 014, 020, 030, 034 to the handlers, PSW 0340)
//   0240-0277  a counter per vector, incremented by its handler
//   0300-0437  the handlers: count, then RTI; the 014 handler also clears T
//              in the saved PSW so a trace trap is taken once
//   0440-0777  stack, SP 0700 at the start
//   01000-     the program, ended by a HALT
//   02000-02077 pointer table for the deferred modes (addresses in the value area)
//   02100-02777 value area
constexpr uint16_t kProgram = 01000;
constexpr uint16_t kProgramLimit = 02000;
constexpr uint16_t kPointers = 02000;
constexpr int kPointerCount = 32;
constexpr uint16_t kValues = 02100;
constexpr uint16_t kImageEnd = 03000;
constexpr uint16_t kStack = 0700;
constexpr int kStepLimit = 400000;
// simh's 11/03 has a line clock that cannot be switched off; its interrupt
// (priority 6) stays masked because every PSW keeps bits 6 and 7 set.
constexpr uint16_t kPriority = 0340;

struct Case
{
    Case() = default;
    Case(std::string n, std::vector<uint16_t> words, std::map<uint16_t, uint16_t> d = {},
         std::array<uint16_t, 6> regs = {}, uint16_t p = kPriority, uint16_t s = kStack)
        : name(std::move(n)), code(std::move(words)), data(std::move(d)), r(regs), psw(p), sp(s)
    {
    }
    std::string name;
    std::vector<uint16_t> code;        // at kProgram; a HALT follows
    std::map<uint16_t, uint16_t> data; // further words of the image
    std::array<uint16_t, 6> r = {};    // R0-R5
    uint16_t psw = kPriority;
    uint16_t sp = kStack;
};

struct Outcome
{
    bool complete = false; // reached the final HALT
    std::array<uint16_t, 8> r = {};
    uint16_t psw = 0;
    std::vector<uint16_t> memory; // words 0-02776
    uint64_t cycles = 0;          // ours only: as the frame loop counts them
};

std::vector<uint16_t> Image(const Case& c)
{
    std::vector<uint16_t> image(kImageEnd / 2, 0);
    auto put = [&](uint16_t address, uint16_t value) { image[address / 2] = value; };
    const uint16_t vectors[] = {04, 010, 014, 020, 030, 034};
    uint16_t handler = 0300;
    for (uint16_t v : vectors)
    {
        put(v, handler);
        put(static_cast<uint16_t>(v + 2), kPriority);
        std::vector<uint16_t> body = {005237, static_cast<uint16_t>(0240 + v)}; // INC @#counter
        if (v == 014)
            body.insert(body.end(), {042766, 020, 2}); // BIC #20, 2(SP)
        body.push_back(000002);                        // RTI
        for (size_t i = 0; i < body.size(); i++)
            put(static_cast<uint16_t>(handler + 2 * i), body[i]);
        handler += 020;
    }
    uint16_t a = kProgram;
    for (uint16_t w : c.code)
    {
        put(a, w);
        a += 2;
    }
    put(a, 0); // HALT
    for (const auto& [address, value] : c.data)
        put(address, value);
    return image;
}

uint16_t HaltAddress(const Case& c)
{
    return static_cast<uint16_t>(kProgram + 2 * c.code.size());
}

// Our processor on the flat bus, as simh's on its 64 KB: with direct pages,
// as on a board, or with every access through the bus; one instruction at a
// time, or in stretches where nothing is pending, as the frame loop runs it
// (the final HALT a hook address, before which a stretch stops).
Outcome RunOurs(const Case& c, bool direct, bool stretches = false)
{
    FlatMachine m(direct);
    m.Load(0, Image(c));
    // Nothing may change outside the image.
    std::vector<uint16_t> outside;
    for (uint32_t a = kImageEnd; a < 0100000; a += 2)
        outside.push_back(m.Word(static_cast<uint16_t>(a)));

    CCPU& cpu = m.cpu;
    for (int i = 0; i < 6; i++)
        cpu.m_R[i] = c.r[i];
    cpu.m_R[6] = c.sp;
    cpu.m_R[7] = kProgram;
    cpu.m_nPSW = c.psw;
    const uint16_t end = HaltAddress(c);
    Outcome out;
    if (stretches)
        cpu.SetHookAddresses({end});
    for (int n = 0; n < kStepLimit && cpu.m_R[7] != end; n++)
    {
        if (stretches && cpu.CanRunStretch())
        {
            try
            {
                out.cycles += static_cast<uint64_t>(cpu.RunStretch(1 << 30));
            }
            catch (const CExceptionHalt&)
            {
                out.cycles += static_cast<uint64_t>(cpu.m_nStretchDone) + 16;
                cpu.BusError();
            }
        }
        else
            out.cycles += m.Step() ? 16 : static_cast<uint64_t>(std::max(cpu.m_nCycles, 16));
    }
    out.complete = cpu.m_R[7] == end;
    for (int i = 0; i < 8; i++)
        out.r[i] = cpu.m_R[i];
    // simh reports the PC after the HALT it stopped at.
    out.r[7] = static_cast<uint16_t>(out.r[7] + 2);
    out.psw = cpu.m_nPSW;
    for (uint16_t a = 0; a < kImageEnd; a += 2)
        out.memory.push_back(m.Word(a));
    size_t i = 0;
    for (uint32_t a = kImageEnd; a < 0100000; a += 2, i++)
        EXPECT_EQ(m.Word(static_cast<uint16_t>(a)), outside[i])
            << c.name << ": our run wrote outside its image at " << std::oct << a;
    return out;
}

bool SimhInstalled()
{
    return HaveTools("pdp11");
}

// All cases in one simh process: each starts from its full image (the area is
// cleared first, as simh's memory carries over from the case before).
std::vector<Outcome> RunSimh(const std::vector<Case>& cases)
{
    CTempFolder dir;
    const std::string script = (dir / "cases.sim").string();
    {
        std::ofstream f(script);
        f << std::oct << "set cpu 11/03\nset cpu 64K\n";
        for (size_t n = 0; n < cases.size(); n++)
        {
            const Case& c = cases[n];
            f << "echo @@case " << std::dec << n << std::oct << "\n";
            f << "dep 0-" << (kImageEnd - 2) << " 0\n";
            const std::vector<uint16_t> image = Image(c);
            for (size_t i = 0; i < image.size(); i++)
                if (image[i] != 0)
                    f << "dep " << 2 * i << " " << image[i] << "\n";
            for (int i = 0; i < 6; i++)
                f << "dep r" << i << " " << c.r[i] << "\n";
            f << "dep sp " << c.sp << "\ndep pc " << kProgram << "\ndep psw " << c.psw << "\n";
            f << "s " << std::dec << kStepLimit << std::oct << "\n";
            f << "ex r0-r5\nex sp\nex pc\nex psw\nex 0-" << (kImageEnd - 2) << "\n";
        }
        f << "q\n";
    }
    if (const char* keep = std::getenv("QX_ORACLE_SCRIPT"))
        std::filesystem::copy_file(script, keep, std::filesystem::copy_options::overwrite_existing);
    std::vector<Outcome> outcomes(cases.size());
    std::istringstream lines(RunPdp11(script).output);
    Outcome* cur = nullptr;
    for (std::string s; std::getline(lines, s);)
    {
        while (!s.empty() && s.back() == '\r')
            s.pop_back();
        unsigned n;
        if (std::sscanf(s.c_str(), "@@case %u", &n) == 1 && n < outcomes.size())
        {
            cur = &outcomes[n];
            cur->memory.assign(kImageEnd / 2, 0);
            continue;
        }
        if (!cur)
            continue;
        if (s.rfind("HALT instruction", 0) == 0)
        {
            cur->complete = true;
            continue;
        }
        const size_t colon = s.find(":\t");
        if (colon == std::string::npos)
            continue;
        const std::string key = s.substr(0, colon);
        const uint16_t value = static_cast<uint16_t>(std::strtoul(s.c_str() + colon + 2, nullptr, 8));
        if (key.size() == 2 && key[0] == 'R' && key[1] >= '0' && key[1] <= '5')
            cur->r[key[1] - '0'] = value;
        else if (key == "SP")
            cur->r[6] = value;
        else if (key == "PC")
            cur->r[7] = value;
        else if (key == "PSW")
            cur->psw = value;
        else if (key.find_first_not_of("01234567") == std::string::npos)
        {
            const unsigned long address = std::strtoul(key.c_str(), nullptr, 8);
            if (address < kImageEnd)
                cur->memory[address / 2] = value;
        }
    }
    return outcomes;
}

std::string Listing(const Case& c)
{
    std::ostringstream s;
    s << std::oct << "program at " << kProgram << ":";
    for (uint16_t w : c.code)
        s << " " << w;
    s << "\nR0-R5:";
    for (uint16_t v : c.r)
        s << " " << v;
    s << " SP " << c.sp << " PSW " << c.psw;
    if (c.data.size() < 20)
        for (const auto& [a, v] : c.data)
            s << "\n  " << a << ": " << v;
    return s.str();
}

void Compare(const std::vector<Case>& cases)
{
    const std::vector<Outcome> theirs = RunSimh(cases);
    ASSERT_EQ(theirs.size(), cases.size()) << "pdp11 did not run";
    static const char* const names[8] = {"R0", "R1", "R2", "R3", "R4", "R5", "SP", "PC"};
    int failed = 0;
    for (size_t n = 0; n < cases.size() && failed < 10; n++)
    {
        const Case& c = cases[n];
        ASSERT_LT(HaltAddress(c), kProgramLimit) << c.name;
        const Outcome& sim = theirs[n];
        for (bool direct : {true, false})
        {
            const Outcome ours = RunOurs(c, direct);
            std::ostringstream diff;
            diff << std::oct;
            if (!sim.complete)
                diff << "  simh did not reach the HALT\n";
            if (!ours.complete)
                diff << "  our run did not reach the HALT\n";
            for (int i = 0; i < 8; i++)
                if (ours.r[i] != sim.r[i])
                    diff << "  " << names[i] << ": ours " << ours.r[i] << ", simh " << sim.r[i] << "\n";
            if ((ours.psw & 0357) != (sim.psw & 0357))
                diff << "  PSW: ours " << ours.psw << ", simh " << sim.psw << "\n";
            for (size_t i = 0; i < ours.memory.size() && i < sim.memory.size(); i++)
                if (ours.memory[i] != sim.memory[i])
                    diff << "  word " << 2 * i << ": ours " << ours.memory[i] << ", simh " << sim.memory[i]
                         << "\n";
            if (!diff.str().empty())
            {
                failed++;
                ADD_FAILURE() << c.name << (direct ? "" : " (every access through the bus)")
                              << " differs from simh:\n"
                              << diff.str() << Listing(c);
            }
        }
    }
}

// --- Hand-written programs ---

// Bxx .+6 over INC @#mark, each from freshly set flags: the mark words
// record which branches were taken.
std::vector<Case> BranchCases()
{
    const uint16_t branches[] = {000400,  001000,  001400,  002000,  002400,  003000,  003400, 0100000,
                                 0100400, 0101000, 0101400, 0102000, 0102400, 0103000, 0103400};
    std::vector<Case> cases;
    for (int group = 0; group < 8; group++)
    {
        Case c;
        c.name = "branches, flags " + std::to_string(group * 2) + " and " + std::to_string(group * 2 + 1);
        for (int flags = group * 2; flags < group * 2 + 2; flags++)
            for (int b = 0; b < 15; b++)
            {
                c.code.push_back(000257);                                 // CCC
                c.code.push_back(static_cast<uint16_t>(000260 | flags));  // SEx
                c.code.push_back(static_cast<uint16_t>(branches[b] | 2)); // over the INC
                c.code.push_back(005237);
                c.code.push_back(static_cast<uint16_t>(kValues + 2 * ((flags % 2) * 15 + b)));
            }
        cases.push_back(c);
    }
    return cases;
}

// The instructions, each followed by MFPS @#log, so the flags of every step are compared.
std::vector<uint16_t> Logged(const std::vector<std::vector<uint16_t>>& instructions)
{
    std::vector<uint16_t> code;
    uint16_t log = 02700;
    for (const std::vector<uint16_t>& words : instructions)
    {
        code.insert(code.end(), words.begin(), words.end());
        code.push_back(0106737);
        code.push_back(log++);
    }
    return code;
}

std::vector<Case> TableCases()
{
    std::vector<Case> t = {
        {"NEG of 0100000 sets N, V and C", Logged({{005400}, {005401}, {0105402}}), {}, {0100000, 1, 0200}},
        {"CMP #1,#2 sets N and C", {022727, 1, 2}},
        {"MOVB #200,R0 sign-extends", {0112700, 0200}, {}, {012345}},
        {"MOVB R0,(R1) writes one byte", {0110011, 0110012}, {}, {0123456, 02101, 02200}},
        {"CLRB R0 keeps the high byte", {0105000}, {}, {0123456}},
        {"byte autoincrement steps SP and PC by 2, R5 by 1",
         {0112600, 0112701, 0377, 0112502, 0112503, 0114604},
         {{0700, 0100200}, {02200, 0100201}},
         {0, 0, 0, 0, 0, 02200}},
        {"byte autodecrement of R0 and SP", {0114001, 0114602}, {{02200, 0102003}, {0676, 0100177}}, {02201}},
        {"word access at an odd address uses the even word",
         {013700, 02201, 010137, 02301, 0105237, 02203},
         {{02200, 0111}}},
        {"ADD overflow and carry",
         Logged({{062700, 077777}, {010001}, {062701, 0100000}, {010102}, {060102}, {062727, 1, 0177777}}),
         {},
         {1}},
        {"SUB and CMP borrows",
         Logged({{0162700, 1}, {0160201}, {0160102}, {020102}, {020201}}),
         {},
         {0, 0100000, 1}},
        {"ADC and SBC through the carry",
         Logged({{000261},
                 {005500},
                 {005501},
                 {000261},
                 {005602},
                 {005603},
                 {0105504},
                 {000261},
                 {0105504},
                 {0105605}}),
         {},
         {0177777, 077777, 0, 0100000, 0377, 0200}},
        {"shifts and rotates on the edge values",
         Logged({{006000},
                 {006101},
                 {006202},
                 {006303},
                 {000261},
                 {006004},
                 {000261},
                 {006105},
                 {0106000},
                 {0106101},
                 {0106202},
                 {0106303}}),
         {},
         {1, 0100000, 0100001, 040000, 0, 0177777}},
        {"byte shifts with carry in",
         Logged({{000261}, {0106000}, {000261}, {0106101}, {0106202}, {0106303}}),
         {},
         {0401, 0600, 0300, 0100}},
        {"SWAB takes its flags from the new low byte",
         Logged({{000300}, {000301}, {000302}}),
         {},
         {0100000, 0377, 0}},
        {"SXT with N set and clear", Logged({{000270}, {006700}, {000250}, {006701}}), {}, {5, 6}},
        {"XOR register and memory",
         Logged({{074001}, {074037, 02200}, {074162, 02}}),
         {{02200, 0125252}, {02204, 0177777}},
         {0123456, 0177777, 02202}},
        {"COM, INC, DEC, TST and the byte forms",
         Logged({{005100}, {005201}, {005302}, {005703}, {0105104}, {0105205}, {0105305}, {0105704}}),
         {},
         {0, 077777, 0100000, 0, 0177600, 0177577}},
        {"NEGB, COMB, INCB on odd addresses",
         Logged({{0105437, 02201}, {0105137, 02203}, {0105237, 02205}}),
         {{02200, 0100000}, {02202, 0177}, {02204, 077777}}},
        {"MOV and MOVB through the register modes",
         {012737, 07, 02200, 011002, 012103, 013104, 014105, 015102, 0112103},
         {{02202, 02300}, {02204, 02302}, {02300, 0111}, {02302, 0222}},
         {02200, 02202}},
        {"index and index-deferred modes",
         {016001, 2, 017002, 4, 016703, 02200 - 01014, 017704, 02202 - 01020},
         {{02200, 02302}, {02202, 02300}, {02204, 02304}, {02300, 0333}, {02302, 0444}, {02304, 0555}},
         {02200}},
        {"MOV PC reads the address of the next word", {010700, 016701, 0, 010702}},
        {"ADD to PC skips words", {062707, 4, 005200, 005200, 005201}},
        {"MOV to PC jumps", {012707, 01010, 005200, 005200, 005201}},
        {"JSR PC and RTS PC", {004737, 01006, 000402, 005201, 000207}},
        {"JSR R5 with inline arguments",
         {004537, 01014, 0111, 0222, 005202, 000403, 012500, 012501, 000205},
         {},
         {0, 0, 0, 0, 0, 0123}},
        {"JMP through every memory mode",
         {000111, 005200, 000122, 005200, 000133, 005200,        000144, 005200,
          000161, 022,    005200, 000175, 2,      005200,        000137, 01042,
          005200, 000167, 2,      005200, 000177, 02204 - 01054, 005200, 005200},
         {{02200, 01014}, {02202, 01034}, {02204, 01060}},
         {0, 01004, 01010, 02200, 01022, 02200}},
        {"MARK unwinds the arguments",
         {000137, 0660, 005200},
         {{0660, 006402}, {0662, 0111}, {0664, 0222}, {0666, 02222}},
         {0, 0, 0, 0, 0, 01004},
         kPriority,
         0660},
        {"SOB loops, falls through at 1 and runs 65536 times from 0",
         {005201, 077002, 005202, 077302, 005004, 005205, 077402},
         {},
         {5, 0, 0, 1}},
        {"EMT, TRAP, BPT and IOT", {0104000, 0104377, 0104400, 0104777, 000003, 000004}},
        {"reserved words trap through 010",
         {000007, 000020, 000077, 000210, 000237, 006500, 006677, 007000, 007777, 070000, 073777, 075000,
          076777, 0106500, 0106677, 0107000, 0107777, 0170000, 0177777}},
        {"JMP and JSR to a register trap through 4", {000100, 004703, 004007}},
        {"RTI restoring T traps at once", {012746, 0360, 012746, 01014, 000002, 005200, 005201}},
        {"RTT restoring T runs one more instruction", {012746, 0360, 012746, 01014, 000006, 005200, 005201}},
        {"MFPS and MTPS with priority bits",
         {0106427, 0357, 0106700, 0106437, 02200, 0106737, 02202, 0106427, 0300, 0106701},
         {{02200, 0347}}},
        {"condition-code operations",
         {000277, 0106700, 000241, 000242, 000244, 000250, 0106701, 000263, 000254, 0106702}},
        {"BIT, BIC and BIS",
         Logged({{030001}, {040102}, {050203}, {0130037, 02200}, {0140037, 02201}, {0150137, 02202}}),
         {{02200, 0177417}},
         {0170017, 0123456, 0, 07}},
    };
    // The program the processor's speed figures run beside simh's: the loop
    // over its data, read and written back, and its subroutine.
    {
        std::vector<uint16_t> mixed = MixedProgram(40);
        mixed.pop_back(); // the HALT the case adds
        std::map<uint16_t, uint16_t> data;
        const std::vector<uint16_t> words = MixedProgramData();
        for (size_t i = 0; i < words.size(); i++)
            data[static_cast<uint16_t>(kMixedProgramData + 2 * i)] = words[i];
        t.push_back({"the speed figures' mixed program", mixed, data, {0, 0, 0, 0, 0, 0}});
    }
    for (Case& c : BranchCases())
        t.push_back(c);
    return t;
}

// --- Random straight-line programs ---

// Builds programs from units of a few MOV #address,Rn (setting up the
// pointers the unit's operands need) and one random instruction, so that every
// operand lands in the value area, the pointer table or the stack.
class Fuzzer
{
public:
    explicit Fuzzer(uint32_t seed) : m_rng(seed) {}

    Case Make(int index)
    {
        Case c;
        c.name = "random program " + std::to_string(index);
        for (uint16_t& v : c.r)
            v = Word();
        c.psw = static_cast<uint16_t>(kPriority | Below(16));
        for (int i = 0; i < kPointerCount; i++)
            c.data[static_cast<uint16_t>(kPointers + 2 * i)] = ValueAddress(false);
        for (uint16_t a = kValues; a < kImageEnd; a += 2)
            c.data[a] = Word();
        m_code.clear();
        const int units = 8 + Below(9);
        for (int u = 0; u < units; u++)
        {
            Unit(u);
            if (Below(2))
            {
                m_code.push_back(0106737); // MFPS @#: the flags of this step
                m_code.push_back(ValueAddress(true));
            }
        }
        c.code = m_code;
        return c;
    }

private:
    struct Operand
    {
        int mode = 0, reg = 0;
        bool setup = false;
        uint16_t setupValue = 0;
        bool extra = false;
        bool relative = false; // extra word is target - (address after it)
        uint16_t extraValue = 0;
    };

    uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(m_rng); }
    uint16_t Word()
    {
        // Plenty of edge values: they are where the flags go wrong.
        static const uint16_t edges[] = {0, 1, 0177777, 0100000, 077777, 0200, 0177, 0377, 0177600, 0100200};
        if (Below(3) == 0)
            return edges[Below(10)];
        return static_cast<uint16_t>(Below(65536));
    }
    uint16_t ValueAddress(bool byte)
    {
        const uint16_t span = kImageEnd - kValues;
        return static_cast<uint16_t>(kValues + (byte ? Below(span) : 2 * Below(span / 2)));
    }
    uint16_t PointerAddress() { return static_cast<uint16_t>(kPointers + 2 * Below(kPointerCount)); }

    // An operand; avoid is a register that the other operand uses for its address.
    Operand Pick(bool byte, bool writes, int avoid)
    {
        Operand o;
        for (;;)
        {
            o.mode = static_cast<int>(Below(8));
            const uint32_t kind = Below(10);
            if (kind < 6)
                o.reg = static_cast<int>(Below(6));
            else if (kind < 8)
                o.reg = 7;
            else
                o.reg = 6;
            if (o.mode != 0 && o.reg == avoid)
                continue;
            if (o.mode == 0 && o.reg >= 6 && writes)
                continue;
            if (o.reg == 7 && (o.mode == 1 || o.mode == 4 || o.mode == 5 || (o.mode == 2 && writes)))
                continue;
            if (o.reg == 6 && (o.mode == 3 || o.mode == 5 || o.mode == 7))
                continue;
            break;
        }
        const int step = (byte && o.reg < 6) ? 1 : 2;
        if (o.reg == 7 && o.mode != 0)
        {
            o.extra = true;
            if (o.mode == 2)
                o.extraValue = Word();
            else if (o.mode == 3)
                o.extraValue = ValueAddress(byte);
            else
            {
                o.relative = true;
                o.extraValue = o.mode == 6 ? ValueAddress(byte) : PointerAddress();
            }
            return o;
        }
        if (o.reg >= 6)
        {
            if (o.mode == 6)
            {
                o.extra = true;
                o.extraValue = static_cast<uint16_t>(byte ? Below(040) : 2 * Below(020));
            }
            return o;
        }
        o.setup = o.mode != 0;
        switch (o.mode)
        {
        case 1:
        case 2:
            o.setupValue = ValueAddress(byte);
            break;
        case 3:
            o.setupValue = PointerAddress();
            break;
        case 4:
            o.setupValue = static_cast<uint16_t>(ValueAddress(byte) + step);
            break;
        case 5:
            o.setupValue = static_cast<uint16_t>(PointerAddress() + 2);
            break;
        case 6:
        case 7:
        {
            const uint16_t base = Word();
            o.setupValue = base;
            o.extra = true;
            o.extraValue =
                static_cast<uint16_t>((o.mode == 6 ? ValueAddress(byte) : PointerAddress()) - base);
            break;
        }
        default:
            break;
        }
        return o;
    }

    void Setup(const Operand& o)
    {
        if (o.setup)
        {
            m_code.push_back(static_cast<uint16_t>(012700 | o.reg));
            m_code.push_back(o.setupValue);
        }
    }
    void Extra(const Operand& o)
    {
        if (!o.extra)
            return;
        if (o.relative)
        {
            const uint16_t after = static_cast<uint16_t>(kProgram + 2 * (m_code.size() + 1));
            m_code.push_back(static_cast<uint16_t>(o.extraValue - after));
        }
        else
            m_code.push_back(o.extraValue);
    }
    static uint16_t Field(const Operand& o) { return static_cast<uint16_t>((o.mode << 3) | o.reg); }

    void Unit(int u)
    {
        const uint32_t kind = Below(100);
        if (kind < 40)
        {
            static const uint16_t ops[] = {010000,  020000,  030000,  040000,  050000,  060000,
                                           0160000, 0110000, 0120000, 0130000, 0140000, 0150000};
            const uint16_t op = ops[Below(12)];
            const bool byte = (op & 0100000) && op != 0160000;
            const bool writes = (op & 070000) != 020000 && (op & 070000) != 030000;
            const Operand s = Pick(byte, false, -1);
            const Operand d = Pick(byte, writes, s.mode != 0 && s.reg < 6 ? s.reg : -1);
            Setup(s);
            Setup(d);
            m_code.push_back(static_cast<uint16_t>(op | (Field(s) << 6) | Field(d)));
            Extra(s);
            Extra(d);
        }
        else if (kind < 70)
        {
            static const uint16_t ops[] = {005000, 005100, 005200, 005300, 005400, 005500, 005600, 005700,
                                           006000, 006100, 006200, 006300, 000300, 006700, 0106700};
            uint16_t op = ops[Below(15)];
            bool byte = op == 0106700;
            if (op >= 005000 && op <= 006300 && Below(2))
            {
                op |= 0100000;
                byte = true;
            }
            const Operand d = Pick(byte, op != 005700, -1);
            Setup(d);
            m_code.push_back(static_cast<uint16_t>(op | Field(d)));
            Extra(d);
        }
        else if (kind < 76)
        {
            const Operand d = Pick(false, true, -1);
            Setup(d);
            m_code.push_back(static_cast<uint16_t>(074000 | (Below(6) << 6) | Field(d)));
            Extra(d);
        }
        else if (kind < 79)
        {
            m_code.push_back(0106427); // MTPS #, T clear, priority 6 or 7
            m_code.push_back(static_cast<uint16_t>(0300 | (Below(0100) & ~020)));
        }
        else if (kind < 84)
            m_code.push_back(static_cast<uint16_t>((Below(2) ? 000240 : 000260) | Below(16)));
        else if (kind < 92)
        {
            static const uint16_t branches[] = {000400,  001000,  001400,  002000,  002400,
                                                003000,  003400,  0100000, 0100400, 0101000,
                                                0101400, 0102000, 0102400, 0103000, 0103400};
            m_code.push_back(static_cast<uint16_t>(branches[Below(15)] | 2));
            m_code.push_back(005237); // INC @#mark
            m_code.push_back(ValueAddress(false));
        }
        else if (kind < 95)
            m_code.push_back(static_cast<uint16_t>(077000 | (Below(6) << 6))); // SOB Rn, .+2
        else
        {
            static const uint16_t traps[] = {0104000, 0104400, 000003, 000004,
                                             0170000, 070000,  000100, 004001};
            uint16_t w = traps[Below(8)];
            if (w == 0104000 || w == 0104400 || w == 0170000)
                w = static_cast<uint16_t>(w | Below(0400));
            else if (w == 000100 || w == 004001)
                w = static_cast<uint16_t>(w | Below(6));
            m_code.push_back(w);
        }
    }

    std::mt19937 m_rng;
    std::vector<uint16_t> m_code;
};
} // namespace

TEST(CpuOracle, HandWrittenProgramsMatchSimh)
{
    if (!SimhInstalled())
        GTEST_SKIP() << "simh's pdp11 is not installed";
    Compare(TableCases());
}

TEST(CpuOracle, RandomStraightLineProgramsMatchSimh)
{
    if (!SimhInstalled())
        GTEST_SKIP() << "simh's pdp11 is not installed";
    Fuzzer fuzzer(20240611);
    std::vector<Case> cases;
    for (int i = 0; i < 400; i++)
        cases.push_back(fuzzer.Make(i));
    Compare(cases);
}

// A stretch (RunStretch) carries out the commonest words itself instead of
// calling their handlers, and keeps PC, PSW and the cycles to itself until it
// ends; one Execute is the reference. Every word, from a few states each, once
// as a stretch of one instruction and once through Execute, must leave the
// same registers, PSW, cycles and memory; the second place puts the operand
// word after the instruction on the next page, which a stretch leaves to the
// handler.
TEST(CpuStretch, EveryWordDoesWhatOneExecuteDoes)
{
    std::mt19937 rng(7);
    auto random = [&]() { return static_cast<uint16_t>(rng()); };
    FlatMachine stretch, single;
    for (uint32_t w = 0; w < 65536; w++)
    {
        const bool branch = (w >= 0000400 && w <= 0003777) || (w >= 0100000 && w <= 0103777);
        const int states = branch ? 16 : 2;
        for (int state = 0; state < states; state++)
            for (uint16_t at : {uint16_t(01000), uint16_t(07776)})
            {
                uint16_t regs[7];
                for (uint16_t& r : regs)
                    r = (state == 0) ? static_cast<uint16_t>(rng() % 3) : random();
                // The stack and the registers' memory on direct pages, away from the code.
                regs[6] = static_cast<uint16_t>(0100000 | (regs[6] & 037776));
                const uint16_t psw = static_cast<uint16_t>((branch ? state : rng() % 16) | 0340);
                const uint16_t operand = random();
                for (FlatMachine* m : {&stretch, &single})
                {
                    m->Load(at, {static_cast<uint16_t>(w), operand});
                    for (int i = 0; i < 7; i++)
                        m->cpu.m_R[i] = regs[i];
                    m->cpu.m_R[7] = at;
                    m->cpu.m_nPSW = psw;
                    m->cpu.m_nRequests = 0;
                }
                const int32_t frameCycles = stretch.cpu.RunStretch(1);
                single.Step();
                for (int i = 0; i < 8; i++)
                    ASSERT_EQ(stretch.cpu.m_R[i], single.cpu.m_R[i]) << std::oct << "word " << w << " R" << i;
                ASSERT_EQ(stretch.cpu.m_nPSW, single.cpu.m_nPSW) << std::oct << "word " << w;
                ASSERT_EQ(stretch.cpu.m_nCycles, single.cpu.m_nCycles) << std::oct << "word " << w;
                ASSERT_EQ(frameCycles, std::max(single.cpu.m_nCycles, 16)) << std::oct << "word " << w;
                ASSERT_EQ(stretch.cpu.m_nTimerCycles, single.cpu.m_nTimerCycles) << std::oct << "word " << w;
                ASSERT_EQ(stretch.cpu.m_nRequests, single.cpu.m_nRequests) << std::oct << "word " << w;
                ASSERT_EQ(stretch.cpu.m_nInstruction, w);
            }
        if (w % 4096 == 4095)
        {
            for (uint32_t a = 0; a < 0177700; a += 2)
            {
                ASSERT_EQ(stretch.Word(static_cast<uint16_t>(a)), single.Word(static_cast<uint16_t>(a)))
                    << std::oct << "memory at " << a << " after word " << w;
            }
        }
    }
}

// Stretches of many instructions, where what one instruction in line leaves
// (the condition codes above all, which a stretch works out only where they
// are read) meets the next: the table's programs, random ones and the
// figures' two programs, in stretches and one instruction at a time, must end
// with the same registers, PSW, memory and cycles.
TEST(CpuStretch, ProgramsInStretchesEndAsOneInstructionAtATime)
{
    std::vector<Case> cases = TableCases();
    Fuzzer fuzzer(20240917);
    for (int i = 0; i < 400; i++)
        cases.push_back(fuzzer.Make(i));
    for (std::vector<uint16_t> code : {RegisterLoopProgram(3, 50), MixedProgram(3)})
    {
        code.pop_back(); // the HALT: the case adds its own
        Case c("a figure's program", code);
        const std::vector<uint16_t> data = MixedProgramData();
        for (size_t i = 0; i < data.size(); i++)
            c.data[static_cast<uint16_t>(kMixedProgramData + 2 * i)] = data[i];
        cases.push_back(c);
    }
    int failed = 0;
    for (const Case& c : cases)
    {
        const Outcome steps = RunOurs(c, true);
        const Outcome stretches = RunOurs(c, true, true);
        const bool same = steps.complete == stretches.complete && steps.r == stretches.r &&
                          steps.psw == stretches.psw && steps.memory == stretches.memory &&
                          steps.cycles == stretches.cycles;
        EXPECT_TRUE(same) << c.name << "\n"
                          << Listing(c) << std::oct << "\nPC " << steps.r[7] << " / " << stretches.r[7]
                          << ", PSW " << steps.psw << " / " << stretches.psw << std::dec << ", cycles "
                          << steps.cycles << " / " << stretches.cycles;
        ASSERT_TRUE(steps.complete) << c.name;
        if (!same && ++failed == 10)
            break;
    }
}
