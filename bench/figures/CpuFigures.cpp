// cpu-vs-simh ratio: our processor against Debian's simh PDP-11 (as an 11/03)
// on the same register loop, both timed in this run.
#include "Figure.h"
#include "MotherBoard.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// MOV #outer,R0 / 1: MOV #inner,R1 / 2: INC R2 / SOB R1,2 / SOB R0,1 / HALT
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
    CCPU& cpu = board.m_CPU;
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
    return static_cast<double>(count) / seconds;
}

double RunSimh(const std::string& script)
{
    auto start = std::chrono::steady_clock::now();
    std::string cmd = "pdp11 " + script + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string WriteSimhScript(const std::string& path, const std::vector<uint16_t>& program)
{
    std::ofstream f(path);
    f << "set cpu 11/03\nset cpu 64K\n";
    for (size_t i = 0; i < program.size(); i++)
        f << "dep " << std::oct << (kBase + 2 * i) << " " << program[i] << "\n";
    f << "dep pc " << std::oct << kBase << "\ngo\nq\n";
    return path;
}

double SimhInstructionsPerSecond(uint16_t outer, uint16_t inner)
{
    std::string dir = "/tmp/qx-bench-" + std::to_string(getpid());
    std::system(("mkdir -p " + dir).c_str());
    std::string loop = WriteSimhScript(dir + "/loop.sim", LoopProgram(outer, inner));
    std::string empty = WriteSimhScript(dir + "/empty.sim", LoopProgram(1, 1));
    double best = 1e9, bestEmpty = 1e9;
    for (int i = 0; i < 3; i++)
    {
        double t = RunSimh(loop), te = RunSimh(empty);
        if (t < 0 || te < 0)
            return -1;
        best = std::min(best, t);
        bestEmpty = std::min(bestEmpty, te);
    }
    std::system(("rm -rf " + dir).c_str());
    return static_cast<double>(LoopInstructions(outer, inner)) / (best - bestEmpty);
}
} // namespace

QX_FIGURE("cpu")
{
    const uint16_t outer = 2000, inner = 30000; // 120 million instructions
    double ours = 0;
    for (int i = 0; i < 3; i++)
        ours = std::max(ours, OurInstructionsPerSecond(outer, inner));
    double simh = SimhInstructionsPerSecond(outer, inner);
    std::printf("cpu instructions/s: %.0f\n", ours);
    if (simh <= 0)
    {
        std::printf("cpu-vs-simh ratio: unavailable (simh's pdp11 did not run)\n");
        return;
    }
    std::printf("simh instructions/s: %.0f\n", simh);
    std::printf("cpu-vs-simh ratio: %.2f\n", ours / simh);
}
