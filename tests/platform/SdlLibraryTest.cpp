// SDL2 loaded at run time: the system's library has every function the sound
// uses, and one that is missing, or is not SDL, is refused with its name and
// the reason.
#include "platform/SdlLibrary.h"

#include <gtest/gtest.h>

#include <string>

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
} // namespace
