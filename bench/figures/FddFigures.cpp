// fdd track encode+decode/s: one raw track built from 10 sectors and parsed
// back, as every head movement over a written track costs.
#include "Figure.h"
#include "disk/FDDController.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
double TrackCodingPerSecond()
{
    std::vector<uint8_t> data(CFDDController::kTrackBytes), back(CFDDController::kTrackBytes);
    std::vector<uint8_t> raw(CFDDController::kRawTrackBytes), markers(CFDDController::kRawTrackWords);
    // 37 is odd, so 256 consecutive bytes all differ; adding i >> 8 shifts each next block, so
    // byte 256 holds 1 where byte 0 holds 0.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
    const int kRounds = 20000;
    uint32_t checksum = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; i++)
    {
        // One flipped bit gives each round input that differs from the previous round's.
        data[i % data.size()] ^= 1;
        CFDDController::EncodeRawTrack(data.data(), i % 80, i & 1, raw.data(), markers.data());
        if (CFDDController::DecodeRawTrack(raw.data(), back.data()))
            checksum += back[(i * 7) % back.size()];
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Using the checksum here makes the decoded bytes count as needed, so the optimizer cannot
    // drop the loop's work.
    if (checksum == 0x12345678)
        std::printf(" ");
    // A round is one encode plus one decode: 2 seconds would give 10000.
    return kRounds / seconds;
}
} // namespace

QX_FIGURE("fdd track")
{
    std::printf("fdd track encode+decode/s: %.0f\n", TrackCodingPerSecond());
}
