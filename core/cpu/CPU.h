#pragma once
// The machine's processor: the PDP-11 subset with HALT mode, six internal
// registers at 0177700-0177712 (an on-chip timer among them), traps and
// interrupts in a fixed priority order, and a queue of device vectors.
//
// The processor reaches memory only through its bus (cpu/CpuBus.h). Pages the
// bus's owner maps plainly (RAM and ROM outside the register area) are read
// and written through direct page pointers; everything else goes to the bus,
// whose accesses may throw CExceptionHalt. Such an exception leaves Execute at
// once; the caller then calls BusError.
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>

class CCpuBus;
class CCPU;

// The operations, the operand traffic and the memory fast paths go in line
// into every handler: a call for each would cost more than the work.
#define QX_CPU_INLINE [[gnu::always_inline]] inline

// A handler executes one instruction word. It gets the word and the PC after
// it (already in R7) and returns its cycles in bits 16-30, the new PC in the
// low half, and kCpuCheckRequests in bit 31 when it may have asked for a trap,
// an entry or a skip of the checks, or may have set T: the checks after the
// instruction are then due (no other handler can make them due).
using CpuHandler = uint32_t (*)(CCPU*, uint16_t, uint16_t);
inline constexpr uint32_t kCpuCheckRequests = 1u << 31;
inline constexpr int32_t HandlerCycles(uint32_t result)
{
    return static_cast<int32_t>((result >> 16) & 0x7FFF);
}

// The operations and cycle tables the decode table's handlers and the
// processor's inline path share: results and condition codes only, no
// operand traffic.
namespace CpuOps
{
// Cycle tables, by destination mode.
inline constexpr int16_t kTstCycles[8] = {16, 32, 32, 40, 32, 40, 40, 48};
inline constexpr int16_t kOneOperandCycles[8] = {16, 37, 37, 48, 37, 48, 48, 58};
inline constexpr int16_t kMtpsCycles[8] = {26, 37, 37, 48, 37, 48, 48, 58};
inline constexpr int16_t kXorCycles[8] = {16, 37, 37, 48, 40, 48, 48, 58};
inline constexpr int16_t kJmpCycles[8] = {0, 24, 26, 37, 26, 37, 37, 48};
inline constexpr int16_t kJsrCycles[8] = {0, 32, 37, 48, 37, 48, 48, 58};

// Two-operand tables: a row per group of source modes, a column per destination mode.
inline constexpr int kSourceRow[8] = {0, 1, 1, 2, 1, 2, 2, 3};
using TwoOperandTable = int16_t[4][8];
inline constexpr TwoOperandTable kMovCycles = {
    {16, 32, 40, 48, 40, 48, 48, 64},
    {32, 48, 48, 64, 48, 64, 64, 72},
    {40, 56, 64, 64, 64, 72, 64, 80},
    {48, 64, 72, 80, 72, 80, 80, 96},
};
inline constexpr TwoOperandTable kCmpCycles = {
    {16, 32, 32, 48, 32, 48, 48, 56},
    {32, 48, 48, 56, 48, 56, 56, 64},
    {40, 56, 56, 64, 56, 64, 64, 80},
    {48, 64, 64, 80, 64, 80, 80, 80},
};
inline constexpr TwoOperandTable kArithCycles = {
    {16, 42, 42, 53, 42, 53, 53, 64},
    {32, 48, 48, 64, 53, 64, 64, 72},
    {40, 64, 64, 72, 64, 74, 72, 80},
    {48, 72, 72, 80, 74, 85, 80, 96},
};

enum : uint16_t
{
    C = 1,
    V = 2,
    Z = 4,
    N = 010,
    NZVC = 017,
};

template <bool Byte>
struct Width
{
    static constexpr uint16_t Sign = Byte ? 0200 : 0100000;
    static constexpr uint16_t Mask = Byte ? 0377 : 0177777;
};

// N and Z of a result that is already masked to its width, worked out
// without a test: the sign bit is shifted to N, and r - 1 has bit 16 set
// only for r = 0.
template <bool Byte>
QX_CPU_INLINE uint16_t NZ(uint16_t r)
{
    const uint32_t x = r;
    constexpr int signToN = Byte ? 4 : 12;
    return static_cast<uint16_t>(((x >> signToN) & N) | (((x - 1) >> 14) & Z));
}

inline uint16_t SignExtend(uint16_t b)
{
    return static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(b & 0377)));
}

