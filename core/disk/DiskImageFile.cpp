/*
 * Gives positioned reads and writes on one regular file through a single descriptor, which also
 * carries the advisory lock. Opening settles whether the object is writable, and writing and
 * growing check that before they touch the file. Failures come back as return values, with a text
 * kept for most of them. Transfers carry their own offset, so no file position is shared between
 * calls.
 */
#include "disk/DiskImageFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The casts to off_t below would cut offsets from 2 GiB upward if the type had only 32 bits.
static_assert(sizeof(off_t) == 8, "image offsets need a 64-bit off_t");

namespace
{
// Opens without blocking (a FIFO would otherwise wait for a writer) and then
// only keeps a regular file.
int OpenRegular(const std::string& path, int flags, std::string& error)
{
    int fd;
    do
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        error = std::strerror(errno);
        return -1;
    }
    // Checking the descriptor instead of the path ensures that the file examined is the one
    // already opened.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        error = "not a regular file";
        ::close(fd);
        return -1;
    }
    // Non-blocking mode was needed only for the open itself. If the flags cannot be read or
    // changed, the descriptor is still returned.
    int fl = ::fcntl(fd, F_GETFL);
    if (fl != -1)
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

// Returns false at once when another open holds a conflicting lock, instead of waiting for it.
bool TryLock(int fd, int op)
{
    int rc;
    do
        rc = ::flock(fd, op | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}
} // namespace

CDiskImageFile::~CDiskImageFile()
{
    Close();
}

// Call this directly after the failed system call, since a later call may overwrite errno.
void CDiskImageFile::SetErrno(const char* what)
{
    m_strError = std::string(what) + ": " + std::strerror(errno);
}

// Any file already held is closed first, even if the new open then fails. After a fallback to
// reading, LastError still tells why writing was refused.
bool CDiskImageFile::Open(const std::string& path, Access access)
{
    Close();
    m_strError.clear();
    if (path.empty())
    {
        m_strError = "no file name";
        return false;
    }
    if (access != Access::ReadOnly)
    {
        int fd = OpenRegular(path, O_RDWR, m_strError);
        if (fd >= 0)
        {
            if (TryLock(fd, LOCK_EX))
            {
                m_fd = fd;
                m_bReadOnly = false;
                return true;
            }
            m_strError = "the file is in use for writing elsewhere";
            ::close(fd);
        }
        if (access == Access::ReadWrite)
            return false;
    }
    int fd = OpenRegular(path, O_RDONLY, m_strError);
    if (fd < 0)
        return false;
    // A shared lock keeps writers of other programs away while we read; when
    // someone else already writes, the file is still read as it stands.
    TryLock(fd, LOCK_SH);
    m_fd = fd;
    m_bReadOnly = true;
    return true;
}

void CDiskImageFile::Close()
{
    if (m_fd >= 0)
    {
        ::close(m_fd); // releases the lock
        // Makes a repeated Close, or the destructor after it, do nothing.
        m_fd = -1;
    }
    m_bReadOnly = false;
}

int64_t CDiskImageFile::Size()
{
    if (m_fd < 0)
        return -1;
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
    {
        SetErrno("fstat");
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

size_t CDiskImageFile::ReadAt(int64_t offset, void* buffer, size_t count)
{
    m_bReadFailed = false;
    if (m_fd < 0 || offset < 0)
    {
        m_bReadFailed = true;
        return 0;
    }
    // One pread may deliver less than asked, so the loop goes on until count or the end of the
    // file. With 512 bytes wanted at offset 1000 of a 1200-byte file, it gets 200, then 0, and
    // returns 200 without marking a failure.
    size_t done = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (done < count)
    {
        if (offset > std::numeric_limits<int64_t>::max() - static_cast<int64_t>(done))
            break;
        ssize_t n =
            ::pread(m_fd, p + done, count - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            SetErrno("read");
            m_bReadFailed = true;
            break;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool CDiskImageFile::WriteAt(int64_t offset, const void* buffer, size_t count)
{
    if (m_fd < 0 || m_bReadOnly)
    {
        m_strError = "the file is open for reading only";
        return false;
    }
    if (offset < 0 ||
        static_cast<uint64_t>(offset) + count > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    {
        m_strError = "offset out of range";
        return false;
    }
    // When a later pass fails, bytes from earlier passes stay in the file.
    size_t done = 0;
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (done < count)
    {
        ssize_t n =
            ::pwrite(m_fd, p + done, count - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            SetErrno("write");
            return false;
        }
        // Without this exit, a zero result would repeat the same request forever.
        if (n == 0)
        {
            m_strError = "write: no progress";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool CDiskImageFile::GrowTo(int64_t length)
{
    if (m_fd < 0 || m_bReadOnly)
    {
        m_strError = "the file is open for reading only";
        return false;
    }
    int64_t size = Size();
    if (size < 0)
        return false;
    // ftruncate can also shorten, so it is reached only for a larger length: 1000 to 1024 adds 24
    // bytes, while 1000 to 512 succeeds unchanged.
    if (size >= length)
        return true;
    int rc;
    do
        rc = ::ftruncate(m_fd, static_cast<off_t>(length));
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
    {
        SetErrno("extend");
        return false;
    }
    return true;
}
