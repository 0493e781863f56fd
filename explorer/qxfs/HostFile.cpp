/*
 * Reads existing PC files and writes new ones through a temporary file that gets its real name
 * last. Create opens the temporary file, Write gathers bytes in m_Pending, Flush hands them to the
 * system, and CommitNew closes the file and then names it. Length, Seek and Read flush first, so
 * they see what was written before them. A non-empty m_tempPath marks a file still uncommitted,
 * which Close, and so the destructor, deletes.
 */
#include "qxfs/HostFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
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
    // Directories and devices are refused, and so is a file on which another process holds an
    // exclusive flock; the call does not wait for it. The shared lock lasts until the descriptor
    // is closed.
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
    // A fresh name beside the target (so the final rename stays on one file system),
    // created exclusively with the user's usual permissions.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    m_nErrno = EEXIST;
    for (int attempt = 0; attempt < 100; attempt++)
    {
        std::string name = std::string(".qxde-").append(std::to_string(::getpid())).append("-");
        name.append(std::to_string(counter++)).append("-").append(std::to_string(random() & 0xFFFFFF));
        // A path without a folder part gives an empty parent, so the temporary file lands in the
        // current directory.
        std::filesystem::path temp = path.parent_path() / name;
        int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
        {
            m_nErrno = errno;
            return false;
        }
        m_fd = fd;
        m_path = path;
        m_tempPath = temp;
        return true;
    }
    return false;
}

// write may take only part of the data, so the loop goes on from done. After a failure the rest is
// dropped and m_bWriteFailed stays set until Close: the file now has a gap, so Write refuses more
// and CommitNew will not name it.
bool CHostFile::Flush()
{
    size_t done = 0;
    while (done < m_Pending.size())
    {
        ssize_t n = ::write(m_fd, m_Pending.data() + done, m_Pending.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            m_nErrno = n < 0 ? errno : ENOSPC;
            m_Pending.clear();
            m_bWriteFailed = true;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    m_Pending.clear();
    return true;
}

int CHostFile::CommitNew(const std::filesystem::path& path)
{
    if (m_tempPath.empty())
        return m_nErrno = EBADF;
    // The data is finished only once. When the name proves taken, a second call with another name
    // finds m_bClosed set and goes straight to the naming.
    if (!m_bClosed)
    {
        bool ok = m_fd >= 0 && Flush() && !m_bWriteFailed;
        // close runs even after a failed flush, and can itself report a delayed write error. Its
        // errno is kept only if all went well before, so the first cause is the one returned.
        if (::close(m_fd) != 0 && ok)
        {
            m_nErrno = errno;
            ok = false;
        }
        m_fd = -1;
        if (!ok)
        {
            ::unlink(m_tempPath.c_str());
            m_tempPath.clear();
            return m_nErrno != 0 ? m_nErrno : EIO;
        }
        m_bClosed = true;
    }
    // The name is taken only when free: atomically where the file system can, else by a
    // hard link (which fails on an existing name too), else by a look first.
    int error = 0;
    if (::renameat2(AT_FDCWD, m_tempPath.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0)
    {
        error = errno;
        // These codes mean that the no-replace rename is not supported here, not that the name is
        // taken.
        if (error == EINVAL || error == ENOSYS || error == ENOTSUP)
        {
            error = 0;
            if (::link(m_tempPath.c_str(), path.c_str()) == 0)
                ::unlink(m_tempPath.c_str());
            else if (errno == EEXIST)
                error = EEXIST;
            else
            {
                struct stat st;
                // lstat, not stat: a symbolic link whose target is missing still occupies the
                // name.
                if (::lstat(path.c_str(), &st) == 0)
                    error = EEXIST;
                else if (::rename(m_tempPath.c_str(), path.c_str()) != 0)
                    error = errno;
            }
        }
    }
    // m_tempPath stays set here, so the caller can retry or let Close delete the file.
    if (error == EEXIST)
        return m_nErrno = EEXIST;
    if (error != 0)
    {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        return m_nErrno = error;
    }
    m_path = path;
    m_tempPath.clear();
    m_bClosed = false;
    return 0;
}

// m_nErrno is left alone, so the reason of a failure can still be asked for after closing.
void CHostFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_Pending.clear();
    m_bWriteFailed = false;
    m_bClosed = false;
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
}

int64_t CHostFile::Length()
{
    struct stat st;
    if (m_fd < 0 || !Flush() || ::fstat(m_fd, &st) != 0)
        return -1;
    return st.st_size;
}

bool CHostFile::Seek(int64_t position)
{
    // Flushing comes before the move, or the buffered bytes would land at the new position.
    if (m_fd < 0 || position < 0 || !Flush())
        return false;
    return ::lseek(m_fd, position, SEEK_SET) == position;
}

// Returns fewer bytes than asked at the end of the file or on an error; the two look alike to the
// caller.
size_t CHostFile::Read(void* buffer, size_t count)
{
    if (m_fd >= 0 && !Flush())
        return 0;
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
    if (m_fd < 0 || m_bWriteFailed)
        return false;
    const auto* in = static_cast<const uint8_t*>(buffer);
    m_Pending.insert(m_Pending.end(), in, in + count);
    // True may only mean buffered: 65535 pending bytes stay in memory, one more sends them all.
    return m_Pending.size() < kWriteBuffer || Flush();
}

std::time_t CHostFile::CreationTime(const std::filesystem::path& path)
{
#ifdef STATX_BTIME
    struct statx sx;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) == 0)
    {
        // statx can succeed without supplying a birth time; stx_mask tells which fields were
        // filled.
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
