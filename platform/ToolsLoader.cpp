#include "platform/ToolsLoader.h"

#include "platform/ToolsHandshake.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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

// ---- The hand-shake in a process of its own
//
// Loading a library runs its code and the system loader's on bytes nobody checked
// whole: a damaged program header (a dynamic section outside every segment, a
// loadable segment turned into another kind) crashes the loader itself. So the
// library is loaded by a child: this same program started again with the marker
// variable, the checked library file on descriptor 3 and the answer's pipe on 4.
// Before anything else of the program runs there, AnswerQueryIfAsked loads the
// library, asks it and writes the answer, and the child ends.
constexpr const char* kQueryVariable = "QX_TOOL_QUERY";
constexpr int kLibraryFd = 3;
constexpr int kAnswerFd = 4;
// The answer: its length (4 bytes, this machine's order), 'T' and the title and the
// parameter string, each ending in a zero, or 'R' and why the tool was refused.
constexpr size_t kMaxAnswer = 2 * QX_TOOLS_STRING_LIMIT + 4096;

void WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

std::string AskLibrary()
{
    void* pLibrary = ::dlopen(("/proc/self/fd/" + std::to_string(kLibraryFd)).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!pLibrary)
    {
        const char* pError = ::dlerror();
        return std::string("Rthe loader refused it: ") + (pError ? pError : "no reason given");
    }
    auto pGetParam = reinterpret_cast<QX_GET_TOOLS_PARAM>(::dlsym(pLibrary, QX_TOOLS_PARAM_EXPORT));
    auto pGetString = reinterpret_cast<QX_GET_TOOLS_STRING>(::dlsym(pLibrary, QX_TOOLS_STRING_EXPORT));
    if (!pGetParam)
        return std::string("Rit does not export ") + QX_TOOLS_PARAM_EXPORT;
    int32_t handshake = QX_TOOLS_REQUEST, titleId = 0, paramId = 0;
    if (pGetParam(&handshake, &titleId, &paramId) < 0 || handshake != QX_TOOLS_ANSWER)
        return "Rit did not answer the tools hand-shake";
    std::string answer = "T" + ReadToolString(pGetString, titleId);
    answer += '\0';
    answer += ReadToolString(pGetString, paramId);
    answer += '\0';
    return answer;
}

// Runs in every process of this program before its own code: only a child started
// by AskInChild (the marker set, a regular file on 3, a pipe on 4) answers and ends.
__attribute__((constructor(101))) void AnswerQueryIfAsked()
{
    const char* pMarker = ::getenv(kQueryVariable);
    if (!pMarker || std::strcmp(pMarker, "1") != 0)
        return;
    struct stat library, pipe;
    if (::fstat(kLibraryFd, &library) != 0 || !S_ISREG(library.st_mode) || ::fstat(kAnswerFd, &pipe) != 0 ||
        !S_ISFIFO(pipe.st_mode))
        return;
    // Whatever the library starts does not take itself for a child of ours.
    ::unsetenv(kQueryVariable);
    const std::string answer = AskLibrary();
    const uint32_t length = static_cast<uint32_t>(answer.size());
    WriteAll(kAnswerFd, std::string(reinterpret_cast<const char*>(&length), sizeof length) + answer);
    ::_exit(0);
}

