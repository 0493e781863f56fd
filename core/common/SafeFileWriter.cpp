/*
 * Collects written bytes in a 64 KB buffer, sends full buffers to a temporary file beside the
 * target, and renames that file to the target's name at the end. The order is Open, any number of
 * Write calls, then Commit or Discard. The descriptor tells whether a file is open, and a failed
 * write stays failed until the next Open.
 */
#include "common/SafeFileWriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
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

int CSafeFileWriter::CreateNew(const std::string& prefix, std::string& path)
{
    static std::atomic<unsigned> counter{0};
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; attempt++)
    {
        std::string name = prefix;
        // Mixes three sources so that writers running at once try different names. Six base-62
        // digits can hold more than 32 bits, so different values of bits give different names.
        unsigned bits = random() ^ (counter++ * 2654435761u) ^ static_cast<unsigned>(::getpid());
        for (int i = 0; i < 6; i++, bits /= 62)
            name += kLetters[bits % 62];
        // Created as any new file is, so the user's umask (and a folder's default
        // ACL) decides who may read it, not a fixed mode.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0)
        {
            path = name;
            return fd;
        }
        // Only a name already taken is worth another try; errno is left for the caller to report.
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

void CSafeFileWriter::NoteError(const char* step)
{
    if (m_strError.empty())
        m_strError = std::string(step) + ": " + std::strerror(errno);
}

bool CSafeFileWriter::Open(const std::string& path)
{
    Discard();
    m_bFailed = false;
    m_strError.clear();
    std::string temporary;
    const int fd = CreateNew(path + ".", temporary);
    if (fd < 0)
    {
        NoteError("cannot create a file in its folder");
        return false;
    }
    // A replaced file keeps its own permissions; a new one has those of any new
    // file.
    struct stat st;
    // fchmod is not subject to the umask, so the old file's mode is copied exactly; if this fails,
    // the save still goes on.
    if (::stat(path.c_str(), &st) == 0)
        (void)::fchmod(fd, st.st_mode & 07777);
    m_fd = fd;
    m_strPath = path;
    m_strTemporary = temporary;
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
        {
            // A write that returns 0 sets no errno, so a reason is supplied for the message.
            if (n == 0)
                errno = ENOSPC;
            NoteError("write");
            m_bFailed = true;
        }
        else
            done += static_cast<size_t>(n);
    }
    m_Buffer.clear();
    return !m_bFailed;
}

bool CSafeFileWriter::Write(const void* data, size_t count)
{
    if (m_fd < 0)
    {
        if (!m_bFailed)
            m_strError = "write: the file is not open";
        m_bFailed = true;
    }
    if (m_bFailed)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    while (count > 0)
    {
        // A full buffer is flushed only when more bytes arrive: 100000 bytes written to an empty
        // buffer flush 65536 and leave 34464 for later.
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
    {
        if (m_strError.empty())
            m_strError = "the file is not open";
        return false;
    }
    bool ok = Flush();
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    if (ok && ::fsync(m_fd) != 0)
    {
        NoteError("write");
        ok = false;
    }
    // Closes even after a failure, but reports its own error only when nothing failed earlier.
    if (::close(m_fd) != 0 && ok)
    {
        NoteError("write");
        ok = false;
    }
    // Cleared at once so that a later Discard cannot close this number again after another file
    // has received it.
    m_fd = -1;
    if (ok && std::rename(m_strTemporary.c_str(), m_strPath.c_str()) != 0)
    {
        NoteError("cannot replace the old file");
        ok = false;
    }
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