// The condition codes an operation sets go through SetFlags: the bits of
// `cleared` (N and Z always among them) are cleared, N and Z come from the
// result r, and the bits of `set` (V and C only) are set. Carry reads C. Two
// holders take them: the PSW itself (the table's handlers), and LazyFlags.
template <bool Byte>
QX_CPU_INLINE void SetFlags(uint16_t& psw, uint16_t cleared, uint16_t r, uint16_t set)
{
    psw = static_cast<uint16_t>((psw & ~cleared) | NZ<Byte>(r) | set);
}
QX_CPU_INLINE uint16_t Carry(uint16_t psw)
{
    return psw & C;
}

// The PSW as a stretch holds it: N and Z are kept as the value they come
// from and worked out only where they are read (a branch, the end of the
// stretch, a handler), since most instructions set them and few read them.
// psw holds the other bits, N and Z clear; nz is a result as NZ<false> takes
// it (a byte's sign-extended), or, for the N and Z together that no result
// gives, 0300000, which the same shifts turn into both.
struct LazyFlags
{
    uint16_t psw;
    uint32_t nz;
};
template <bool Byte>
QX_CPU_INLINE void SetFlags(LazyFlags& f, uint16_t cleared, uint16_t r, uint16_t set)
{
    f.psw = static_cast<uint16_t>((f.psw & ~cleared) | set);
    f.nz = Byte ? SignExtend(r) : r;
}
QX_CPU_INLINE uint16_t Carry(const LazyFlags& f)
{
    return f.psw & C;
}
QX_CPU_INLINE LazyFlags ToLazyFlags(uint16_t psw)
{
    constexpr uint32_t kValue[4] = {1, 0, 0100000, 0300000}; // by N and Z: none, Z, N, both
    return {static_cast<uint16_t>(psw & ~(N | Z)), kValue[(psw >> 2) & 3]};
}
QX_CPU_INLINE uint16_t ToPsw(const LazyFlags& f)
{
    return static_cast<uint16_t>(f.psw | ((f.nz >> 12) & N) | (((f.nz - 1) >> 14) & Z));
}

// --- One-operand operations: Apply(x, psw) → result, psw updated ---

template <bool Byte>
using W = Width<Byte>;

struct OpBase
{
    static constexpr bool Reads = true;
    static constexpr bool Writes = true;
    static constexpr bool WholeWordToRegister = false;
    static constexpr const int16_t* Cycles = kOneOperandCycles;
};

struct OpCLR : OpBase
{
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t, F& psw)
    {
        SetFlags<Byte>(psw, NZVC, 0, 0);
        return 0;
    }
};
struct OpCOM : OpBase
{
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t x, F& psw)
    {
        uint16_t r = static_cast<uint16_t>(~x & W<Byte>::Mask);
        SetFlags<Byte>(psw, NZVC, r, C);
        return r;
    }
};
struct OpINC : OpBase
{
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t x, F& psw)
    {
        uint16_t r = static_cast<uint16_t>((x + 1) & W<Byte>::Mask);
        SetFlags<Byte>(psw, N | Z | V, r, r == W<Byte>::Sign ? V : 0);
        return r;
    }
};
struct OpDEC : OpBase
{
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t x, F& psw)
    {
        uint16_t r = static_cast<uint16_t>((x - 1) & W<Byte>::Mask);
        SetFlags<Byte>(psw, N | Z | V, r, x == W<Byte>::Sign ? V : 0);
        return r;
    }
};
struct OpNEG : OpBase
{
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t x, F& psw)
    {
        uint16_t r = static_cast<uint16_t>((0 - x) & W<Byte>::Mask);
        SetFlags<Byte>(psw, NZVC, r, static_cast<uint16_t>((r == W<Byte>::Sign ? V : 0) | (r != 0 ? C : 0)));
        return r;
    }
};
struct OpADC : OpBase
{
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t x, F& psw)
    {
        uint32_t wide = x + Carry(psw);
        uint16_t r = static_cast<uint16_t>(wide & W<Byte>::Mask);
        bool v = !(x & W<Byte>::Sign) && (r & W<Byte>::Sign);
        SetFlags<Byte>(psw, NZVC, r, static_cast<uint16_t>((v ? V : 0) | (wide > W<Byte>::Mask ? C : 0)));
        return r;
    }
};
struct OpSBC : OpBase
{
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t x, F& psw)
    {
        int32_t wide = static_cast<int32_t>(x) - Carry(psw);
        uint16_t r = static_cast<uint16_t>(wide & W<Byte>::Mask);
        bool v = (x & W<Byte>::Sign) && !(r & W<Byte>::Sign);
        SetFlags<Byte>(psw, NZVC, r, static_cast<uint16_t>((v ? V : 0) | (wide < 0 ? C : 0)));
        return r;
    }
};
struct OpTST : OpBase
{
    static constexpr bool Writes = false;
    static constexpr const int16_t* Cycles = kTstCycles;
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t x, F& psw)
    {
        SetFlags<Byte>(psw, NZVC, x, 0);
        return x;
    }
};

