#include "platform/ToolsLoader.h"

#include "platform/ToolsHandshake.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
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

// The ELF machine this program was built for.
constexpr uint16_t HostElfMachine()
{
#if defined(__x86_64__)
    return EM_X86_64;
#elif defined(__aarch64__)
    return EM_AARCH64;
#elif defined(__i386__)
    return EM_386;
#elif defined(__arm__)
    return EM_ARM;
#elif defined(__riscv)
    return EM_RISCV;
#elif defined(__powerpc64__)
    return EM_PPC64;
#elif defined(__s390x__)
    return EM_S390;
#elif defined(__loongarch__)
    return EM_LOONGARCH;
#else
#error "the ELF machine of this architecture is not known here"
#endif
}

constexpr unsigned char kHostElfClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kHostElfData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// Whether count entries of entrySize bytes from offset lie inside a file of size bytes.
bool TableInside(uint64_t offset, uint64_t count, uint64_t entrySize, uint64_t size)
{
    if (offset > size || (entrySize != 0 && count > (size - offset) / entrySize))
        return false;
    return true;
}

bool RangeInside(uint64_t offset, uint64_t length, uint64_t size)
{
    return offset <= size && length <= size - offset;
}

template <typename T>
T ReadRecord(const unsigned char* pData, uint64_t offset)
{
    T record;
    std::memcpy(&record, pData + offset, sizeof record);
    return record;
}

