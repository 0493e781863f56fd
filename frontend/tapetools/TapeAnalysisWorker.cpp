/*
 * Analyses queued tape units on one background thread and hands the results to a callback. Callers
 * and Loop share the job queue and the busy and quit flags under m_Mutex, but the analyser and the
 * report run with it released, so either may call Queue, Drop or GetPendingCount. Stop joins the
 * thread, so neither of them may call it.
 */
#include "tapetools/TapeAnalysisWorker.h"

#include <algorithm>

CTapeAnalysisWorker::CTapeAnalysisWorker(Report report, Analyser analyser)
    : m_Report(std::move(report)), m_Analyser(std::move(analyser))
{
    if (!m_Analyser)
        m_Analyser = [](CTapeUnit& unit) { return unit.Analyse(); };
    m_Thread = std::thread([this] { Loop(); });
}

CTapeAnalysisWorker::~CTapeAnalysisWorker()
{
    Stop();
}

void CTapeAnalysisWorker::Queue(uint64_t id, const CTapeUnit& unit)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_bQuit)
            return;
        m_Jobs.push_back({id, unit});
    }
    m_Wake.notify_one();
}

void CTapeAnalysisWorker::Drop(uint64_t id)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Jobs.erase(std::remove_if(m_Jobs.begin(), m_Jobs.end(), [id](const JOB& job) { return job.nId == id; }),
                 m_Jobs.end());
}

void CTapeAnalysisWorker::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bQuit = true;
        m_Jobs.clear();
    }
    m_Wake.notify_one();
    if (m_Thread.joinable())
        m_Thread.join();
}

size_t CTapeAnalysisWorker::GetPendingCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Jobs.size() + (m_bBusy ? 1 : 0);
}

void CTapeAnalysisWorker::Loop()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Wake.wait(lock, [this] { return m_bQuit || !m_Jobs.empty(); });
        if (m_bQuit)
            return;
        // The job leaves the queue before the lock is released, so Drop can no longer reach it;
        // m_bBusy keeps it in GetPendingCount until the analyser returns.
        JOB job = std::move(m_Jobs.front());
        m_Jobs.pop_front();
        m_bBusy = true;
        lock.unlock();
        const bool ok = m_Analyser(job.unit);
        lock.lock();
        m_bBusy = false;
        // Stop waits for this job, but what it found is no longer wanted.
        if (m_bQuit)
            return;
        lock.unlock();
        m_Report(job.nId, job.unit, ok);
        lock.lock();
    }
}
