// qx cpu % of one core at 50 fps: the processor time the real program takes
// while it runs a machine at real time, as the system accounts it
// (/proc/PID/stat, all threads), over ten seconds from 20 s after its start.
// The program runs from a folder of its own with fixture ROMs whose monitor
// scrolls a picture of distinct lines without pause (so the whole picture
// changes every frame), on SDL's disk driver, with the debugger, memory and tape
// panes open, on the display given or else on an Xvfb of its own. The median of
// three runs, with the threads' shares and the machine's load beside it.
// "still picture": the same with a monitor that paints its picture once and
// then waits, as a machine waiting for a key does.
#ifdef QX_HAVE_FRONTEND
#include "Figure.h"
#include "FigureApp.h"
#include "FigureXServer.h"
#include "app/CommandTable.h"
#include "app/MainFrame.h"
#include "app/UiMessageBoxHost.h"
#include "settings/Config.h"
#include "sound/NullWaveDevice.h"
#include "support/BoardFixture.h"

#include <QDockWidget>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr const char* kFigure = "qx cpu % of one core at 50 fps";
constexpr int kSettleSeconds = 20;
constexpr int kMeasureSeconds = 10;
constexpr int kRuns = 3;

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

// The same picture, painted once; then the machine loops on one instruction.
std::vector<uint16_t> StillMonitor()
{
    std::vector<uint16_t> words = ScrollingMonitor();
    words.resize(11);        // up to the end of the fill
    words.push_back(000777); // BR .
    return words;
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

struct CPU_SAMPLE
{
    long long process = -1;
    std::map<std::string, long long> threads; // tid -> ticks
};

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

struct RUN_RESULT
{
    bool ok = false;
    std::string failure;
    double percent = 0;
    std::map<std::string, double> groups; // group -> percent
};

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

RUN_RESULT RunOnce(const std::filesystem::path& folder, const std::string& display, bool bOwnServer)
{
    RUN_RESULT result;
    const std::string program = (folder / "qx").string();
    const std::string log = (folder / "qx.log").string();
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
    char name[] = "qx";
    char* argv[] = {name, nullptr};

    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0)
    {
        result.failure = "the program could not be started";
        return result;
    }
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

    int status = 0;
    for (int i = 0; i < kSettleSeconds * 10; i++)
    {
        if (ProcessEnded(pid, status))
        {
            result.failure = "the program did not keep running (" + DescribeEnd(status) + "; see its output)";
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const CPU_SAMPLE before = SampleCpu(pid);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
    const CPU_SAMPLE after = SampleCpu(pid);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const bool ended = ProcessEnded(pid, status);
    if (!ended)
    {
        // Names are read while the threads are still there.
        const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
        for (const auto& [tid, ticksAfter] : after.threads)
        {
            auto it = before.threads.find(tid);
            const long long ticks0 = it == before.threads.end() ? 0 : it->second;
            if (ticksAfter < 0 || ticks0 < 0)
                continue;
            const std::string group = ThreadGroup(pid, tid, ThreadName(pid, tid));
            result.groups[group] += static_cast<double>(ticksAfter - ticks0) * 100.0 / ticks / seconds;
        }
        result.percent = static_cast<double>(after.process - before.process) * 100.0 / ticks / seconds;
        result.ok = before.process >= 0 && after.process >= 0;
    }
    EndProcess(pid);
    if (ended || !result.ok)
        result.failure = "the program ended while it was measured";
    return result;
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

bool MakeProgramFolder(const std::filesystem::path& folder, const std::vector<uint16_t>& monitor,
                       std::string& failure)
{
    std::error_code ec;
    std::filesystem::copy_file(QX_PROGRAM_PATH, folder / "qx", ec);
    if (ec)
    {
        failure =
            "the program " + std::string(QX_PROGRAM_PATH) + " could not be copied (" + ec.message() + ")";
        return false;
    }
    std::filesystem::create_directories(folder / "ROM");
    for (const ROM_MODULE_INFO& rom : g_RomModules)
        qxtest::WriteFile(folder / "ROM" / rom.strDefaultFile, std::vector<uint8_t>(8192, 0));
    qxtest::WriteFile(folder / "ROM" / g_RomModules[ROM_QX10_MONITOR].strDefaultFile,
                      qxtest::WordsToBytes(monitor, 8192));
    std::filesystem::create_directories(folder / "run");
    std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
    if (!WriteWindowState(folder / "config" / CMainFrame::kUiStateKey / "Workspace.ini"))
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

// The figure for one monitor; name is the figure's name.
void MeasureProgram(const char* name, const std::vector<uint16_t>& monitor)
{
    if (access(QX_PROGRAM_PATH, X_OK) != 0)
    {
        std::printf("%s: not measured (no program at %s)\n", name, QX_PROGRAM_PATH);
        return;
    }
    qxtest::CTempFolder dir("qx-cpu");
    std::string failure;
    if (!MakeProgramFolder(std::filesystem::path(dir.Path()), monitor, failure))
    {
        std::printf("%s: not measured (%s)\n", name, failure.c_str());
        return;
    }
    std::unique_ptr<CFigureXServer> pServer;
    std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    if (display.empty())
    {
        pServer = std::make_unique<CFigureXServer>();
        display = pServer->Display();
        if (display.empty())
        {
            std::printf("%s: not measured (no display is set and Xvfb %s)\n", name,
                        CFigureXServer::FindXvfb().empty() ? "is not installed" : "did not start");
            return;
        }
    }
    std::vector<RUN_RESULT> runs;
    const std::string loadBefore = LoadText();
    for (int i = 0; i < kRuns; i++)
    {
        RUN_RESULT r = RunOnce(std::filesystem::path(dir.Path()), display, pServer != nullptr);
        if (!r.ok)
        {
            std::printf("%s: not measured (%s)\n", name, r.failure.c_str());
            PrintTail(std::filesystem::path(dir.Path()) / "qx.log");
            return;
        }
        runs.push_back(r);
    }
    std::vector<size_t> order(runs.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return runs[a].percent < runs[b].percent; });
    const RUN_RESULT& median = runs[order[order.size() / 2]];
    std::string each;
    for (const RUN_RESULT& r : runs)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%s%.2f", each.empty() ? "" : ", ", r.percent);
        each += text;
    }
    std::string shares;
    for (const char* group : {"ui", "emulation", "sound", "x reader", "other"})
    {
        auto it = median.groups.find(group);
        if (it == median.groups.end() || (it->second < 0.005 && std::string(group) == "other"))
            continue;
        char text[48];
        std::snprintf(text, sizeof text, "%s%s %.2f", shares.empty() ? "" : ", ", group, it->second);
        shares += text;
    }
    std::printf("%s: %.2f (runs %s; of the median run %s; %s before, %s after; target 3)\n", name,
                median.percent, each.c_str(), shares.c_str(), loadBefore.c_str(), LoadText().c_str());
}
} // namespace

QX_FIGURE("program cpu")
{
#ifndef QX_PROGRAM_PATH
    std::printf("%s: not measured (the program is not built)\n", kFigure);
#else
    MeasureProgram(kFigure, ScrollingMonitor());
    MeasureProgram("qx cpu % of one core at 50 fps, still picture", StillMonitor());
#endif
}
#endif
