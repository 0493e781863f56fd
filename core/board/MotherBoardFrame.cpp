// The frame loop of the board: instructions interleaved with the sound-sample
// ticks and the raster's screen ticks, the memory-access exception policy, and
// the run modes the UI thread sets.
#include "board/FDDBoardLink.h"
#include "board/MotherBoard.h"
#include "common/MessageBox.h"
#include "common/StringTable.h"
#include "screen/Screen.h"
#include "sound/Covox.h"
#include "sound/EMU2149.h"
#include "sound/QxSound.h"
#include "sound/Speaker.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

namespace
{
// A call that charged no cycles (an instruction cut short by an exception, a
// jump through a register, a trap whose entry failed) still counts this much
// against the frame, so a frame always ends even when nothing can execute.
constexpr int32_t kMinimumCycles = 16;

// A filter on the PC after an instruction: false where no board hooks a ROM
// routine (the monitor's tape routine, the disk ROMs' sector routines), so the
// board's InterceptRomCalls, which makes the exact test, is asked at few PCs.
// Bit (address >> 1) & 63 is set for every hook address.
constexpr uint64_t HookFilterBit(uint16_t address)
{
    return uint64_t(1) << ((address >> 1) & 63);
}
constexpr uint64_t kHookFilter = HookFilterBit(CMotherBoard::kTapeRoutineAddress) |
                                 HookFilterBit(CFDDBoardLink::kNewerRomHook) |
                                 HookFilterBit(CFDDBoardLink::kOlderRomHook);
inline bool CouldInterceptAt(uint16_t pc)
{
    return (kHookFilter >> ((pc >> 1) & 63)) & 1;
}

std::string FormatAccessQuestion(int32_t address, uint16_t pc, const std::string& reason)
{
    const std::string& format = LoadQxString(IDS_ACCESS_VIOLATION);
    std::vector<char> text(format.size() + reason.size() + 64);
    std::snprintf(text.data(), text.size(), format.c_str(), static_cast<unsigned>(address & 0177777),
                  static_cast<unsigned>(pc), reason.c_str());
    return text.data();
}
} // namespace

// One instruction with the run-mode and debugger tests; RunInstruction and the
// frame loop share it, and the frame loop has it in line, so that the
// processor's registers need not go through memory between the instruction and
// the tests. The board's ROM hooks are asked only at the addresses some board
// hooks (CouldInterceptAt); at any other PC the virtual call is left out.
[[gnu::always_inline]] inline int32_t CMotherBoard::StepInstruction()
{
    const int32_t stopAddress = m_nStopAddress.load(std::memory_order_relaxed);
    if (stopAddress == m_nNextPC.load(std::memory_order_relaxed)) [[unlikely]]
    {
        StopCPU();
        return 0;
    }
    m_CPU.Execute();
    if (CouldInterceptAt(m_CPU.m_R[7])) [[unlikely]]
        InterceptRomCalls();
    const uint16_t pc = m_CPU.m_R[7];
    m_nNextPC.store(pc, std::memory_order_relaxed);
    bool stop = stopAddress == -2;
    if (m_pDebugger)
    {
        if (m_bCheckBreakpoints.load(std::memory_order_relaxed) && m_pDebugger->CheckBreakpoint(pc))
            stop = true;
        if (stopAddress == -3 && m_pDebugger->CheckStepOut(m_CPU.m_nInstruction))
            stop = true;
    }
    if (stop) [[unlikely]]
        StopCPU();
    int32_t cycles = m_CPU.m_nCycles;
    return cycles > 0 ? cycles : kMinimumCycles;
}

