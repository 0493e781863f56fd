// The PC's sound input through SDL2, under SDL's disk driver, which captures
// from a file.
#include "platform/SdlSoundInput.h"
#include "support/Patience.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace
{
// Writes a raw file of known stereo frames, captures it through the input and compares the samples
// read with those written. The environment is set before the input is used, because SDL takes the
// driver and its file from there when its audio starts.
TEST(SdlSoundInput, CapturesTheFileFramesInOrderWithoutWaiting)
{
    qxtest::CTempFolder dir("qx-soundinput");
    std::vector<int16_t> frames;
    // The right value is the negative of the left, so swapped channels or a lost frame show up;
    // 30000 stays below 32767, so neither cast wraps.
    for (int i = 0; i < 30000; i++)
        frames.insert(frames.end(), {static_cast<int16_t>(i), static_cast<int16_t>(-i)});
    const std::string file = dir.Path() + "in.raw";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(frames.size() * 2));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "5", 1);

    CSdlSoundInput input;
    std::vector<std::string> names;
    ASSERT_TRUE(input.ListDevices(names));
    EXPECT_TRUE(names.empty()); // the driver offers only its default input
    EXPECT_FALSE(input.Open("no such device"));
    ASSERT_TRUE(input.Open(""));
    ASSERT_TRUE(input.IsOpen());

    // Reads in odd sizes still give whole frames, left before right.
    std::vector<int16_t> got;
    const auto deadline = std::chrono::steady_clock::now() + qxtest::kHangLimit;
    while (got.size() < frames.size() && std::chrono::steady_clock::now() < deadline)
    {
        // An odd size cannot be filled with whole frames: at most 776 of the 777 values may come
        // back.
        int16_t buffer[777];
        const size_t n = input.Read(buffer, 777);
        EXPECT_EQ(n % 2, 0u);
        got.insert(got.end(), buffer, buffer + n);
        // Zero means nothing is captured yet, not the end, so the loop goes on until its deadline.
        if (n == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Capture may run on past the file's end, so only the first 60000 values are compared.
    ASSERT_GE(got.size(), frames.size());
    EXPECT_TRUE(std::equal(frames.begin(), frames.end(), got.begin()));
    input.Close();
    EXPECT_FALSE(input.IsOpen());
    int16_t buffer[4];
    EXPECT_EQ(input.Read(buffer, 4), 0u);
}
} // namespace
