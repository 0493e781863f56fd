// The tape manager's analysis walk: rows handed to the worker as copies, results
// taken back by row id, while rows come and go during an analysis.
#include "support/Files.h"
#include "support/Patience.h"
#include "support/TapeSignals.h"
#include "support/TempFolder.h"
#include "tapetools/TapeAnalysisWorker.h"
#include "tapetools/TapeFileList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

using namespace qxtest;

namespace
{
struct RESULT
{
    uint64_t id;
    CTapeUnit unit;
    bool ok;
};

// The worker's side of a test: every analysis is counted per file, the one of
// the file named by gate waits until the test opens it, and results are kept
// for the test's thread to take, as the window's queued calls would.
class CWalkProbe
{
public:
    bool Analyse(CTapeUnit& unit)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Calls[unit.GetPath()]++;
        if (unit.GetPath() == m_strGate)
        {
            m_bInGate = true;
            m_Changed.notify_all();
            m_Changed.wait(lock, [this] { return m_bOpen; });
        }
        lock.unlock();
        return unit.GetPath().find("silent") == std::string::npos && unit.Analyse();
    }
    void Report(uint64_t id, const CTapeUnit& unit, bool ok)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Results.push_back({id, unit, ok});
        m_Changed.notify_all();
    }
    void CloseGateOn(const std::string& path) { m_strGate = path; }
    bool WaitInGate()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, kHangLimit, [this] { return m_bInGate; });
    }
    void OpenGate()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bOpen = true;
        m_Changed.notify_all();
    }
    // Waits for n results and hands them over.
    std::vector<RESULT> TakeResults(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait_for(lock, kHangLimit, [this, n] { return m_Results.size() >= n; });
        std::vector<RESULT> results;
        results.swap(m_Results);
        return results;
    }
    std::map<std::string, int> Calls()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Calls;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::map<std::string, int> m_Calls;
    std::vector<RESULT> m_Results;
    std::string m_strGate;
    bool m_bInGate = false;
    bool m_bOpen = false;
};

class TapeWalkTest : public ::testing::Test
{
protected:
    std::string Program(const std::string& name)
    {
        const std::string path = m_Dir.Path() + name;
        WriteFile(path, ProgramFileBytes(01000, std::vector<uint8_t>(8, uint8_t(name[0]))));
        return path;
    }
    uint64_t AddRow(const std::string& name)
    {
        CTapeUnit unit;
        EXPECT_TRUE(unit.SetFile(Program(name)));
        return m_List.Add(unit);
    }
    void Walk()
    {
        for (const auto& [id, unit] : m_List.TakeWork())
            m_Worker.Queue(id, unit);
    }

    CTempFolder m_Dir{"qx-walk"};
    CTapeFileList m_List;
    CWalkProbe m_Probe;
    CTapeAnalysisWorker m_Worker{[this](uint64_t id, const CTapeUnit& unit, bool ok)
                                 { m_Probe.Report(id, unit, ok); },
                                 [this](CTapeUnit& unit) { return m_Probe.Analyse(unit); }};
};
} // namespace

TEST_F(TapeWalkTest, RowsAddedAndRemovedDuringAnAnalysisLeaveEveryRowAnalysedOnce)
{
    const uint64_t a = AddRow("a.bin");
    const uint64_t b = AddRow("b.bin");
    AddRow("c.bin");
    m_Probe.CloseGateOn(m_Dir.Path() + "a.bin");
    Walk();
    ASSERT_TRUE(m_Probe.WaitInGate());

    // While "a" is analysed: "a" (under way) and "b" (waiting) are removed, "d"
    // is added and the walk restarts, as a finished capture restarts it.
    m_Worker.Drop(a);
    m_Worker.Drop(b);
    m_List.RemoveRows({0, 1});
    const uint64_t d = AddRow("d.bin");
    Walk();
    Walk(); // a second restart hands out nothing twice
    m_Probe.OpenGate();

    std::vector<RESULT> results = m_Probe.TakeResults(3);
    ASSERT_EQ(results.size(), 3u);
    int applied = 0;
    for (const RESULT& r : results)
    {
        const int row = m_List.ApplyResult(r.id, r.unit, r.ok);
        EXPECT_EQ(row < 0, r.id == a) << "only the removed row's result is stale";
        applied += row >= 0;
    }
    EXPECT_EQ(applied, 2);
    ASSERT_EQ(m_List.GetCount(), 2);
    for (int row = 0; row < m_List.GetCount(); row++)
    {
        EXPECT_TRUE(m_List.GetRow(row).unit.IsAnalysed()) << row;
        EXPECT_EQ(m_List.GetRow(row).unit.GetAddress(), 01000);
    }
    EXPECT_EQ(m_List.GetRow(1).nId, d);
    const std::map<std::string, int> expected = {
        {m_Dir.Path() + "a.bin", 1}, {m_Dir.Path() + "c.bin", 1}, {m_Dir.Path() + "d.bin", 1}};
    EXPECT_EQ(m_Probe.Calls(), expected);

    // Analysed rows are not handed out again.
    EXPECT_TRUE(m_List.TakeWork().empty());
}

TEST_F(TapeWalkTest, ARowWhoseAnalysisFoundNothingIsTriedAgainByTheNextWalk)
{
    AddRow("silent.bin");
    Walk();
    std::vector<RESULT> results = m_Probe.TakeResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(m_List.ApplyResult(results[0].id, results[0].unit, results[0].ok), 0);
    EXPECT_FALSE(m_List.GetRow(0).unit.IsAnalysed());
    EXPECT_EQ(m_List.TakeWork().size(), 1u);
}

TEST_F(TapeWalkTest, StoppingWaitsForTheAnalysisUnderWayAndReportsNothingMore)
{
    AddRow("a.bin");
    AddRow("b.bin");
    m_Probe.CloseGateOn(m_Dir.Path() + "a.bin");
    Walk();
    ASSERT_TRUE(m_Probe.WaitInGate());
    EXPECT_EQ(m_Worker.GetPendingCount(), 2u);
    // The gate opens once Stop has dropped the job that had not started, so
    // the analysis under way is still in it when Stop begins to wait.
    std::thread opener(
        [this]
        {
            PollUntil([this] { return m_Worker.GetPendingCount() == 1; });
            m_Probe.OpenGate();
        });
    m_Worker.Stop();
    opener.join();
    EXPECT_EQ(m_Worker.GetPendingCount(), 0u);
    EXPECT_TRUE(m_Probe.TakeResults(0).empty());
    EXPECT_EQ(m_Probe.Calls().size(), 1u); // "b" never started
}
