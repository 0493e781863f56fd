#pragma once
// The machine's processor: the PDP-11 subset with HALT mode, six internal
// registers at 0177700-0177712 (an on-chip timer among them), traps and
// interrupts in a fixed priority order, and a queue of device vectors.
//
// The processor reaches memory only through its board. Pages the board maps
// plainly (RAM and ROM outside the register area) are read and written through
// the board's direct page pointers; everything else goes to the board's
// protected accesses, which may throw CExceptionHalt. Such an exception leaves
// Execute at once; the caller then calls BusError.
#include <array>
#include <bit>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

class CMotherBoard;
class CCPU;

// A handler executes one instruction word. It gets the word and the PC after
// it (already in R7) and returns its cycles in the high half and the new PC
// in the low half.
using CpuHandler = uint32_t (*)(CCPU*, uint16_t, uint16_t);

class CCPU
{
public:
    explicit CCPU(CMotherBoard* pBoard);
    CCPU(const CCPU&) = delete;
    CCPU& operator=(const CCPU&) = delete;

    // One step: an instruction (or a waiting period), then at most one trap,
    // interrupt or HALT-mode entry, then the timer. m_nCycles holds the cost.
    inline void Execute();
    void Reset();
    // Classifies the memory-access failure that just left Execute.
    void BusError();
    void RequestFrameInterrupt() { m_nRequests |= REQ_FRAME; }

    // Called from the UI thread (the STOP key and the keyboard).
    void RequestHalt();
    void ReleaseHalt();
    void QueueInterrupt(uint16_t vector);

    // 0177700-0177713 only; other addresses are ignored.
    void SetInternalRegister(uint16_t address, uint16_t value);
    // The internal register word at address & ~1 (address in 0177700-0177713).
    uint16_t GetInternalRegister(uint16_t address) const { return m_InternalRegs[((address & 0177776) - 0177700) >> 1]; }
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
    CMotherBoard* m_pBoard;
    uint16_t m_R[8] = {};       // R6 = SP, R7 = PC
    uint16_t m_nPSW = 0340;     // bit 4 T, bit 7 mask, bit 10 HALT-mode, bit 11 set by HALT-mode entry
    uint16_t m_nInstruction = 0;
    int32_t m_nCycles = 0;      // cost of the last Execute call
    int32_t m_nTimerCycles = 0; // cycles not yet turned into timer ticks

    uint32_t m_nRequests = 0;
    int32_t m_bFetchingVector = 0;
    int32_t m_bPushingTrap = 0;
    bool IsWaiting() const { return (m_nRequests & REQ_WAITING) != 0; }
    std::atomic<int32_t> m_bHaltRequest{0};
    std::atomic<int32_t> m_bStopLatch{0};

    uint16_t m_Queue[16] = {};
    std::atomic<int32_t> m_nQueued{0};
    // Nonzero while a HALT request (bit 0) or a queued vector (bit 1) may be
    // pending: the one word the emulation thread looks at after each instruction.
    std::atomic<uint32_t> m_nAsync{0};

    // 0177700, 0177702, 0177704, 0177706 (timer reload), 0177710 (counter), 0177712 (control)
    uint16_t m_InternalRegs[6] = {};
    static constexpr uint16_t m_InternalMasks[6] = {07, 0177777, 0377, 0177777, 0, 0377};
    int32_t m_nPrescaler = 0;

    // Memory traffic of the processor (used by the handlers).
    uint16_t ReadWord(uint16_t address);
    uint8_t ReadByte(uint16_t address);
    void WriteWord(uint16_t address, uint16_t value);
    void WriteByte(uint16_t address, uint8_t value);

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
    void Push(uint16_t value);
    uint16_t Pop();

    // HALT mode and traps.
    void TrapEntry(uint16_t vector);
    void HaltModeEntry(uint16_t n);
    int ReturnFromHaltMode(bool step);
    void TimerTick();

    // The checks after an instruction, taken only when something is pending.
    void CheckRequests();
    uint16_t FetchSlow(uint16_t pc);

private:
    bool TakeQueuedInterrupt();

    std::mutex m_QueueLock; // the keyboard queues vectors from the UI thread
    const CpuHandler* m_pDispatch;

public:
    // Direct page pointers, kept by the board (CMotherBoard::UpdateDirectPages):
    // the memory array at the entry's offset for plainly readable (writable)
    // pages outside the register page, else null (the board's own access).
    uint8_t* m_pReadPages[16] = {};
    uint8_t* m_pWritePages[16] = {};
};

// The name of the instruction the word decodes to ("MOV", "BR", "CLRB",
// "reserved", ...), from the same ranges the dispatch table is built from.
const char* CpuInstructionName(uint16_t word);

inline void CCPU::Execute()
{
    if (!(m_nRequests & (REQ_ANY_BUS_ERROR | REQ_WAITING)))
    {
        {
            const uint16_t pc = m_R[7] & 0177776;
            const uint8_t* p = m_pReadPages[pc >> 12];
            const uint16_t word = p ? LoadLE(p + (pc & 07777)) : FetchSlow(pc);
            const uint16_t next = static_cast<uint16_t>(m_R[7] + 2);
            m_R[7] = next;
            m_nInstruction = word;
            // The handler decodes its own operand fields: it is specialised
            // for the word's addressing modes.
            const uint32_t result = m_pDispatch[word](this, word, next);
            m_R[7] = static_cast<uint16_t>(result);
            m_nCycles = static_cast<int32_t>(result >> 16);
        }
    }
    else
        m_nCycles = (m_nRequests & REQ_ANY_BUS_ERROR) ? 0 : 16;

    if (m_nRequests | (m_nPSW & 020) | m_nAsync.load(std::memory_order_relaxed))
        CheckRequests();

    m_nTimerCycles += m_nCycles;
    while (m_nTimerCycles >= 128)
    {
        m_nTimerCycles -= 128;
        TimerTick();
    }
}
