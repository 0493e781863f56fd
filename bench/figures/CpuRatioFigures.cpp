// qx cpu ratio to a bare Qt window: the processor time the real program takes
// at 50 frames a second with a picture that changes every frame (the fixture
// ROM and the panes of "qx cpu % of one core at 50 fps"), divided by that of a
// bare Qt window (qx_qt_floor: one widget showing a 768x576 QImage one to one,
// changed 50 times a second by a thread). Both run at the same time on the
// same display, the display given or else an Xvfb of its own, and are measured
// from /proc over the same 20 s after 10 s to settle. The median of three runs,
// with the bare window's own figure beside it: that is what Qt's backing store
// costs here, the floor under any program that shows such a picture.
// QX_FIGURE_PROGRAM names another build of the program to measure instead.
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
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using namespace qxfigure;

constexpr const char* kFigure = "qx cpu ratio to a bare Qt window";
constexpr int kSettleSeconds = 10;
constexpr int kMeasureSeconds = 20;
constexpr int kRuns = 3;

struct RATIO_RUN
{
    bool ok = false;
    std::string failure;
    double program = 0;   // % of one core
    double reference = 0; // % of one core
    double Ratio() const { return reference > 0 ? program / reference : 0; }
};

double Percent(long long ticks0, long long ticks1, double seconds)
{
    return static_cast<double>(ticks1 - ticks0) * 100.0 / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
}

RATIO_RUN RunBoth(const std::filesystem::path& programFolder, const std::filesystem::path& referenceFolder,
                  const std::string& reference, const std::string& display, bool bOwnServer)
{
    RATIO_RUN run;
    const pid_t ref = StartProgram(reference, referenceFolder, display, bOwnServer,
                                   (referenceFolder / "reference.log").string());
    const pid_t qx = StartProgram((programFolder / "qx").string(), programFolder, display, bOwnServer,
                                  (programFolder / "qx.log").string());
    auto endBoth = [&]
    {
        if (qx > 0)
            EndProcess(qx);
        if (ref > 0)
            EndProcess(ref);
    };
    if (ref < 0 || qx < 0)
    {
        run.failure = "a program could not be started";
        endBoth();
        return run;
    }
    int status = 0;
    for (int i = 0; i < kSettleSeconds * 10; i++)
    {
        if (ProcessEnded(qx, status) || ProcessEnded(ref, status))
        {
            run.failure = "a program did not keep running (" + DescribeEnd(status) + "; see its output)";
            endBoth();
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string qxStat = "/proc/" + std::to_string(qx) + "/stat";
    const std::string refStat = "/proc/" + std::to_string(ref) + "/stat";
    const long long qx0 = CpuTicks(qxStat), ref0 = CpuTicks(refStat);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
    const long long qx1 = CpuTicks(qxStat), ref1 = CpuTicks(refStat);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const bool ended = ProcessEnded(qx, status) || ProcessEnded(ref, status);
    endBoth();
    if (ended || qx0 < 0 || qx1 < 0 || ref0 < 0 || ref1 < 0)
    {
        run.failure = "a program ended while it was measured";
        return run;
    }
    run.program = Percent(qx0, qx1, seconds);
    run.reference = Percent(ref0, ref1, seconds);
    run.ok = true;
    return run;
}

void MeasureRatio(const std::string& program, const std::string& reference)
{
    for (const std::string& p : {program, reference})
        if (access(p.c_str(), X_OK) != 0)
        {
            std::printf("%s: not measured (no program at %s)\n", kFigure, p.c_str());
            return;
        }
    qxtest::CTempFolder programDir("qx-ratio");
    qxtest::CTempFolder referenceDir("qx-floor");
    std::string failure;
    if (!MakeProgramFolder(std::filesystem::path(programDir.Path()), program, ScrollingMonitor(), failure))
    {
        std::printf("%s: not measured (%s)\n", kFigure, failure.c_str());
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
            std::printf("%s: not measured (no display is set and Xvfb %s)\n", kFigure,
                        CFigureXServer::FindXvfb().empty() ? "is not installed" : "did not start");
            return;
        }
    }
    const std::string loadBefore = LoadText();
    std::vector<RATIO_RUN> runs;
    for (int i = 0; i < kRuns; i++)
    {
        RATIO_RUN r =
            RunBoth(std::filesystem::path(programDir.Path()), std::filesystem::path(referenceDir.Path()),
                    reference, display, pServer != nullptr);
        if (!r.ok)
        {
            std::printf("%s: not measured (%s)\n", kFigure, r.failure.c_str());
            PrintTail(std::filesystem::path(programDir.Path()) / "qx.log");
            PrintTail(std::filesystem::path(referenceDir.Path()) / "reference.log");
            return;
        }
        runs.push_back(r);
    }
    std::sort(runs.begin(), runs.end(),
              [](const RATIO_RUN& a, const RATIO_RUN& b) { return a.Ratio() < b.Ratio(); });
    const RATIO_RUN& median = runs[runs.size() / 2];
    std::string each;
    for (const RATIO_RUN& r : runs)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%s%.2f (%.2f / %.2f)", each.empty() ? "" : ", ", r.Ratio(),
                      r.program, r.reference);
        each += text;
    }
    std::printf(
        "%s: %.2f (the bare Qt window %.2f %% of one core, the program %.2f %%; runs %s; %s before, %s "
        "after; target 1.3)\n",
        kFigure, median.Ratio(), median.reference, median.program, each.c_str(), loadBefore.c_str(),
        LoadText().c_str());
}
} // namespace

QX_FIGURE("cpu ratio")
{
#if !defined(QX_PROGRAM_PATH) || !defined(QX_REFERENCE_PATH)
    std::printf("%s: not measured (the program or the bare window is not built)\n", kFigure);
#else
    const char* other = getenv("QX_FIGURE_PROGRAM");
    MeasureRatio(other && *other ? other : QX_PROGRAM_PATH, QX_REFERENCE_PATH);
#endif
}
#endif
