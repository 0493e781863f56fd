#pragma once
// The application: start-up (settings, the missing-ROM report, the main frame),
// the event loop and the orderly end (frame, then settings written back).
#include "session/UiMessageBoxHost.h"

#include <QApplication>
#include <QImage>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class CMainFrame;
class QSocketNotifier;

class CQXApp
{
public:
    CQXApp(int& argc, char** argv);
    ~CQXApp();

    // Start-up; false when the program cannot go on.
    [[nodiscard]] bool InitInstance();
    // The event loop until the main window closes; the exit code.
    int Run();
    // The main frame closed, then the settings written; false (the user told) when
    // they could not be.
    [[nodiscard]] bool ExitInstance();

    CMainFrame* MainFrame() const { return m_pFrame.get(); }

private:
    void WatchTerminationSignals();
    // The processor's decode table, the toolkit's font list and fallback fonts, the
    // default toolbars' pictures and the window icon, made beside the window
    // being built rather than when it first needs them.
    void WarmUpToolkit();
    void JoinWarmUp();

    QApplication m_App;
    CUiMessageBoxHost m_BoxHost;
    std::unique_ptr<CMainFrame> m_pFrame;
    QSocketNotifier* m_pSignalNotifier = nullptr;
    std::vector<std::thread> m_WarmUps;
    // The window icon drawn by a warm-up thread, once m_bWindowIconDrawn is set.
    std::vector<QImage> m_WindowIconPictures;
    std::atomic<bool> m_bWindowIconDrawn{false};
    bool m_bExited = false;
    // A terminating signal closed the window: failures at exit go to the standard error.
    bool m_bEndedBySignal = false;
    // Help shown or the command line handed over: the program ends with 0.
    bool m_bEndQuietly = false;
    int m_nQuietExitCode = 0;
};
