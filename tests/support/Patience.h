#pragma once
// How long a test waits for something before it calls it a hang. A test waits
// on the event it needs (a flag, a file, a frame, a buffer given back), never
// for a fixed time; this limit is only there so that a hang fails instead of
// stopping the run, and lies far past what a machine with every core busy, or
// one of two cores, needs. CTest's own time-out for a test lies above it.
#include <chrono>
#include <functional>
#include <thread>

namespace qxtest
{
constexpr std::chrono::seconds kHangLimit{120};
constexpr int kHangLimitMs = static_cast<int>(std::chrono::milliseconds(kHangLimit).count());

// Polls pred, sleeping a little between looks, until it holds (true) or the
// limit has passed (false), for tests without an event loop.
inline bool PollUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = kHangLimit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace qxtest