// Shifts: V := N xor the new C.
template <bool Byte, class F>
QX_CPU_INLINE void ShiftFlags(F& psw, uint16_t r, bool carry)
{
    const bool n = (r & W<Byte>::Sign) != 0;
    SetFlags<Byte>(psw, NZVC, r, static_cast<uint16_t>((carry ? C : 0) | (n != carry ? V : 0)));
}
struct OpROR : OpBase
{
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t x, F& psw)
    {
        uint16_t r = static_cast<uint16_t>((x >> 1) | (Carry(psw) ? W<Byte>::Sign : 0));
        ShiftFlags<Byte>(psw, r, x & 1);
        return r;
    }
};
struct OpROL : OpBase
{
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t x, F& psw)
    {
        uint16_t r = static_cast<uint16_t>(((x << 1) | Carry(psw)) & W<Byte>::Mask);
        ShiftFlags<Byte>(psw, r, x & W<Byte>::Sign);
        return r;
    }
};
struct OpASR : OpBase
{
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t x, F& psw)
    {
        uint16_t r = static_cast<uint16_t>((x >> 1) | (x & W<Byte>::Sign));
        ShiftFlags<Byte>(psw, r, x & 1);
        return r;
    }
};
struct OpASL : OpBase
{
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t x, F& psw)
    {
        uint16_t r = static_cast<uint16_t>((x << 1) & W<Byte>::Mask);
        ShiftFlags<Byte>(psw, r, x & W<Byte>::Sign);
        return r;
    }
};
struct OpSWAB : OpBase
{
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t x, F& psw)
    {
        uint16_t r = static_cast<uint16_t>((x << 8) | (x >> 8));
        SetFlags<true>(psw, NZVC, static_cast<uint16_t>(r & 0377), 0);
        return r;
    }
};
// SXT, MFPS and MTPS read N or the whole PSW: the PSW itself only.
struct OpSXT : OpBase
{
    static constexpr bool Reads = false;
    template <bool Byte>
    QX_CPU_INLINE static uint16_t Apply(uint16_t, uint16_t& psw)
    {
        bool n = psw & N;
        psw = static_cast<uint16_t>((psw & ~(Z | V)) | (n ? 0 : Z));
        return n ? 0177777 : 0;
    }
};
struct OpMFPS : OpBase
{
    static constexpr bool Reads = false;
    static constexpr bool WholeWordToRegister = true;
    template <bool Byte>
    QX_CPU_INLINE static uint16_t Apply(uint16_t, uint16_t& psw)
    {
        uint16_t b = psw & 0377;
        psw = static_cast<uint16_t>((psw & ~(N | Z | V)) | NZ<true>(b));
        return b;
    }
};
struct OpMTPS : OpBase
{
    static constexpr bool Writes = false;
    static constexpr const int16_t* Cycles = kMtpsCycles;
    template <bool Byte>
    QX_CPU_INLINE static uint16_t Apply(uint16_t s, uint16_t& psw)
    {
        psw = static_cast<uint16_t>((psw & 0177400) | (s & 0357));
        return s;
    }
};

// --- Two-operand operations: Apply(s, x, psw) ---

