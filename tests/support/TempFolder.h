#pragma once
// The tests' one temporary folder: private (made with mkdtemp) under the
// system's temporary folder, removed with everything in it afterwards.
#include <filesystem>
#include <stdexcept>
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
        // A test that went on without its folder would write wherever it runs.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder: " + pattern);
        m_path = pattern + "/";
    }
    ~CTempFolder()
    {
        std::error_code ec;
        // A test may have taken the write permission away to see a refusal.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    // The folder, ending in "/" as the settings keep folders.
    const std::string& Path() const { return m_path; }
    // A name inside the folder.
    std::filesystem::path operator/(const std::string& name) const
    {
        return std::filesystem::path(m_path) / name;
    }

private:
    std::string m_path;
};
} // namespace qxtest
