#include "session/EmulationThread.h"

#include "board/MotherBoard.h"
#include "session/UiRequestChannel.h"
#include "sound/QxSound.h"

#include <algorithm>
#include <pthread.h>

CEmulationThread::~CEmulationThread()
{
    Stop();
}

bool CEmulationThread::Start(CMotherBoard* pBoard, CQxSound* pSound, CUiRequestChannel* pChannel)
{
    if (m_bRunning.load() || pBoard == nullptr)
        return false;
    m_pBoard = pBoard;
    m_pSound = pSound;
    m_pChannel = pChannel;
    m_bStop = false;
    m_nFrames = 0;
    m_nPasses = 0;
    if (m_pChannel)
        m_pChannel->Reset();
    if (m_pSound)
        m_pSound->SetStopFlag(&m_bStop);
    try
    {
        m_Thread = std::thread(&CEmulationThread::Loop, this);
    }
    catch (const std::system_error&)
    {
        return false;
    }
    m_ThreadId = m_Thread.get_id();
    m_bRunning = true;
    s_nStarted.fetch_add(1);
    return true;
}

void CEmulationThread::Stop()
{
    if (!m_bRunning.load())
        return;
    m_bRunning = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bStop = true;
    }
    m_Wake.notify_all();
    {
        std::lock_guard<std::mutex> lock(m_BoundaryMutex);
    }
    m_BoundaryDone.notify_all();
    // A frame that waits for the UI (a box, the stopped report) must not wait for
    // the thread that is about to join it.
    if (m_pChannel)
        m_pChannel->Cancel();
    if (m_Thread.joinable())
        m_Thread.join();
    m_ThreadId = std::thread::id();
    if (m_pSound)
        m_pSound->SetStopFlag(nullptr);
    // Work posted just before the stop still runs, on the caller's thread: the
    // board is idle now, as it would have been between two frames.
    std::deque<std::function<void()>> late;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        late.swap(m_Posted);
    }
    for (std::function<void()>& fn : late)
        fn();
    m_pBoard = nullptr;
    m_pSound = nullptr;
    m_pChannel = nullptr;
}

void CEmulationThread::AttachSound(CQxSound* pSound)
{
    Post(
        [this, pSound]
        {
            // Between two passes, or after the thread has ended (a stop's late
            // work): either way nothing runs the board meanwhile.
            if (m_pBoard)
                m_pBoard->AttachSound(pSound);
            if (!IsEmulationThread())
                return; // the next Start is given it
            m_pSound = pSound;
            if (m_pSound)
                m_pSound->SetStopFlag(&m_bStop);
        });
}

void CEmulationThread::Post(std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_bRunning.load() && !m_bStop.load())
        {
            m_Posted.push_back(std::move(fn));
            m_Wake.notify_all();
            return;
        }
    }
    fn();
}

bool CEmulationThread::RunAtFrameBoundary(std::function<void()> fn)
{
    if (!m_bRunning.load() || IsEmulationThread())
    {
        fn();
        return true;
    }
    // Inside a request the thread waits on, the frame cannot end before the
    // request does: waiting here would never end.
    if (m_pChannel && m_pChannel->IsUiThread() && m_pChannel->IsServing())
        return false;
    // fn runs whole or not at all: once this returns without it, the work is
    // abandoned and never runs later (fn may hold references to the caller's
    // stack); while fn runs, its lock keeps the caller from abandoning it.
    struct BOUNDARY_CALL
    {
        std::mutex mutex;
        bool bAbandoned = false;
        std::atomic<bool> done{false};
    };
    auto call = std::make_shared<BOUNDARY_CALL>();
    CUiRequestChannel* pChannel = m_pChannel;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_bStop.load())
            return false;
        m_Posted.push_back(
            [this, fn = std::move(fn), call, pChannel]
            {
                {
                    std::lock_guard<std::mutex> hold(call->mutex);
                    if (call->bAbandoned)
                        return;
                    fn();
                    std::lock_guard<std::mutex> lock(m_BoundaryMutex);
                    call->done.store(true);
                }
                m_BoundaryDone.notify_all();
                if (pChannel)
                    pChannel->Notify();
            });
    }
    m_Wake.notify_all();
    // Asleep until the thread has run fn, or stops; a request the thread makes
    // meanwhile (the frame may wait for the UI) is served as it comes.
    auto finished = [&] { return call->done.load() || !m_bRunning.load() || m_bStop.load(); };
    if (pChannel)
        pChannel->ServeUntil(finished);
    else
    {
        std::unique_lock<std::mutex> lock(m_BoundaryMutex);
        m_BoundaryDone.wait(lock, finished);
    }
    std::lock_guard<std::mutex> hold(call->mutex);
    if (!call->done.load())
        call->bAbandoned = true;
    return call->done.load();
}

bool CEmulationThread::WaitForTimer(bool bSoundPaces, int nQueued, int nBuffers)
{
    if (!bSoundPaces)
        return true;
    return nQueued * 2 >= nBuffers;
}

void CEmulationThread::RunPosted()
{
    for (;;)
    {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Posted.empty())
                return;
            fn = std::move(m_Posted.front());
            m_Posted.pop_front();
        }
        fn();
    }
}

void CEmulationThread::Loop()
{
    // A name of its own, for profilers and the process's accounting.
    pthread_setname_np(pthread_self(), "qx-emulation");
    using Clock = std::chrono::steady_clock;
    while (!m_bStop.load())
    {
        const Clock::time_point due = Clock::now() + kPeriod;
        RunPosted();
        if (m_pBoard->IsRunning())
        {
            m_pBoard->RunFrame();
            m_nFrames.fetch_add(1);
            if (m_AfterFrame)
                m_AfterFrame();
        }
        else
            m_pBoard->RedrawScreen();
        if (m_EveryPass)
            m_EveryPass();
        m_nPasses.fetch_add(1);
        RunPosted();

        const bool bSoundPaces =
            m_pSound && m_pSound->IsOpen() && !m_pSound->IsStalled() && m_pBoard->IsRunning();
        const int nQueued = m_pSound ? m_pSound->GetQueuedBufferCount() : 0;
        // A queue allowed past half the buffers is let fill to its limit first.
        const int nLimit = m_pSound ? m_pSound->GetQueueLimit() : CQxSound::kBufferCount;
        if (!WaitForTimer(bSoundPaces, nQueued, std::max(2 * nLimit, CQxSound::kBufferCount)))
            continue;
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Wake.wait_until(lock, due, [&] { return m_bStop.load() || !m_Posted.empty(); });
        // Posted work runs at once, but the pass still keeps its 20 ms.
        while (!m_bStop.load() && !m_Posted.empty())
        {
            lock.unlock();
            RunPosted();
            lock.lock();
            m_Wake.wait_until(lock, due, [&] { return m_bStop.load() || !m_Posted.empty(); });
        }
    }
}
