#pragma once
// Running the outside programs that judge our output (simh's pdp11, sox,
// mtools, python and the like) from a test or a figure.
#include "support/Files.h"
#include "support/TempFolder.h"

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace qxtest
{
struct TOOL_RESULT
{
    int exitCode = -1;  // -1 when the program could not be run or did not end by itself
    std::string output; // what it printed, standard error included

    bool Ok() const { return exitCode == 0; }
};

// A word the shell passes on unchanged, whatever it holds.
inline std::string ShellQuote(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word)
    {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// Runs a shell command line with nothing on its standard input. Standard
// error joins the output; a command that writes "2>/dev/null" keeps it out.
inline TOOL_RESULT RunTool(const std::string& command)
{
    TOOL_RESULT result;
    // The system's tools (fsck.fat, mkfs) are found outside root's sessions too.
    FILE* pipe =
        ::popen(("PATH=\"$PATH:/usr/sbin:/sbin\"\n{ " + command + "\n} </dev/null 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    result.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Whether the shell finds every program named (separated by blanks).
inline bool HaveTools(const std::string& names)
{
    return RunTool("command -v " + names + " >/dev/null").Ok();
}

// Runs a script of simh's PDP-11 simulator.
inline TOOL_RESULT RunPdp11(const std::string& script)
{
    return RunTool("pdp11 " + ShellQuote(script));
}

// Runs a Python 3 script written into the folder.
inline TOOL_RESULT RunPython(const CTempFolder& folder, const std::string& script)
{
    const std::filesystem::path path = folder / "oracle.py";
    WriteText(path, script);
    return RunTool("python3 " + ShellQuote(path.string()));
}
} // namespace qxtest
