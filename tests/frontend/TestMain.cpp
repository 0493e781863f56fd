// The front-end tests run inside one application object, headless unless told
// otherwise.
//
// Under CTest a test of the front end's program that starts an emulation
// thread must carry the label "thread" (tests/CMakeLists.txt), which make tsan
// runs under ThreadSanitizer: one that does without it fails, naming its
// suite, so no such suite is left out of that run. (The shared widgets' test
// program, which has no emulation thread, has no guard.)
#ifdef QX_THREAD_LABEL_GUARD
#include "session/EmulationThread.h"
#endif

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef QX_THREAD_LABEL_GUARD
namespace
{
class CThreadLabelGuard : public ::testing::EmptyTestEventListener
{
public:
    CThreadLabelGuard()
    {
        const char* labels = std::getenv("QX_TEST_LABELS");
        m_bLabelled = labels && (std::string(",") + labels + ",").find(",thread,") != std::string::npos;
    }
    void OnTestStart(const ::testing::TestInfo&) override { m_nStarted = CEmulationThread::StartedCount(); }
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        if (m_bLabelled || CEmulationThread::StartedCount() == m_nStarted)
            return;
        std::fprintf(stderr,
                     "%s.%s starts an emulation thread: its suite needs the CTest label \"thread\" "
                     "(QX_THREAD_SUITES in tests/CMakeLists.txt)\n",
                     info.test_suite_name(), info.name());
        m_bFailed = true;
    }
    bool Failed() const { return m_bFailed; }

private:
    bool m_bLabelled = false;
    bool m_bFailed = false;
    uint64_t m_nStarted = 0;
};
} // namespace
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("QX");
#ifdef QX_THREAD_LABEL_GUARD
    // Only where CTest ran the test: by hand any test may be run.
    CThreadLabelGuard* pGuard = nullptr;
    if (!qEnvironmentVariableIsEmpty("QX_CTEST"))
    {
        pGuard = new CThreadLabelGuard;
        ::testing::UnitTest::GetInstance()->listeners().Append(pGuard); // owned by gtest
    }
    const int result = RUN_ALL_TESTS();
    return result != 0 || (pGuard && pGuard->Failed()) ? 1 : 0;
#else
    return RUN_ALL_TESTS();
#endif
}
