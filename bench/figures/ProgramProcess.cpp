#ifdef QX_HAVE_FRONTEND
#include "ProgramProcess.h"

#include "FigureApp.h"
#include "commands/CommandTable.h"
#include "common/StringTable.h"
#include "program/MainFrame.h"
#include "session/UiMessageBoxHost.h"
#include "settings/Config.h"
#include "sound/NullWaveDevice.h"
#include "support/BoardFixture.h"

#include <QDockWidget>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qxfigure
{
// Fills video memory with lines that all differ (each word its address XOR the
// address swapped), then moves the scroll register on without pause: every
// frame latches another scroll, so every line of the picture changes.
std::vector<uint16_t> ScrollingMonitor()
{
    return {
        012706, 001000,  // MOV #1000, SP
        012700, 040000,  // MOV #40000, R0
        012701, 020000,  // MOV #20000, R1
        010002,          // fill: MOV R0, R2
        000302,          // SWAB R2
        074002,          // XOR R0, R2
        010220,          // MOV R2, (R0)+
        077105,          // SOB R1, fill
        005203,          // scroll: INC R3
        010304,          // MOV R3, R4
        052704, 001000,  // BIS #1000, R4 (the full screen)
        010437, 0177664, // MOV R4, @#177664
        000771,          // BR scroll
    };
}

// CPU ticks of a process or thread from its stat file; -1 when it is gone.
long long CpuTicks(const std::string& statPath)
{
    std::ifstream in(statPath);
    std::string line;
    if (!std::getline(in, line))
        return -1;
    // The name in parentheses may hold spaces; the fields follow the last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; i++)
    {
        if (i == 14)
            utime = std::atoll(field.c_str());
        else if (i == 15)
            stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

std::string ThreadName(pid_t pid, const std::string& tid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + tid + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// What the program's threads do, by their names.
std::string ThreadGroup(pid_t pid, const std::string& tid, const std::string& name)
{
    if (tid == std::to_string(pid))
        return "ui";
    if (name == "qx-emulation")
        return "emulation";
    if (name.rfind("SDLAudio", 0) == 0)
        return "sound";
    if (name == "QXcbEventQueue")
        return "x reader";
    return "other";
}

CPU_SAMPLE SampleCpu(pid_t pid)
{
    CPU_SAMPLE s;
    const std::string base = "/proc/" + std::to_string(pid);
    s.process = CpuTicks(base + "/stat");
    if (DIR* dir = opendir((base + "/task").c_str()))
    {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
                s.threads[e->d_name] = CpuTicks(base + "/task/" + e->d_name + "/stat");
        closedir(dir);
    }
    return s;
}

bool ProcessEnded(pid_t pid, int& status)
{
    return waitpid(pid, &status, WNOHANG) == pid;
}

void EndProcess(pid_t pid)
{
    int status = 0;
    if (ProcessEnded(pid, status))
        return;
    // The program closes its window as the user would, then ends.
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; i++)
    {
        if (ProcessEnded(pid, status))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

std::string DescribeEnd(int status)
{
    if (WIFEXITED(status))
        return "it ended with code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "it was ended by signal " + std::to_string(WTERMSIG(status));
    return "it ended";
}

pid_t StartProgram(const std::string& program, const std::filesystem::path& folder,
                   const std::string& display, bool bOwnServer, const std::string& log)
{
    // The environment is made before the fork: the child of a process with
    // threads may only call what is safe after a fork until it execs.
    std::map<std::string, std::string> env;
    for (char** p = environ; *p; p++)
    {
        const std::string entry = *p;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env["DISPLAY"] = display;
    // The figures' own Qt runs offscreen; the program must not inherit that.
    env.erase("QT_QPA_PLATFORM");
    if (bOwnServer || env.count("WAYLAND_DISPLAY") == 0)
        env["QT_QPA_PLATFORM"] = "xcb";
    env["SDL_AUDIODRIVER"] = "disk";
    env["SDL_DISKAUDIOFILE"] = "/dev/null";
    // Its settings and its instance lock stay in the folder: an emulator the
    // user runs is neither asked nor changed.
    env["XDG_CONFIG_HOME"] = (folder / "config").string();
    env["XDG_RUNTIME_DIR"] = (folder / "run").string();
    std::vector<std::string> entries;
    for (const auto& [key, value] : env)
        entries.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string folderText = folder.string();
    std::string name = std::filesystem::path(program).filename().string();
    char* argv[] = {name.data(), nullptr};

    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
    {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0)
        {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        if (chdir(folderText.c_str()) != 0)
            _exit(127);
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    return pid;
}

// The window state the program finds at its start: the debugger, memory and
// tape panes shown. Made by a main frame of this process, as the program
// itself writes it.
bool WriteWindowState(const std::filesystem::path& file)
{
    FigureApplication();
    qxtest::CFixtureRoms roms;
    qxtest::AddBaseRoms(roms);
    CUiMessageBoxHost host;
    MAIN_FRAME_OPTIONS options;
    options.strUiStateFile = QString::fromStdString(file.string());
    options.makeWaveDevice = [] { return std::make_unique<CNullWaveDevice>(); };
    CMainFrame frame(&host, options);
    if (!frame.Create())
        return false;
    frame.show();
    for (int id : {ID_VIEW_DEBUG_PANE, ID_VIEW_DUMP_PANE, ID_VIEW_TAPE_PANE})
        if (QDockWidget* pPane = frame.Pane(id))
            pPane->show();
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    frame.close(); // writes the state
    return std::filesystem::exists(file);
}

bool MakeProgramFolder(const std::filesystem::path& folder, const std::string& program,
                       const std::vector<uint16_t>& monitor, std::string& failure, bool bPanes)
{
    std::error_code ec;
    std::filesystem::copy_file(program, folder / "qx", ec);
    if (ec)
    {
        failure = "the program " + program + " could not be copied (" + ec.message() + ")";
        return false;
    }
    std::filesystem::create_directories(folder / "ROM");
    for (const ROM_MODULE_INFO& rom : g_RomModules)
        qxtest::WriteFile(folder / "ROM" / rom.strDefaultFile, std::vector<uint8_t>(8192, 0));
    qxtest::WriteFile(folder / "ROM" / g_RomModules[ROM_QX10_MONITOR].strDefaultFile,
                      qxtest::WordsToBytes(monitor, 8192));
    if (FigureSoundDelay() > 0)
    {
        // A fresh settings file with the delay asked for.
        CConfig config;
        config.SetFolders(folder.string(), folder.string());
        if (!config.InitConfig(LoadQxString(IDS_INI_FILE_NAME)))
        {
            failure = config.GetErrorText();
            return false;
        }
        config.m_Ini.SetValueString(IDS_SECTION_PARAMETERS, IDS_KEY_SOUND_DELAY,
                                    std::to_string(FigureSoundDelay()));
        if (!config.UnInitConfig())
        {
            failure = config.GetErrorText();
            return false;
        }
    }
    std::filesystem::create_directories(folder / "run");
    std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
    if (bPanes && !WriteWindowState(folder / "config" / CMainFrame::kUiStateKey / "Workspace.ini"))
    {
        failure = "the window state with the panes open could not be written";
        return false;
    }
    return true;
}

std::string LoadText()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    char text[96];
    std::snprintf(text, sizeof text, "load average %.1f on %u cores", load,
                  std::thread::hardware_concurrency());
    return text;
}

void PrintTail(const std::filesystem::path& log)
{
    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    if (!last.empty())
        std::printf("  (the program's last words: %s)\n", last.c_str());
}

} // namespace qxfigure
#endif
