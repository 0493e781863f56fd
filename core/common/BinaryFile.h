#pragma once
// A file opened for reading whose every read is bounded by the size it had when
// it was opened: positions and sizes are 64-bit, a read past the end comes back
// short instead of failing later, and nothing is allocated from what the file says.
#include <cstddef>
#include <cstdint>
#include <string>

class CBinaryFile
{
public:
    CBinaryFile() = default;
    ~CBinaryFile();
    CBinaryFile(const CBinaryFile&) = delete;
    CBinaryFile& operator=(const CBinaryFile&) = delete;

    // Opens a regular file read-only; false for a missing file, a folder or a device.
    [[nodiscard]] bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    uint64_t GetSize() const { return m_nSize; }
    uint64_t GetPosition() const { return m_nPosition; }
    uint64_t GetRemaining() const { return m_nSize - m_nPosition; }
    // False (position unchanged) for a position past the end.
    bool Seek(uint64_t position);
    [[nodiscard]] bool Skip(uint64_t count);

    // Up to count bytes from the position, which advances by what was read.
    size_t Read(void* buffer, size_t count);
    // True only when all count bytes were read.
    [[nodiscard]] bool ReadExact(void* buffer, size_t count);

private:
    int m_fd = -1;
    uint64_t m_nSize = 0;
    uint64_t m_nPosition = 0;
};
