#pragma once
// A virtual X server of the figures' own (Xvfb), for figures that measure
// windows on a real X display. Started on demand, ended with the object.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class CFigureXServer
{
public:
    // Starts Xvfb on a free display; Display() is empty when it is not
    // installed or does not come up within the time.
    explicit CFigureXServer(std::chrono::milliseconds startTimeout = std::chrono::seconds(20))
    {
        const std::string xvfb = FindXvfb();
        if (xvfb.empty())
            return;
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return;
        // Made before the fork: a child of a process with threads only execs.
        const std::string fd = std::to_string(pipeFds[1]);
        m_Pid = fork();
        if (m_Pid == 0)
        {
            close(pipeFds[0]);
            // Its notes (the displays it found taken) are not the figures'.
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0)
            {
                dup2(quiet, 2);
                close(quiet);
            }
            execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                  "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        if (m_Pid < 0)
        {
            close(pipeFds[0]);
            return;
        }
        // The server writes its display number once it accepts clients.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + startTimeout;
        for (;;)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{pipeFds[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            char c = 0;
            if (read(pipeFds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(pipeFds[0]);
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
            m_strDisplay = ":" + number;
    }
    ~CFigureXServer()
    {
        if (m_Pid <= 0)
            return;
        kill(m_Pid, SIGTERM);
        waitpid(m_Pid, nullptr, 0);
    }
    CFigureXServer(const CFigureXServer&) = delete;
    CFigureXServer& operator=(const CFigureXServer&) = delete;

    // ":N", or empty when there is no server.
    const std::string& Display() const { return m_strDisplay; }

    static std::string FindXvfb()
    {
        for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
        {
            const std::string path = std::string(dir) + "/Xvfb";
            if (access(path.c_str(), X_OK) == 0)
                return path;
        }
        return {};
    }

private:
    pid_t m_Pid = -1;
    std::string m_strDisplay;
};
