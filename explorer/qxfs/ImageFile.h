#pragma once
// The one door through which the file systems touch an image file. Every access is
// 64-bit and confined to the disk's byte range (the whole file, or the range of a
// logical disk inside it); nothing past that range is ever read or written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ImageLock
{
    None,      // no advisory lock: others may read and write
    Shared,    // others may read (and lock shared) but not lock for writing
    Exclusive, // nobody else may lock the file at all
};

class CImageFile
{
public:
    CImageFile() = default;
    ~CImageFile();
    CImageFile(const CImageFile&) = delete;
    CImageFile& operator=(const CImageFile&) = delete;

    // Opens a regular file; with a lock, fails when another holder's lock conflicts.
    // The disk range starts as the whole file.
    [[nodiscard]] bool Open(const std::string& path, bool writable, ImageLock lock);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    bool IsWritable() const { return m_writable; }
    int64_t FileLength() const { return m_fileLength; }

    // Limits every access to [base, base + length) of the file, cut to the file's end.
    void SetWindow(int64_t base, int64_t length);
    int64_t Base() const { return m_base; }
    int64_t Length() const { return m_length; }

    // Positions are within the disk. Seek fails (and leaves the position) outside [0, Length()].
    [[nodiscard]] bool Seek(int64_t position);
    [[nodiscard]] bool Skip(int64_t delta) { return Seek(m_position + delta); }
    int64_t Tell() const { return m_position; }

    // Returns the bytes actually moved; stops at the end of the disk.
    [[nodiscard]] size_t Read(void* buffer, size_t count);
    // All or nothing: a write that would leave the disk writes nothing and fails.
    [[nodiscard]] bool Write(const void* buffer, size_t count);

    [[nodiscard]] size_t ReadAt(int64_t position, void* buffer, size_t count);
    [[nodiscard]] bool WriteAt(int64_t position, const void* buffer, size_t count);

private:
    size_t RawRead(int64_t position, void* buffer, size_t count);

    int m_fd = -1;
    bool m_writable = false;
    int64_t m_fileLength = 0;
    int64_t m_base = 0;
    int64_t m_length = 0;
    int64_t m_position = 0;

    // Small reads (the byte-by-byte views) are served from one cached piece.
    std::vector<uint8_t> m_cache;
    int64_t m_cacheStart = -1; // disk position of m_cache[0]; -1 when empty
    size_t m_cacheCount = 0;
};