// Screen tick k (from 1) of n per frame falls due once the cycles ticked t
// exceed k * budget / n, strictly: after t cycles ceil(n t / budget) - 1 of
// them are due, and tick k is due from cycle floor(k * budget / n) + 1 on.
namespace
{
int64_t TicksDue(int64_t t, int64_t n, int64_t budget)
{
    return t <= 0 ? 0 : (n * t + budget - 1) / budget - 1;
}
int64_t DueCycle(int64_t k, int64_t n, int64_t budget)
{
    return k * budget / n + 1;
}
// Sample ticks fall due on their cycle already (k * budget <= n t), so a
// frame whose instructions end exactly on its budget still makes all its
// samples: the sound output's 44100 a second depend on it.
int64_t SamplesDue(int64_t t, int64_t n, int64_t budget)
{
    return t <= 0 ? 0 : n * t / budget;
}
int64_t SampleDueCycle(int64_t k, int64_t n, int64_t budget)
{
    return (k * budget + n - 1) / n;
}
constexpr int64_t kScreenTicksPerFrame = 15000;
} // namespace

void CMotherBoard::RunDueTicks(int32_t ticked)
{
    // Sample ticks first, then screen ticks, as after each instruction.
    if (ticked >= m_nNextSampleDue)
    {
        const int64_t due = SamplesDue(ticked, m_nSamplesPerFrame, m_nFrameBudget);
        while (m_nSamplesDone < due)
        {
            m_nSamplesDone++;
            OnTick();
        }
        m_nNextSampleDue = SampleDueCycle(m_nSamplesDone + 1, m_nSamplesPerFrame, m_nFrameBudget);
    }
    if (ticked >= m_nNextScreenDue)
    {
        const int64_t due = TicksDue(ticked, kScreenTicksPerFrame, m_nFrameBudget);
        const int n = static_cast<int>(due - m_nScreenDone);
        m_nScreenDone = due;
        m_nNextScreenDue = DueCycle(m_nScreenDone + 1, kScreenTicksPerFrame, m_nFrameBudget);
        if (n > 0)
            ScreenTicks(n);
    }
}

void CMotherBoard::CatchUp()
{
    // Inside a stretch the devices run behind the processor: whatever the
    // processor is about to see or change of them (a register, video memory)
    // is first brought to where the instructions before this one have left it.
    if (m_bInStretch)
        RunDueTicks(m_nFrameTicked + m_CPU.StretchCycles());
}

int32_t CMotherBoard::StretchLimit() const
{
    int64_t limit = m_nFrameBudget - m_nFrameDone;
    // The frame interrupt is asked for at the screen tick that begins a raster
    // frame: the stretch ends with the instruction that makes it due, so the
    // interrupt is taken at the same instruction as one at a time.
    if (!(m_Reg177662Out & 040000))
    {
        int64_t k;
        if (m_nFrameTick >= 0 && m_nFrameTick < kScreenTicksPerFrame && m_nPhase >= 0 && m_nPhase <= 2)
            k = m_nScreenDone + 1 + (kScreenTicksPerFrame - m_nFrameTick) % kScreenTicksPerFrame;
        else
            k = m_nScreenDone + 1;
        limit = std::min<int64_t>(limit, DueCycle(k, kScreenTicksPerFrame, m_nFrameBudget) - m_nFrameTicked);
    }
    return static_cast<int32_t>(std::clamp<int64_t>(limit, 1, INT32_MAX));
}

bool CMotherBoard::NeedsSingleSteps() const
{
    return m_nStopAddress.load(std::memory_order_relaxed) != -1 ||
           (m_pDebugger && m_bCheckBreakpoints.load(std::memory_order_relaxed)) || !m_CPU.CanRunStretch();
}

