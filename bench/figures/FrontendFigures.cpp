// The emulator program's figures, measured on the main window (offscreen):
// pacing frames/s: a 20-second run paced by SDL's disk driver; the frames the
//   machine makes per second of sound the device plays (the sound clock is the
//   pacer, so this is 50 when the output neither runs dry nor grows), then the
//   same frames per second of wall time and the rate the driver really plays at.
#ifdef QX_HAVE_FRONTEND
#include "Figure.h"
#include "FigureApp.h"
#include "platform/SdlWaveDevice.h"
#include "program/MainFrame.h"
#include "session/UiMessageBoxHost.h"
#include "sound/QxSound.h"
#include "support/BoardFixture.h"
#include "view/ScreenWidget.h"

#include <QApplication>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
// The SDL device, and what it has played.
class CCountingWaveDevice : public CWaveDevice
{
public:
    bool Open(const WAVE_OUT_FORMAT& format) override { return m_Device.Open(format); }
    bool Write(const int16_t* pValues, size_t nValues) override { return m_Device.Write(pValues, nValues); }
    int GetFreeBufferCount() const override { return m_Device.GetFreeBufferCount(); }
    bool WaitForFreeBuffers(int nFree, std::chrono::milliseconds timeout) override
    {
        return m_Device.WaitForFreeBuffers(nFree, timeout);
    }
    void RaiseCallerPriority() override { m_Device.RaiseCallerPriority(); }
    void SetVolume(uint32_t volume) override { m_Device.SetVolume(volume); }
    void Close() override { m_Device.Close(); }

    // Values the device has played, silence of underruns included.
    double PlayedFrames() const { return static_cast<double>(m_Device.GetPlayedFrames()); }
    uint64_t Underruns() const { return m_Device.GetUnderrunCount(); }

private:
    CSdlWaveDevice m_Device;
};

QApplication& App()
{
    return FigureApplication();
}

void WaitMs(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct FIGURE_FRAME
{
    qxtest::CTempFolder dir;
    qxtest::CFixtureRoms roms;
    CUiMessageBoxHost host;
    CCountingWaveDevice* pDevice = nullptr;
    std::unique_ptr<CMainFrame> pFrame;

    FIGURE_FRAME()
    {
        qxtest::AddBaseRoms(roms);
        MAIN_FRAME_OPTIONS options;
        options.strUiStateFile = QString::fromStdString((dir / "Workspace.ini").string());
        options.makeWaveDevice = [this]
        {
            auto p = std::make_unique<CCountingWaveDevice>();
            pDevice = p.get();
            return p;
        };
        pFrame = std::make_unique<CMainFrame>(&host, options);
    }
};
} // namespace

QX_FIGURE("pacing")
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    App();
    FIGURE_FRAME f;
    if (!f.pFrame->Create() || !f.pDevice)
        return;
    f.pFrame->show();
    WaitMs(1000); // the output fills its buffers first
    using Clock = std::chrono::steady_clock;
    const uint64_t frames0 = f.pFrame->EmulationThread().GetFrameCount();
    const double played0 = f.pDevice->PlayedFrames();
    const uint64_t underruns0 = f.pDevice->Underruns();
    const auto start = Clock::now();
    WaitMs(20000);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double frames = static_cast<double>(f.pFrame->EmulationThread().GetFrameCount() - frames0);
    const double played = f.pDevice->PlayedFrames() - played0;
    const uint64_t underruns = f.pDevice->Underruns() - underruns0;
    f.pFrame->close();
    std::printf("pacing frames/s: %.2f (target 50.0 +- 0.2)\n",
                played > 0 ? frames / (played / CQxSound::kSamplesPerSec) : 0.0);
    std::printf(
        "pacing frames/s by the wall clock: %.2f (the disk driver plays %.0f samples/s; underruns %llu)\n",
        frames / seconds, played / seconds, static_cast<unsigned long long>(underruns));
}
#endif
