/*
 * Hands functions from a requesting thread to the UI thread and blocks the requester until they
 * have run or the channel is cancelled. Call queues a request, wakes the UI side and waits on
 * m_Done; ServePending takes requests out, runs them unlocked and marks them done. One mutex
 * guards the queue, the done marks, the running count and the cancel flag.
 */
#include "session/UiRequestChannel.h"

CUiRequestChannel::CUiRequestChannel(std::function<void()> wake) : m_Wake(std::move(wake)) {}

CUiRequestChannel::~CUiRequestChannel()
{
    Cancel();
}

void CUiRequestChannel::SetWake(std::function<void()> wake)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Wake = std::move(wake);
}

void CUiRequestChannel::SetServeWrapper(std::function<void(const std::function<void()>&)> wrap)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Wrap = std::move(wrap);
}

bool CUiRequestChannel::Call(std::function<void()> fn)
{
    // Queued from the UI thread, the request would wait for the very thread that has to serve it.
    // This path also skips the wrapper and the cancel test.
    if (IsUiThread())
    {
        fn();
        return true;
    }
    auto request = std::make_shared<Request>();
    request->fn = std::move(fn);
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_bCancelled)
            return false;
        m_Queue.push_back(request);
        // Copied under the lock but called after it is released, so that a wake that enters the
        // channel again does not deadlock on the mutex.
        wake = m_Wake;
    }
    m_Arrived.notify_all();
    if (wake)
        wake();
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Done.wait(lock, [&] { return request->done || m_bCancelled; });
    // A request already done counts as served even if a cancel came before this thread woke.
    return request->done;
}

void CUiRequestChannel::ServePending()
{
    for (;;)
    {
        std::shared_ptr<Request> request;
        std::function<void(const std::function<void()>&)> wrap;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Queue.empty() || m_bCancelled)
                return;
            request = m_Queue.front();
            m_Queue.pop_front();
            // A count, not a flag: a request whose event loop serves another takes it from 1 to 2
            // and back to 1.
            m_nRunning++;
            wrap = m_Wrap;
        }
        // Run without the lock: the request may open a modal box, whose event
        // loop serves further requests and may cancel the channel.
        if (wrap)
            wrap(request->fn);
        else
            request->fn();
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_nRunning--;
            request->done = true;
        }
        m_Done.notify_all();
    }
}

void CUiRequestChannel::ServeUntil(const std::function<bool()>& finished)
{
    for (;;)
    {
        ServePending();
        std::unique_lock<std::mutex> lock(m_Mutex);
        // A queued request ends the wait even when finished() already holds, so it is served
        // before the loop returns.
        m_Arrived.wait(lock, [&] { return !m_Queue.empty() || m_bCancelled || finished(); });
        if (m_Queue.empty() || m_bCancelled)
            return;
    }
}

void CUiRequestChannel::Notify()
{
    {
        // Taken so that a ServeUntil between its test and its wait cannot miss it.
        std::lock_guard<std::mutex> lock(m_Mutex);
    }
    m_Arrived.notify_all();
}

void CUiRequestChannel::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bCancelled = true;
        // A request being run is no longer in the queue, so it goes on and lowers m_nRunning
        // itself.
        m_Queue.clear();
    }
    m_Done.notify_all();
    m_Arrived.notify_all();
}

void CUiRequestChannel::Reset()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The queue is empty at this point, since Cancel cleared it and Call adds nothing while
    // cancelled.
    m_bCancelled = false;
}

bool CUiRequestChannel::IsCancelled() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_bCancelled;
}

int CUiRequestChannel::PendingCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<int>(m_Queue.size()) + m_nRunning;
}

bool CUiRequestChannel::IsServing() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_nRunning > 0;
}
