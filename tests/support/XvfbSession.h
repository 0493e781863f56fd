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

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qxtest
{
// The session-bus address a program under test is given: one that fails at
// once. With none, the bus library of a program on an X display forks to look
// for a bus to start (SDL's audio start and the accessibility bridge both
// ask for it), and a child forked while another thread holds the address
// sanitizer's allocator lock never gets it; the program then waits for that
// child for good. The test environment (tests/CMakeLists.txt) sets the same.
inline constexpr const char* kNoSessionBus = "unix:path=/nonexistent/qx-tests-have-no-session-bus";

// Runs a program (its path, or a name looked up in PATH) with the given
// environment and gives its standard output; its exit code in *pCode when
// asked for, -1 when it did not run or end within timeoutMs. Made by a plain
// fork: QProcess starts its children with clone(CLONE_VM|CLONE_VFORK), and
// what such a child does before its exec runs in this process's memory, with
// the calling thread's ThreadSanitizer state, which then reports races that are
// not there in a test whose emulation thread runs meanwhile.
inline QByteArray RunForked(const QString& program, const QStringList& args, const QStringList& environment,
                            int* pCode = nullptr, int timeoutMs = kHangLimitMs)
{
    if (pCode)
        *pCode = -1;
    // Everything the child needs is made before the fork: after it, the child
    // only calls what is safe in a copy of a process with threads.
    std::vector<std::string> argStore{program.toStdString()}, envStore;
    for (const QString& a : args)
        argStore.push_back(a.toStdString());
    for (const QString& e : environment)
        envStore.push_back(e.toStdString());
    std::vector<char*> argv, envp;
    for (std::string& a : argStore)
        argv.push_back(a.data());
    for (std::string& e : envStore)
        envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = fork();
    if (pid < 0)
    {
        close(out[0]);
        close(out[1]);
        return {};
    }
    if (pid == 0)
    {
        dup2(out[1], STDOUT_FILENO);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    for (;;)
    {
        const qint64 left = timeoutMs - clock.elapsed();
        pollfd pfd{out[0], POLLIN, 0};
        if (left <= 0 || poll(&pfd, 1, int(left)) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, n);
    }
    close(out[0]);
    int status = 0;
    // Ended, or killed when it outlived the deadline.
    if (waitpid(pid, &status, WNOHANG) == 0)
    {
        while (clock.elapsed() < timeoutMs && waitpid(pid, &status, WNOHANG) == 0)
            usleep(10000);
        if (waitpid(pid, &status, WNOHANG) == 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return {};
        }
    }
    if (pCode && WIFEXITED(status))
        *pCode = WEXITSTATUS(status);
    return output;
}

// Runs an X client (xdotool, xprop, ...) on a display (empty: the one in
// DISPLAY) and gives its output; its exit code in *pCode when asked for, -1
// when it did not run or end.
inline QByteArray RunXClient(const QString& display, const QString& tool, const QStringList& args,
                             int* pCode = nullptr)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!display.isEmpty())
        env.insert("DISPLAY", display);
    // Generous: only a hang reaches it.
    return RunForked(tool, args, env.toStringList(), pCode, 60000);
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
// ours. No session bus either (kNoSessionBus).
inline QProcessEnvironment XDisplayEnvironment(const QString& display, const std::filesystem::path& dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus);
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
    int code = -1;
    static_cast<void>(RunForked(QX_GRAB_PATH, {path}, env.toStringList(), &code)); // its picture is the file
    if (code != 0)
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
