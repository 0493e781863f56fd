// The fuzz targets without libFuzzer: writes each target's seeds, and replays
// inputs through a target (the seeds, then every file of the folders named),
// so the ordinary test build checks what the fuzzers once found.
//
//   qx_fuzz_tool --list
//   qx_fuzz_tool --seeds NAME FOLDER
//   qx_fuzz_tool --replay NAME [FOLDER...]
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace
{
// The two pointers are filled by separate registrations, so either can still be null.
struct TARGET
{
    QxFuzzFunction run = nullptr;
    QxSeedFunction seeds = nullptr;
};

std::map<std::string, TARGET>& Targets()
{
    // Registration runs from static initializers in other source files, whose order is not fixed.
    // A local static is built on the first call, so the map exists whichever comes first.
    static std::map<std::string, TARGET> targets;
    return targets;
}

// Exit code 2 means a wrong command line or an unknown target, and 1 means seeds that could not be
// written.
int Usage()
{
    std::fprintf(stderr, "usage: qx_fuzz_tool --list | --seeds NAME FOLDER | --replay NAME [FOLDER...]\n");
    return 2;
}
} // namespace

// The result exists only so that the macro can call this while initializing a static variable.
// Indexing creates a missing entry, so target and seeds may register in either order.
bool QxRegisterFuzzTarget(const char* name, QxFuzzFunction function)
{
    Targets()[name].run = function;
    return true;
}

bool QxRegisterFuzzSeeds(const char* name, QxSeedFunction function)
{
    Targets()[name].seeds = function;
    return true;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "--list")
    {
        for (const auto& [name, target] : Targets())
            std::printf("%s\n", name.c_str());
        return 0;
    }
    if (argc < 3)
        return Usage();
    const auto it = Targets().find(argv[2]);
    // An entry that has seeds but no function to run counts as unknown.
    if (it == Targets().end() || !it->second.run)
    {
        std::fprintf(stderr, "qx_fuzz_tool: no fuzz target %s\n", argv[2]);
        return 2;
    }
    const TARGET& target = it->second;
    // Both commands need the seeds, so they are made before the command is told apart. A target
    // without a seed function gets an empty list.
    const std::vector<std::vector<uint8_t>> seeds =
        target.seeds ? target.seeds() : std::vector<std::vector<uint8_t>>();
    if (command == "--seeds")
    {
        if (argc != 4)
            return Usage();
        if (!qxfuzz::WriteSeeds(argv[3], seeds))
        {
            std::fprintf(stderr, "qx_fuzz_tool: cannot write the seeds to %s\n", argv[3]);
            return 1;
        }
        std::printf("%s: %zu seeds\n", argv[2], seeds.size());
        return 0;
    }
    if (command != "--replay")
        return Usage();
    size_t count = 0;
    for (const std::vector<uint8_t>& seed : seeds)
    {
        // A failed check aborts the process, so the first broken input ends the replay and the
        // final count is never printed.
        target.run(seed.data(), seed.size());
        count++;
    }
    // With no folders given, only the seeds are replayed. Subfolders are not entered.
    for (int i = 3; i < argc; i++)
    {
        std::error_code ec;
        if (!std::filesystem::is_directory(argv[i], ec))
            continue; // no inputs kept for this target yet
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        // Directory order is unspecified, and sorting makes replays repeatable.
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path& path : files)
        {
            std::printf("%s: %s\n", argv[2], path.filename().string().c_str());
            // abort need not flush stdout, so flushing first makes the last name shown the input
            // that failed.
            std::fflush(stdout);
            const std::vector<uint8_t> bytes = qxfuzz::ReadFileBytes(path.string());
            target.run(bytes.data(), bytes.size());
            count++;
        }
    }
    std::printf("%s: %zu inputs replayed\n", argv[2], count);
    return 0;
}
