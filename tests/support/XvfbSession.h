#pragma once
// One virtual X server with a window manager (openbox) for a whole test
// program: started by the first test that asks for it, shared by the others
// and ended when the program ends. Tests whose judge is a real window manager
// and real key events (sent with xdotool) run their windows in a child
// process on its display, since the test program's own application object is
// headless.
#include "Patience.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>

namespace qxtest
{
// Runs an X client (xdotool, xprop, ...) on a display (empty: the one in
// DISPLAY) and gives its output; its exit code in *pCode when asked for, -1
// when it did not run or end.
inline QByteArray RunXClient(const QString& display, const QString& tool, const QStringList& args,
                             int* pCode = nullptr)
{
    QProcess process;
    if (!display.isEmpty())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        process.setProcessEnvironment(env);
    }
    process.start(tool, args);
    // Generous: only a hang reaches it.
    if (!process.waitForStarted(30000) || !process.waitForFinished(60000))
    {
        if (pCode)
            *pCode = -1;
        return {};
    }
    if (pCode)
        *pCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

// Starts the virtual X server (the program xvfb) with one screen of the
// given geometry ("1024x768x24") on a display it picks itself; gives ":N", or
// an empty text when it did not start.
inline QString StartXvfb(QProcess& server, const QString& xvfb, const QString& screen)
{
    server.start(xvfb, {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
    QByteArray number;
    if (server.waitForStarted(kHangLimitMs))
        while (!number.contains('\n') && server.waitForReadyRead(kHangLimitMs))
            number += server.readAllStandardOutput();
    number = number.trimmed();
    return number.isEmpty() ? QString() : ":" + QString::fromLatin1(number);
}

// The environment of a program a test runs on an X display: the X11
// platform, no sound card, its settings and its own instance lock in the
// test's folder (an emulator the user runs must not take its command line).
// Under the sanitizers, what the X11 platform's system libraries keep is not
// ours.
inline QProcessEnvironment XDisplayEnvironment(const QString& display, const std::filesystem::path& dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("LSAN_OPTIONS", QString("suppressions=%1/tests/frontend/lsan-system.supp").arg(QX_SOURCE_DIR));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
    std::filesystem::create_directories(dir / "run");
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir / "run").string()));
    return env;
}

#ifdef QX_GRAB_PATH
// A shot of the whole screen of the display env names, taken from outside the
// program by the test kit's grabber; a null image when none could be taken.
inline QImage GrabXScreen(const QProcessEnvironment& env, const QString& path)
{
    QProcess grab;
    grab.setProcessEnvironment(env);
    grab.start(QX_GRAB_PATH, {path});
    if (!grab.waitForFinished(kHangLimitMs) || grab.exitStatus() != QProcess::NormalExit ||
        grab.exitCode() != 0)
        return {};
    return QImage(path);
}
#endif

class CXvfbSession
{
public:
    // The shared session; empty Why() when it runs. Ask once per test: a
    // session that failed to start says so to every test.
    static CXvfbSession& Get()
    {
        static CXvfbSession session;
        return session;
    }

    // Why the session cannot run (a missing tool, a server that did not
    // start); empty when it runs.
    const QString& Why() const { return m_strWhy; }
    // ":N"
    const QString& Display() const { return m_strDisplay; }

    // Runs an X client on the session's display and gives its output.
    QByteArray Run(const QString& tool, const QStringList& args, int* pCode = nullptr) const
    {
        return RunXClient(m_strDisplay, tool, args, pCode);
    }

    ~CXvfbSession()
    {
        for (QProcess* p : {m_pWindowManager.get(), m_pServer.get()})
            if (p && p->state() != QProcess::NotRunning)
            {
                p->terminate();
                if (!p->waitForFinished(10000))
                    p->kill();
            }
    }

private:
    CXvfbSession()
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        const QString openbox = QStandardPaths::findExecutable("openbox");
        for (const char* tool : {"xdotool", "xprop", "xwininfo"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                m_strWhy = QString("%1 is not installed (scripts/install-deps test)").arg(tool);
        if (xvfb.isEmpty())
            m_strWhy = "Xvfb is not installed (scripts/install-deps test)";
        if (openbox.isEmpty())
            m_strWhy = "openbox is not installed (scripts/install-deps test)";
        if (!m_strWhy.isEmpty())
            return;
        m_pServer = std::make_unique<QProcess>();
        m_strDisplay = StartXvfb(*m_pServer, xvfb, "1024x768x24");
        if (m_strDisplay.isEmpty())
        {
            m_strWhy = "Xvfb did not start";
            return;
        }
        m_pWindowManager = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_strDisplay);
        m_pWindowManager->setProcessEnvironment(env);
        m_pWindowManager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_pWindowManager->start(openbox, {"--sm-disable"});
        // The window manager is there once it has marked the root window.
        QElapsedTimer timer;
        timer.start();
        while (!Run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"))
        {
            if (timer.elapsed() > 60000 || m_pWindowManager->state() == QProcess::NotRunning)
            {
                m_strWhy = "openbox did not start";
                return;
            }
            m_pWindowManager->waitForFinished(50); // a short wait that ends early if it quits
        }
    }

    QString m_strWhy;
    QString m_strDisplay;
    std::unique_ptr<QProcess> m_pServer;
    std::unique_ptr<QProcess> m_pWindowManager;
};
} // namespace qxtest
