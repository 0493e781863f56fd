// cpu-vs-simh ratio: our processor against Debian's simh PDP-11 (as an 11/03)
// on the same program from the same start, by processor time: the thread's
// own for our board's frame loop, the child's rusage for simh. simh's
// start-up is taken off with a run of the program's shortest form. Our run
// and simh's alternate, each pair gives a ratio, and the median of the pairs
// is the figure, so a burst of load on the machine weighs on one pair only.
// Two programs: the register loop (INC / SOB) and the mixed program (memory
// operands, a byte write, the stack, a subroutine, a branch on the data).
#include "Figure.h"
#include "GuestPrograms.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
using namespace qxfigure;

constexpr int kPairs = 7;

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Our instructions per processor second on the frame loop; -1 when the run
// went wrong.
double OursPerSecond(const GUEST_PROGRAM& p, const GUEST_RESULT& expected)
{
    CMotherBoard board;
    const double t0 = ThreadSeconds();
    const uint64_t n = RunGuestFrames(board, p, expected);
    const double seconds = ThreadSeconds() - t0;
    return n > 0 && seconds > 0 ? static_cast<double>(n) / seconds : -1;
}

void WriteSimhScript(const std::string& path, const GUEST_PROGRAM& p)
{
    std::ofstream f(path);
    f << "set cpu 11/03\nset cpu 64K\n" << std::oct;
    for (size_t i = 0; i < p.words.size(); i++)
        f << "dep " << (kGuestStart + 2 * i) << " " << p.words[i] << "\n";
    for (size_t i = 0; i < p.data.size(); i++)
        f << "dep " << (qxtest::kMixedProgramData + 2 * i) << " " << p.data[i] << "\n";
    for (int r = 0; r < 6; r++)
        f << "dep r" << r << " 0\n";
    f << "dep sp " << kGuestStack << "\ndep psw 340\ndep pc " << kGuestStart << "\ngo\nex r0-r5\nq\n";
}

// Processor seconds (user and system) of one simh run of the script, or -1
// when it did not stop at the HALT with our registers.
double SimhSeconds(const std::string& script, const GUEST_PROGRAM& p, const GUEST_RESULT& expected)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        const int in = open("/dev/null", O_RDONLY);
        if (in >= 0)
            dup2(in, 0);
        execlp("pdp11", "pdp11", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    if (pid < 0)
    {
        close(out[0]);
        return -1;
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    char halt[64];
    std::snprintf(halt, sizeof halt, "HALT instruction, PC: %06o",
                  static_cast<unsigned>(qxtest::FigureProgramEnd(p.words) + 2));
    if (text.find(halt) == std::string::npos)
        return -1;
    for (int r = 0; r < 6; r++)
    {
        char reg[32];
        std::snprintf(reg, sizeof reg, "R%d:\t%06o", r, static_cast<unsigned>(expected.r[r]));
        if (text.find(reg) == std::string::npos)
            return -1;
    }
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void CompareWithSimh(const char* label, const GUEST_PROGRAM& full, const GUEST_PROGRAM& once)
{
    const GUEST_RESULT expected = CountGuest(full);
    const GUEST_RESULT expectedOnce = CountGuest(once);
    const qxtest::CTempFolder dir("qx-bench");
    const std::string fullScript = (dir / "full.sim").string(), onceScript = (dir / "once.sim").string();
    WriteSimhScript(fullScript, full);
    WriteSimhScript(onceScript, once);
    std::vector<double> ratios, ours, simhs;
    for (int pair = 0; pair < kPairs; pair++)
    {
        const double rate = OursPerSecond(full, expected);
        const double simhFull = SimhSeconds(fullScript, full, expected);
        const double simhOnce = SimhSeconds(onceScript, once, expectedOnce);
        if (rate <= 0)
        {
            std::printf("cpu-vs-simh ratio (%s): unavailable (our run ended with other registers)\n", label);
            return;
        }
        if (simhFull <= 0 || simhOnce < 0 || simhFull <= simhOnce)
        {
            std::printf("cpu-vs-simh ratio (%s): unavailable (simh's pdp11 did not run the program)\n",
                        label);
            return;
        }
        const double simh =
            static_cast<double>(expected.instructions - expectedOnce.instructions) / (simhFull - simhOnce);
        ours.push_back(rate);
        simhs.push_back(simh);
        ratios.push_back(rate / simh);
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("cpu-vs-simh ratio (%s): %.2f (processor time, the median of %d pairs, %.2f to %.2f; ours "
                "%.0f M instructions/s, simh %.0f M; target >= 2.5)\n",
                label, Median(ratios), kPairs, *low, *high, Median(ours) / 1e6, Median(simhs) / 1e6);
}
} // namespace

QX_FIGURE("cpu")
{
    // About 30 M and 12 M instructions a run.
    CompareWithSimh("register loop", LoopGuest(500), LoopGuest(1, 1));
    CompareWithSimh("mixed", MixedGuest(65000), MixedGuest(1));
}
