// The instruction handlers and the decode table built from their octal ranges.
//
// Every handler is specialised for its addressing modes at compile time (the
// table is indexed by the whole instruction word, so each word can point at
// the handler for exactly its modes); the register numbers are taken from the
// word at run time. Cycle counts therefore come out of the tables as constants.
#include "cpu/CPU.h"

#include "cpu/CpuBus.h"

#include <utility>
#include <vector>

namespace
{
using namespace CpuOps;

// Operand address for modes 1-7 (mode 0 never gets here).
template <int Mode, bool Byte>
QX_CPU_INLINE uint16_t Address(CCPU* c, int r)
{
    static_assert(Mode >= 1 && Mode <= 7);
    if constexpr (Mode == 1)
        return c->m_R[r];
    else if constexpr (Mode == 2)
    {
        uint16_t a = c->m_R[r];
        c->m_R[r] = static_cast<uint16_t>(a + ((Byte && r < 6) ? 1 : 2));
        return a;
    }
    else if constexpr (Mode == 3)
    {
        uint16_t a = c->ReadWord(c->m_R[r]);
        c->m_R[r] += 2;
        return a;
    }
    else if constexpr (Mode == 4)
    {
        c->m_R[r] = static_cast<uint16_t>(c->m_R[r] - ((Byte && r < 6) ? 1 : 2));
        return c->m_R[r];
    }
    else if constexpr (Mode == 5)
    {
        c->m_R[r] -= 2;
        return c->ReadWord(c->m_R[r]);
    }
    else
    {
        uint16_t x = c->ReadWord(c->m_R[7]);
        c->m_R[7] += 2;
        uint16_t a = static_cast<uint16_t>(c->m_R[r] + x);
        if constexpr (Mode == 7)
            a = c->ReadWord(a);
        return a;
    }
}

template <bool Byte>
QX_CPU_INLINE uint16_t Load(CCPU* c, uint16_t a)
{
    if constexpr (Byte)
        return c->ReadByte(a);
    else
        return c->ReadWord(a);
}

template <bool Byte>
QX_CPU_INLINE void Store(CCPU* c, uint16_t a, uint16_t v)
{
    if constexpr (Byte)
        c->WriteByte(a, static_cast<uint8_t>(v));
    else
        c->WriteWord(a, v);
}

// A source operand, worked out completely before the destination.
template <int Mode, bool Byte>
QX_CPU_INLINE uint16_t Source(CCPU* c, int r)
{
    if constexpr (Mode == 0)
        return Byte ? (c->m_R[r] & 0377) : c->m_R[r];
    else
        return Load<Byte>(c, Address<Mode, Byte>(c, r));
}

// The destination side of an instruction: Op reads x (when it reads), makes
// the result and the new flags, and the result is written back (when it writes).
// Register results of byte operations keep the high byte, except where the
// operation writes a whole word (MOVB, MFPS sign-extend into the register).
template <class Op, int Mode, bool Byte, class F>
QX_CPU_INLINE void Destination(CCPU* c, int r, F&& apply)
{
    uint16_t psw = c->m_nPSW;
    if constexpr (Mode == 0)
    {
        uint16_t x = 0;
        if constexpr (Op::Reads)
            x = Byte ? (c->m_R[r] & 0377) : c->m_R[r];
        uint16_t res = apply(x, psw);
        if constexpr (Op::Writes)
        {
            if constexpr (Byte && Op::WholeWordToRegister)
                c->m_R[r] = SignExtend(res);
            else if constexpr (Byte)
                c->m_R[r] = static_cast<uint16_t>((c->m_R[r] & 0177400) | (res & 0377));
            else
                c->m_R[r] = res;
        }
    }
    else
    {
        uint16_t a = Address<Mode, Byte>(c, r);
        uint16_t x = 0;
        if constexpr (Op::Reads)
            x = Load<Byte>(c, a);
        uint16_t res = apply(x, psw);
        if constexpr (Op::Writes)
            Store<Byte>(c, a, res);
    }
    c->m_nPSW = psw;
}

// A handler's result: its cycles in the high half, the PC after it in the low
// half. Handlers that cannot have changed PC hand back the PC they were given,
// so the next fetch does not wait for PC to come back from memory.
template <bool PcUnchanged>
QX_CPU_INLINE uint32_t Done(CCPU* c, int cycles, uint16_t pc)
{
    return (static_cast<uint32_t>(cycles) << 16) | (PcUnchanged ? pc : c->m_R[7]);
}

// Wrappers for the plain handlers: one that may change PC, one that never does.
template <int (*F)(CCPU*, uint16_t)>
uint32_t MayJump(CCPU* c, uint16_t w, uint16_t pc)
{
    return Done<false>(c, F(c, w), pc);
}
template <int (*F)(CCPU*, uint16_t)>
uint32_t KeepsPc(CCPU* c, uint16_t w, uint16_t pc)
{
    return Done<true>(c, F(c, w), pc);
}
// The same for the handlers after which the checks are due (a request, a
// skip of the checks, a PSW that may have T).
template <int (*F)(CCPU*, uint16_t)>
uint32_t MayJumpAndCheck(CCPU* c, uint16_t w, uint16_t pc)
{
    return Done<false>(c, F(c, w), pc) | kCpuCheckRequests;
}
template <int (*F)(CCPU*, uint16_t)>
uint32_t KeepsPcAndChecks(CCPU* c, uint16_t w, uint16_t pc)
{
    return Done<true>(c, F(c, w), pc) | kCpuCheckRequests;
}

template <class Op, int Mode, int Reg, bool Byte>
uint32_t OneOperand(CCPU* c, uint16_t, uint16_t pc)
{
    Destination<Op, Mode, Byte>(c, Reg,
                                [](uint16_t x, uint16_t& psw) { return Op::template Apply<Byte>(x, psw); });
    return Done<(Reg != 7 && Mode < 6)>(c, Op::Cycles[Mode], pc);
}

template <class Op, int SrcMode, int DstMode, bool Byte, bool PcSafe>
uint32_t TwoOperand(CCPU* c, uint16_t w, uint16_t pc)
{
    uint16_t s = Source<SrcMode, Byte>(c, (w >> 6) & 7);
    Destination<Op, DstMode, Byte>(
        c, w & 7, [s](uint16_t x, uint16_t& psw) { return Op::template Apply<Byte>(s, x, psw); });
    return Done<PcSafe>(c, Op::Cycles[kSourceRow[SrcMode]][DstMode], pc);
}

template <int Mode, int Reg>
uint32_t ExecuteXOR(CCPU* c, uint16_t w, uint16_t pc)
{
    const uint16_t s = c->m_R[(w >> 6) & 7];
    Destination<OpXOR, Mode, false>(
        c, Reg, [s](uint16_t x, uint16_t& psw) { return OpXOR::Apply<false>(s, x, psw); });
    return Done<(Reg != 7 && Mode < 6)>(c, OpXOR::Cycles[Mode], pc);
}

// --- Jumps ---

template <int Mode, int Reg>
int ExecuteJMPBody(CCPU* c, uint16_t w)
{
    if constexpr (Mode == 0)
    {
        c->m_nRequests |= CCPU::REQ_BAD_JUMP;
        return 0;
    }
    else
    {
        c->m_R[7] = Address<Mode, false>(c, Reg);
        return kJmpCycles[Mode];
    }
}

template <int Mode, int Reg>
int ExecuteJSRBody(CCPU* c, uint16_t w)
{
    if constexpr (Mode == 0)
    {
        c->m_nRequests |= CCPU::REQ_BAD_JUMP;
        return 0;
    }
    else
    {
        uint16_t address = Address<Mode, false>(c, Reg);
        int reg = (w >> 6) & 7;
        c->Push(c->m_R[reg]);
        c->m_R[reg] = c->m_R[7];
        c->m_R[7] = address;
        return kJsrCycles[Mode];
    }
}

int ExecuteRTSBody(CCPU* c, uint16_t w)
{
    int reg = w & 7;
    c->m_R[7] = c->m_R[reg];
    c->m_R[reg] = c->Pop();
    return 32;
}

int ExecuteMARKBody(CCPU* c, uint16_t w)
{
    c->m_R[6] = static_cast<uint16_t>(c->m_R[7] + 2 * (w & 077));
    c->m_R[7] = c->m_R[5];
    c->m_R[5] = c->Pop();
    return 56;
}

template <int Reg>
uint32_t ExecuteSOB(CCPU* c, uint16_t w, uint16_t pc)
{
    uint16_t& r = c->m_R[Reg];
    r = static_cast<uint16_t>(r - 1);
    if constexpr (Reg == 7)
    {
        if (r != 0)
            c->m_R[7] = static_cast<uint16_t>(c->m_R[7] - 2 * (w & 077));
        return Done<false>(c, 21, pc);
    }
    else
    {
        if (r != 0)
            pc = static_cast<uint16_t>(pc - 2 * (w & 077));
        return Done<true>(c, 21, pc);
    }
}

// --- No-operand instructions ---

int ExecuteHALTBody(CCPU* c, uint16_t w)
{
    c->m_pBus->SetWord(0177716, static_cast<uint16_t>(c->m_pBus->ReadWord(0177716) | 010));
    c->m_nRequests |= CCPU::REQ_HALT_INSN;
    return 96;
}

int ExecuteWAITBody(CCPU* c, uint16_t w)
{
    c->m_nRequests |= CCPU::REQ_WAITING;
    return 16;
}

int ExecuteRTIBody(CCPU* c, uint16_t w)
{
    c->m_R[7] = c->Pop();
    c->m_nPSW = c->Pop() & 0377;
    return 48;
}

int ExecuteRTTBody(CCPU* c, uint16_t w)
{
    int cycles = ExecuteRTIBody(c, w);
    if (c->m_nPSW & 020)
        c->m_nRequests |= CCPU::REQ_RTT_SKIP;
    return cycles;
}

template <uint32_t Request, int Cycles>
int ExecuteRequestBody(CCPU* c, uint16_t w)
{
    c->m_nRequests |= Request;
    return Cycles;
}

int ExecuteRESETBody(CCPU* c, uint16_t w)
{
    c->m_pBus->ResetDevices();
    c->TimerReset();
    return 1140;
}

int ExecuteSTARTBody(CCPU* c, uint16_t)
{
    return c->ReturnFromHaltMode(false);
}
int ExecuteSTEPBody(CCPU* c, uint16_t)
{
    return c->ReturnFromHaltMode(true);
}

int ExecuteReservedBody(CCPU* c, uint16_t w)
{
    c->m_nRequests |= CCPU::REQ_RESERVED;
    return 96;
}

int ExecuteCCCBody(CCPU* c, uint16_t w) // CLN, CLZ, CLV, CLC and combinations; 000240 is NOP
{
    c->m_nPSW &= ~(w & 017);
    return 16;
}

int ExecuteSCCBody(CCPU* c, uint16_t w)
{
    c->m_nPSW |= w & 017;
    return 16;
}

// --- Branches ---

template <int Index>
uint32_t ExecuteBranch(CCPU* c, uint16_t w, uint16_t pc)
{
    if ((kBranchTaken[Index] >> (c->m_nPSW & NZVC)) & 1)
        pc = static_cast<uint16_t>(pc + 2 * static_cast<int8_t>(w & 0377));
    return Done<true>(c, 16, pc);
}

// --- Building the table ---

using Table = std::array<CpuHandler, 65536>;

// Handlers by the low six bits of the word (destination mode and register).
template <template <int, int> class H, size_t... I>
constexpr std::array<CpuHandler, 64> ByModeAndRegister(std::index_sequence<I...>)
{
    return {H<static_cast<int>(I / 8), static_cast<int>(I % 8)>::Get()...};
}

template <class Op, bool Byte>
struct OneOpAt
{
    template <int M, int R>
    struct At
    {
        static constexpr CpuHandler Get() { return OneOperand<Op, M, R, Byte>; }
    };
};
template <int M, int R>
struct JmpAt
{
    static constexpr CpuHandler Get()
    {
        return M == 0 ? MayJumpAndCheck<ExecuteJMPBody<M, R>> : MayJump<ExecuteJMPBody<M, R>>;
    }
};
template <int M, int R>
struct JsrAt
{
    static constexpr CpuHandler Get()
    {
        return M == 0 ? MayJumpAndCheck<ExecuteJSRBody<M, R>> : MayJump<ExecuteJSRBody<M, R>>;
    }
};
template <int M, int R>
struct XorAt
{
    static constexpr CpuHandler Get() { return ExecuteXOR<M, R>; }
};

// 128 handlers: by source and destination mode, twice: for words whose
// operands may touch PC and for those whose operands cannot.
template <class Op, bool Byte, size_t... I>
constexpr std::array<CpuHandler, 128> TwoOpHandlers(std::index_sequence<I...>)
{
    return {TwoOperand<Op, static_cast<int>((I / 8) % 8), static_cast<int>(I % 8), Byte, (I >= 64)>...};
}

template <size_t... I>
constexpr std::array<CpuHandler, 8> SobHandlers(std::index_sequence<I...>)
{
    return {ExecuteSOB<static_cast<int>(I)>...};
}

struct Range
{
    uint16_t first, last;
    const char* name;
    CpuHandler single = nullptr;        // one handler for the whole range
    const CpuHandler* byLow6 = nullptr; // 64 handlers by destination mode and register (bits 0-5)
    const CpuHandler* byModes =
        nullptr; // 128 handlers by source and destination mode (bits 9-11, 3-5), see TwoOpHandlers
    const CpuHandler* bySrcReg = nullptr; // 8 handlers by source register (bits 6-8)
};

#define QX_LOW6(...)                                                                                         \
    []()                                                                                                     \
    {                                                                                                        \
        static constexpr auto h = ByModeAndRegister<__VA_ARGS__>(std::make_index_sequence<64>());            \
        return h.data();                                                                                     \
    }()
#define QX_ONE(Op, Byte) QX_LOW6(OneOpAt<Op, Byte>::template At)
#define QX_TWO(Op, Byte)                                                                                     \
    []()                                                                                                     \
    {                                                                                                        \
        static constexpr auto h = TwoOpHandlers<Op, Byte>(std::make_index_sequence<128>());                  \
        return h.data();                                                                                     \
    }()

const std::vector<Range>& Ranges()
{
    static const std::vector<Range> ranges = {
        {0000000, 0000000, "HALT", KeepsPcAndChecks<ExecuteHALTBody>},
        {0000001, 0000001, "WAIT", KeepsPcAndChecks<ExecuteWAITBody>},
        {0000002, 0000002, "RTI", MayJumpAndCheck<ExecuteRTIBody>},
        {0000003, 0000003, "BPT", KeepsPcAndChecks<ExecuteRequestBody<CCPU::REQ_BPT, 128>>},
        {0000004, 0000004, "IOT", KeepsPcAndChecks<ExecuteRequestBody<CCPU::REQ_IOT, 128>>},
        {0000005, 0000005, "RESET", KeepsPc<ExecuteRESETBody>},
        {0000006, 0000006, "RTT", MayJumpAndCheck<ExecuteRTTBody>},
        {0000010, 0000013, "START", MayJumpAndCheck<ExecuteSTARTBody>},
        {0000014, 0000017, "STEP", MayJumpAndCheck<ExecuteSTEPBody>},
        {0000100, 0000177, "JMP", nullptr, QX_LOW6(JmpAt)},
        {0000200, 0000207, "RTS", MayJump<ExecuteRTSBody>},
        {0000240, 0000257, "CCC", KeepsPc<ExecuteCCCBody>},
        {0000260, 0000277, "SCC", KeepsPc<ExecuteSCCBody>},
        {0000300, 0000377, "SWAB", nullptr, QX_ONE(OpSWAB, false)},
        {0000400, 0000777, "BR", ExecuteBranch<1>},
        {0001000, 0001377, "BNE", ExecuteBranch<2>},
        {0001400, 0001777, "BEQ", ExecuteBranch<3>},
        {0002000, 0002377, "BGE", ExecuteBranch<4>},
        {0002400, 0002777, "BLT", ExecuteBranch<5>},
        {0003000, 0003377, "BGT", ExecuteBranch<6>},
        {0003400, 0003777, "BLE", ExecuteBranch<7>},
        {0004000, 0004777, "JSR", nullptr, QX_LOW6(JsrAt)},
        {0005000, 0005077, "CLR", nullptr, QX_ONE(OpCLR, false)},
        {0005100, 0005177, "COM", nullptr, QX_ONE(OpCOM, false)},
        {0005200, 0005277, "INC", nullptr, QX_ONE(OpINC, false)},
        {0005300, 0005377, "DEC", nullptr, QX_ONE(OpDEC, false)},
        {0005400, 0005477, "NEG", nullptr, QX_ONE(OpNEG, false)},
        {0005500, 0005577, "ADC", nullptr, QX_ONE(OpADC, false)},
        {0005600, 0005677, "SBC", nullptr, QX_ONE(OpSBC, false)},
        {0005700, 0005777, "TST", nullptr, QX_ONE(OpTST, false)},
        {0006000, 0006077, "ROR", nullptr, QX_ONE(OpROR, false)},
        {0006100, 0006177, "ROL", nullptr, QX_ONE(OpROL, false)},
        {0006200, 0006277, "ASR", nullptr, QX_ONE(OpASR, false)},
        {0006300, 0006377, "ASL", nullptr, QX_ONE(OpASL, false)},
        {0006400, 0006477, "MARK", MayJump<ExecuteMARKBody>},
        {0006700, 0006777, "SXT", nullptr, QX_ONE(OpSXT, false)},
        {0010000, 0017777, "MOV", nullptr, nullptr, QX_TWO(OpMOV, false)},
        {0020000, 0027777, "CMP", nullptr, nullptr, QX_TWO(OpCMP, false)},
        {0030000, 0037777, "BIT", nullptr, nullptr, QX_TWO(OpBIT, false)},
        {0040000, 0047777, "BIC", nullptr, nullptr, QX_TWO(OpBIC, false)},
        {0050000, 0057777, "BIS", nullptr, nullptr, QX_TWO(OpBIS, false)},
        {0060000, 0067777, "ADD", nullptr, nullptr, QX_TWO(OpADD, false)},
        {0074000, 0074777, "XOR", nullptr, QX_LOW6(XorAt)},
        {0077000, 0077777, "SOB", nullptr, nullptr, nullptr,
         []()
         {
             static constexpr auto h = SobHandlers(std::make_index_sequence<8>());
             return h.data();
         }()},
        {0100000, 0100377, "BPL", ExecuteBranch<8>},
        {0100400, 0100777, "BMI", ExecuteBranch<9>},
        {0101000, 0101377, "BHI", ExecuteBranch<10>},
        {0101400, 0101777, "BLOS", ExecuteBranch<11>},
        {0102000, 0102377, "BVC", ExecuteBranch<12>},
        {0102400, 0102777, "BVS", ExecuteBranch<13>},
        {0103000, 0103377, "BCC", ExecuteBranch<14>},
        {0103400, 0103777, "BCS", ExecuteBranch<15>},
        {0104000, 0104377, "EMT", KeepsPcAndChecks<ExecuteRequestBody<CCPU::REQ_EMT, 80>>},
        {0104400, 0104777, "TRAP", KeepsPcAndChecks<ExecuteRequestBody<CCPU::REQ_TRAP, 80>>},
        {0105000, 0105077, "CLRB", nullptr, QX_ONE(OpCLR, true)},
        {0105100, 0105177, "COMB", nullptr, QX_ONE(OpCOM, true)},
        {0105200, 0105277, "INCB", nullptr, QX_ONE(OpINC, true)},
        {0105300, 0105377, "DECB", nullptr, QX_ONE(OpDEC, true)},
        {0105400, 0105477, "NEGB", nullptr, QX_ONE(OpNEG, true)},
        {0105500, 0105577, "ADCB", nullptr, QX_ONE(OpADC, true)},
        {0105600, 0105677, "SBCB", nullptr, QX_ONE(OpSBC, true)},
        {0105700, 0105777, "TSTB", nullptr, QX_ONE(OpTST, true)},
        {0106000, 0106077, "RORB", nullptr, QX_ONE(OpROR, true)},
        {0106100, 0106177, "ROLB", nullptr, QX_ONE(OpROL, true)},
        {0106200, 0106277, "ASRB", nullptr, QX_ONE(OpASR, true)},
        {0106300, 0106377, "ASLB", nullptr, QX_ONE(OpASL, true)},
        {0106400, 0106477, "MTPS", nullptr, QX_ONE(OpMTPS, true)},
        {0106700, 0106777, "MFPS", nullptr, QX_ONE(OpMFPS, true)},
        {0110000, 0117777, "MOVB", nullptr, nullptr, QX_TWO(OpMOV, true)},
        {0120000, 0127777, "CMPB", nullptr, nullptr, QX_TWO(OpCMP, true)},
        {0130000, 0137777, "BITB", nullptr, nullptr, QX_TWO(OpBIT, true)},
        {0140000, 0147777, "BICB", nullptr, nullptr, QX_TWO(OpBIC, true)},
        {0150000, 0157777, "BISB", nullptr, nullptr, QX_TWO(OpBIS, true)},
        // SUB is a word operation although bit 15 is set.
        {0160000, 0167777, "SUB", nullptr, nullptr, QX_TWO(OpSUB, false)},
    };
    return ranges;
}
#undef QX_ONE
#undef QX_TWO
#undef QX_LOW6

CpuHandler HandlerFor(const Range& r, uint32_t w)
{
    if (r.single)
        return r.single;
    if (r.byLow6)
        return r.byLow6[w & 077];
    if (r.bySrcReg)
        return r.bySrcReg[(w >> 6) & 7];
    const uint32_t srcMode = (w >> 9) & 7, srcReg = (w >> 6) & 7, dstMode = (w >> 3) & 7, dstReg = w & 7;
    const bool touchesPc = (srcReg == 7 && srcMode != 0) || srcMode >= 6 || dstReg == 7 || dstMode >= 6;
    return r.byModes[(touchesPc ? 0 : 64) + srcMode * 8 + dstMode];
}

// The words RunStretch carries out itself, without the call through the
// decode table: the commonest register forms, immediates, branches, SOB, a
// word read by autoincrement, moves between a register and an indexed
// operand, JSR PC to an address after it and RTS PC. Every other word goes through the
// table, and so does any of these whose memory is not on a direct page. The
// results, flags and cycles are those of the table's handlers: both use the
// operations of CpuOps.
enum InlineKind : uint8_t
{
    INLINE_NONE = 0,
    INLINE_BRANCH, // BR ... BCS
    INLINE_SOB,    // SOB R0-R6
    // one-operand word instructions on R0-R6
    INLINE_CLR,
    INLINE_COM,
    INLINE_INC,
    INLINE_DEC,
    INLINE_NEG,
    INLINE_TST,
    INLINE_ROR,
    INLINE_ROL,
    INLINE_ASR,
    INLINE_ASL,
    // two-operand word instructions Rs, Rd (R0-R6) ...
    INLINE_MOV,
    INLINE_CMP,
    INLINE_BIT,
    INLINE_BIC,
    INLINE_BIS,
    INLINE_ADD,
    INLINE_SUB,
    // ... and #n, Rd
    INLINE_MOV_IMMEDIATE,
    INLINE_CMP_IMMEDIATE,
    INLINE_BIT_IMMEDIATE,
    INLINE_BIC_IMMEDIATE,
    INLINE_BIS_IMMEDIATE,
    INLINE_ADD_IMMEDIATE,
    INLINE_SUB_IMMEDIATE,
    INLINE_XOR,         // XOR Rs, Rd (R0-R6)
    INLINE_MOV_AUTOINC, // MOV (Rs)+, Rd (Rs R0-R5, Rd R0-R6)
    INLINE_RTS_PC,      // RTS PC
    // MOV(B) Rs, X(Rd) (Rs R0-R6) and MOV(B) X(Rs), Rd (Rd R0-R6), X(PC) among them
    INLINE_MOV_TO_INDEXED,
    INLINE_MOVB_TO_INDEXED,
    INLINE_MOV_FROM_INDEXED,
    INLINE_MOVB_FROM_INDEXED,
    INLINE_JSR_PC_INDEXED,  // JSR PC, X(PC)
    INLINE_JSR_PC_ABSOLUTE, // JSR PC, @#a
    INLINE_KIND_COUNT,
};

constexpr uint8_t InlineKindFor(uint32_t w)
{
    const uint32_t dstReg = w & 7, dstMode = (w >> 3) & 7, srcReg = (w >> 6) & 7, srcMode = (w >> 9) & 7;
    if ((w >= 0000400 && w <= 0003777) || (w >= 0100000 && w <= 0103777))
        return INLINE_BRANCH;
    if ((w & 0177000) == 0077000)
        return srcReg != 7 ? INLINE_SOB : INLINE_NONE;
    if (w == 0000207)
        return INLINE_RTS_PC;
    if (w == 0004767)
        return INLINE_JSR_PC_INDEXED;
    if (w == 0004737)
        return INLINE_JSR_PC_ABSOLUTE;
    if ((w & 0070000) == 0010000) // MOV, MOVB
    {
        const bool byte = (w & 0100000) != 0;
        if (srcMode == 0 && srcReg != 7 && dstMode == 6)
            return byte ? INLINE_MOVB_TO_INDEXED : INLINE_MOV_TO_INDEXED;
        if (srcMode == 6 && dstMode == 0 && dstReg != 7)
            return byte ? INLINE_MOVB_FROM_INDEXED : INLINE_MOV_FROM_INDEXED;
    }
    if (dstMode != 0 || dstReg == 7)
        return INLINE_NONE;
    switch (w & 0177770)
    {
    case 0005000:
        return INLINE_CLR;
    case 0005100:
        return INLINE_COM;
    case 0005200:
        return INLINE_INC;
    case 0005300:
        return INLINE_DEC;
    case 0005400:
        return INLINE_NEG;
    case 0005700:
        return INLINE_TST;
    case 0006000:
        return INLINE_ROR;
    case 0006100:
        return INLINE_ROL;
    case 0006200:
        return INLINE_ASR;
    case 0006300:
        return INLINE_ASL;
    default:
        break;
    }
    if ((w & 0177000) == 0074000)
        return srcReg != 7 ? INLINE_XOR : INLINE_NONE;
    constexpr uint8_t twoOperand[8] = {0,          INLINE_MOV, INLINE_CMP, INLINE_BIT,
                                       INLINE_BIC, INLINE_BIS, INLINE_ADD, 0};
    const uint8_t op = (w & 0100000) ? ((w >> 12) == 016 ? INLINE_SUB : 0) : twoOperand[(w >> 12) & 7];
    if (op == 0)
        return INLINE_NONE;
    if (srcMode == 0 && srcReg != 7)
        return op;
    if (srcMode == 2 && srcReg == 7)
        return static_cast<uint8_t>(op - INLINE_MOV + INLINE_MOV_IMMEDIATE);
    if (op == INLINE_MOV && srcMode == 2 && srcReg < 6)
        return INLINE_MOV_AUTOINC;
    return INLINE_NONE;
}

Table* BuildTable()
{
    // Never freed: every processor of the process shares it, so replacing a
    // board can never leave another one holding a freed table.
    auto* table = new Table;
    table->fill(KeepsPcAndChecks<ExecuteReservedBody>);
    for (const Range& r : Ranges())
        for (uint32_t w = r.first; w <= r.last; w++)
            (*table)[w] = HandlerFor(r, w);
    return table;
}

} // namespace

