// sound latency ms at steady state: how much sound is queued ahead of the
// speaker while the main window runs the machine paced by SDL's disk driver:
// the sound handed to the wave device and not yet taken by its callback (the
// mean over sixty seconds, sampled every 5 ms, after five seconds to settle),
// plus the device's own buffer that every callback fills.
// sound underruns per minute: over the same sixty seconds, the times SDL's
// callback found nothing queued and played silence, per minute of the sound it
// was given (the driver's clock, not the wall's).
// Then both again with a processor hog on every core (a busy child process
// per core, at the same priority as the figure), and the latency the output
// queue grew to meanwhile beside them.
#ifdef QX_HAVE_FRONTEND
#include "Figure.h"
#include "FigureApp.h"
#include "platform/SdlWaveDevice.h"
#include "program/MainFrame.h"
#include "session/UiMessageBoxHost.h"
#include "sound/QxSound.h"
#include "support/BoardFixture.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
void RunEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

// A busy child process on every core while it lives.
class CCpuHogs
{
public:
    CCpuHogs()
    {
        std::fflush(stdout);
        for (unsigned i = 0; i < std::thread::hardware_concurrency(); i++)
        {
            const pid_t pid = fork();
            if (pid == 0)
            {
                volatile unsigned long n = 0;
                for (;;)
                    n = n + 1;
            }
            if (pid > 0)
                m_Pids.push_back(pid);
        }
    }
    ~CCpuHogs()
    {
        for (pid_t pid : m_Pids)
            kill(pid, SIGKILL);
        for (pid_t pid : m_Pids)
            waitpid(pid, nullptr, 0);
    }
    CCpuHogs(const CCpuHogs&) = delete;
    CCpuHogs& operator=(const CCpuHogs&) = delete;

private:
    std::vector<pid_t> m_Pids;
};

// Sixty seconds of the queue and the underruns, as the figure's lines say.
void MeasureQueue(CMainFrame& frame, CSdlWaveDevice* pDevice, const char* under)
{
    double sum = 0;
    int64_t most = 0;
    int samples = 0;
    int largestLimit = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&]
                     {
                         const int64_t frames = pDevice->GetQueuedFrames();
                         sum += static_cast<double>(frames);
                         most = std::max(most, frames);
                         largestLimit = std::max(largestLimit, frame.Session().Sound()->GetQueueLimit());
                         samples++;
                     });
    sampler.setTimerType(Qt::PreciseTimer);
    const double load0 = LoadAverage();
    const uint64_t underruns0 = pDevice->GetUnderrunCount();
    const int64_t played0 = pDevice->GetPlayedFrames();
    sampler.start(5);
    RunEvents(60000);
    sampler.stop();
    const uint64_t underruns = pDevice->GetUnderrunCount() - underruns0;
    const double playedSeconds =
        static_cast<double>(pDevice->GetPlayedFrames() - played0) / CQxSound::kSamplesPerSec;
    const double toMs = 1000.0 / CQxSound::kSamplesPerSec;
    const double queued = samples > 0 ? sum / samples * toMs : 0.0;
    const double device = pDevice->GetDeviceBufferFrames() * toMs;
    const double bufferMs = CQxSound::kFramesPerBuffer * toMs;
    std::printf("sound latency ms at steady state%s: %.0f (%.1f queued at the wave device, at most %.1f, in "
                "buffers of %.1f ms, of which it queued up to %d of %d (%.0f ms), %d at the end; %.1f in the "
                "device's own buffer%s)\n",
                under, queued + device, queued, static_cast<double>(most) * toMs, bufferMs, largestLimit,
                CQxSound::kBufferCount, largestLimit * bufferMs, frame.Session().Sound()->GetQueueLimit(),
                device, *under ? "" : "; target 40");
    std::printf(
        "sound underruns per minute%s: %.1f (%llu in %.1f s of sound played; load average %.1f before, "
        "%.1f after on %u cores; target 0)\n",
        under, playedSeconds > 0 ? static_cast<double>(underruns) * 60.0 / playedSeconds : 0.0,
        static_cast<unsigned long long>(underruns), playedSeconds, load0, LoadAverage(),
        std::thread::hardware_concurrency());
}
} // namespace

QX_FIGURE("sound latency")
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    FigureApplication();
    qxtest::CTempFolder dir;
    qxtest::CFixtureRoms roms;
    qxtest::AddBaseRoms(roms);
    CUiMessageBoxHost host;
    CSdlWaveDevice* pDevice = nullptr;
    MAIN_FRAME_OPTIONS options;
    options.strUiStateFile = QString::fromStdString((dir / "Workspace.ini").string());
    options.makeWaveDevice = [&pDevice]
    {
        auto p = std::make_unique<CSdlWaveDevice>();
        pDevice = p.get();
        return p;
    };
    CMainFrame frame(&host, options);
    if (!frame.Create() || !pDevice || !frame.Session().Sound() || !frame.Session().Sound()->IsOpen())
    {
        std::printf("sound latency ms at steady state: not measured (no sound device)\n");
        std::printf("sound underruns per minute: not measured (no sound device)\n");
        return;
    }
    frame.show();
    RunEvents(5000);
    MeasureQueue(frame, pDevice, "");
    {
        const CCpuHogs hogs;
        RunEvents(5000);
        MeasureQueue(frame, pDevice, " with a processor hog on every core");
    }
    frame.close();
}
#endif
