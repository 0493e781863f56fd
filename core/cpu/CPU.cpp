/*
 * Carries out the processor's memory traffic outside the direct pages, its traps and HALT-mode
 * entries, and its timer. After an instruction CheckRequests takes at most one pending event in a
 * fixed order and enters it through TrapEntry or HaltModeEntry. A memory exception leaves an entry
 * half done with its marker flag still set; BusError turns that flag into a request, which the
 * next checks act on. Other threads only fill the locked vector queue or set atomics, and lower
 * the stretch limit so that the running stretch ends soon.
 */
#include "cpu/CPU.h"

#include "cpu/CpuBus.h"

CCPU::CCPU(CCpuBus* pBus) : m_pBus(pBus), m_pDispatch(DispatchTable().data())
{
    TimerReset();
}

// ---------------------------------------------------------------------------
// Memory traffic

uint16_t CCPU::ReadWordSlow(uint16_t address)
{
    if (IsInternalRegister(address))
    {
        // The timer lags behind during a stretch, so it must catch up before its registers are
        // read or changed.
        SyncTimer();
        return GetInternalRegister(address);
    }
    return m_pBus->ReadWord(address);
}

uint8_t CCPU::ReadByteSlow(uint16_t address)
{
    if (IsInternalRegister(address))
    {
        SyncTimer();
        uint16_t w = GetInternalRegister(address);
        return static_cast<uint8_t>((address & 1) ? w >> 8 : w);
    }
    return m_pBus->ReadByte(address);
}

void CCPU::WriteWordSlow(uint16_t address, uint16_t value)
{
    if (IsInternalRegister(address))
    {
        SyncTimer();
        SetInternalRegister(address, value);
        return;
    }
    m_pBus->SetWord(address, value);
}

void CCPU::WriteByteSlow(uint16_t address, uint8_t value)
{
    if (IsInternalRegister(address))
    {
        SyncTimer();
        // The half of the word not addressed is written as zero, not kept.
        SetInternalRegister(address, (address & 1) ? static_cast<uint16_t>(value << 8) : value);
        return;
    }
    m_pBus->SetByte(address, value);
}

// Counts only the cycles added since the last sync, so several register accesses in one stretch
// never count the same cycles twice.
void CCPU::SyncTimer()
{
    const int32_t delta = m_nStretchCycles - m_nTimerSynced;
    if (delta <= 0)
        return;
    m_nTimerSynced = m_nStretchCycles;
    AdvanceTimer(delta);
}

void CCPU::SetHookAddresses(std::initializer_list<uint16_t> addresses)
{
    m_nHooks = 0;
    for (uint16_t a : addresses)
        if (m_nHooks < 4)
            m_Hooks[m_nHooks++] = static_cast<uint16_t>(a & 0177776);
    // The cached fetch range may hold one of the new hooks; an empty range forces the next fetch
    // through FetchSlow.
    m_nFetchHalfSpan = 0;
}

// ---------------------------------------------------------------------------
// Execution

uint16_t CCPU::FetchSlow(uint16_t pc)
{
    const uint32_t page = pc >> 12;
    const uint8_t* p = m_pReadPages[page];
    if (p == nullptr || (pc & 1))
        return ReadWord(pc);
    // The stretch of the page around PC that holds no hook address: a hook
    // itself is fetched here every time.
    uint32_t low = page << 12, high = low + 4096;
    // With hooks at 010020 and 010100 and PC 010040, the range becomes 010022 up to, but not
    // including, 010100: a half span of 23 words.
    for (int i = 0; i < m_nHooks; i++)
    {
        const uint32_t hook = m_Hooks[i];
        if (hook == pc)
            return LoadLE(p + (pc & 07776));
        if (hook >= low && hook < pc)
            low = hook + 2;
        else if (hook > pc && hook < high)
            high = hook;
    }
    m_nFetchLow = static_cast<uint16_t>(low);
    m_nFetchHalfSpan = static_cast<uint16_t>((high - low) / 2);
    // The page's start address is taken off in advance, so adding the full PC gives the byte's
    // place in memory.
    m_nFetchBase = reinterpret_cast<uintptr_t>(p) - (page << 12);
    return LoadLE(p + (pc & 07776));
}

// 300 cycles give two ticks and return 44.
int32_t CCPU::RunTimer(int32_t cycles)
{
    while (cycles >= 128)
    {
        cycles -= 128;
        TimerTick();
    }
    return cycles;
}

