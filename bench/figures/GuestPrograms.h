#pragma once
// The guest programs the processor's figures run, the same way in our
// processor, in simh and under callgrind: the register loop and the mixed
// program of the test kit, at 01000, each run by the board's frame loop as the
// emulator runs it (a headless QX-0010-01 board at 44.1 MHz, the highest clock
// of the menu) until it reaches the HALT that ends it in simh. Our board has
// a spin in place of that HALT (INC @#03000 / BR .-4), whose instructions are
// counted too, so a run never needs the stop address or the debugger.
#include "board/MotherBoard.h"
#include "support/BoardFixture.h"
#include "support/BoardInside.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qxfigure
{
struct GUEST_PROGRAM
{
    std::string name;
    std::vector<uint16_t> words; // at 01000, ending with a HALT
    std::vector<uint16_t> data;  // at 02000
};

inline GUEST_PROGRAM LoopGuest(uint16_t outer, uint16_t inner = 30000)
{
    return {"register loop", qxtest::RegisterLoopProgram(outer, inner), {}};
}
inline GUEST_PROGRAM MixedGuest(uint16_t outer)
{
    return {"mixed program", qxtest::MixedProgram(outer), qxtest::MixedProgramData()};
}

constexpr uint16_t kGuestStart = 01000;
constexpr uint16_t kGuestStack = 0700;
constexpr uint16_t kSpinCounter = 03000;
constexpr int32_t kGuestFrequency = 44100000;

// The board ready to run the program from 01000; with bSpin the HALT becomes
// the counted spin.
inline void LoadGuest(CMotherBoard& board, const GUEST_PROGRAM& p, bool bSpin)
{
    board.BuildMemoryMap();
    // 0177662 as the QX-0010-01 powers on: no frame interrupt is asked for.
    board.SetRegisterImage(STATE_REG_177662_OUT, 047400);
    qxtest::LoadWords(board, kGuestStart, p.words);
    qxtest::LoadWords(board, qxtest::kMixedProgramData, p.data);
    const uint16_t end = qxtest::FigureProgramEnd(p.words);
    if (bSpin)
        qxtest::LoadWords(board, end, {005237, kSpinCounter, 000775});
    board.SetWordIndirect(kSpinCounter, 0);
    CCPU& cpu = Inside(board).m_CPU;
    for (int i = 0; i < 6; i++)
        cpu.m_R[i] = 0;
    cpu.m_R[6] = kGuestStack;
    cpu.m_R[7] = kGuestStart;
    cpu.m_nPSW = 0340;
}

// What a run to the HALT leaves: the instructions executed and R0-R5.
struct GUEST_RESULT
{
    uint64_t instructions = 0;
    uint16_t r[6] = {};
};

// One instruction at a time, counted: the reference for the counts.
inline GUEST_RESULT CountGuest(const GUEST_PROGRAM& p)
{
    CMotherBoard board;
    LoadGuest(board, p, false);
    CCPU& cpu = Inside(board).m_CPU;
    const uint16_t end = qxtest::FigureProgramEnd(p.words);
    GUEST_RESULT result;
    while (cpu.m_R[7] != end && result.instructions < (uint64_t(1) << 40))
    {
        qxtest::Step(board);
        result.instructions++;
    }
    for (int i = 0; i < 6; i++)
        result.r[i] = cpu.m_R[i];
    return result;
}

// The program on the frame loop up to its spin; returns the instructions the
// board executed (the program's and the spin's), or 0 when the program did
// not leave the registers the counted run left.
inline uint64_t RunGuestFrames(CMotherBoard& board, const GUEST_PROGRAM& p, const GUEST_RESULT& expected)
{
    LoadGuest(board, p, true);
    board.SetClock(kGuestFrequency, 1.0);
    board.RunCPU();
    const CCPU& cpu = board.Cpu();
    const uint16_t end = qxtest::FigureProgramEnd(p.words);
    while (board.PeekWord(kSpinCounter) == 0 && board.IsRunning())
        board.RunFrame();
    for (int i = 0; i < 6; i++)
        if (cpu.m_R[i] != expected.r[i])
            return 0;
    const uint64_t incs = board.PeekWord(kSpinCounter);
    const uint64_t branches = cpu.m_R[7] == end ? incs : incs - 1;
    return expected.instructions + incs + branches;
}
} // namespace qxfigure
