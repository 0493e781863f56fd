#pragma once
// Blocking requests from the emulation thread to the UI thread. The board makes
// some calls that must be answered before it goes on (the tape routine, the
// processor-stopped report, the core's message boxes); the emulation thread
// queues such a call here and waits, the UI thread runs it from its event loop.
//
// Whoever stops the emulation thread cancels the channel first: a waiting call
// then returns at once with "cancelled", and every later call does the same
// until the channel is reset, so the thread can finish its frame and be joined
// without the UI thread ever waiting for itself.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CUiRequestChannel
{
public:
    // wake is called (on the requesting thread) each time a request is queued;
    // it must make the UI thread call ServePending soon, without waiting for it.
    explicit CUiRequestChannel(std::function<void()> wake = {});
    ~CUiRequestChannel();
    CUiRequestChannel(const CUiRequestChannel&) = delete;
    CUiRequestChannel& operator=(const CUiRequestChannel&) = delete;

    void SetWake(std::function<void()> wake);
    // Runs each request as wrap(request) instead of request() (the frame marks
    // itself busy around it).
    void SetServeWrapper(std::function<void(const std::function<void()>&)> wrap);

    // The thread that serves the requests; calls made on it run at once.
    void SetUiThread(std::thread::id id) { m_UiThread = id; }
    bool IsUiThread() const { return std::this_thread::get_id() == m_UiThread; }

    // Runs fn on the UI thread and waits until it has run. False when the channel
    // was or became cancelled: fn may then not have run, or may still run later,
    // so it must own (or share) everything it touches.
    bool Call(std::function<void()> fn);

    // UI thread: runs every queued request, in order.
    void ServePending();
    // UI thread: serves requests as they come until finished() holds or the
    // channel is cancelled, sleeping in between. finished() is asked with the
    // channel's lock held; whoever makes it true calls Notify afterwards.
    void ServeUntil(const std::function<bool()>& finished);
    // Makes ServeUntil look at its condition again.
    void Notify();

    // Wakes every waiting call with "cancelled" and drops the queued ones; calls
    // made afterwards return false at once.
    void Cancel();
    // Accepts calls again.
    void Reset();
    bool IsCancelled() const;

    // Requests queued or being run (for tests and for a UI that wants to know).
    int PendingCount() const;
    // A request is being run: the emulation thread stands inside a frame and
    // waits for it.
    bool IsServing() const;

private:
    struct Request
    {
        std::function<void()> fn;
        bool done = false;
    };

    std::function<void()> m_Wake;
    std::function<void(const std::function<void()>&)> m_Wrap;
    std::thread::id m_UiThread = std::this_thread::get_id();
    mutable std::mutex m_Mutex;
    std::condition_variable m_Done;
    std::condition_variable m_Arrived; // a request queued, Notify, or Cancel
    std::deque<std::shared_ptr<Request>> m_Queue;
    int m_nRunning = 0;
    bool m_bCancelled = false;
};
