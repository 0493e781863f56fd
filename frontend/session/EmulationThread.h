#pragma once
// The thread that runs the board: one pass every 20 ms, which runs one emulated
// frame while the machine runs and redraws the screen while it is paused. The
// thread owns the running board: the UI thread touches it only through the
// board's atomics, through work posted here (run between two frames), or after
// Stop has returned.
//
// Pacing. The pass is armed for 20 ms at its start, so a short pass is followed
// by a wait and a long one by the next pass at once. The sound output paces the
// machine as well: handing over a buffer waits while the device holds all of
// them. When the two clocks drift apart the sound clock wins: while the device
// holds less than half of its buffers the timer wait is skipped, so the output
// never runs dry, and it cannot grow past the device's buffers. With a short
// queue (the program's default: two buffers) that is always so, and the
// hand-over's wait alone paces the machine.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CMotherBoard;
class CQxSound;
class CUiRequestChannel;

class CEmulationThread
{
public:
    static constexpr std::chrono::milliseconds kPeriod{20};

    CEmulationThread() = default;
    ~CEmulationThread();
    CEmulationThread(const CEmulationThread&) = delete;
    CEmulationThread& operator=(const CEmulationThread&) = delete;

    // Starts the thread on the board. The sound output (may be null) gets the
    // thread's stop flag, so that no hand-over waits while the thread is stopped.
    // The channel (may be null) is reset here and cancelled by Stop. False when
    // the thread is already running or cannot be made.
    bool Start(CMotherBoard* pBoard, CQxSound* pSound, CUiRequestChannel* pChannel);
    // A sound output that opened after Start: the thread and its board take it
    // between two passes, the output the stop flag as above. Posted work, so
    // with no thread running nothing changes (the caller gives the board its
    // sound itself, and the next Start is given it); a thread stopped before
    // it ran still gives the board its sound.
    void AttachSound(CQxSound* pSound);
    // Ends the thread after its current pass: the stop flag is raised, a request
    // the thread waits on is cancelled, then the thread is joined. Does nothing
    // when no thread runs.
    void Stop();
    bool IsRunning() const { return m_bRunning.load(); }
    bool IsEmulationThread() const { return std::this_thread::get_id() == m_ThreadId.load(); }

    // Run on the thread after every frame that ran (the script runner), and once
    // every pass (the memory-map refresh). Set them only while no thread runs.
    void SetAfterFrame(std::function<void()> fn) { m_AfterFrame = std::move(fn); }
    void SetEveryPass(std::function<void()> fn) { m_EveryPass = std::move(fn); }

    // Runs fn on the emulation thread between two passes; at once (on the caller's
    // thread) when no thread runs.
    void Post(std::function<void()> fn);
    // The same, and waits until fn has run. The caller, normally the UI thread,
    // keeps serving the channel meanwhile, so the thread can finish a frame that
    // waits for the UI. False when the thread stopped before fn ran, and when
    // called from inside a request the thread waits on: fn then never runs.
    bool RunAtFrameBoundary(std::function<void()> fn);

    // Frames run and passes made since the thread started.
    uint64_t GetFrameCount() const { return m_nFrames.load(); }
    // Threads started in this process so far (the test program holds a test
    // that starts one to the label ThreadSanitizer runs).
    static uint64_t StartedCount() { return s_nStarted.load(); }
    uint64_t GetPassCount() const { return m_nPasses.load(); }

    // The flag the sound output watches; true while the thread is being stopped.
    const std::atomic<bool>& StopFlag() const { return m_bStop; }

    // Whether a pass that found the sound output holding nQueued of nBuffers
    // buffers waits for its timer. An output that is closed or stalled does not
    // pace, and the timer alone does.
    static bool WaitForTimer(bool bSoundPaces, int nQueued, int nBuffers);

private:
    void Loop();
    void RunPosted();

    CMotherBoard* m_pBoard = nullptr;
    CQxSound* m_pSound = nullptr;
    CUiRequestChannel* m_pChannel = nullptr;
    std::function<void()> m_AfterFrame;
    std::function<void()> m_EveryPass;

    std::thread m_Thread;
    std::atomic<std::thread::id> m_ThreadId{};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStop{false};
    std::atomic<uint64_t> m_nFrames{0};
    std::atomic<uint64_t> m_nPasses{0};
    static inline std::atomic<uint64_t> s_nStarted{0};

    std::mutex m_Mutex;
    std::condition_variable m_Wake; // stop, or work posted
    std::deque<std::function<void()>> m_Posted;
    // What RunAtFrameBoundary waits on when there is no channel to serve.
    std::mutex m_BoundaryMutex;
    std::condition_variable m_BoundaryDone;
};