// The order of the tests is the priority. Each event returns once taken, so the others stay
// pending for the checks after later instructions.
void CCPU::CheckRequests()
{
    const bool haltMode = (m_nPSW & 02000) != 0;
    const bool interruptsOpen = (m_nPSW & 0200) == 0 && !haltMode;

    // A skip uses up this round of checks only, so one more instruction runs before anything
    // pending is taken.
    if (m_nRequests & REQ_STEP_SKIP)
    {
        m_nRequests &= ~REQ_STEP_SKIP;
        return;
    }
    if (m_nRequests & REQ_RTT_SKIP)
    {
        m_nRequests &= ~REQ_RTT_SKIP;
        return;
    }
    // The request waits while PSW bit 10 or 11 is set.
    if (m_bHaltRequest.load(std::memory_order_relaxed) && (m_nPSW & 06000) == 0)
    {
        m_nAsync.fetch_and(~1u);
        m_bHaltRequest.store(false, std::memory_order_relaxed);
        m_pBus->SetWord(0177716, static_cast<uint16_t>(m_pBus->ReadWord(0177716) | 010));
        HaltModeEntry(2);
        return;
    }
    struct Simple
    {
        uint32_t flag;
        uint16_t vector;
    };
    static constexpr Simple simple[] = {
        {REQ_HALT_INSN, 0}, {REQ_BAD_JUMP, 4}, {REQ_BPT, 014},
        {REQ_IOT, 020},     {REQ_EMT, 030},    {REQ_TRAP, 034},
    };
    for (const Simple& s : simple)
    {
        if (m_nRequests & s.flag)
        {
            m_nRequests &= ~s.flag;
            if (s.flag == REQ_HALT_INSN)
                HaltModeEntry(2);
            else
                TrapEntry(s.vector);
            return;
        }
    }
    if (m_nRequests & REQ_BUS_ERROR)
    {
        m_nRequests &= ~REQ_BUS_ERROR;
        m_nCycles += 64;
        if (haltMode)
            HaltModeEntry(2);
        else
            TrapEntry(4);
        return;
    }
    // The reverse of the plain bus error: HALT mode goes to vector 4, normal mode to the HALT
    // entry at 6.
    if (m_nRequests & REQ_DOUBLE_BUS_ERROR)
    {
        m_nRequests &= ~REQ_DOUBLE_BUS_ERROR;
        m_nCycles += 64;
        if (haltMode)
            TrapEntry(4);
        else
            HaltModeEntry(6);
        return;
    }
    if (m_nRequests & REQ_VECTOR_BUS_ERROR)
    {
        m_nRequests &= ~REQ_VECTOR_BUS_ERROR;
        m_bFetchingVector = false;
        m_nCycles += 64;
        HaltModeEntry(012);
        return;
    }
    if (m_nRequests & REQ_RESERVED)
    {
        m_nRequests &= ~REQ_RESERVED;
        TrapEntry(010);
        return;
    }
    // No request flag stands behind the T bit, so this trap recurs after each instruction for as
    // long as the PSW in force has T set.
    if ((m_nPSW & 020) && !IsWaiting() && !haltMode)
    {
        TrapEntry(014);
        return;
    }
    if ((m_nRequests & REQ_FRAME) && interruptsOpen)
    {
        m_nRequests &= ~REQ_FRAME;
        m_nCycles += 96;
        TrapEntry(0100);
        return;
    }
    if (interruptsOpen && m_nQueued.load(std::memory_order_relaxed) > 0)
        TakeQueuedInterrupt();
}

bool CCPU::TakeQueuedInterrupt()
{
    uint16_t vector = 0;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        for (uint16_t& slot : m_Queue)
        {
            if (slot != 0)
            {
                vector = slot;
                slot = 0;
                break;
            }
        }
        // The count follows the slots, so it can never claim a vector that is not there.
        int32_t n = 0;
        for (uint16_t slot : m_Queue)
            n += slot != 0;
        m_nQueued.store(n, std::memory_order_relaxed);
        // Cleared under the lock QueueInterrupt holds while setting it, so a vector arriving now
        // cannot lose its bit.
        if (n == 0)
            m_nAsync.fetch_and(~2u);
    }
    if (vector == 0)
        return false;
    // Stays set if the pushes or vector reads throw, which is how BusError recognises a failed
    // interrupt entry.
    m_bFetchingVector = true;
    m_nCycles += 96;
    TrapEntry(vector);
    return true;
}

void CCPU::TrapEntry(uint16_t vector)
{
    m_nRequests &= ~REQ_WAITING;
    m_bPushingTrap = (vector == 4);
    Push(m_nPSW);
    Push(m_R[7]);
    m_bPushingTrap = false;
    m_R[7] = ReadWord(vector);
    // Only the low byte is loaded, so a trap also clears the HALT-mode bits 10 and 11.
    m_nPSW = ReadWord(static_cast<uint16_t>(vector + 2)) & 0377;
    m_bFetchingVector = false;
}

// Saves PSW and PC at fixed bus addresses instead of the stack, so R6 is untouched. For n = 2 the
// new PC comes from 0160002 and the PSW from 0160004, with bit 11 forced on.
void CCPU::HaltModeEntry(uint16_t n)
{
    m_nRequests &= ~REQ_WAITING;
    m_bPushingTrap = (n == 2);
    m_pBus->SetWord(0177676, m_nPSW);
    m_pBus->SetWord(0177674, m_R[7]);
    m_bPushingTrap = false;
    m_R[7] = ReadWord(static_cast<uint16_t>(0160000 + n));
    m_nPSW = static_cast<uint16_t>((ReadWord(static_cast<uint16_t>(0160002 + n)) & 03777) | 04000);
}

