#include "HostFile.h"

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

CHostFile::~CHostFile()
{
    Close();
}

bool CHostFile::OpenRead(const std::filesystem::path& path)
{
    Close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_SH | LOCK_NB) != 0)
    {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
}

bool CHostFile::Create(const std::filesystem::path& path)
{
    Close();
    std::string pattern = (path.parent_path() / ".qxde-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    ::fchmod(fd, 0644 & ~[] {
        mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }());
    m_fd = fd;
    m_path = path;
    m_tempPath = name.data();
    return true;
}

bool CHostFile::Commit()
{
    if (m_fd < 0 || m_tempPath.empty())
        return false;
    bool ok = ::close(m_fd) == 0;
    m_fd = -1;
    if (ok)
        ok = ::rename(m_tempPath.c_str(), m_path.c_str()) == 0;
    if (!ok)
        ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
    return ok;
}

void CHostFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
}

int64_t CHostFile::Length() const
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return -1;
    return st.st_size;
}

bool CHostFile::Seek(int64_t position)
{
    if (m_fd < 0 || position < 0)
        return false;
    return ::lseek(m_fd, position, SEEK_SET) == position;
}

size_t CHostFile::Read(void* buffer, size_t count)
{
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (m_fd >= 0 && done < count)
    {
        ssize_t n = ::read(m_fd, out + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool CHostFile::Write(const void* buffer, size_t count)
{
    size_t done = 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (done < count)
    {
        if (m_fd < 0)
            return false;
        ssize_t n = ::write(m_fd, in + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::time_t CHostFile::CreationTime(const std::filesystem::path& path)
{
#ifdef STATX_BTIME
    struct statx sx;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) == 0)
    {
        if (sx.stx_mask & STATX_BTIME)
            return static_cast<std::time_t>(sx.stx_btime.tv_sec);
        if (sx.stx_mask & STATX_MTIME)
            return static_cast<std::time_t>(sx.stx_mtime.tv_sec);
    }
#endif
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return st.st_mtime;
    return 0;
}
