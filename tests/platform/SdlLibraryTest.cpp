// SDL2 loaded at run time: the system's library has every function the sound
// uses, and one that is missing, or is not SDL, is refused with its name and
// the reason. Loaded ahead, its audio is started on that thread, the sound
// output's start then only adds its own reference, and whoever asked to hear
// of the end hears of it.
#include "platform/SdlLibrary.h"
#include "support/Patience.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <future>
#include <string>
#include <thread>

namespace
{
TEST(SdlLibrary, TheSystemsLibraryHasEveryFunctionAndAnyOtherIsRefusedByName)
{
    const SDL_FUNCTIONS* pSdl = CSdlLibrary::Functions();
    ASSERT_NE(pSdl, nullptr) << CSdlLibrary::Error();
    EXPECT_NE(pSdl->OpenAudioDevice, nullptr);
    EXPECT_TRUE(CSdlLibrary::Error().empty());

    const struct
    {
        const char* library;
        const char* said; // in the error
    } refused[] = {
        {"libqx-no-such-library.so.0", "libqx-no-such-library.so.0"},
        {"libm.so.6", "libm.so.6 has no SDL_"},
    };
    for (const auto& c : refused)
    {
        SDL_FUNCTIONS functions;
        std::string error;
        EXPECT_FALSE(CSdlLibrary::Load(c.library, functions, error)) << c.library;
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(functions.OpenAudioDevice, nullptr);
    }
}

TEST(SdlLibrary, LoadedAheadItsAudioIsStartedThereAndOutlivesTheOutputsReference)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    CSdlLibrary::LoadAhead();
    const SDL_FUNCTIONS* pSdl = CSdlLibrary::StartAudio();
    ASSERT_NE(pSdl, nullptr) << CSdlLibrary::Error();
    ASSERT_NE(pSdl->TLSCleanup, nullptr) << "an SDL older than 2.0.16 starts no audio ahead";
    void* pLibrary = ::dlopen(CSdlLibrary::kLibraryName, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(pLibrary, nullptr);
    const auto wasInit = reinterpret_cast<decltype(&SDL_WasInit)>(::dlsym(pLibrary, "SDL_WasInit"));
    ASSERT_NE(wasInit, nullptr);
    pSdl->QuitSubSystem(SDL_INIT_AUDIO);
    // The reference taken ahead holds it until the program ends.
    EXPECT_NE(wasInit(SDL_INIT_AUDIO), 0u);
    ::dlclose(pLibrary);
}

TEST(SdlLibrary, LoadAheadCallsBackOnceItIsOverAndAtOnceWhenItIsOver)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::promise<void> called;
    int calls = 0;
    CSdlLibrary::LoadAhead(
        [&]
        {
            calls++;
            called.set_value();
        });
    std::future<void> over = called.get_future();
    ASSERT_EQ(over.wait_for(qxtest::kHangLimit), std::future_status::ready);
    EXPECT_EQ(calls, 1);
    // Over: the audio was started ahead.
    const SDL_FUNCTIONS* pSdl = CSdlLibrary::StartAudio();
    ASSERT_NE(pSdl, nullptr) << CSdlLibrary::Error();
    pSdl->QuitSubSystem(SDL_INIT_AUDIO);
    std::thread::id calledOn;
    CSdlLibrary::LoadAhead([&calledOn] { calledOn = std::this_thread::get_id(); });
    EXPECT_EQ(calledOn, std::this_thread::get_id());
}
} // namespace
