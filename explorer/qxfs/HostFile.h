#pragma once
// A PC file that the explorer extracts into or adds from. Files it writes are built
// under a temporary name in the destination folder and renamed into place only when
// complete, so a failed extraction never destroys an older file of the same name.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

class CHostFile
{
public:
    CHostFile() = default;
    ~CHostFile();
    CHostFile(const CHostFile&) = delete;
    CHostFile& operator=(const CHostFile&) = delete;

    // Opens an existing file for reading; others may go on reading it.
    bool OpenRead(const std::filesystem::path& path);
    // Starts a new file that becomes `path` on Commit.
    bool Create(const std::filesystem::path& path);
    // Renames a created file into place; false (and the file removed) on failure.
    bool Commit();
    // Closes; a created file that was not committed is removed.
    void Close();

    bool IsOpen() const { return m_fd >= 0; }
    int64_t Length();
    bool Seek(int64_t position);
    size_t Read(void* buffer, size_t count);
    // Buffered; a failure shows at the latest in Commit.
    bool Write(const void* buffer, size_t count);
    const std::filesystem::path& Path() const { return m_path; }

    // Birth time where the file system keeps one, else the modification time; 0 on failure.
    static std::time_t CreationTime(const std::filesystem::path& path);

private:
    bool Flush();

    static constexpr size_t kWriteBuffer = 65536;
    int m_fd = -1;
    std::vector<uint8_t> m_Pending; // written bytes not yet handed to the system
    bool m_bWriteFailed = false;
    std::filesystem::path m_path;     // the name the file has, or gets on Commit
    std::filesystem::path m_tempPath; // non-empty while a created file is not committed
};