struct Op2Base
{
    static constexpr bool Reads = true;
    static constexpr bool Writes = true;
    static constexpr bool WholeWordToRegister = false;
};
struct OpMOV : Op2Base
{
    static constexpr bool Reads = false;
    static constexpr bool WholeWordToRegister = true; // MOVB into a register sign-extends
    static constexpr const TwoOperandTable& Cycles = kMovCycles;
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t s, uint16_t, F& psw)
    {
        SetFlags<Byte>(psw, N | Z | V, s, 0);
        return s;
    }
};
struct OpCMP : Op2Base
{
    static constexpr bool Writes = false;
    static constexpr const TwoOperandTable& Cycles = kCmpCycles;
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t s, uint16_t x, F& psw)
    {
        int32_t wide = static_cast<int32_t>(s) - x;
        uint16_t r = static_cast<uint16_t>(wide & W<Byte>::Mask);
        constexpr uint16_t m = W<Byte>::Sign;
        bool v = ((s ^ x) & m) && !((r ^ x) & m);
        SetFlags<Byte>(psw, NZVC, r, static_cast<uint16_t>((v ? V : 0) | (wide < 0 ? C : 0)));
        return r;
    }
};
struct OpBIT : Op2Base
{
    static constexpr bool Writes = false;
    static constexpr const TwoOperandTable& Cycles = kCmpCycles;
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t s, uint16_t x, F& psw)
    {
        SetFlags<Byte>(psw, N | Z | V, static_cast<uint16_t>(s & x), 0);
        return x;
    }
};
struct OpBIC : Op2Base
{
    static constexpr const TwoOperandTable& Cycles = kArithCycles;
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t s, uint16_t x, F& psw)
    {
        uint16_t r = static_cast<uint16_t>(~s & x & W<Byte>::Mask);
        SetFlags<Byte>(psw, N | Z | V, r, 0);
        return r;
    }
};
struct OpBIS : Op2Base
{
    static constexpr const TwoOperandTable& Cycles = kArithCycles;
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t s, uint16_t x, F& psw)
    {
        uint16_t r = static_cast<uint16_t>(s | x);
        SetFlags<Byte>(psw, N | Z | V, r, 0);
        return r;
    }
};
struct OpXOR : Op2Base
{
    static constexpr const int16_t* Cycles = kXorCycles;
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t s, uint16_t x, F& psw)
    {
        uint16_t r = static_cast<uint16_t>(s ^ x);
        SetFlags<false>(psw, N | Z | V, r, 0);
        return r;
    }
};
struct OpADD : Op2Base
{
    static constexpr const TwoOperandTable& Cycles = kArithCycles;
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t s, uint16_t x, F& psw)
    {
        uint32_t wide = static_cast<uint32_t>(x) + s;
        uint16_t r = static_cast<uint16_t>(wide);
        bool v = !((s ^ x) & 0100000) && ((r ^ x) & 0100000);
        SetFlags<false>(psw, NZVC, r, static_cast<uint16_t>((v ? V : 0) | (wide > 0177777 ? C : 0)));
        return r;
    }
};
struct OpSUB : Op2Base
{
    static constexpr const TwoOperandTable& Cycles = kArithCycles;
    template <bool Byte, class F>
    QX_CPU_INLINE static uint16_t Apply(uint16_t s, uint16_t x, F& psw)
    {
        int32_t wide = static_cast<int32_t>(x) - s;
        uint16_t r = static_cast<uint16_t>(wide);
        bool v = ((s ^ x) & 0100000) && !((r ^ s) & 0100000);
        SetFlags<false>(psw, NZVC, r, static_cast<uint16_t>((v ? V : 0) | (wide < 0 ? C : 0)));
        return r;
    }
};

// Branch conditions, indexed by ((word >> 8) & 7) | ((word >> 12) & 010):
// BR, BNE, BEQ, BGE, BLT, BGT, BLE at 1-7 and BPL ... BCS at 8-15. Bit f
// of an entry tells whether the branch is taken with NZVC = f.
constexpr bool BranchCondition(int index, bool n, bool z, bool v, bool c)
{
    // clang-format off
    switch (index)
    {
    case 1: return true;               // BR
    case 2: return !z;                 // BNE
    case 3: return z;                  // BEQ
    case 4: return n == v;             // BGE
    case 5: return n != v;             // BLT
    case 6: return !z && n == v;       // BGT
    case 7: return z || n != v;        // BLE
    case 8: return !n;                 // BPL
    case 9: return n;                  // BMI
    case 10: return !c && !z;          // BHI
    case 11: return c || z;            // BLOS
    case 12: return !v;                // BVC
    case 13: return v;                 // BVS
    case 14: return !c;                // BCC
    case 15: return c;                 // BCS
    default: return false;
    }
    // clang-format on
}
constexpr std::array<uint16_t, 16> MakeBranchTable()
{
    std::array<uint16_t, 16> t = {};
    for (int i = 0; i < 16; i++)
        for (int f = 0; f < 16; f++)
            if (BranchCondition(i, f & N, f & Z, f & V, f & C))
                t[i] = static_cast<uint16_t>(t[i] | (1u << f));
    return t;
}
inline constexpr std::array<uint16_t, 16> kBranchTaken = MakeBranchTable();
inline int BranchIndex(uint16_t word)
{
    return ((word >> 8) & 7) | ((word >> 12) & 010);
}
} // namespace CpuOps

