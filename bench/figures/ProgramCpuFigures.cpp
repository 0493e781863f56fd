// qx cpu % of one core at 50 fps: the processor time the real program takes
// while it runs a machine at real time, as the system accounts it
// (/proc/PID/stat, all threads), over ten seconds from 20 s after its start.
// The program runs from a folder of its own with fixture ROMs whose monitor
// scrolls a picture of distinct lines without pause (so the whole picture
// changes every frame), on SDL's disk driver, with the debugger, memory and tape
// panes open, on the display given or else on an Xvfb of its own. The median of
// three runs, with the threads' shares and the machine's load beside it.
// "still picture": the same with a monitor that paints its picture once and
// then waits, as a machine waiting for a key does.
#ifdef QX_HAVE_FRONTEND
#include "Figure.h"
#include "FigureXServer.h"
#include "ProgramProcess.h"
#include "support/BoardFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using namespace qxfigure;

constexpr const char* kFigure = "qx cpu % of one core at 50 fps";
constexpr int kSettleSeconds = 20;
constexpr int kMeasureSeconds = 10;
constexpr int kRuns = 3;

// The same picture, painted once; then the machine loops on one instruction.
std::vector<uint16_t> StillMonitor()
{
    std::vector<uint16_t> words = ScrollingMonitor();
    words.resize(11);        // up to the end of the fill
    words.push_back(000777); // BR .
    return words;
}

struct RUN_RESULT
{
    bool ok = false;
    std::string failure;
    double percent = 0;
    std::map<std::string, double> groups; // group -> percent
};

RUN_RESULT RunOnce(const std::filesystem::path& folder, const std::string& display, bool bOwnServer)
{
    RUN_RESULT result;
    const std::string program = (folder / "qx").string();
    const std::string log = (folder / "qx.log").string();
    const pid_t pid = StartProgram(program, folder, display, bOwnServer, log);
    if (pid < 0)
    {
        result.failure = "the program could not be started";
        return result;
    }

    int status = 0;
    for (int i = 0; i < kSettleSeconds * 10; i++)
    {
        if (ProcessEnded(pid, status))
        {
            result.failure = "the program did not keep running (" + DescribeEnd(status) + "; see its output)";
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const CPU_SAMPLE before = SampleCpu(pid);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
    const CPU_SAMPLE after = SampleCpu(pid);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const bool ended = ProcessEnded(pid, status);
    if (!ended)
    {
        // Names are read while the threads are still there.
        const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
        for (const auto& [tid, ticksAfter] : after.threads)
        {
            auto it = before.threads.find(tid);
            const long long ticks0 = it == before.threads.end() ? 0 : it->second;
            if (ticksAfter < 0 || ticks0 < 0)
                continue;
            const std::string group = ThreadGroup(pid, tid, ThreadName(pid, tid));
            result.groups[group] += static_cast<double>(ticksAfter - ticks0) * 100.0 / ticks / seconds;
        }
        result.percent = static_cast<double>(after.process - before.process) * 100.0 / ticks / seconds;
        result.ok = before.process >= 0 && after.process >= 0;
    }
    EndProcess(pid);
    if (ended || !result.ok)
        result.failure = "the program ended while it was measured";
    return result;
}

// The figure for one monitor; name is the figure's name.
void MeasureProgram(const char* name, const std::vector<uint16_t>& monitor)
{
    if (access(QX_PROGRAM_PATH, X_OK) != 0)
    {
        std::printf("%s: not measured (no program at %s)\n", name, QX_PROGRAM_PATH);
        return;
    }
    qxtest::CTempFolder dir("qx-cpu");
    std::string failure;
    if (!MakeProgramFolder(std::filesystem::path(dir.Path()), QX_PROGRAM_PATH, monitor, failure))
    {
        std::printf("%s: not measured (%s)\n", name, failure.c_str());
        return;
    }
    std::unique_ptr<CFigureXServer> pServer;
    std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    if (display.empty())
    {
        pServer = std::make_unique<CFigureXServer>();
        display = pServer->Display();
        if (display.empty())
        {
            std::printf("%s: not measured (no display is set and Xvfb %s)\n", name,
                        CFigureXServer::FindXvfb().empty() ? "is not installed" : "did not start");
            return;
        }
    }
    std::vector<RUN_RESULT> runs;
    const std::string loadBefore = LoadText();
    for (int i = 0; i < kRuns; i++)
    {
        RUN_RESULT r = RunOnce(std::filesystem::path(dir.Path()), display, pServer != nullptr);
        if (!r.ok)
        {
            std::printf("%s: not measured (%s)\n", name, r.failure.c_str());
            PrintTail(std::filesystem::path(dir.Path()) / "qx.log");
            return;
        }
        runs.push_back(r);
    }
    std::vector<size_t> order(runs.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return runs[a].percent < runs[b].percent; });
    const RUN_RESULT& median = runs[order[order.size() / 2]];
    std::string each;
    for (const RUN_RESULT& r : runs)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%s%.2f", each.empty() ? "" : ", ", r.percent);
        each += text;
    }
    std::string shares;
    for (const char* group : {"ui", "emulation", "sound", "x reader", "other"})
    {
        auto it = median.groups.find(group);
        if (it == median.groups.end() || (it->second < 0.005 && std::string(group) == "other"))
            continue;
        char text[48];
        std::snprintf(text, sizeof text, "%s%s %.2f", shares.empty() ? "" : ", ", group, it->second);
        shares += text;
    }
    std::printf("%s: %.2f (runs %s; of the median run %s; %s before, %s after; target 3)\n", name,
                median.percent, each.c_str(), shares.c_str(), loadBefore.c_str(), LoadText().c_str());
}
} // namespace

QX_FIGURE("program cpu")
{
#ifndef QX_PROGRAM_PATH
    std::printf("%s: not measured (the program is not built)\n", kFigure);
#else
    MeasureProgram(kFigure, ScrollingMonitor());
    MeasureProgram("qx cpu % of one core at 50 fps, still picture", StillMonitor());
#endif
}
#endif
