#pragma once
// An image file of a floppy or hard disk, kept open while it is mounted. Every
// access is positioned (64-bit offsets), bounded and checked; the file is never
// created, truncated or shortened, only grown when a write lands past its end.
//
// A file opened for writing holds an exclusive advisory lock, so a second
// opener (another drive of this machine, another emulator) gets it read-only
// at most; a read-only opener holds a shared lock when it can get one.
#include <cstddef>
#include <cstdint>
#include <string>

class CDiskImageFile
{
public:
    enum class Access
    {
        ReadWriteElseRead, // for writing when that is allowed, else for reading
        ReadOnly,
        ReadWrite, // fails when the file cannot be opened for writing
    };

    CDiskImageFile() = default;
    ~CDiskImageFile();
    CDiskImageFile(const CDiskImageFile&) = delete;
    CDiskImageFile& operator=(const CDiskImageFile&) = delete;

    // Only regular files are taken; the reason of a failure is in LastError.
    [[nodiscard]] bool Open(const std::string& path, Access access);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    bool IsReadOnly() const { return m_bReadOnly; }
    const std::string& LastError() const { return m_strError; }

    // The current length of the file, -1 when it cannot be told.
    int64_t Size();
    // Reads up to count bytes at offset; returns the bytes read (fewer at the
    // end of the file or on an error; LastReadFailed tells the two apart).
    size_t ReadAt(int64_t offset, void* buffer, size_t count);
    bool LastReadFailed() const { return m_bReadFailed; }
    // Writes all count bytes at offset or fails; a file opened read-only fails.
    [[nodiscard]] bool WriteAt(int64_t offset, const void* buffer, size_t count);
    // Appends zero bytes up to length; a longer file is left as it is.
    [[nodiscard]] bool GrowTo(int64_t length);

private:
    void SetErrno(const char* what);

    int m_fd = -1;
    bool m_bReadOnly = false;
    bool m_bReadFailed = false;
    std::string m_strError;
};