// The whole of a regular file of at most limit bytes, read from an open descriptor;
// false when it cannot be read whole (cut while reading, or an error).
bool ReadWhole(int fd, size_t size, std::vector<unsigned char>& bytes)
{
    bytes.resize(size);
    size_t done = 0;
    while (done < size)
    {
        const ssize_t got = ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

void Note(std::string* pReason, std::string text)
{
    if (pReason)
        *pReason = std::move(text);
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

std::string CToolsLoader::CheckLibraryImage(const unsigned char* pData, size_t nSize)
{
    using Ehdr = ElfW(Ehdr);
    using Phdr = ElfW(Phdr);
    using Shdr = ElfW(Shdr);
    if (nSize < kMinLibrarySize || nSize < sizeof(Ehdr))
        return "too small for a library";
    if (nSize > kMaxLibrarySize)
        return "too large for a tool's library";
    const Ehdr header = ReadRecord<Ehdr>(pData, 0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return "not an ELF file";
    if (header.e_ident[EI_CLASS] != kHostElfClass || header.e_ident[EI_DATA] != kHostElfData ||
        header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT)
        return "an ELF file of another class or byte order";
    if (header.e_machine != HostElfMachine())
        return "an ELF file for another machine";
    if (header.e_type != ET_DYN)
        return "not a shared library";
    if (header.e_ehsize < sizeof(Ehdr))
        return "a damaged ELF header";

    if (header.e_phnum == 0 || header.e_phentsize != sizeof(Phdr) ||
        !TableInside(header.e_phoff, header.e_phnum, sizeof(Phdr), nSize))
        return "its program header table is missing or lies outside the file (cut short?)";
    if (header.e_phoff % alignof(Phdr) != 0)
        return "a misaligned program header table";
    size_t loads = 0;
    for (uint64_t i = 0; i < header.e_phnum; i++)
    {
        const Phdr segment = ReadRecord<Phdr>(pData, header.e_phoff + i * sizeof(Phdr));
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC)
            continue;
        if (!RangeInside(segment.p_offset, segment.p_filesz, nSize))
            return "a segment lies outside the file (cut short?)";
        if (segment.p_type == PT_LOAD)
        {
            if (segment.p_filesz > segment.p_memsz)
                return "a damaged loadable segment";
            loads++;
        }
    }
    if (loads == 0)
        return "no loadable segment";

    // The section table: absent (offset and count 0), or wholly inside, its sections too.
    uint64_t sections = header.e_shnum;
    if (header.e_shoff != 0)
    {
        if (header.e_shentsize != sizeof(Shdr) || !TableInside(header.e_shoff, 1, sizeof(Shdr), nSize))
            return "its section header table lies outside the file (cut short?)";
        if (header.e_shoff % alignof(Shdr) != 0)
            return "a misaligned section header table";
        if (sections == 0) // more sections than the header holds: the first entry counts them
            sections = ReadRecord<Shdr>(pData, header.e_shoff).sh_size;
        if (sections == 0 || !TableInside(header.e_shoff, sections, sizeof(Shdr), nSize))
            return "its section header table lies outside the file (cut short?)";
        for (uint64_t i = 0; i < sections; i++)
        {
            const Shdr section = ReadRecord<Shdr>(pData, header.e_shoff + i * sizeof(Shdr));
            if (section.sh_type != SHT_NOBITS && section.sh_type != SHT_NULL &&
                !RangeInside(section.sh_offset, section.sh_size, nSize))
                return "a section lies outside the file (cut short?)";
        }
    }
    else if (sections != 0)
        return "a damaged section header table";
    return std::string();
}

bool CToolsLoader::QueryTool(const std::string& libraryPath, TOOL_INFO& tool, std::string* pReason)
{
    if (!EndsWith(libraryPath, QX_TOOLS_SUFFIX))
    {
        Note(pReason, "not a tool library's name");
        return false;
    }
    struct stat folder;
    if (::stat(FolderOf(libraryPath).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) || !IsTrusted(folder))
    {
        Note(pReason, "its folder can be changed by others");
        return false;
    }
    // The program comes first: a library without its program is not loaded at all.
    const std::string program = libraryPath.substr(0, libraryPath.size() - std::strlen(QX_TOOLS_SUFFIX));
    struct stat programInfo;
    if (::stat(program.c_str(), &programInfo) != 0 || !S_ISREG(programInfo.st_mode) ||
        ::access(program.c_str(), X_OK) != 0)
    {
        Note(pReason, "no program " + program + " beside it");
        return false;
    }

    // The checks are made on the open file, and that same file is what gets loaded.
    // O_NONBLOCK: opening a FIFO (or a device) of that name must not wait for a writer.
    const int fd = ::open(libraryPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
    {
        Note(pReason, std::string("cannot be opened (") + std::strerror(errno) + ")");
        return false;
    }
    struct stat info;
    std::string reason;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        reason = "not a regular file";
    else if (!IsTrusted(info))
        reason = "others can change it";
    else if (info.st_size < static_cast<off_t>(kMinLibrarySize))
        reason = "too small for a library";
    else if (info.st_size > static_cast<off_t>(kMaxLibrarySize))
        reason = "too large for a tool's library";
    else
    {
        std::vector<unsigned char> bytes;
        if (!ReadWhole(fd, static_cast<size_t>(info.st_size), bytes))
            reason = "cannot be read whole";
        else
            reason = CheckLibraryImage(bytes.data(), bytes.size());
    }
    void* pLibrary = nullptr;
    if (reason.empty())
    {
        const std::string viaFd = "/proc/self/fd/" + std::to_string(fd);
        pLibrary = ::dlopen(viaFd.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!pLibrary)
        {
            const char* pError = ::dlerror();
            reason = std::string("the loader refused it: ") + (pError ? pError : "no reason given");
        }
    }
    ::close(fd);
    if (!pLibrary)
    {
        Note(pReason, reason);
        return false;
    }

    auto pGetParam = reinterpret_cast<QX_GET_TOOLS_PARAM>(::dlsym(pLibrary, QX_TOOLS_PARAM_EXPORT));
    auto pGetString = reinterpret_cast<QX_GET_TOOLS_STRING>(::dlsym(pLibrary, QX_TOOLS_STRING_EXPORT));
    bool ok = false;
    if (!pGetParam)
        Note(pReason, std::string("it does not export ") + QX_TOOLS_PARAM_EXPORT);
    else
    {
        int32_t handshake = QX_TOOLS_REQUEST, titleId = 0, paramId = 0;
        if (pGetParam(&handshake, &titleId, &paramId) >= 0 && handshake == QX_TOOLS_ANSWER)
        {
            tool.strProgram = program;
            tool.strTitle = ReadToolString(pGetString, titleId);
            tool.strParameter = ReadToolString(pGetString, paramId);
            ok = true;
        }
        else
            Note(pReason, "it did not answer the tools hand-shake");
    }
    ::dlclose(pLibrary);
    return ok;
}

std::vector<TOOL_INFO> CToolsLoader::ScanFolder(const std::string& folder, size_t maxTools,
                                                std::vector<std::string>* pSkipped)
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
        std::string reason;
        if (QueryTool(base + name, tool, &reason))
            tools.push_back(std::move(tool));
        else if (pSkipped)
            pSkipped->push_back(base + name + ": " + reason);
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
