#pragma once
// Makes writes fail as on a full disk, for as long as it lives: a file-size
// limit (RLIMIT_FSIZE) on this process, with SIGXFSZ ignored so that a write
// past the limit fails with EFBIG instead of ending the test. Unlike a folder
// without write permission, it holds for root too.
#include <csignal>
#include <sys/resource.h>

namespace qxtest
{
class CFileSizeLimit
{
public:
    explicit CFileSizeLimit(rlim_t bytes)
    {
        m_OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_bHaveOld = ::getrlimit(RLIMIT_FSIZE, &m_Old) == 0;
        rlimit limit = m_Old;
        limit.rlim_cur = bytes;
        if (m_bHaveOld)
            ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CFileSizeLimit()
    {
        if (m_bHaveOld)
            ::setrlimit(RLIMIT_FSIZE, &m_Old);
        std::signal(SIGXFSZ, m_OldHandler);
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    rlimit m_Old{};
    bool m_bHaveOld = false;
    void (*m_OldHandler)(int) = SIG_DFL;
};
} // namespace qxtest
