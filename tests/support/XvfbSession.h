#pragma once
// One virtual X server with a window manager (openbox) for a whole test
// program: started by the first test that asks for it, shared by the others
// and ended when the program ends. Tests whose judge is a real window manager
// and real key events (sent with xdotool) run their windows in a child
// process on its display, since the test program's own application object is
// headless.
#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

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
        m_pServer->start(xvfb, {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        QByteArray number;
        if (m_pServer->waitForStarted(30000))
            while (!number.contains('\n') && m_pServer->waitForReadyRead(60000))
                number += m_pServer->readAllStandardOutput();
        number = number.trimmed();
        if (number.isEmpty())
        {
            m_strWhy = "Xvfb did not start";
            return;
        }
        m_strDisplay = ":" + QString::fromLatin1(number);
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
