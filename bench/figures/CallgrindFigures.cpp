// host instructions per guest instruction, host instructions per frame: what
// callgrind (Debian's valgrind) counts inside qx_workload's measured call,
// which does not depend on the machine's load. Each figure is the difference
// of two runs of different lengths, divided by the difference of what they
// ran, so what a run does once (the first fetches, the first frame) drops out.
#include "Figure.h"
#include "support/OutsideTools.h"
#include "support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
struct COUNTED
{
    bool ok = false;
    double ran = 0;  // guest instructions or frames, as the workload printed them
    double host = 0; // host instructions callgrind counted
};

COUNTED Count(const std::string& workload, const std::string& mode, int scale)
{
    COUNTED c;
    const qxtest::CTempFolder dir("qx-callgrind");
    const std::string out = (dir / "callgrind.out").string();
    const qxtest::TOOL_RESULT r =
        qxtest::RunTool("valgrind --tool=callgrind --toggle-collect=QxMeasured* --callgrind-out-file=" +
                        qxtest::ShellQuote(out) + " " + qxtest::ShellQuote(workload) + " " + mode + " " +
                        std::to_string(scale) + " 2>/dev/null");
    if (!r.Ok())
        return c;
    c.ran = std::atof(r.output.c_str());
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("summary:", 0) == 0)
            c.host = std::atof(line.c_str() + 8);
    c.ok = c.ran > 0 && c.host > 0;
    return c;
}

// Host instructions per unit of what the mode runs, or -1.
double PerUnit(const std::string& workload, const std::string& mode, int shortScale, int longScale)
{
    const COUNTED a = Count(workload, mode, shortScale);
    const COUNTED b = Count(workload, mode, longScale);
    if (!a.ok || !b.ok || b.ran <= a.ran)
        return -1;
    return (b.host - a.host) / (b.ran - a.ran);
}
} // namespace

QX_FIGURE("callgrind")
{
#ifndef QX_WORKLOAD_PATH
    std::printf("host instructions per guest instruction: not measured (no workload program)\n");
#else
    if (!qxtest::HaveTools("valgrind"))
    {
        std::printf("host instructions per guest instruction: not measured (valgrind is not installed)\n");
        std::printf("host instructions per frame: not measured (valgrind is not installed)\n");
        return;
    }
    const std::string workload = QX_WORKLOAD_PATH;
    const double loop = PerUnit(workload, "loop", 20, 520);
    const double mixed = PerUnit(workload, "mixed", 100, 5100);
    std::printf("host instructions per guest instruction (register loop): %.1f (target <= 30)\n", loop);
    std::printf("host instructions per guest instruction (mixed): %.1f (target <= 45)\n", mixed);
    const double quiet = PerUnit(workload, "frames", 10, 40);
    const double sound = PerUnit(workload, "frames+sound", 10, 40);
    std::printf("host instructions per frame (with sound): %.3f M (target <= 0.75 M)\n", sound / 1e6);
    std::printf("host instructions per frame (without sound): %.3f M\n", quiet / 1e6);
#endif
}
