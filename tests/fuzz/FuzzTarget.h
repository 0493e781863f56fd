#pragma once
// One fuzz target per file, named after it: FuzzIni.cpp holds
//
//     QX_FUZZ_TARGET(Ini) { ... data, size ... }
//     QX_FUZZ_SEEDS(Ini) { return {...}; }   // inputs made by the program's own writers
//
// Built with clang's libFuzzer (the QX_FUZZ build) each file is a fuzzer of its
// own, which writes its seeds when asked (QX_FUZZ_WRITE_SEEDS); in the ordinary test build every target goes
// into one program that makes the seeds and replays the seeds and the inputs kept under regressions/.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using QxFuzzFunction = void (*)(const uint8_t* data, size_t size);
using QxSeedFunction = std::vector<std::vector<uint8_t>> (*)();

#ifdef QX_LIBFUZZER
#define QX_FUZZ_TARGET(name)                                                                                 \
    static void QxFuzz_##name(const uint8_t* data, size_t size);                                             \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)                                  \
    {                                                                                                        \
        QxFuzz_##name(data, size);                                                                           \
        return 0;                                                                                            \
    }                                                                                                        \
    static void QxFuzz_##name(const uint8_t* data, size_t size)
namespace qxfuzz
{
void WriteSeedsWhenAsked(std::vector<std::vector<uint8_t>> (*seeds)());
}
#define QX_FUZZ_SEEDS(name)                                                                                  \
    static std::vector<std::vector<uint8_t>> QxSeeds_##name();                                               \
    extern "C" int LLVMFuzzerInitialize(int*, char***)                                                       \
    {                                                                                                        \
        qxfuzz::WriteSeedsWhenAsked(QxSeeds_##name);                                                         \
        return 0;                                                                                            \
    }                                                                                                        \
    static std::vector<std::vector<uint8_t>> QxSeeds_##name()
#else
bool QxRegisterFuzzTarget(const char* name, QxFuzzFunction function);
bool QxRegisterFuzzSeeds(const char* name, QxSeedFunction function);
#define QX_FUZZ_TARGET(name)                                                                                 \
    static void QxFuzz_##name(const uint8_t* data, size_t size);                                             \
    [[maybe_unused]] static const bool g_bQxFuzzTarget_##name = QxRegisterFuzzTarget(#name, QxFuzz_##name);  \
    static void QxFuzz_##name(const uint8_t* data, size_t size)
#define QX_FUZZ_SEEDS(name)                                                                                  \
    static std::vector<std::vector<uint8_t>> QxSeeds_##name();                                               \
    [[maybe_unused]] static const bool g_bQxFuzzSeeds_##name = QxRegisterFuzzSeeds(#name, QxSeeds_##name);   \
    static std::vector<std::vector<uint8_t>> QxSeeds_##name()
#endif

// A property the input broke (a round trip that did not come back, a result out of
// its range): said on stderr, then the process ends as a crash, so that libFuzzer
// keeps the input and the replay fails.
#define QX_FUZZ_CHECK(condition)                                                                             \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condition))                                                                                    \
        {                                                                                                    \
            std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition);          \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
