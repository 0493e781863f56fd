#include "location/SettingsLocation.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#ifndef QX_INSTALL_TOOLS_RELATIVE
#define QX_INSTALL_TOOLS_RELATIVE "../lib/qx/tools"
#endif

namespace
{
std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// A base folder of the rules: the variable when it holds an absolute path (a
// relative one is to be ignored), else the fallback below the home folder;
// empty when there is neither.
std::string BaseFolder(const std::string& variable, const std::string& home, const char* belowHome)
{
    if (!variable.empty() && variable[0] == '/')
        return WithSlash(variable);
    if (!home.empty() && home[0] == '/')
        return WithSlash(home) + belowHome;
    return std::string();
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

bool MakeFolder(const std::string& folder)
{
    std::filesystem::path made;
    for (const std::filesystem::path& part : std::filesystem::path(folder))
    {
        if (part.empty())
            continue;
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return IsFolder(folder);
}
} // namespace

SETTINGS_ENVIRONMENT CSettingsLocation::ProcessEnvironment()
{
    SETTINGS_ENVIRONMENT env;
    env.strConfigHome = Variable("XDG_CONFIG_HOME");
    env.strDataHome = Variable("XDG_DATA_HOME");
    env.strHome = Variable("HOME");
    return env;
}

const char* CSettingsLocation::InstalledToolsRelative()
{
    return QX_INSTALL_TOOLS_RELATIVE;
}

std::string CSettingsLocation::InstalledToolsFolder(const std::string& programDir)
{
    if (programDir.empty())
        return std::string();
    const std::string folder = WithSlash(
        (std::filesystem::path(WithSlash(programDir)) / InstalledToolsRelative()).lexically_normal());
    return IsFolder(folder) ? folder : std::string();
}

CSettingsLocation CSettingsLocation::Find(const std::string& programDir, const std::string& fileName,
                                          const SETTINGS_ENVIRONMENT& env)
{
    CSettingsLocation place;
    place.m_strFileName = fileName;
    place.m_strSettingsFolder = place.m_strDataFolder = WithSlash(programDir);

    const bool holdsFile = Exists(place.m_strSettingsFolder + fileName);
    const bool writable = ::access(place.m_strSettingsFolder.c_str(), W_OK) == 0;
    if (holdsFile || (writable && InstalledToolsFolder(programDir).empty()))
        return place;

    const std::string configHome = BaseFolder(env.strConfigHome, env.strHome, ".config/");
    const std::string dataHome = BaseFolder(env.strDataHome, env.strHome, ".local/share/");
    // Without a home folder there is nowhere else: the program folder it is, and
    // writing there fails as quietly as it always did.
    if (configHome.empty() || dataHome.empty())
        return place;
    place.m_bPortable = false;
    place.m_strSettingsFolder = configHome + kFolderName + "/";
    place.m_strDataFolder = dataHome + kFolderName + "/";
    return place;
}

bool CSettingsLocation::MakeFolders() const
{
    if (m_bPortable)
        return true;
    const bool settings = MakeFolder(m_strSettingsFolder);
    const bool data = MakeFolder(m_strDataFolder);
    return settings && data;
}
