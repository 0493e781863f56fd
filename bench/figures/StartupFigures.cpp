// startup to first frame ms: from the exec of the real program to the first
// time the machine's picture is on the X screen; beside it the bare Qt window
// (qx_qt_floor) from its exec to its first paint, measured the same way, and
// the ratio of the two medians. Both run in turns on a virtual X server of the
// figure's own (no window manager), each from a fresh folder as on a first
// run. The figure watches the screen from outside: it looks at three rows
// across each top-level window of the process (_NET_WM_PID) every
// millisecond, and the picture is there once the rows hold enough pure red:
// the machine's first frame shows the power-on pattern of video memory (red
// and black stripes in palette 0), and the bare window paints red until its
// first paint has happened. Nothing in either program has to tell.
#if defined(QX_HAVE_FRONTEND) && defined(QX_HAVE_X11)
#include "Figure.h"
#include "FigureXServer.h"
#include "ProgramProcess.h"
#include "support/BoardFixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using namespace qxfigure;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 7;
constexpr int kRedPixels = 100;
constexpr auto kGiveUp = std::chrono::seconds(20);

int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0; // a window that went away between two requests
}

class CPictureWatch
{
public:
    explicit CPictureWatch(const std::string& display) : m_pDisplay(XOpenDisplay(display.c_str()))
    {
        if (m_pDisplay)
        {
            XSetErrorHandler(IgnoreXErrors);
            m_PidAtom = XInternAtom(m_pDisplay, "_NET_WM_PID", False);
        }
    }
    ~CPictureWatch()
    {
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
    }
    CPictureWatch(const CPictureWatch&) = delete;
    CPictureWatch& operator=(const CPictureWatch&) = delete;

    bool Ok() const { return m_pDisplay != nullptr; }

    // Pure red pixels in the rows at a quarter, half and three quarters of
    // the height of the process's viewable top-level windows.
    int RedPixels(pid_t pid)
    {
        const Window root = DefaultRootWindow(m_pDisplay);
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_pDisplay, root, &rootReturn, &parent, &children, &count))
            return 0;
        int red = 0;
        const int screenWidth = DisplayWidth(m_pDisplay, DefaultScreen(m_pDisplay));
        const int screenHeight = DisplayHeight(m_pDisplay, DefaultScreen(m_pDisplay));
        for (unsigned int i = 0; i < count; i++)
        {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(m_pDisplay, children[i], &a) || a.map_state != IsViewable ||
                WindowPid(children[i]) != pid)
                continue;
            const int x0 = std::max(a.x, 0), x1 = std::min(a.x + a.width, screenWidth);
            for (int k = 1; k <= 3 && x1 > x0; k++)
            {
                const int y = a.y + a.height * k / 4;
                if (y < 0 || y >= screenHeight)
                    continue;
                XImage* image =
                    XGetImage(m_pDisplay, root, x0, y, static_cast<unsigned>(x1 - x0), 1, AllPlanes, ZPixmap);
                if (!image)
                    continue;
                for (int x = 0; x < x1 - x0; x++)
                    red += (XGetPixel(image, x, 0) & 0xFFFFFF) == 0xFF0000;
                XDestroyImage(image);
            }
        }
        if (children)
            XFree(children);
        return red;
    }

private:
    long WindowPid(Window w)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(m_pDisplay, w, m_PidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) == Success &&
            data && items == 1 && format == 32)
            pid = *reinterpret_cast<long*>(data);
        if (data)
            XFree(data);
        return pid;
    }

    Display* m_pDisplay;
    Atom m_PidAtom = 0;
};

// Milliseconds from the exec to the first picture, or -1.
double StartToPicture(CPictureWatch& watch, const std::string& program, const std::filesystem::path& folder,
                      const std::string& display, std::string& failure)
{
    const auto start = Clock::now();
    const pid_t pid = StartProgram(program, folder, display, true, (folder / "start.log").string());
    if (pid < 0)
    {
        failure = "it could not be started";
        return -1;
    }
    double ms = -1;
    int status = 0;
    while (Clock::now() - start < kGiveUp)
    {
        if (watch.RedPixels(pid) >= kRedPixels)
        {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        if (ProcessEnded(pid, status))
        {
            failure = DescribeEnd(status);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    EndProcess(pid);
    if (ms < 0)
        failure = "no picture within 20 s";
    return ms;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void MeasureStartup(const std::string& program, const std::string& reference)
{
    const CFigureXServer server;
    if (server.Display().empty())
    {
        std::printf("startup to first frame ms: not measured (Xvfb %s)\n",
                    CFigureXServer::FindXvfb().empty() ? "is not installed" : "did not start");
        return;
    }
    CPictureWatch watch(server.Display());
    if (!watch.Ok())
    {
        std::printf("startup to first frame ms: not measured (the X server does not answer)\n");
        return;
    }
    const std::string load = LoadText();
    std::vector<double> ours, bare;
    for (int run = 0; run < kRuns; run++)
    {
        // A fresh folder each time: settings, window state and instance lock as on a first start.
        qxtest::CTempFolder programDir("qx-start");
        qxtest::CTempFolder referenceDir("qx-floor-start");
        std::string failure;
        if (!MakeProgramFolder(std::filesystem::path(programDir.Path()), program,
                               std::vector<uint16_t>{000777}, failure, false))
        {
            std::printf("startup to first frame ms: not measured (%s)\n", failure.c_str());
            return;
        }
        const double a = StartToPicture(watch, (std::filesystem::path(programDir.Path()) / "qx").string(),
                                        std::filesystem::path(programDir.Path()), server.Display(), failure);
        if (a < 0)
        {
            std::printf("startup to first frame ms: not measured (the program: %s)\n", failure.c_str());
            PrintTail(std::filesystem::path(programDir.Path()) / "start.log");
            return;
        }
        const double b = StartToPicture(watch, reference, std::filesystem::path(referenceDir.Path()),
                                        server.Display(), failure);
        if (b < 0)
        {
            std::printf("startup to first frame ms: not measured (the bare Qt window: %s)\n",
                        failure.c_str());
            return;
        }
        ours.push_back(a);
        bare.push_back(b);
    }
    const auto [low, high] = std::minmax_element(ours.begin(), ours.end());
    std::printf(
        "startup to first frame ms: %.0f (from the exec to the machine's picture on the X screen, the "
        "median of %d runs, %.0f to %.0f; %s)\n",
        Median(ours), kRuns, *low, *high, load.c_str());
    std::printf("bare Qt window start-up to first paint ms: %.0f (measured the same way, in turns with it)\n",
                Median(bare));
    std::printf("startup ratio to a bare Qt window: %.2f (target <= 1.5)\n",
                Median(bare) > 0 ? Median(ours) / Median(bare) : 0.0);
}
} // namespace

QX_FIGURE("startup")
{
#if !defined(QX_PROGRAM_PATH) || !defined(QX_REFERENCE_PATH)
    std::printf("startup to first frame ms: not measured (the program or the bare window is not built)\n");
#else
    const char* other = getenv("QX_FIGURE_PROGRAM");
    MeasureStartup(other && *other ? other : QX_PROGRAM_PATH, QX_REFERENCE_PATH);
#endif
}
#endif