void CMotherBoard::RunFrame()
{
    const int32_t budget = m_nFrequency.load() / 50 - m_nCycleCarry;
    m_nFrameBudget = std::max(budget, 1);
    m_nFrameDone = 0;
    m_nFrameTicked = 0; // the cycles of the instructions executed (not of failed ones)
    m_nSamplesDone = 0;
    m_nScreenDone = 0;
    m_nNextSampleDue = SampleDueCycle(1, m_nSamplesPerFrame, m_nFrameBudget);
    m_nNextScreenDue = DueCycle(1, kScreenTicksPerFrame, m_nFrameBudget);

    while (m_nFrameDone < budget)
    {
        try
        {
            if (NeedsSingleSteps())
            {
                // One instruction with every test after it.
                const int32_t cycles = StepInstruction();
                m_nFrameDone += cycles;
                m_nFrameTicked += cycles;
            }
            else
            {
                m_bInStretch = true;
                const int32_t cycles = m_CPU.RunStretch(StretchLimit());
                m_bInStretch = false;
                m_nFrameDone += cycles;
                m_nFrameTicked += cycles;
                if (CouldInterceptAt(m_CPU.m_R[7])) [[unlikely]]
                    InterceptRomCalls();
                m_nNextPC.store(m_CPU.m_R[7], std::memory_order_relaxed);
            }
            RunDueTicks(m_nFrameTicked);
            // Whoever stopped the processor has reported it (StopCPU), once;
            // BreakCPU stops it silently.
            if (!m_bRunning.load(std::memory_order_relaxed))
            {
                m_nCycleCarry = 0;
                return;
            }
        }
        catch (const CExceptionHalt& e)
        {
            if (m_bInStretch)
            {
                // The instructions before the failing one are done.
                m_bInStretch = false;
                m_nFrameDone += m_CPU.m_nStretchDone;
                m_nFrameTicked += m_CPU.m_nStretchDone;
                m_nNextPC.store(m_CPU.m_nFailedPC, std::memory_order_relaxed);
                RunDueTicks(m_nFrameTicked);
            }
            m_nFrameDone += kMinimumCycles;
            if (m_bAccessDialog.load())
            {
                // The run mode is kept across the question: Retry and Ignore
                // go on with the step or run-to-address that was under way.
                const int32_t stopAddress = m_nStopAddress.load();
                StopCPU();
                int answer = QxMessageBox(FormatAccessQuestion(e.m_nAddress, m_nNextPC.load(), e.m_strReason),
                                          MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON2);
                if (answer == IDABORT)
                {
                    m_nCycleCarry = 0;
                    return;
                }
                RunCPU();
                m_nStopAddress = stopAddress;
                m_CPU.BusError();
                if (answer == IDIGNORE)
                    m_bAccessDialog = false;
            }
            else
                m_CPU.BusError();
        }
        catch (...)
        {
            m_bInStretch = false;
            QxMessageBox(LoadQxString(IDS_INTERNAL_ERROR), MB_ICONERROR);
            StopCPU();
            m_nCycleCarry = 0;
            return;
        }
    }
    m_nCycleCarry = m_nFrameDone - budget;
}

int32_t CMotherBoard::RunInstruction()
{
    return StepInstruction();
}

