#pragma once
// A private folder under the system's temporary folder, made with mkdtemp and
// removed with everything in it afterwards. Its path ends in "/".
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <system_error>

namespace qxtest
{
class CTempFolder
{
public:
    explicit CTempFolder(const char* prefix = "qx")
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (char* made = ::mkdtemp(pattern.data()))
            m_path = std::string(made) + "/";
    }
    ~CTempFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    // The folder, ending in "/"; empty when it could not be made.
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
} // namespace qxtest
