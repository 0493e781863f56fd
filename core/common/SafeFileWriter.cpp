#include "common/SafeFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr size_t kBufferSize = 1 << 16;
}

CSafeFileWriter::~CSafeFileWriter()
{
    Discard();
}

bool CSafeFileWriter::Open(const std::string& path)
{
    Discard();
    m_bFailed = false;
    std::string pattern = path + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // mkstemp makes the file private; a replaced file keeps its own permissions,
    // a new one gets the usual ones.
    struct stat st;
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    (void)::fchmod(fd, mode);
    m_fd = fd;
    m_strPath = path;
    m_strTemporary = pattern;
    m_Buffer.clear();
    m_Buffer.reserve(kBufferSize);
    return true;
}

bool CSafeFileWriter::Flush()
{
    size_t done = 0;
    while (!m_bFailed && done < m_Buffer.size())
    {
        const ssize_t n = ::write(m_fd, m_Buffer.data() + done, m_Buffer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            m_bFailed = true;
        else
            done += static_cast<size_t>(n);
    }
    m_Buffer.clear();
    return !m_bFailed;
}

bool CSafeFileWriter::Write(const void* data, size_t count)
{
    if (m_fd < 0)
        m_bFailed = true;
    if (m_bFailed)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    while (count > 0)
    {
        if (m_Buffer.size() == kBufferSize && !Flush())
            return false;
        const size_t n = std::min(count, kBufferSize - m_Buffer.size());
        m_Buffer.insert(m_Buffer.end(), p, p + n);
        p += n;
        count -= n;
    }
    return true;
}

bool CSafeFileWriter::Commit()
{
    if (m_fd < 0)
        return false;
    bool ok = Flush();
    ok = ok && ::fsync(m_fd) == 0;
    ok = (::close(m_fd) == 0) && ok;
    m_fd = -1;
    ok = ok && std::rename(m_strTemporary.c_str(), m_strPath.c_str()) == 0;
    if (!ok)
        std::remove(m_strTemporary.c_str());
    m_strTemporary.clear();
    m_bFailed = !ok;
    return ok;
}

void CSafeFileWriter::Discard()
{
    if (m_fd >= 0)
    {
        ::close(m_fd);
        m_fd = -1;
        std::remove(m_strTemporary.c_str());
    }
    m_strTemporary.clear();
    m_Buffer.clear();
}
