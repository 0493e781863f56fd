// cpu-vs-simh ratio: our processor against Debian's simh PDP-11 (as an 11/03)
// on the same register loop from the same start, both timed in this run.
//
// Our side is CCPU::Execute called once per instruction, as the frame loop
// calls it. simh runs the loop as a process; its start-up is measured with
// a loop of one pass and taken off. The two are timed in turns and the best
// of each counts, so a burst of load on the machine hits neither side alone.
#include "Figure.h"
#include "board/MotherBoard.h"
#include "support/BoardInside.h"
#include "support/OutsideTools.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// 1000: MOV #outer,R0 / 1004: MOV #inner,R1 / 1010: INC R2 / SOB R1,1010 / SOB R0,1004 / 1016: HALT
constexpr uint16_t kBase = 01000;
constexpr uint16_t kHaltAddress = 01016;
std::vector<uint16_t> LoopProgram(uint16_t outer, uint16_t inner)
{
    return {012700, outer, 012701, inner, 005202, 077102, 077005, 000000};
}
uint64_t LoopInstructions(uint64_t outer, uint64_t inner)
{
    return 1 + outer * (2 * inner + 2);
}

double OurInstructionsPerSecond(uint16_t outer, uint16_t inner)
{
    CMotherBoard board;
    board.BuildMemoryMap();
    std::vector<uint16_t> program = LoopProgram(outer, inner);
    for (size_t i = 0; i < program.size(); i++)
        board.SetWordIndirect(static_cast<uint16_t>(kBase + 2 * i), program[i]);
    CCPU& cpu = Inside(board).m_CPU;
    cpu.m_R[7] = kBase;
    cpu.m_nPSW = 0340;
    uint64_t count = 0;
    auto start = std::chrono::steady_clock::now();
    while (cpu.m_R[7] != kHaltAddress)
    {
        cpu.Execute();
        count++;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (count != LoopInstructions(outer, inner) ||
        cpu.m_R[2] != static_cast<uint16_t>(uint32_t(outer) * inner))
        return -1;
    return static_cast<double>(count) / seconds;
}

void WriteSimhScript(const std::string& path, const std::vector<uint16_t>& program)
{
    std::ofstream f(path);
    f << "set cpu 11/03\nset cpu 64K\n" << std::oct;
    for (size_t i = 0; i < program.size(); i++)
        f << "dep " << (kBase + 2 * i) << " " << program[i] << "\n";
    f << "dep r2 0\ndep psw 340\ndep pc " << kBase << "\ngo\nex r2\nq\n";
}

// Seconds for one simh run of the script, or -1 when it did not stop at the
// HALT with R2 as expected.
double RunSimh(const std::string& script, uint16_t expectedR2)
{
    char expected[64];
    std::snprintf(expected, sizeof expected, "R2:\t%06o", expectedR2);
    auto start = std::chrono::steady_clock::now();
    const qxtest::TOOL_RESULT simh = qxtest::RunPdp11(script);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool halted = simh.output.find("HALT instruction, PC: 001020") != std::string::npos;
    if (!simh.Ok() || !halted || simh.output.find(expected) == std::string::npos)
        return -1;
    return seconds;
}
} // namespace

QX_FIGURE("cpu")
{
    const uint16_t outer = 1000, inner = 30000; // 60 million instructions a run
    const qxtest::CTempFolder dir("qx-bench");
    const std::string loop = (dir / "loop.sim").string(), once = (dir / "once.sim").string();
    WriteSimhScript(loop, LoopProgram(outer, inner));
    WriteSimhScript(once, LoopProgram(1, 1));

    double ours = 0, simhLoop = 1e30, simhOnce = 1e30;
    bool simhRuns = true, oursRight = true;
    for (int round = 0; round < 8; round++)
    {
        // A new thread each time, as simh is a new process each time: both
        // get the scheduler's choice of a quiet core.
        double rate = 0;
        std::thread([&]() { rate = OurInstructionsPerSecond(outer, inner); }).join();
        oursRight = oursRight && rate > 0;
        ours = std::max(ours, rate);
        if (simhRuns)
        {
            const double t = RunSimh(loop, static_cast<uint16_t>(uint32_t(outer) * inner));
            const double t1 = RunSimh(once, 1);
            simhRuns = t > 0 && t1 > 0;
            simhLoop = std::min(simhLoop, t);
            simhOnce = std::min(simhOnce, t1);
        }
    }

    if (!oursRight)
    {
        std::printf("cpu instructions/s: unavailable (the loop ended with the wrong count)\n");
        return;
    }
    std::printf("cpu instructions/s: %.0f\n", ours);
    if (!simhRuns || simhLoop <= simhOnce)
    {
        std::printf("cpu-vs-simh ratio: unavailable (simh's pdp11 did not run the loop)\n");
        return;
    }
    const double simh =
        static_cast<double>(LoopInstructions(outer, inner) - LoopInstructions(1, 1)) / (simhLoop - simhOnce);
    std::printf("simh instructions/s: %.0f\n", simh);
    std::printf("cpu-vs-simh ratio: %.2f (target >= 2.5)\n", ours / simh);
}
