#pragma once
// Finds the tools of a folder for the emulator's Tools menu: every "NAME.qxtool"
// library that is safe to load and answers the hand-shake, with its program NAME
// beside it. Each library is loaded only for the hand-shake, in a child process.
#include <chrono>
#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <vector>

struct TOOL_INFO
{
    std::string strProgram;   // the executable to start
    std::string strTitle;     // the menu item's text
    std::string strParameter; // the parameter string, as the tool gave it
};

class CToolsLoader
{
public:
    static constexpr size_t kMaxTools = 10;
    // Library files outside these sizes are passed over unread.
    static constexpr size_t kMinLibrarySize = 64;
    static constexpr size_t kMaxLibrarySize = 16u << 20;

    // The tools of the folder in the order of their file names, at most maxTools; the
    // libraries after the last accepted one are not loaded.
    // Each library passed over is noted in *pSkipped (its path and why), when given.
    static std::vector<TOOL_INFO> ScanFolder(const std::string& folder, size_t maxTools = kMaxTools,
                                             std::vector<std::string>* pSkipped = nullptr);
    // How long a tool's library may take to answer before it is passed over.
    static constexpr std::chrono::seconds kAnswerLimit{60};

    // One library: false when it is unsafe, has no program beside it, lacks the
    // export, answers wrongly or not within the limit, or crashes the loader; then
    // *pReason, when given, says why. The library is loaded and asked in a child
    // process, never in this one.
    [[nodiscard]] static bool QueryTool(const std::string& libraryPath, TOOL_INFO& tool,
                                        std::string* pReason = nullptr,
                                        std::chrono::milliseconds limit = kAnswerLimit);
    // Whether the bytes of a library file are a whole shared object of this program's
    // kind: an ELF header of our class, byte order and machine, the program and section
    // header tables inside the file, and every loadable segment's bytes inside it (the
    // loader maps them, and a page mapped past the end of a cut file kills the process
    // on its first touch). Empty when it may be loaded, else why not.
    static std::string CheckLibraryImage(const unsigned char* pData, size_t nSize);
    // A file or folder others cannot change: owned by this user or root and not
    // writable by group or others.
    static bool IsTrusted(const struct stat& info);
    // The argument list of a parameter string: blanks separate arguments, double
    // quotes group them ("" is one empty argument); nothing else is interpreted.
    static std::vector<std::string> SplitParameter(const std::string& parameter);
};