void CMotherBoard::OnTick()
{
    int16_t* frame = m_FrameBuffer.data();
    if (m_nSampleIndex == 0)
    {
        if (m_pSpeaker)
            m_pSpeaker->Reset();
        std::fill(m_FrameBuffer.begin(), m_FrameBuffer.end(), 0);
        if (m_pMainFrame)
            m_pMainFrame->PlayTapeFrame(frame, m_nSamplesPerFrame);
        if (m_pSpeaker)
            m_pSpeaker->LoadTapeInput(frame, m_nSamplesPerFrame);
        m_nFramePos = 0;
    }

    // Each device stores its two halves separately; read back as one pair, as
    // the compiler would read two neighbours for the mix, they could not be
    // forwarded to the load, which would stall three times a tick. So they are
    // kept apart.
    double samples[3] = {};
    double& sampleLeft = samples[0];
    double& sampleRight = samples[2];
    int16_t& left = frame[m_nFramePos];
    int16_t& right = frame[m_nFramePos + 1];
    if (m_pSound)
    {
        m_pSound->m_fAccLeft = left / 65536.0;
        m_pSound->m_fAccRight = right / 65536.0;
    }
    if (m_pSpeaker)
    {
        m_pSpeaker->SetReg177716Out(m_Reg177716Out);
        m_pSpeaker->GetSample(sampleLeft, sampleRight);
        if (m_pSound)
            m_pSound->MixSample(sampleLeft, sampleRight);
        // The tape-input comparator drives bit 5 of 0177716.
        if (m_pSpeaker->GetTapeInputBit())
            m_Reg177716In |= 040;
        else
            m_Reg177716In &= ~040;
    }
    // A source that is off and has settled gives 0 and changes nothing (and
    // mixing 0 leaves the mix as it is): it is not asked.
    if (m_pCovox && !m_pCovox->IsSettledOff())
    {
        m_pCovox->SetReg177714Out(m_Reg177714Out);
        m_pCovox->GetSample(sampleLeft, sampleRight);
        if (m_pSound)
            m_pSound->MixSample(sampleLeft, sampleRight);
    }
    if (m_pAY && !m_pAY->IsSettledOff())
    {
        m_pAY->GetSample(sampleLeft, sampleRight);
        if (m_pSound)
            m_pSound->MixSample(sampleLeft, sampleRight);
    }
    m_fSampleLeft = sampleLeft;
    m_fSampleRight = sampleRight;
    if (m_pSound)
        m_pSound->OutputSample(left, right);
    m_nMixedLeft = left;
    m_nMixedRight = right;
    m_nFramePos += 2;

    if (++m_nSampleIndex >= m_nSamplesPerFrame)
    {
        m_nSampleIndex = 0;
        if (m_pMainFrame)
        {
            m_pMainFrame->RecordTapeFrame(frame, m_nSamplesPerFrame);
            m_pMainFrame->DrawWave(frame, m_nSamplesPerFrame);
        }
    }

    if (!m_FDDController.m_bRotationSuspended && m_nTicks % 11 == 0)
        m_FDDController.RotationTick();
    CDevice::OnTick();
}

void CMotherBoard::ScreenTick()
{
    ScreenTicks(1);
}

void CMotherBoard::ScreenTicks(int n)
{
    // The ticks are taken in stretches up to the next change of phase:
    // outside the drawing part of a line a tick only counts, so a stretch is a
    // few additions. A stretch that starts at tick 0 of the frame is the only one
    // whose first tick can ask for the frame interrupt; a raster position
    // outside the frame (never reached by the raster itself) goes tick by tick.
    while (n > 0)
    {
        if (m_nFrameTick == 0 && !(m_Reg177662Out & 040000))
            m_CPU.RequestFrameInterrupt();
        if (m_nPhase == 1 && m_nLinePhase == 1)
        {
            // The drawing part of a line: two bytes a tick. The page is asked
            // on every batch, and batches never span an instruction, so a page
            // change in the middle of the raster changes the source of the
            // following bytes.
            const int run = std::min(n, (64 - m_nColumn) / 2);
            const size_t base = static_cast<size_t>(GetScreenPage()) * 16384;
            if (m_pScreen && base + 16384 <= m_Memory.size() && run > 0)
            {
                if (m_nColumn >= 0 && m_nVideoPos >= 0 && m_nVideoPos + 2 * run <= 16384)
                    m_pScreen->DrawBytes(m_nLine, m_nColumn, &m_Memory[base + m_nVideoPos], 2 * run);
                else
                    for (int i = 0, column = m_nColumn, pos = m_nVideoPos; i < run; i++)
                    {
                        m_pScreen->DrawByte(m_nLine, column, m_Memory[base + pos]);
                        m_pScreen->DrawByte(m_nLine, column + 1, m_Memory[base + pos + 1]);
                        column += 2;
                        pos = (pos + 2) & 037777;
                    }
            }
            if (run > 0)
            {
                m_nColumn += 2 * run;
                m_nVideoPos = (m_nVideoPos + 2 * run) & 037777;
            }
            m_nFrameTick += run;
            m_nLineTick += run;
            m_nScreenTicks += static_cast<uint64_t>(run);
            n -= run;
            if (m_nColumn >= 64)
            {
                m_nLine++;
                m_nLinePhase = 2;
                if (m_nLine >= 256)
                {
                    if (m_pScreen)
                        m_pScreen->PresentFrame();
                    m_nPhase = 2;
                }
            }
            continue;
        }
        // Ticks up to and including the one that changes the phase.
        int64_t toEvent;
        if (m_nPhase == 0)
            toEvent = 768 - static_cast<int64_t>(m_nFrameTick);
        else if (m_nPhase == 1)
            toEvent = (m_nLinePhase == 0 ? 4 : 48) - static_cast<int64_t>(m_nLineTick);
        else
            toEvent = 15000 - static_cast<int64_t>(m_nFrameTick);
        if (toEvent < 1 || m_nFrameTick < 0)
            toEvent = 1;
        const int k = static_cast<int>(std::min<int64_t>(n, toEvent));
        m_nFrameTick += k;
        m_nScreenTicks += static_cast<uint64_t>(k);
        n -= k;
        if (m_nPhase == 1)
            m_nLineTick += k;
        if (k < toEvent)
            break; // n is used up before the phase changes
        switch (m_nPhase)
        {
        case 0:
            m_nLine = 0;
            m_nLinePhase = 0;
            m_nLineTick = 0;
            m_nVideoPos = 0;
            m_nPhase = 1;
            break;
        case 1:
            if (m_nLinePhase == 0)
            {
                m_nColumn = 0;
                m_nLinePhase = 1;
            }
            else
            {
                m_nLinePhase = 0;
                m_nLineTick = 0;
            }
            break;
        default:
            m_nPhase = 0;
            m_nFrameTick = 0;
            if (m_pScreen)
                m_pScreen->LatchScroll(m_Reg177664);
            break;
        }
    }
}