class CCPU
{
public:
    explicit CCPU(CCpuBus* pBus);
    CCPU(const CCPU&) = delete;
    CCPU& operator=(const CCPU&) = delete;

    // One step: an instruction (or a waiting period), then at most one trap,
    // interrupt or HALT-mode entry, then the timer. m_nCycles holds the cost.
    inline void Execute();
    // A stretch of instructions, at least one, run as that many Execute calls
    // would run them, while nothing is pending (CanRunStretch): it ends after
    // the instruction that reaches limit cycles (or a lower limit set by
    // LimitStretch meanwhile), after an instruction whose checks are due
    // (they are made, as Execute makes them), or before an instruction at a
    // hook address (StoppedAtHook). PC, the cycles and the timer's cycles stay
    // in locals meanwhile; the bus sees StretchCycles. Returns the cycles, as
    // the frame counts them (an instruction that cost none counts 16). A
    // memory-access exception leaves it with everything before the failing
    // instruction done and counted in m_nStretchDone.
    int32_t RunStretch(int32_t limit);
    // Nothing pending that the checks after every instruction would act on.
    bool CanRunStretch() const
    {
        return ((m_nRequests | (m_nPSW & 020) | m_nAsync.load(std::memory_order_relaxed))) == 0;
    }
    // Ends the stretch under way after the instruction running now (any thread).
    void LimitStretch(int32_t cycles) { m_nStretchLimit.store(cycles, std::memory_order_relaxed); }
    // Cycles of the stretch under way before the instruction running now (0
    // outside a stretch): where the bus's owner is in time when it is called.
    int32_t StretchCycles() const { return m_nStretchCycles; }
    bool StoppedAtHook() const { return m_bStoppedAtHook; }
    // The addresses where the bus's owner hooks a routine (at most four): a
    // stretch stops before them.
    void SetHookAddresses(std::initializer_list<uint16_t> addresses);

    void Reset();
    // Classifies the memory-access failure that just left Execute.
    void BusError();
    void RequestFrameInterrupt()
    {
        m_nRequests |= REQ_FRAME;
        LimitStretch(0);
    }

    // Called from the UI thread (the STOP key and the keyboard).
    void RequestHalt();
    void ReleaseHalt();
    void QueueInterrupt(uint16_t vector);

    // 0177700-0177713 only; other addresses are ignored.
    void SetInternalRegister(uint16_t address, uint16_t value);
    // The internal register word at address & ~1 (address in 0177700-0177713).
    uint16_t GetInternalRegister(uint16_t address) const
    {
        return m_InternalRegs[((address & 0177776) - 0177700) >> 1];
    }
    static bool IsInternalRegister(uint16_t address) { return address >= 0177700 && address <= 0177713; }
    void TimerReset();

    // The process-wide decode table (built once, never freed).
    static const std::array<CpuHandler, 65536>& DispatchTable();

    // Request flags, one bit each, set by their source and cleared when taken.
    enum : uint32_t
    {
        REQ_STEP_SKIP = 1u << 0,
        REQ_RTT_SKIP = 1u << 1,
        REQ_HALT_INSN = 1u << 2,
        REQ_BAD_JUMP = 1u << 3,
        REQ_BPT = 1u << 4,
        REQ_IOT = 1u << 5,
        REQ_EMT = 1u << 6,
        REQ_TRAP = 1u << 7,
        REQ_BUS_ERROR = 1u << 8,
        REQ_DOUBLE_BUS_ERROR = 1u << 9,
        REQ_VECTOR_BUS_ERROR = 1u << 10,
        REQ_RESERVED = 1u << 11,
        REQ_FRAME = 1u << 12,
        REQ_WAITING = 1u << 13, // WAIT: no fetch until an entry clears it
        REQ_ANY_BUS_ERROR = REQ_BUS_ERROR | REQ_DOUBLE_BUS_ERROR | REQ_VECTOR_BUS_ERROR,
    };

