#include "platform/ToolsLoader.h"

#include "platform/ToolsHandshake.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool EndsWith(const std::string& text, std::string_view tail)
{
    return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A string the library wrote into a buffer of the limit: never read past it, and a
// character cut in two at its end is dropped.
std::string ReadToolString(QX_GET_TOOLS_STRING pGetString, int32_t id)
{
    if (!pGetString)
        return std::string();
    char buffer[QX_TOOLS_STRING_LIMIT + 1] = {};
    if (pGetString(id, buffer, QX_TOOLS_STRING_LIMIT) < 0)
        return std::string();
    buffer[QX_TOOLS_STRING_LIMIT - 1] = '\0';
    std::string text(buffer, strnlen(buffer, QX_TOOLS_STRING_LIMIT));
    size_t end = text.size();
    size_t start = end;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        start--;
    if (start > 0)
    {
        const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
        const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (lead >= 0xC0 && end - (start - 1) < need)
            text.resize(start - 1);
    }
    return text;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
} // namespace

bool CToolsLoader::IsTrusted(const struct stat& info)
{
    const bool owner = info.st_uid == ::geteuid() || info.st_uid == 0;
    return owner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool CToolsLoader::QueryTool(const std::string& libraryPath, TOOL_INFO& tool)
{
    if (!EndsWith(libraryPath, QX_TOOLS_SUFFIX))
        return false;
    struct stat folder;
    if (::stat(FolderOf(libraryPath).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) || !IsTrusted(folder))
        return false;
    // The program comes first: a library without its program is not loaded at all.
    const std::string program = libraryPath.substr(0, libraryPath.size() - std::strlen(QX_TOOLS_SUFFIX));
    struct stat programInfo;
    if (::stat(program.c_str(), &programInfo) != 0 || !S_ISREG(programInfo.st_mode) ||
        ::access(program.c_str(), X_OK) != 0)
        return false;

    // The checks are made on the open file, and that same file is what gets loaded.
    const int fd = ::open(libraryPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && IsTrusted(info);
    void* pLibrary = nullptr;
    if (ok)
    {
        const std::string viaFd = "/proc/self/fd/" + std::to_string(fd);
        pLibrary = ::dlopen(viaFd.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ::close(fd);
    if (!pLibrary)
        return false;

    auto pGetParam = reinterpret_cast<QX_GET_TOOLS_PARAM>(::dlsym(pLibrary, QX_TOOLS_PARAM_EXPORT));
    auto pGetString = reinterpret_cast<QX_GET_TOOLS_STRING>(::dlsym(pLibrary, QX_TOOLS_STRING_EXPORT));
    ok = false;
    if (pGetParam)
    {
        int32_t handshake = QX_TOOLS_REQUEST, titleId = 0, paramId = 0;
        if (pGetParam(&handshake, &titleId, &paramId) >= 0 && handshake == QX_TOOLS_ANSWER)
        {
            tool.strProgram = program;
            tool.strTitle = ReadToolString(pGetString, titleId);
            tool.strParameter = ReadToolString(pGetString, paramId);
            ok = true;
        }
    }
    ::dlclose(pLibrary);
    return ok;
}

std::vector<TOOL_INFO> CToolsLoader::ScanFolder(const std::string& folder, size_t maxTools)
{
    std::vector<TOOL_INFO> tools;
    if (folder.empty())
        return tools;
    std::vector<std::string> names;
    if (DIR* pDir = ::opendir(folder.c_str()))
    {
        while (const dirent* pEntry = ::readdir(pDir))
            if (EndsWith(pEntry->d_name, QX_TOOLS_SUFFIX))
                names.push_back(pEntry->d_name);
        ::closedir(pDir);
    }
    // A stable order, whatever order the file system keeps.
    std::sort(names.begin(), names.end());
    const std::string base = folder.back() == '/' ? folder : folder + "/";
    for (const std::string& name : names)
    {
        if (tools.size() >= maxTools)
            break;
        TOOL_INFO tool;
        if (QueryTool(base + name, tool))
            tools.push_back(std::move(tool));
    }
    return tools;
}

std::vector<std::string> CToolsLoader::SplitParameter(const std::string& parameter)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false, quoted = false;
    for (char c : parameter)
    {
        if (c == '"')
        {
            quoted = !quoted;
            inArgument = true;
        }
        else if (!quoted && (c == ' ' || c == '\t'))
        {
            if (inArgument)
                arguments.push_back(current);
            current.clear();
            inArgument = false;
        }
        else
        {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.push_back(current);
    return arguments;
}
