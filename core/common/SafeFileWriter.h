#pragma once
// Writes a file under a temporary name in the same folder and renames it over the
// target only when everything was written and flushed, so that a failed or
// abandoned save never leaves a truncated file or destroys the old one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CSafeFileWriter
{
public:
    CSafeFileWriter() = default;
    // An open file that was not committed is discarded.
    ~CSafeFileWriter();
    CSafeFileWriter(const CSafeFileWriter&) = delete;
    CSafeFileWriter& operator=(const CSafeFileWriter&) = delete;

    // Creates the temporary file; false when the folder does not take it.
    [[nodiscard]] bool Open(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }
    // Appends; the first failure is kept, and every later write and the commit fail too.
    [[nodiscard]] bool Write(const void* data, size_t count);
    bool Failed() const { return m_bFailed; }
    // Flushes, syncs and renames over the target; false (temporary removed, the
    // target as it was) when anything failed.
    [[nodiscard]] bool Commit();
    // Why the last Open, Write or Commit failed, as the user is told it: the step
    // and the system's reason ("no room left on the disk" ...); empty when none did.
    const std::string& GetError() const { return m_strError; }
    // Removes the temporary file; the target stays as it was.
    void Discard();

    // Creates a new, empty file named prefix and six letters, exclusively and
    // with the permissions of any new file (0666 less the umask); returns its
    // descriptor and its name in path, or -1.
    [[nodiscard]] static int CreateNew(const std::string& prefix, std::string& path);

private:
    [[nodiscard]] bool Flush();
    // Notes the step that failed with errno's reason (the first failure only).
    void NoteError(const char* step);

    int m_fd = -1;
    bool m_bFailed = false;
    std::string m_strPath;
    std::string m_strTemporary;
    std::string m_strError;
    std::vector<uint8_t> m_Buffer;
};
