// ui-thread ms per refresh with every viewer open: the UI thread's processor
// time per refresh it made (a paint of the machine's screen, with the viewers'
// own paints and refreshes around it) while the main window, the memory map and the oscilloscope
// are open on a virtual X server, the machine paced at 50 frames a second by
// SDL's disk driver and rewriting all of video memory all the time (so the
// screen and both map pages change every frame). For comparison the same with
// the main window alone. The figure starts its own Xvfb and measures in a child
// of this program running there.
#ifdef QX_HAVE_FRONTEND
#include "Figure.h"
#include "FigureApp.h"
#include "FigureXServer.h"
#include "commands/CommandTable.h"
#include "program/MainFrame.h"
#include "session/UiMessageBoxHost.h"
#include "support/BoardFixture.h"
#include "view/ScreenWidget.h"
#include "viewers/BoardViewers.h"
#include "viewers/QXOSCDlg.h"

#include <QDockWidget>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr const char* kChildVariable = "QX_FIGURE_VIEWERS_CHILD";

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The event loop as the program runs it: asleep while there is nothing to do.
void RunEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the paints of a widget.
class CPaintCounter : public QObject
{
public:
    explicit CPaintCounter(QObject* pWatched) { pWatched->installEventFilter(this); }
    uint64_t Count() const { return m_nPaints; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_nPaints++;
        return false;
    }

private:
    uint64_t m_nPaints = 0;
};

struct UI_STRETCH
{
    double ms = 0;        // UI-thread processor time
    double refreshes = 0; // paints of the machine's screen
    double frames = 0;    // emulated frames
    double PerRefresh() const { return refreshes > 0 ? ms / refreshes : 0.0; }
};

UI_STRETCH MeasureUi(CMainFrame& frame, const CPaintCounter& paints, int ms)
{
    const uint64_t frames0 = frame.EmulationThread().GetFrameCount();
    const uint64_t paints0 = paints.Count();
    const double cpu0 = ThreadCpuMs();
    RunEvents(ms);
    UI_STRETCH s;
    s.ms = ThreadCpuMs() - cpu0;
    s.refreshes = static_cast<double>(paints.Count() - paints0);
    s.frames = static_cast<double>(frame.EmulationThread().GetFrameCount() - frames0);
    return s;
}

} // namespace

QX_FIGURE("viewers")
{
    if (getenv(kChildVariable))
        return;
    const CFigureXServer server;
    if (server.Display().empty())
    {
        std::printf("ui-thread ms per refresh with every viewer open: skipped (no Xvfb)\n");
        return;
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
    {
        setenv("DISPLAY", server.Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        setenv(kChildVariable, "1", 1);
        execl("/proc/self/exe", "qx_figures", "viewers-under-x", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child > 0)
        waitpid(child, nullptr, 0);
}

QX_FIGURE("viewers-under-x")
{
    if (!getenv(kChildVariable))
        return;
    FigureApplication();
    qxtest::CTempFolder dir;
    qxtest::CFixtureRoms roms;
    // Increments every word of video memory, over and over.
    const std::vector<uint16_t> monitor = {
        012706, 001000, // MOV #1000, SP
        012700, 040000, // loop: MOV #40000, R0
        012701, 020000, // MOV #20000, R1
        005220,         // INC (R0)+
        077102,         // SOB R1, .-2
        000771,         // BR loop
    };
    roms.Add("QX10 Monitor", qxtest::WordsToBytes(monitor, 8192));
    for (const char* key : {"QX10 Basic1", "QX10 Basic2", "QX10 Basic3"})
        roms.Add(key, std::vector<uint8_t>(8192, 0));
    CUiMessageBoxHost host;
    MAIN_FRAME_OPTIONS options;
    options.strUiStateFile = QString::fromStdString((dir / "Workspace.ini").string());
    CMainFrame frame(&host, options);
    if (!frame.Create())
        return;
    frame.show();
    RunEvents(1500); // the sound output fills its buffers, the window is mapped
    const CPaintCounter paints(frame.ScreenWidget());
    const UI_STRETCH alone = MeasureUi(frame, paints, 5000);

    frame.Pane(ID_VIEW_OSC_PANE)->show();
    frame.OnMemoryMap();
    RunEvents(1000);
    const uint64_t maps0 = frame.Viewers().MapRefreshCount();
    const uint64_t scopes0 = frame.Viewers().Oscilloscope()->PaintCount();
    const UI_STRETCH all = MeasureUi(frame, paints, 10000);
    const double maps = static_cast<double>(frame.Viewers().MapRefreshCount() - maps0);
    const double scopes = static_cast<double>(frame.Viewers().Oscilloscope()->PaintCount() - scopes0);
    std::printf("ui-thread ms per refresh with every viewer open: %.2f (main window alone: %.2f; per refresh "
                "%.2f memory-map refreshes and %.2f oscilloscope paints; %.0f refreshes over %.0f frames; "
                "target 4)\n",
                all.PerRefresh(), alone.PerRefresh(), all.refreshes > 0 ? maps / all.refreshes : 0.0,
                all.refreshes > 0 ? scopes / all.refreshes : 0.0, all.refreshes, all.frames);
    frame.close();
}
#endif
