#include "location/SettingsLocation.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

bool IsAbsolute(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

// The home folder of this user's entry in the password database (which may be
// a network directory: asked only when HOME does not say); empty without one.
std::string PasswordHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    for (;;)
    {
        struct passwd entry;
        struct passwd* found = nullptr;
        const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20))
        {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return error == 0 && found && found->pw_dir ? std::string(found->pw_dir) : std::string();
    }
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
    if (IsAbsolute(variable))
        return WithSlash(variable);
    if (IsAbsolute(home))
        return WithSlash(home) + belowHome;
    return std::string();
}

// HOME when it is an absolute path, else the password database's home.
std::string HomeOf(const SETTINGS_ENVIRONMENT& env)
{
    return IsAbsolute(env.strHome) ? env.strHome : env.strPasswordHome;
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

bool MakeFolder(const std::string& folder, std::string& why)
{
    std::filesystem::path made;
    for (const std::filesystem::path& part : std::filesystem::path(folder))
    {
        if (part.empty())
            continue;
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
        {
            why = made.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    if (IsFolder(folder))
        return true;
    why = folder + ": " + std::strerror(ENOTDIR);
    return false;
}
} // namespace

SETTINGS_ENVIRONMENT CSettingsLocation::ProcessEnvironment()
{
    SETTINGS_ENVIRONMENT env;
    env.strConfigHome = Variable("XDG_CONFIG_HOME");
    env.strDataHome = Variable("XDG_DATA_HOME");
    env.strHome = Variable("HOME");
    if (!IsAbsolute(env.strHome))
        env.strPasswordHome = PasswordHome();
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

    place.m_bPortable = false;
    const std::string home = HomeOf(env);
    const std::string configHome = BaseFolder(env.strConfigHome, home, ".config/");
    const std::string dataHome = BaseFolder(env.strDataHome, home, ".local/share/");
    // Without a home folder there is nowhere to go: not the program's folder
    // (an installed tree is no place for one user's settings) nor the working
    // folder, which a relative name would mean. A settings folder named alone
    // keeps the folders too, beside the file as a portable copy has them.
    if (configHome.empty())
    {
        place.m_strSettingsFolder.clear();
        place.m_strDataFolder.clear();
        place.m_strProblem = std::string("no folder for the settings: ") +
                             (env.strHome.empty() ? "HOME is not set" : "HOME is not an absolute path") +
                             " and the password database gives no home folder for user " +
                             std::to_string(::getuid()) + " (set HOME or XDG_CONFIG_HOME)";
        return place;
    }
    place.m_strSettingsFolder = configHome + kFolderName + "/";
    place.m_strDataFolder = dataHome.empty() ? place.m_strSettingsFolder : dataHome + kFolderName + "/";
    return place;
}

std::string CSettingsLocation::WindowLayoutFile(const std::string& settingsFolder,
                                                const std::string& sharedFolder,
                                                const std::string& sharedName,
                                                const SETTINGS_ENVIRONMENT& env)
{
    if (settingsFolder.empty())
        return std::string();
    const std::string file = WithSlash(settingsFolder) + kWindowLayoutName;
    if (Exists(file))
        return file;
    const std::string configHome = BaseFolder(env.strConfigHome, HomeOf(env), ".config/");
    if (configHome.empty())
        return file;
    const std::string shared = configHome + sharedFolder + "/" + sharedName;
    struct stat info;
    if (::stat(shared.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return file;
    // Under a name of its own first, so that a copy cut short never passes for
    // the layout. A copy that fails leaves the default layout, which the
    // program writes to the new file; the shared file stays as it was.
    const std::string part = file + ".part";
    std::error_code error;
    if (std::filesystem::copy_file(shared, part, std::filesystem::copy_options::overwrite_existing, error))
        std::filesystem::rename(part, file, error);
    if (error)
        std::filesystem::remove(part, error);
    return file;
}

bool CSettingsLocation::MakeFolders(std::string* pWhy) const
{
    std::string why = m_strProblem;
    bool ok = IsFound();
    if (ok && !m_bPortable)
    {
        // Both are tried: the folders the settings name are of use without theirs.
        const bool settings = MakeFolder(m_strSettingsFolder, why);
        const bool data = MakeFolder(m_strDataFolder, why);
        ok = settings && data;
    }
    if (!ok && pWhy)
        *pWhy = why;
    return ok;
}