void CMotherBoard::RedrawScreen()
{
    const size_t base = static_cast<size_t>(GetScreenPage()) * 16384;
    if (m_pScreen && base + 16384 <= m_Memory.size())
        m_pScreen->DrawScreen(m_Memory.data() + base, m_Reg177664);
}

// ---------------------------------------------------------------------------
// Run control

void CMotherBoard::RunCPU()
{
    m_nNextPC = m_CPU.m_R[7];
    m_bRunning = true;
}

void CMotherBoard::BreakCPU()
{
    m_nStopAddress = -1;
    m_bRunning = false;
    // A stretch under way ends after the instruction running now.
    m_CPU.LimitStretch(0);
}

void CMotherBoard::StopCPU()
{
    BreakCPU();
    if (m_pDebugger)
        m_pDebugger->ResetStepOutDepth();
    if (m_pMainFrame)
        m_pMainFrame->OnCpuStopped(*this);
}

void CMotherBoard::StepInto()
{
    m_nStopAddress = -2;
    m_CPU.LimitStretch(0);
    RunCPU();
}

void CMotherBoard::RunToAddress(uint16_t address)
{
    m_nStopAddress = address;
    m_CPU.LimitStretch(0);
    RunCPU();
}

void CMotherBoard::StepOut()
{
    m_nStopAddress = -3;
    m_CPU.LimitStretch(0);
    if (m_pDebugger)
        m_pDebugger->ResetStepOutDepth();
    RunCPU();
}

void CMotherBoard::StepOver()
{
    const uint16_t pc = m_CPU.m_R[7];
    const uint16_t word = PeekWord(pc);
    if (m_pDebugger && m_pDebugger->NeedsStepOver(word))
    {
        RunToAddress(static_cast<uint16_t>(pc + m_pDebugger->GetInstructionLength(word)));
        return;
    }
    if (m_pDebugger)
        if (std::optional<uint16_t> next = m_pDebugger->PredictNextPC(pc))
        {
            RunToAddress(*next);
            return;
        }
    StepInto();
}

void CMotherBoard::IncreaseFrequency()
{
    if (m_nFrequency < m_nMaxFrequency)
        m_nFrequency += 1000;
}

void CMotherBoard::DecreaseFrequency()
{
    if (m_nFrequency > m_nMinFrequency)
        m_nFrequency -= 1000;
}