int CCPU::ReturnFromHaltMode(bool step)
{
    m_pBus->SetWord(0177716, static_cast<uint16_t>(m_pBus->ReadWord(0177716) & ~010));
    m_R[7] = m_pBus->ReadWord(0177674);
    // The mask drops bits 8 and 9 of the saved PSW and keeps the rest.
    m_nPSW = m_pBus->ReadWord(0177676) & 0176377;
    if (step)
        m_nRequests |= REQ_STEP_SKIP;
    return 96;
}

// Only records the failure. While one of these requests is set, Execute fetches nothing and goes
// straight to the checks.
void CCPU::BusError()
{
    if (m_bFetchingVector)
    {
        m_bFetchingVector = false;
        m_nRequests |= REQ_VECTOR_BUS_ERROR;
    }
    else if (m_bPushingTrap)
    {
        m_bPushingTrap = false;
        m_nRequests |= REQ_DOUBLE_BUS_ERROR;
    }
    else
        m_nRequests |= REQ_BUS_ERROR;
}

void CCPU::Reset()
{
    m_nPSW = 0340;
    m_InternalRegs[0] = 0177740;
    m_InternalRegs[1] = 0177777;
    m_InternalRegs[2] = 0177440;
    m_R[7] = m_pBus->ReadWord(0177716) & 0177400;
    TimerReset();
    m_nCycles = 0;
    m_nRequests = 0;
    m_nRequests &= ~REQ_WAITING;
    m_bFetchingVector = false;
    m_bPushingTrap = false;
    m_bHaltRequest.store(false);
    m_nAsync.store(0);
    m_bStopLatch.store(false);
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        for (uint16_t& slot : m_Queue)
            slot = 0;
        m_nQueued.store(0);
    }
    m_pBus->ResetDevices();
}

void CCPU::RequestHalt()
{
    bool expected = false;
    // The latch lets one request through until ReleaseHalt, so repeated calls cause a single halt.
    if (m_bStopLatch.compare_exchange_strong(expected, true))
    {
        m_bHaltRequest.store(true);
        m_nAsync.fetch_or(1u);
        LimitStretch(0);
    }
}

void CCPU::ReleaseHalt()
{
    m_bStopLatch.store(false);
}

void CCPU::QueueInterrupt(uint16_t vector)
{
    // Zero marks a free slot, so it cannot be queued as a vector.
    if (vector == 0)
        return;
    std::lock_guard<std::mutex> lock(m_QueueLock);
    for (uint16_t& slot : m_Queue)
    {
        if (slot == 0)
        {
            slot = vector;
            m_nQueued.fetch_add(1);
            m_nAsync.fetch_or(2u);
            LimitStretch(0);
            return;
        }
    }
    // All 16 slots taken: the vector is dropped, as a real bus would lose it.
}

// ---------------------------------------------------------------------------
// Internal registers and the timer

void CCPU::SetInternalRegister(uint16_t address, uint16_t value)
{
    if (!IsInternalRegister(address))
        return;
    // 0177713 is rounded down to 0177712, which lies 10 bytes in and gives index 5.
    int index = ((address & 0177776) - 0177700) >> 1;
    uint16_t mask = m_InternalMasks[index];
    // Bits outside the mask keep their old value; the counter's mask is 0, so a write never
    // changes it.
    m_InternalRegs[index] = static_cast<uint16_t>((value & mask) | (m_InternalRegs[index] & ~mask));
    // Writing the control register restarts the count from the reload value with a full prescaler.
    if (index == 5)
    {
        m_InternalRegs[4] = m_InternalRegs[3];
        m_nPrescaler = 64;
    }
}

void CCPU::TimerReset()
{
    // The cycles of a stretch up to here count before the reset, as one
    // instruction at a time would have counted them.
    SyncTimer();
    m_nTimerCycles = 0;
    m_nPrescaler = 0;
    m_InternalRegs[3] = 0;
    m_InternalRegs[4] = 0177777;
    m_InternalRegs[5] = 0177400;
}

void CCPU::TimerTick()
{
    uint16_t& control = m_InternalRegs[5];
    uint16_t& counter = m_InternalRegs[4];
    const uint16_t reload = m_InternalRegs[3];
    if (control & 1)
    {
        counter = reload;
        return;
    }
    // The step sets how many ticks make one count: 64 counts on every tick, 16 (bit 5) on every
    // 4th, 4 (bit 6) on every 16th, and 1 (both) on every 64th, or 8192 cycles.
    int step = 64;
    if (control & 040)
        step = 16;
    if (control & 0100)
        step >>= 4;
    if (!(control & 020))
        return;
    m_nPrescaler -= step;
    if (m_nPrescaler > 0)
        return;
    m_nPrescaler = 64;
    counter = static_cast<uint16_t>(counter - 1);
    // With bit 1 set the counter runs on from 0 to 0177777. Otherwise it reloads, bit 2 lets it
    // raise bit 7, and bit 3 makes it stop by clearing the run bit.
    if (counter == 0 && !(control & 2))
    {
        counter = reload;
        if (control & 4)
            control |= 0200;
        if (control & 010)
            control &= ~020;
    }
}
