#pragma once
// The tape manager's analysis thread: a queue of jobs, each a copy of one unit
// with the id of its row, analysed one at a time in the order queued. Each
// result goes back by value through the report function, called on the worker
// thread (the tape manager posts it to its UI thread). The worker never sees
// the list itself, so removing rows or closing never waits on a lock the
// painting code would need; a result for a row removed meanwhile is simply
// dropped by the list.
#include "tapetools/TapeUnit.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CTapeAnalysisWorker
{
public:
    // Analyses the unit in place; true when it found a record.
    using Analyser = std::function<bool(CTapeUnit&)>;
    using Report = std::function<void(uint64_t id, const CTapeUnit& unit, bool ok)>;

    // Starts the thread. Without an analyser, CTapeUnit::Analyse is used.
    explicit CTapeAnalysisWorker(Report report, Analyser analyser = {});
    // Stop.
    ~CTapeAnalysisWorker();
    CTapeAnalysisWorker(const CTapeAnalysisWorker&) = delete;
    CTapeAnalysisWorker& operator=(const CTapeAnalysisWorker&) = delete;

    void Queue(uint64_t id, const CTapeUnit& unit);
    // Drops the job of the id if it has not started.
    void Drop(uint64_t id);
    // Drops every job that has not started, waits for the one under way (an
    // analysis cannot be interrupted) and ends the thread. Nothing is reported
    // after Stop has returned.
    void Stop();
    // Jobs waiting or under way.
    size_t GetPendingCount() const;

private:
    struct JOB
    {
        uint64_t nId;
        CTapeUnit unit;
    };
    void Loop();

    Report m_Report;
    Analyser m_Analyser;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<JOB> m_Jobs;
    bool m_bBusy = false;
    bool m_bQuit = false;
    std::thread m_Thread;
};