std::string ErrnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Starts the child on the library's descriptor and reads its answer within the limit;
// false with the reason when there is none, or the tool was refused.
bool AskInChild(int libraryFd, std::string& title, std::string& parameter, std::string& reason,
                std::chrono::milliseconds limit)
{
    int answerPipe[2];
    if (::pipe2(answerPipe, O_CLOEXEC) != 0)
    {
        reason = ErrnoText("cannot ask it");
        return false;
    }
    // Above the descriptors the child is given, so that neither dup2 overwrites the other's source.
    const int library = ::fcntl(libraryFd, F_DUPFD_CLOEXEC, 10);
    const int answerEnd = ::fcntl(answerPipe[1], F_DUPFD_CLOEXEC, 10);
    ::close(answerPipe[1]);
    std::vector<char*> environment;
    for (char** pEntry = environ; pEntry && *pEntry; pEntry++)
        if (std::strncmp(*pEntry, kQueryVariable, std::strlen(kQueryVariable)) != 0 ||
            (*pEntry)[std::strlen(kQueryVariable)] != '=')
            environment.push_back(*pEntry);
    std::string marker = std::string(kQueryVariable) + "=1";
    environment.push_back(marker.data());
    environment.push_back(nullptr);
    char name[] = "qx-tool-query";
    char* argv[] = {name, nullptr};

    pid_t child = -1;
    int spawned = EBADF;
    posix_spawn_file_actions_t actions;
    if (library >= 0 && answerEnd >= 0 && ::posix_spawn_file_actions_init(&actions) == 0)
    {
        // The child says nothing on the terminal: what it has to say comes back as the reason.
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions, library, kLibraryFd);
        ::posix_spawn_file_actions_adddup2(&actions, answerEnd, kAnswerFd);
        spawned = ::posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, environment.data());
        ::posix_spawn_file_actions_destroy(&actions);
    }
    if (library >= 0)
        ::close(library);
    if (answerEnd >= 0)
        ::close(answerEnd);
    if (spawned != 0)
    {
        ::close(answerPipe[0]);
        errno = spawned;
        reason = ErrnoText("cannot start a process to ask it");
        return false;
    }

    // Read until the whole answer is there, the child's end is closed, or time is up.
    std::string bytes;
    bool complete = false, timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!complete)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            timedOut = true;
            break;
        }
        pollfd waiting = {answerPipe[0], POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(answerPipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
        uint32_t length = 0;
        if (bytes.size() >= sizeof length)
        {
            std::memcpy(&length, bytes.data(), sizeof length);
            if (length > kMaxAnswer)
                break;
            complete = bytes.size() >= sizeof length + length;
        }
    }
    ::close(answerPipe[0]);
    // A child that has answered, or hangs, is not waited for any longer.
    if (complete || timedOut)
        ::kill(child, SIGKILL);
    int status = 0;
    pid_t waited;
    do
        waited = ::waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);

    if (!complete)
    {
        if (timedOut)
            reason = "it did not answer within " + std::to_string(limit.count() / 1000) + " s";
        else if (waited == child && WIFSIGNALED(status))
            reason = std::string("the process that loaded and asked it crashed (") +
                     strsignal(WTERMSIG(status)) + ")";
        else if (waited == child && WIFEXITED(status) && WEXITSTATUS(status) != 0)
            reason = "the process that loaded and asked it ended without an answer (exit status " +
                     std::to_string(WEXITSTATUS(status)) + ")";
        else
            reason = "no answer came from the process that loaded and asked it";
        return false;
    }
    const std::string answer = bytes.substr(sizeof(uint32_t));
    if (answer.empty() || answer[0] != 'T')
    {
        reason = answer.size() > 1 ? answer.substr(1) : "it was refused without a reason";
        return false;
    }
    const size_t titleEnd = answer.find('\0', 1);
    const size_t parameterEnd = titleEnd == std::string::npos ? titleEnd : answer.find('\0', titleEnd + 1);
    if (parameterEnd == std::string::npos)
    {
        reason = "its answer was cut short";
        return false;
    }
    title = answer.substr(1, titleEnd - 1);
    parameter = answer.substr(titleEnd + 1, parameterEnd - titleEnd - 1);
    return true;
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
    std::vector<Phdr> loads, dynamics;
    for (uint64_t i = 0; i < header.e_phnum; i++)
    {
        const Phdr segment = ReadRecord<Phdr>(pData, header.e_phoff + i * sizeof(Phdr));
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC)
            continue;
        if (!RangeInside(segment.p_offset, segment.p_filesz, nSize))
            return "a segment lies outside the file (cut short?)";
        if (segment.p_type == PT_DYNAMIC)
        {
            dynamics.push_back(segment);
            continue;
        }
        if (segment.p_filesz > segment.p_memsz || segment.p_vaddr + segment.p_memsz < segment.p_vaddr)
            return "a damaged loadable segment";
        // The loader lays the segments out in the order of their addresses.
        if (!loads.empty() && segment.p_vaddr < loads.back().p_vaddr + loads.back().p_memsz)
            return "its loadable segments overlap or are out of order";
        loads.push_back(segment);
    }
    if (loads.empty())
        return "no loadable segment";
    // The loader reads the dynamic section where the segments put it in memory.
    for (const Phdr& dynamic : dynamics)
        if (std::none_of(loads.begin(), loads.end(),
                         [&](const Phdr& load)
                         {
                             return dynamic.p_vaddr >= load.p_vaddr && dynamic.p_memsz <= load.p_memsz &&
                                    dynamic.p_vaddr - load.p_vaddr <= load.p_memsz - dynamic.p_memsz;
                         }))
            return "its dynamic section lies outside every loadable segment";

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

bool CToolsLoader::QueryTool(const std::string& libraryPath, TOOL_INFO& tool, std::string* pReason,
                             std::chrono::milliseconds limit)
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
    // The checks are only the first gate: the library is loaded and asked in a
    // process of its own, so that no library file can take this one down.
    std::string title, parameter;
    const bool answered = reason.empty() && AskInChild(fd, title, parameter, reason, limit);
    ::close(fd);
    if (!answered)
    {
        Note(pReason, reason);
        return false;
    }
    tool.strProgram = program;
    tool.strTitle = std::move(title);
    tool.strParameter = std::move(parameter);
    return true;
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
