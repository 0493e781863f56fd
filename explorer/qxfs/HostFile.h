#pragma once
// A PC file that the explorer extracts into or adds from. Files it writes are built
// under a temporary name in the destination folder and given their name only when
// complete, and never the name of a file that is already there, so an extraction
// destroys no file.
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
    [[nodiscard]] bool OpenRead(const std::filesystem::path& path);
    // Starts a new file in the folder of `path`, which it becomes on Commit.
    [[nodiscard]] bool Create(const std::filesystem::path& path);
    // Gives a created file its name, which must not exist yet: 0, or the system's error
    // (EEXIST when the name is taken; the file then stays, to be given another name).
    // On any other error the file is removed.
    [[nodiscard]] int CommitNew(const std::filesystem::path& path);
    [[nodiscard]] bool Commit() { return CommitNew(m_path) == 0; }
    // Closes; a created file that was not committed is removed.
    void Close();

    bool IsOpen() const { return m_fd >= 0; }
    int64_t Length();
    [[nodiscard]] bool Seek(int64_t position);
    [[nodiscard]] size_t Read(void* buffer, size_t count);
    // Buffered; a failure shows at the latest in Commit.
    [[nodiscard]] bool Write(const void* buffer, size_t count);
    const std::filesystem::path& Path() const { return m_path; }
    // The system's error of the last failed create, write or commit; 0 when none.
    int LastErrno() const { return m_nErrno; }

    // Birth time where the file system keeps one, else the modification time; 0 on failure.
    static std::time_t CreationTime(const std::filesystem::path& path);

private:
    [[nodiscard]] bool Flush();

    static constexpr size_t kWriteBuffer = 65536;
    int m_fd = -1;
    std::vector<uint8_t> m_Pending; // written bytes not yet handed to the system
    bool m_bWriteFailed = false;
    bool m_bClosed = false; // a created file whose data is complete and closed, not yet named
    int m_nErrno = 0;
    std::filesystem::path m_path;     // the name the file has, or gets on Commit
    std::filesystem::path m_tempPath; // non-empty while a created file is not committed
};