    // Registers: the board, the debugger and the register panes use them directly.
    CCpuBus* m_pBus;
    uint16_t m_R[8] = {};   // R6 = SP, R7 = PC
    uint16_t m_nPSW = 0340; // bit 4 T, bit 7 mask, bit 10 HALT-mode, bit 11 set by HALT-mode entry
    uint16_t m_nInstruction = 0;
    int32_t m_nCycles = 0;      // cost of the last Execute call
    int32_t m_nTimerCycles = 0; // cycles not yet turned into timer ticks
    // The address of the instruction a memory-access exception cut short in a
    // stretch, and the frame's cycles of the stretch before it.
    uint16_t m_nFailedPC = 0;
    int32_t m_nStretchDone = 0;

    uint32_t m_nRequests = 0;
    bool m_bFetchingVector = false;
    bool m_bPushingTrap = false;
    bool IsWaiting() const { return (m_nRequests & REQ_WAITING) != 0; }
    std::atomic<bool> m_bHaltRequest{false};
    std::atomic<bool> m_bStopLatch{false};

    uint16_t m_Queue[16] = {};
    std::atomic<int32_t> m_nQueued{0};
    // Nonzero while a HALT request (bit 0) or a queued vector (bit 1) may be
    // pending: the one word the emulation thread looks at after each instruction.
    std::atomic<uint32_t> m_nAsync{0};

    // 0177700, 0177702, 0177704, 0177706 (timer reload), 0177710 (counter), 0177712 (control)
    uint16_t m_InternalRegs[6] = {};
    static constexpr uint16_t m_InternalMasks[6] = {07, 0177777, 0377, 0177777, 0, 0377};
    int32_t m_nPrescaler = 0;

    // Memory traffic of the processor (used by the handlers): the direct
    // pages in line, the rest out of line.
    QX_CPU_INLINE uint16_t ReadWord(uint16_t address)
    {
        address &= 0177776;
        if (const uint8_t* p = m_pReadPages[address >> 12]) [[likely]]
            return LoadLE(p + (address & 07777));
        return ReadWordSlow(address);
    }
    QX_CPU_INLINE uint8_t ReadByte(uint16_t address)
    {
        if (const uint8_t* p = m_pReadPages[address >> 12]) [[likely]]
            return p[address & 07777];
        return ReadByteSlow(address);
    }
    QX_CPU_INLINE void WriteWord(uint16_t address, uint16_t value)
    {
        address &= 0177776;
        if (uint8_t* p = m_pWritePages[address >> 12]) [[likely]]
            StoreLE(p + (address & 07777), value);
        else
            WriteWordSlow(address, value);
    }
    QX_CPU_INLINE void WriteByte(uint16_t address, uint8_t value)
    {
        if (uint8_t* p = m_pWritePages[address >> 12]) [[likely]]
            p[address & 07777] = value;
        else
            WriteByteSlow(address, value);
    }

    static uint16_t LoadLE(const uint8_t* p)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        if constexpr (std::endian::native == std::endian::big)
            v = static_cast<uint16_t>((v >> 8) | (v << 8));
        return v;
    }
    static void StoreLE(uint8_t* p, uint16_t v)
    {
        if constexpr (std::endian::native == std::endian::big)
            v = static_cast<uint16_t>((v >> 8) | (v << 8));
        std::memcpy(p, &v, 2);
    }

    // Stack helpers for the handlers.
    QX_CPU_INLINE void Push(uint16_t value)
    {
        m_R[6] -= 2;
        WriteWord(m_R[6], value);
    }
    QX_CPU_INLINE uint16_t Pop()
    {
        uint16_t value = ReadWord(m_R[6]);
        m_R[6] += 2;
        return value;
    }

    // HALT mode and traps.
    void TrapEntry(uint16_t vector);
    void HaltModeEntry(uint16_t n);
    int ReturnFromHaltMode(bool step);
    void TimerTick();

    // The checks after an instruction, taken only when something is pending.
    void CheckRequests();
    // The fetch when PC has left the stretch of direct memory Execute last
    // fetched from.
    uint16_t FetchSlow(uint16_t pc);
    // Timer ticks for cycles >= 128 with the timer running; returns the cycles left over.
    int32_t RunTimer(int32_t cycles);

