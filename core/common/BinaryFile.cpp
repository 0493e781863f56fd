#include "common/BinaryFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CBinaryFile::~CBinaryFile()
{
    Close();
}

bool CBinaryFile::Open(const std::string& path)
{
    Close();
    // Without O_NONBLOCK the open of a named pipe waits for a writer, so a
    // name that points at one would hang the program instead of failing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
    {
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_fd = fd;
    m_nSize = static_cast<uint64_t>(st.st_size);
    m_nPosition = 0;
    return true;
}

void CBinaryFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_nSize = 0;
    m_nPosition = 0;
}

bool CBinaryFile::Seek(uint64_t position)
{
    if (m_fd < 0 || position > m_nSize)
        return false;
    m_nPosition = position;
    return true;
}

bool CBinaryFile::Skip(uint64_t count)
{
    return count <= GetRemaining() && Seek(m_nPosition + count);
}

size_t CBinaryFile::Read(void* buffer, size_t count)
{
    if (m_fd < 0)
        return 0;
    if (count > GetRemaining())
        count = static_cast<size_t>(GetRemaining());
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count)
    {
        const ssize_t n = ::pread(m_fd, out + done, count - done, static_cast<off_t>(m_nPosition + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // an error, or the file shrank under us: a short read
        done += static_cast<size_t>(n);
    }
    m_nPosition += done;
    return done;
}

bool CBinaryFile::ReadExact(void* buffer, size_t count)
{
    return Read(buffer, count) == count;
}