const std::array<CpuHandler, 65536>& CCPU::DispatchTable()
{
    static const Table* table = BuildTable();
    return *table;
}

int32_t CCPU::RunStretch(int32_t limit)
{
    // One jump per instruction: the table holds, for every word, the place
    // below that carries it out (its kind's, or the call through the decode
    // table). Built once, on the first stretch of the process.
    static void* const kKindLabels[INLINE_KIND_COUNT] = {
        &&l_table,
        &&l_branch,
        &&l_sob,
        &&l_clr,
        &&l_com,
        &&l_inc,
        &&l_dec,
        &&l_neg,
        &&l_tst,
        &&l_ror,
        &&l_rol,
        &&l_asr,
        &&l_asl,
        &&l_mov,
        &&l_cmp,
        &&l_bit,
        &&l_bic,
        &&l_bis,
        &&l_add,
        &&l_sub,
        &&l_mov_i,
        &&l_cmp_i,
        &&l_bit_i,
        &&l_bic_i,
        &&l_bis_i,
        &&l_add_i,
        &&l_sub_i,
        &&l_xor,
        &&l_mov_autoinc,
        &&l_rts_pc,
        &&l_mov_to_indexed,
        &&l_movb_to_indexed,
        &&l_mov_from_indexed,
        &&l_movb_from_indexed,
        &&l_jsr_pc_indexed,
        &&l_jsr_pc_absolute,
    };
    static void* const* const kWordLabels = []
    {
        void** t = new void*[65536]; // never freed: every processor of the process shares it
        for (uint32_t w = 0; w < 65536; w++)
            t[w] = kKindLabels[InlineKindFor(w)];
        return t;
    }();

    m_nStretchLimit.store(limit, std::memory_order_relaxed);
    m_nStretchLast = 0;
    m_bStoppedAtHook = false;
    m_nTimerSynced = 0;
    void* const* const labels = kWordLabels;
    int32_t cycles = 0; // of the instructions done, as the timer counts them
    LazyFlags flags = ToLazyFlags(m_nPSW);
    // PC past the word under way. It is held wider than 16 bits: a step past
    // 0177777 or below 0 leaves the fetch stretch, and the slow fetch wraps it.
    // Only the table's handlers, RTS PC and JSR PC can make it odd (the last
    // two then set bit 16 too, so that the fetch stretch's test fails); every
    // other kind in line keeps its parity, so its next fetch needs no test for it.
    uintptr_t pc = m_R[7];
    uint32_t word = 0;
    // The fetch stretch, held here: only a handler or the bus can move it.
    uintptr_t fetchLow = m_nFetchLow, fetchSpan = 2u * m_nFetchHalfSpan;
    uintptr_t fetchBase = m_nFetchBase;
#define QX_RELOAD_FETCH()                                                                                    \
    fetchLow = m_nFetchLow;                                                                                  \
    fetchSpan = 2u * m_nFetchHalfSpan;                                                                       \
    fetchBase = m_nFetchBase
#define QX_FETCH_AND_GO()                                                                                    \
    word = LoadLE(reinterpret_cast<const uint8_t*>(fetchBase + pc));                                         \
    pc += 2;                                                                                                 \
    goto* labels[word]
    // The instruction at `at` is done and cost c cycles: the stretch ends, or
    // the next word is fetched and its place jumped to, here, so that every
    // kind has a jump of its own. The address of an instruction and its
    // cycles are needed only where the run in line ends (the checks after
    // the last instruction, which may fail, and a stop at a hook), so they
    // are kept only there, in memory, where no test can move them before it.
#define QX_NEXT_FROM(c, at)                                                                                  \
    cycles += (c);                                                                                           \
    if (cycles >= m_nStretchLimit.load(std::memory_order_relaxed)) [[unlikely]]                              \
    {                                                                                                        \
        m_nStretchLast = (c);                                                                                \
        m_nFailedPC = static_cast<uint16_t>(at);                                                             \
        goto l_done;                                                                                         \
    }                                                                                                        \
    if (pc - fetchLow >= fetchSpan) [[unlikely]]                                                             \
    {                                                                                                        \
        m_nStretchLast = (c);                                                                                \
        goto l_slow_fetch;                                                                                   \
    }                                                                                                        \
    QX_FETCH_AND_GO()
    // An instruction `length` bytes long that left PC after itself.
#define QX_NEXT(c, length) QX_NEXT_FROM(c, pc - (length))
    uint32_t s = 0;

    // The operand word after the instruction, when it is in the fetch stretch.
#define QX_IMMEDIATE()                                                                                       \
    if (pc - fetchLow >= fetchSpan)                                                                          \
        goto l_table;                                                                                        \
    s = LoadLE(reinterpret_cast<const uint8_t*>(fetchBase + pc));                                            \
    pc += 2

    try
    {
        if ((pc & 1) || pc - fetchLow >= fetchSpan) [[unlikely]]
            goto l_slow_fetch;
        QX_FETCH_AND_GO();

    l_branch:
    {
        const uintptr_t next = pc;
        if ((kBranchTaken[BranchIndex(static_cast<uint16_t>(word))] >> (ToPsw(flags) & NZVC)) & 1)
            pc = next + static_cast<uintptr_t>(2 * static_cast<int8_t>(word & 0377));
        QX_NEXT_FROM(16, next - 2);
    }
    l_sob:
    {
        const uintptr_t next = pc;
        uint16_t& r = m_R[(word >> 6) & 7];
        r = static_cast<uint16_t>(r - 1);
        if (r != 0)
            pc = next - 2 * (word & 077);
        QX_NEXT_FROM(21, next - 2);
    }
    l_clr:
        m_R[word & 7] = OpCLR::Apply<false>(m_R[word & 7], flags);
        QX_NEXT(kOneOperandCycles[0], 2);
    l_com:
        m_R[word & 7] = OpCOM::Apply<false>(m_R[word & 7], flags);
        QX_NEXT(kOneOperandCycles[0], 2);
    l_inc:
        m_R[word & 7] = OpINC::Apply<false>(m_R[word & 7], flags);
        QX_NEXT(kOneOperandCycles[0], 2);
    l_dec:
        m_R[word & 7] = OpDEC::Apply<false>(m_R[word & 7], flags);
        QX_NEXT(kOneOperandCycles[0], 2);
    l_neg:
        m_R[word & 7] = OpNEG::Apply<false>(m_R[word & 7], flags);
        QX_NEXT(kOneOperandCycles[0], 2);
    l_tst:
        OpTST::Apply<false>(m_R[word & 7], flags);
        QX_NEXT(kTstCycles[0], 2);
    l_ror:
        m_R[word & 7] = OpROR::Apply<false>(m_R[word & 7], flags);
        QX_NEXT(kOneOperandCycles[0], 2);
    l_rol:
        m_R[word & 7] = OpROL::Apply<false>(m_R[word & 7], flags);
        QX_NEXT(kOneOperandCycles[0], 2);
    l_asr:
        m_R[word & 7] = OpASR::Apply<false>(m_R[word & 7], flags);
        QX_NEXT(kOneOperandCycles[0], 2);
    l_asl:
        m_R[word & 7] = OpASL::Apply<false>(m_R[word & 7], flags);
        QX_NEXT(kOneOperandCycles[0], 2);
    l_mov:
        m_R[word & 7] = OpMOV::Apply<false>(m_R[(word >> 6) & 7], 0, flags);
        QX_NEXT(kMovCycles[0][0], 2);
    l_cmp:
        OpCMP::Apply<false>(m_R[(word >> 6) & 7], m_R[word & 7], flags);
        QX_NEXT(kCmpCycles[0][0], 2);
    l_bit:
        OpBIT::Apply<false>(m_R[(word >> 6) & 7], m_R[word & 7], flags);
        QX_NEXT(kCmpCycles[0][0], 2);
    l_bic:
        m_R[word & 7] = OpBIC::Apply<false>(m_R[(word >> 6) & 7], m_R[word & 7], flags);
        QX_NEXT(kArithCycles[0][0], 2);
    l_bis:
        m_R[word & 7] = OpBIS::Apply<false>(m_R[(word >> 6) & 7], m_R[word & 7], flags);
        QX_NEXT(kArithCycles[0][0], 2);
    l_add:
        m_R[word & 7] = OpADD::Apply<false>(m_R[(word >> 6) & 7], m_R[word & 7], flags);
        QX_NEXT(kArithCycles[0][0], 2);
    l_sub:
        m_R[word & 7] = OpSUB::Apply<false>(m_R[(word >> 6) & 7], m_R[word & 7], flags);
        QX_NEXT(kArithCycles[0][0], 2);
    // #n is mode 2 on PC: the "1, 2, 4" row of the tables.
    l_mov_i:
        QX_IMMEDIATE();
        m_R[word & 7] = OpMOV::Apply<false>(static_cast<uint16_t>(s), 0, flags);
        QX_NEXT(kMovCycles[1][0], 4);
    l_cmp_i:
        QX_IMMEDIATE();
        OpCMP::Apply<false>(static_cast<uint16_t>(s), m_R[word & 7], flags);
        QX_NEXT(kCmpCycles[1][0], 4);
    l_bit_i:
        QX_IMMEDIATE();
        OpBIT::Apply<false>(static_cast<uint16_t>(s), m_R[word & 7], flags);
        QX_NEXT(kCmpCycles[1][0], 4);
    l_bic_i:
        QX_IMMEDIATE();
        m_R[word & 7] = OpBIC::Apply<false>(static_cast<uint16_t>(s), m_R[word & 7], flags);
        QX_NEXT(kArithCycles[1][0], 4);
    l_bis_i:
        QX_IMMEDIATE();
        m_R[word & 7] = OpBIS::Apply<false>(static_cast<uint16_t>(s), m_R[word & 7], flags);
        QX_NEXT(kArithCycles[1][0], 4);
    l_add_i:
        QX_IMMEDIATE();
        m_R[word & 7] = OpADD::Apply<false>(static_cast<uint16_t>(s), m_R[word & 7], flags);
        QX_NEXT(kArithCycles[1][0], 4);
    l_sub_i:
        QX_IMMEDIATE();
        m_R[word & 7] = OpSUB::Apply<false>(static_cast<uint16_t>(s), m_R[word & 7], flags);
        QX_NEXT(kArithCycles[1][0], 4);
    l_xor:
    {
        m_R[word & 7] = OpXOR::Apply<false>(m_R[(word >> 6) & 7], m_R[word & 7], flags);
        QX_NEXT(kXorCycles[0], 2);
    }
    l_mov_autoinc:
    {
        const uint16_t a = m_R[(word >> 6) & 7] & 0177776;
        const uint8_t* p = m_pReadPages[a >> 12];
        if (!p)
            goto l_table;
        // The source register steps before the destination is written (MOV (R0)+, R0).
        const uint16_t v = LoadLE(p + (a & 07777));
        m_R[(word >> 6) & 7] = static_cast<uint16_t>(m_R[(word >> 6) & 7] + 2);
        m_R[word & 7] = OpMOV::Apply<false>(v, 0, flags);
        QX_NEXT(kMovCycles[1][0], 2);
    }
    l_rts_pc:
    {
        const uint16_t a = m_R[6] & 0177776;
        const uint8_t* p = m_pReadPages[a >> 12];
        if (!p)
            goto l_table;
        const uintptr_t next = pc;
        pc = LoadLE(p + (a & 07777));
        // An odd PC is put out of the fetch stretch: the slow fetch takes it.
        pc |= (pc & 1) << 16;
        m_R[6] = static_cast<uint16_t>(m_R[6] + 2);
        QX_NEXT_FROM(32, next - 2);
    }

    // X(Rn): the index word after the instruction plus Rn, PC past the index
    // word for X(PC). The table's handler does it when the index word is not
    // in the fetch stretch or the operand not on a direct page.
#define QX_INDEXED_ADDRESS(r)                                                                                \
    if (pc - fetchLow >= fetchSpan)                                                                          \
        goto l_table;                                                                                        \
    m_R[7] = static_cast<uint16_t>(pc + 2);                                                                  \
    const uint16_t a =                                                                                       \
        static_cast<uint16_t>(m_R[(r)] + LoadLE(reinterpret_cast<const uint8_t*>(fetchBase + pc)))
    l_mov_to_indexed:
    {
        QX_INDEXED_ADDRESS(word & 7);
        uint8_t* p = m_pWritePages[a >> 12];
        if (!p)
            goto l_table;
        const uint16_t v = m_R[(word >> 6) & 7];
        StoreLE(p + (a & 07776), OpMOV::Apply<false>(v, 0, flags));
        pc += 2;
        QX_NEXT(kMovCycles[0][6], 4);
    }
    l_movb_to_indexed:
    {
        QX_INDEXED_ADDRESS(word & 7);
        uint8_t* p = m_pWritePages[a >> 12];
        if (!p)
            goto l_table;
        const uint16_t v = m_R[(word >> 6) & 7] & 0377;
        p[a & 07777] = static_cast<uint8_t>(OpMOV::Apply<true>(v, 0, flags));
        pc += 2;
        QX_NEXT(kMovCycles[0][6], 4);
    }
    l_mov_from_indexed:
    {
        QX_INDEXED_ADDRESS((word >> 6) & 7);
        const uint8_t* p = m_pReadPages[a >> 12];
        if (!p)
            goto l_table;
        m_R[word & 7] = OpMOV::Apply<false>(LoadLE(p + (a & 07776)), 0, flags);
        pc += 2;
        QX_NEXT(kMovCycles[kSourceRow[6]][0], 4);
    }
    l_movb_from_indexed:
    {
        QX_INDEXED_ADDRESS((word >> 6) & 7);
        const uint8_t* p = m_pReadPages[a >> 12];
        if (!p)
            goto l_table;
        m_R[word & 7] = SignExtend(OpMOV::Apply<true>(p[a & 07777], 0, flags));
        pc += 2;
        QX_NEXT(kMovCycles[kSourceRow[6]][0], 4);
    }
#undef QX_INDEXED_ADDRESS
    // JSR PC: the return address pushed, where the stack is on a direct page.
#define QX_JSR_PC(target, mode)                                                                              \
    {                                                                                                        \
        if (pc - fetchLow >= fetchSpan)                                                                      \
            goto l_table;                                                                                    \
        const uint16_t sp = static_cast<uint16_t>(m_R[6] - 2);                                               \
        uint8_t* p = m_pWritePages[(sp & 0177776) >> 12];                                                    \
        if (!p)                                                                                              \
            goto l_table;                                                                                    \
        const uint16_t back = static_cast<uint16_t>(pc + 2);                                                 \
        const uint16_t x = LoadLE(reinterpret_cast<const uint8_t*>(fetchBase + pc));                         \
        StoreLE(p + (sp & 07776), back);                                                                     \
        m_R[6] = sp;                                                                                         \
        const uintptr_t next = pc;                                                                           \
        pc = (target);                                                                                       \
        pc |= (pc & 1) << 16;                                                                                \
        QX_NEXT_FROM(kJsrCycles[mode], next - 2);                                                            \
    }
    l_jsr_pc_indexed:
        QX_JSR_PC(static_cast<uint16_t>(back + x), 6);
    l_jsr_pc_absolute:
        QX_JSR_PC(x, 3);
#undef QX_JSR_PC

    l_table:
    {
        // The handler sees PC past the instruction and may change anything,
        // so everything held here is handed over and read back.
        m_R[7] = static_cast<uint16_t>(pc);
        m_nPSW = ToPsw(flags);
        m_nStretchCycles = cycles;
        m_nFailedPC = static_cast<uint16_t>(pc - 2);
        const uint32_t result =
            m_pDispatch[word](this, static_cast<uint16_t>(word), static_cast<uint16_t>(pc));
        pc = static_cast<uint16_t>(result);
        flags = ToLazyFlags(m_nPSW);
        QX_RELOAD_FETCH();
        const int32_t c = HandlerCycles(result);
        cycles += c;
        if ((result & kCpuCheckRequests) || cycles >= m_nStretchLimit.load(std::memory_order_relaxed))
            [[unlikely]]
        {
            m_nStretchLast = c;
            goto l_done;
        }
        if ((pc & 1) || pc - fetchLow >= fetchSpan) [[unlikely]]
        {
            m_nStretchLast = c;
            goto l_slow_fetch;
        }
        QX_FETCH_AND_GO();
    }

    l_slow_fetch:
        pc &= 0177777;
        // Before an instruction at a hook the stretch ends, unless it starts
        // there (the board has just been asked about it).
        if (cycles != 0 && IsHookAddress(static_cast<uint16_t>(pc)))
        {
            m_bStoppedAtHook = true;
            m_nFailedPC = static_cast<uint16_t>(pc);
            goto l_done;
        }
        m_R[7] = static_cast<uint16_t>(pc);
        m_nPSW = ToPsw(flags);
        m_nStretchCycles = cycles;
        m_nFailedPC = static_cast<uint16_t>(pc);
        word = FetchSlow(static_cast<uint16_t>(pc));
        flags = ToLazyFlags(m_nPSW);
        QX_RELOAD_FETCH();
        pc = static_cast<uint16_t>(pc + 2);
        goto* labels[word];

    l_done:
        // The checks after the last instruction, as Execute makes them.
        m_R[7] = static_cast<uint16_t>(pc);
        m_nPSW = ToPsw(flags);
        m_nInstruction = static_cast<uint16_t>(word);
        m_nCycles = m_nStretchLast;
        if (m_nRequests | (flags.psw & 020) | m_nAsync.load(std::memory_order_relaxed))
        {
            cycles -= m_nCycles;
            m_nStretchCycles = cycles;
            CheckRequests();
            cycles += m_nCycles;
        }
    }
    catch (...)
    {
        // The failing instruction counts nothing; the ones before it all.
        // m_nFailedPC was set before every call that can fail.
        m_nInstruction = static_cast<uint16_t>(word);
        m_nStretchDone = cycles;
        m_nStretchCycles = cycles;
        SyncTimer();
        m_nStretchCycles = 0;
        m_nTimerSynced = 0;
        throw;
    }
#undef QX_IMMEDIATE
#undef QX_NEXT
#undef QX_NEXT_FROM
#undef QX_FETCH_AND_GO
#undef QX_RELOAD_FETCH
    m_nStretchCycles = cycles;
    SyncTimer();
    m_nStretchCycles = 0;
    m_nTimerSynced = 0;
    // The frame counts an instruction that cost nothing as 16 cycles.
    return cycles + (m_nCycles == 0 ? 16 : 0);
}

const char* CpuInstructionName(uint16_t word)
{
    // One name per word, made once from the ranges (the first range that
    // holds a word names it): the debugger asks for every word as it starts.
    static const std::vector<const char*> names = []
    {
        std::vector<const char*> table(65536, "reserved");
        const std::vector<Range>& ranges = Ranges();
        for (auto r = ranges.rbegin(); r != ranges.rend(); ++r)
            for (uint32_t w = r->first; w <= r->last; w++)
                table[w] = r->name;
        return table;
    }();
    return names[word];
}
