/*
 * Moves bytes between callers and one file descriptor, with disk positions turned into file
 * offsets by adding the window's base. Read and Write use the current position and advance it by
 * what ReadAt and WriteAt moved. Reads above 512 bytes go straight to RawRead, smaller ones
 * through a cache that writes and window changes empty. Open resets the window to the whole file,
 * so SetWindow has to follow it.
 */
#include "qxfs/ImageFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr size_t kCacheSize = 16384;
constexpr size_t kCachedReadLimit = 512;
} // namespace

CImageFile::~CImageFile()
{
    Close();
}

bool CImageFile::Open(const std::string& path, bool writable, ImageLock lock)
{
    Close();
    int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        return false;
    }
    if (lock != ImageLock::None)
    {
        // Non-blocking: a conflicting lock makes Open fail at once instead of waiting for the
        // holder.
        int op = (lock == ImageLock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
        int rc;
        do
            rc = ::flock(fd, op);
        while (rc != 0 && errno == EINTR);
        if (rc != 0)
        {
            ::close(fd);
            return false;
        }
    }
    m_fd = fd;
    m_writable = writable;
    m_fileLength = st.st_size;
    m_base = 0;
    m_length = m_fileLength;
    m_position = 0;
    m_cacheStart = -1;
    m_cacheCount = 0;
    return true;
}

void CImageFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the advisory lock too
    m_fd = -1;
    m_writable = false;
    m_fileLength = m_base = m_length = m_position = 0;
    m_cacheStart = -1;
    m_cacheCount = 0;
}

void CImageFile::SetWindow(int64_t base, int64_t length)
{
    if (base < 0)
        base = 0;
    if (base > m_fileLength)
        base = m_fileLength;
    int64_t room = m_fileLength - base;
    m_base = base;
    m_length = std::clamp<int64_t>(length, 0, room);
    m_position = 0;
    // Cache positions count from the window's base, so bytes cached under the old base would be
    // served for the wrong place.
    m_cacheStart = -1;
    m_cacheCount = 0;
}

bool CImageFile::Seek(int64_t position)
{
    // The end itself is a valid position; a read there returns 0.
    if (m_fd < 0 || position < 0 || position > m_length)
        return false;
    m_position = position;
    return true;
}

size_t CImageFile::RawRead(int64_t position, void* buffer, size_t count)
{
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count)
    {
        ssize_t n = ::pread(m_fd, out + done, count - done, m_base + position + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file or an error ends the loop, and the caller sees a short count.
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t CImageFile::ReadAt(int64_t position, void* buffer, size_t count)
{
    if (m_fd < 0 || position < 0 || position >= m_length || count == 0)
        return 0;
    count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), m_length - position));
    if (count > kCachedReadLimit)
        return RawRead(position, buffer, count);
    // The whole request must lie in the cache, otherwise it is refilled from the requested
    // position. With 16384 bytes cached from 1000, the cache ends at 17384, so 512 bytes at 17000
    // cause a refill.
    if (m_cacheStart < 0 || position < m_cacheStart ||
        position + static_cast<int64_t>(count) > m_cacheStart + static_cast<int64_t>(m_cacheCount))
    {
        m_cache.resize(kCacheSize);
        size_t want = static_cast<size_t>(std::min<int64_t>(kCacheSize, m_length - position));
        m_cacheCount = RawRead(position, m_cache.data(), want);
        m_cacheStart = position;
    }
    size_t offset = static_cast<size_t>(position - m_cacheStart);
    // After a refill that came up short, fewer bytes than asked for may be there.
    size_t n = std::min(count, m_cacheCount - offset);
    std::memcpy(buffer, m_cache.data() + offset, n);
    return n;
}

bool CImageFile::WriteAt(int64_t position, const void* buffer, size_t count)
{
    // Comparing count with the room left avoids adding it to the position, which could overflow.
    if (m_fd < 0 || !m_writable || position < 0 || position > m_length ||
        static_cast<int64_t>(count) > m_length - position)
        return false;
    // Emptied before the first pwrite, so a write that stops partway leaves no outdated bytes to
    // be read back.
    m_cacheStart = -1;
    m_cacheCount = 0;
    size_t done = 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (done < count)
    {
        ssize_t n = ::pwrite(m_fd, in + done, count - done, m_base + position + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

size_t CImageFile::Read(void* buffer, size_t count)
{
    size_t n = ReadAt(m_position, buffer, count);
    m_position += static_cast<int64_t>(n);
    return n;
}

bool CImageFile::Write(const void* buffer, size_t count)
{
    if (!WriteAt(m_position, buffer, count))
        return false;
    m_position += static_cast<int64_t>(count);
    return true;
}