private:
    bool TakeQueuedInterrupt();
    uint16_t ReadWordSlow(uint16_t address);
    uint8_t ReadByteSlow(uint16_t address);
    void WriteWordSlow(uint16_t address, uint16_t value);
    void WriteByteSlow(uint16_t address, uint8_t value);
    // The timer brought up to the stretch's cycles before the instruction
    // running now, before the internal registers are read or written.
    void SyncTimer();
    // The timer's cycles of an instruction or a stretch.
    void AdvanceTimer(int32_t cycles)
    {
        // Every 128 cycles a timer tick; while the timer neither counts nor
        // reloads (control bits 4 and 0 clear) a tick changes nothing.
        int32_t timer = m_nTimerCycles + cycles;
        if (timer >= 128) [[unlikely]]
            timer = (m_InternalRegs[5] & 021) ? RunTimer(timer) : (timer & 127);
        m_nTimerCycles = timer;
    }
    bool IsHookAddress(uint16_t pc) const
    {
        for (int i = 0; i < m_nHooks; i++)
            if (m_Hooks[i] == (pc & 0177776))
                return true;
        return false;
    }

    std::mutex m_QueueLock; // the keyboard queues vectors from the UI thread
    const CpuHandler* m_pDispatch;
    // The stretch of a direct page the last fetches came from, until
    // SetDirectPage changes any page: [m_nFetchLow, m_nFetchLow + 2 x
    // m_nFetchHalfSpan), no hook address inside, and the pointer less
    // m_nFetchLow's page address, to which fetches at even addresses inside add PC.
    uint16_t m_nFetchLow = 0;
    uint16_t m_nFetchHalfSpan = 0;
    uintptr_t m_nFetchBase = 0;
    bool InFetchStretch(uint16_t pc) const
    {
        // An odd offset turns into a large one.
        return std::rotr(static_cast<uint16_t>(pc - m_nFetchLow), 1) < m_nFetchHalfSpan;
    }

    uint16_t m_Hooks[4] = {};
    int m_nHooks = 0;

    // The stretch under way.
    std::atomic<int32_t> m_nStretchLimit{0};
    int32_t m_nStretchCycles = 0;
    int32_t m_nStretchLast = 0; // the cycles of the instruction before the end of the run in line
    int32_t m_nTimerSynced = 0;
    bool m_bStoppedAtHook = false;

    // Direct page pointers, kept by the bus's owner through SetDirectPage:
    // the memory at the page for plainly readable (writable) pages outside
    // the register page, else null (the bus's access).
    uint8_t* m_pReadPages[16] = {};
    uint8_t* m_pWritePages[16] = {};

public:
    // The bus's owner (the board's UpdateDirectPages) sets page 0-15's
    // pointers here, after every change of its map; null: the bus's access.
    void SetDirectPage(int page, uint8_t* pRead, uint8_t* pWrite)
    {
        m_pReadPages[page & 15] = pRead;
        m_pWritePages[page & 15] = pWrite;
        // The fetch stretch may be on this page: the next fetch looks it up again.
        m_nFetchHalfSpan = 0;
    }
    const uint8_t* GetReadPage(int page) const { return m_pReadPages[page & 15]; }
    const uint8_t* GetWritePage(int page) const { return m_pWritePages[page & 15]; }
};

// The name of the instruction the word decodes to ("MOV", "BR", "CLRB",
// "reserved", ...), from the same ranges the dispatch table is built from.
const char* CpuInstructionName(uint16_t word);

[[gnu::always_inline]] inline void CCPU::Execute()
{
    int32_t cycles = 0;
    const uint32_t requests = m_nRequests;
    if (requests & (REQ_ANY_BUS_ERROR | REQ_WAITING)) [[unlikely]]
        cycles = (requests & REQ_ANY_BUS_ERROR) ? 0 : 16;
    else
    {
        const uint16_t at = m_R[7];
        const uint16_t word =
            InFetchStretch(at) ? LoadLE(reinterpret_cast<const uint8_t*>(m_nFetchBase + at)) : FetchSlow(at);
        m_nInstruction = word;
        const uint16_t pc = static_cast<uint16_t>(at + 2);
        m_R[7] = pc;
        const uint32_t result = m_pDispatch[word](this, word, pc);
        m_R[7] = static_cast<uint16_t>(result);
        cycles = HandlerCycles(result);
    }
    if (m_nRequests | (m_nPSW & 020) | m_nAsync.load(std::memory_order_relaxed)) [[unlikely]]
    {
        m_nCycles = cycles;
        CheckRequests();
        cycles = m_nCycles;
    }
    m_nCycles = cycles;
    AdvanceTimer(cycles);
}
