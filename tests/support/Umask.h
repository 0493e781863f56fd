#pragma once
// The process's umask set for as long as a test needs it, and the permission
// bits a file was given.
#include <sys/stat.h>

#include <filesystem>

namespace qxtest
{
class CUmask
{
public:
    explicit CUmask(mode_t mask) : m_nOld(::umask(mask)) {}
    ~CUmask() { ::umask(m_nOld); }
    CUmask(const CUmask&) = delete;
    CUmask& operator=(const CUmask&) = delete;

private:
    mode_t m_nOld;
};

// The file's permission bits (07777); 0 when it is not there.
inline mode_t FileMode(const std::filesystem::path& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
} // namespace qxtest
