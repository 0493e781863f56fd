#pragma once
// What the figures that run the real program as a process of its own share:
// its folder with fixture ROMs and the panes open, starting and ending it, and
// its processor time as the system accounts it in /proc.
#ifdef QX_HAVE_FRONTEND
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qxfigure
{
// A monitor that fills video memory with lines that all differ, then moves the
// scroll register on without pause: every line of the picture changes every frame.
std::vector<uint16_t> ScrollingMonitor();

// CPU ticks of a process or thread from its stat file; -1 when it is gone.
long long CpuTicks(const std::string& statPath);
std::string ThreadName(pid_t pid, const std::string& tid);
// What the program's threads do, by their names: ui, emulation, sound, x reader, other.
std::string ThreadGroup(pid_t pid, const std::string& tid, const std::string& name);

struct CPU_SAMPLE
{
    long long process = -1;
    std::map<std::string, long long> threads; // tid -> ticks
};
CPU_SAMPLE SampleCpu(pid_t pid);

bool ProcessEnded(pid_t pid, int& status);
// SIGTERM (the program closes its window as the user would), SIGKILL after 10 s.
void EndProcess(pid_t pid);
std::string DescribeEnd(int status);

// Starts program in folder (its working folder, settings and instance lock) on
// the display, on SDL's disk driver, its output going to log; -1 when it
// cannot be started.
pid_t StartProgram(const std::string& program, const std::filesystem::path& folder,
                   const std::string& display, bool bOwnServer, const std::string& log);

// The window state the program finds at its start: the debugger, memory and
// tape panes shown.
bool WriteWindowState(const std::filesystem::path& file);
// Copies the program into folder as "qx", with fixture ROMs whose monitor is
// the one given, and the window state above (or, without bPanes, none: the
// program starts as on its first run).
bool MakeProgramFolder(const std::filesystem::path& folder, const std::string& program,
                       const std::vector<uint16_t>& monitor, std::string& failure, bool bPanes = true);

// "load average L on N cores".
std::string LoadText();
// The last line the program wrote to its log, as a note under a figure.
void PrintTail(const std::filesystem::path& log);
} // namespace qxfigure
#endif
