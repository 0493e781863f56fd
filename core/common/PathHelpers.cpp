/*
 * Cuts paths into folder, name and extension, rebuilds folders with one closing slash, and keeps
 * the program folder. The GetFile functions share Split, which returns views into the caller's
 * text, and Trim turns those views into strings of their own. The program folder is one string
 * behind a mutex, worked out on first use unless it was set before.
 */
#include "common/PathHelpers.h"

#include <climits>
#include <mutex>
#include <unistd.h>

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// The parts the system's path splitter gives: folder (up to the last separator),
// name (up to the last dot after it) and extension (from that dot).
struct PathParts
{
    std::string_view dir, name, ext;
};

PathParts Split(std::string_view path)
{
    size_t slash = std::string_view::npos;
    for (size_t i = path.size(); i > 0; i--)
    {
        if (IsSeparator(path[i - 1]))
        {
            slash = i - 1;
            break;
        }
    }
    PathParts parts;
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    parts.dir = path.substr(0, nameStart);
    const std::string_view file = path.substr(nameStart);
    // The dot is sought only after the last separator, so "a.b/disk" has no extension, while
    // "disk.tar.gz" gives "disk.tar" and ".gz".
    const size_t dot = file.rfind('.');
    parts.name = dot == std::string_view::npos ? file : file.substr(0, dot);
    parts.ext = dot == std::string_view::npos ? std::string_view() : file.substr(dot);
    return parts;
}

std::mutex g_ProgramFolderMutex;
std::string* g_pProgramFolder = nullptr; // never destroyed; read from static destructors

std::string ExecutableFolder()
{
    char buffer[PATH_MAX + 1];
    // readlink writes no terminating zero, so the returned length has to mark the end of the path.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n > 0)
        return GetFileDir(std::string_view(buffer, static_cast<size_t>(n)));
    if (::getcwd(buffer, sizeof(buffer)))
    {
        std::string folder = buffer;
        EnsureTrailingBackslash(folder);
        return folder;
    }
    return "./";
}
} // namespace

std::string NormalizeSeparators(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
    {
        if (c == '\\')
            c = '/';
    }
    return out;
}

void EnsureTrailingBackslash(std::string& path)
{
    if (path.empty())
        return;
    path = NormalizeSeparators(path);
    // The root "/" is emptied here and gets its slash back below.
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    path += '/';
}

std::string GetFileDir(std::string_view path)
{
    std::string dir = Trim(Split(path).dir);
    EnsureTrailingBackslash(dir);
    return dir;
}

std::string GetFileBaseName(std::string_view path)
{
    return Trim(Split(path).name);
}

std::string GetFileName(std::string_view path)
{
    const PathParts parts = Split(path);
    // Both parts are trimmed separately, so "disk .img" comes back as "disk.img".
    return Trim(parts.name) + Trim(parts.ext);
}

std::string GetFileExt(std::string_view path)
{
    return Trim(Split(path).ext);
}

std::string JoinFolder(std::string_view folder, std::string_view name)
{
    std::string joined = NormalizeSeparators(folder);
    // An empty folder adds no slash, which would turn a relative name into an absolute one.
    if (!joined.empty() && !name.empty())
        joined += '/';
    joined += NormalizeSeparators(name);
    std::string out;
    out.reserve(joined.size());
    for (char c : joined)
    {
        // Drops repeated slashes: "/a" and "/b" join as "/a//b" and leave as "/a/b/".
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out += c;
    }
    EnsureTrailingBackslash(out);
    return out;
}

void SetProgramFolder(const std::string& folder)
{
    std::string normalized = folder;
    EnsureTrailingBackslash(normalized);
    std::lock_guard<std::mutex> lock(g_ProgramFolderMutex);
    if (!g_pProgramFolder)
        g_pProgramFolder = new std::string;
    *g_pProgramFolder = normalized;
}

std::string GetProgramFolder()
{
    std::lock_guard<std::mutex> lock(g_ProgramFolderMutex);
    // An empty folder counts as not set, so setting "" brings back the executable's folder on the
    // next call.
    if (!g_pProgramFolder || g_pProgramFolder->empty())
    {
        if (!g_pProgramFolder)
            g_pProgramFolder = new std::string;
        *g_pProgramFolder = ExecutableFolder();
    }
    return *g_pProgramFolder;
}
