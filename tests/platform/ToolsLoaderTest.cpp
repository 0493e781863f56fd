// The Tools menu's search of the tools folder: the real explorer library and fixture
// libraries, loaded only when nobody else can change them and their program is there;
// the hand-shake, the bounded strings, at most ten tools in the order of their names.
#include "platform/ToolsLoader.h"
#include "platform/ToolsHandshake.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <link.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace qxtest;
namespace fs = std::filesystem;

namespace
{
// A tools folder of its own, with the loads of the fixture libraries noted in a log.
class ToolsFolder
{
public:
    ToolsFolder()
    {
        m_Folder = m_Temp.Path() + "tools";
        fs::create_directory(m_Folder);
        // Set outright because create_directory leaves the mode to the umask: with an umask of 0
        // the folder would be writable by everyone and the scan would find nothing in it.
        fs::permissions(m_Folder, fs::perms(0755));
        // The log lies beside the tools folder, not in it, so the scan never meets it.
        m_Log = m_Temp.Path() + "loads.log";
        ::setenv("QX_FIXTURE_TOOL_LOG", m_Log.c_str(), 1);
    }
    // The variable belongs to the whole process, so only one ToolsFolder at a time can log its
    // loads.
    ~ToolsFolder() { ::unsetenv("QX_FIXTURE_TOOL_LOG"); }

    // NAME.qxtool from a library, and (unless withoutProgram) the program NAME.
    void Add(const std::string& name, const char* library, bool withProgram = true)
    {
        const fs::path lib = fs::path(m_Folder) / (name + ".qxtool");
        fs::copy_file(library, lib, fs::copy_options::overwrite_existing);
        // copy_file takes over the mode of the source, which depends on how it was built. A
        // group-writable copy would be passed over, so the mode is fixed here; tests that want
        // another one change it after Add.
        fs::permissions(lib, fs::perms(0644));
        if (withProgram)
        {
            const fs::path program = fs::path(m_Folder) / name;
            fs::copy_file(QX_FIXTURE_ARGS, program, fs::copy_options::overwrite_existing);
            // The program needs its execute bits, or the tool is passed over.
            fs::permissions(program, fs::perms(0755));
        }
    }
    // Nothing is added to the name: "a-good" gives the program and "a-good.qxtool" its library.
    std::string Path(const std::string& name) const { return (fs::path(m_Folder) / name).string(); }
    const std::string& Folder() const { return m_Folder; }

    // The names of the libraries that were loaded, in load order.
    std::vector<std::string> Loaded() const
    {
        // The log holds one inode number for each load, and each is looked up among the folder's
        // entries. A library loaded twice is therefore listed twice, one removed since is not
        // listed, and a log that was never written gives an empty list.
        std::vector<std::string> names;
        std::ifstream log(m_Log);
        unsigned long long inode = 0;
        while (log >> inode)
            for (const auto& entry : fs::directory_iterator(m_Folder))
            {
                struct stat st;
                // lstat looks at a link itself, not its target. A load through a link to
                // a-good.qxtool would therefore be listed as a-good.qxtool once more, which the
                // comparison in the test would notice.
                if (::lstat(entry.path().c_str(), &st) == 0 && st.st_ino == inode)
                    names.push_back(entry.path().filename().string());
            }
        return names;
    }

private:
    CTempFolder m_Temp;
    std::string m_Folder;
    std::string m_Log;
};

// Joins the program's file name and the title, as in "a-good:Fixture Tool", so that one comparison
// checks which tools were found, their order and that each title belongs to its program.
std::vector<std::string> Titles(const std::vector<TOOL_INFO>& tools)
{
    std::vector<std::string> titles;
    for (const TOOL_INFO& tool : tools)
        titles.push_back(fs::path(tool.strProgram).filename().string() + ":" + tool.strTitle);
    return titles;
}
} // namespace

#ifdef QXDE_TOOL_PATH
TEST(ToolsHandshake, TheExplorersLibraryAnswersTheRequestOnly)
{
    void* pLibrary = ::dlopen(QXDE_TOOL_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(pLibrary, nullptr) << ::dlerror();
    auto pGetParam = reinterpret_cast<QX_GET_TOOLS_PARAM>(::dlsym(pLibrary, QX_TOOLS_PARAM_EXPORT));
    auto pGetString = reinterpret_cast<QX_GET_TOOLS_STRING>(::dlsym(pLibrary, QX_TOOLS_STRING_EXPORT));
    ASSERT_NE(pGetParam, nullptr);
    ASSERT_NE(pGetString, nullptr);

    // A wrong request, with a different value in each variable, so that a write to any of them
    // shows. A refusal has to leave all three untouched.
    int32_t handshake = QX_TOOLS_REQUEST + 7, title = -5, param = -6;
    EXPECT_LT(pGetParam(&handshake, &title, &param), 0);
    EXPECT_EQ(handshake, QX_TOOLS_REQUEST + 7);
    EXPECT_EQ(title, -5);
    EXPECT_EQ(param, -6);

    // With the right request the same variable carries the answer back, and the other two receive
    // the numbers by which the title and the parameter are then asked for.
    handshake = QX_TOOLS_REQUEST;
    EXPECT_EQ(pGetParam(&handshake, &title, &param), 0);
    EXPECT_EQ(handshake, QX_TOOLS_ANSWER);
    EXPECT_EQ(title, 165);
    EXPECT_EQ(param, 166);
    char buffer[QX_TOOLS_STRING_LIMIT];
    // The result is the length without the closing zero: "QX Disk Explorer" has 16 characters.
    EXPECT_EQ(pGetString(165, buffer, sizeof buffer), 16);
    EXPECT_STREQ(buffer, "QX Disk Explorer");
    // The parameter is two quote characters, not an empty string; SplitParameter turns it into one
    // empty argument.
    EXPECT_EQ(pGetString(166, buffer, sizeof buffer), 2);
    EXPECT_STREQ(buffer, "\"\"");
    // Six bytes hold five characters and the closing zero, and the result counts what was copied,
    // not the full length of 16.
    EXPECT_EQ(pGetString(165, buffer, 6), 5);
    EXPECT_STREQ(buffer, "QX Di");
    EXPECT_EQ(pGetString(151, buffer, sizeof buffer), -1); // not a string of the hand-shake
    ::dlclose(pLibrary);

    // As the emulator finds it: the library beside its program.
    ToolsFolder tools;
    tools.Add("qxde", QXDE_TOOL_PATH);
    const std::vector<TOOL_INFO> found = CToolsLoader::ScanFolder(tools.Folder());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].strProgram, tools.Path("qxde"));
    EXPECT_EQ(found[0].strTitle, "QX Disk Explorer");
    EXPECT_EQ(found[0].strParameter, "\"\"");
}
#endif

// The names are added out of order, so a scan that kept the order of adding would fail. "k" is
// added first but sorts last, so it is the one the limit of ten drops.
TEST(ToolsLoader, ElevenToolsGiveTenInTheOrderOfTheirNames)
{
    ToolsFolder tools;
    for (const char* name : {"k", "b", "j", "a", "i", "c", "h", "d", "g", "e", "f"})
        tools.Add(name, QX_FIXTURE_TOOL1);
    const std::vector<TOOL_INFO> found = CToolsLoader::ScanFolder(tools.Folder());
    EXPECT_EQ(Titles(found), (std::vector<std::string>{"a:Fixture Tool", "b:Fixture Tool", "c:Fixture Tool",
                                                       "d:Fixture Tool", "e:Fixture Tool", "f:Fixture Tool",
                                                       "g:Fixture Tool", "h:Fixture Tool", "i:Fixture Tool",
                                                       "j:Fixture Tool"}));
    // The eleventh is never loaded.
    EXPECT_EQ(tools.Loaded(),
              (std::vector<std::string>{"a.qxtool", "b.qxtool", "c.qxtool", "d.qxtool", "e.qxtool",
                                        "f.qxtool", "g.qxtool", "h.qxtool", "i.qxtool", "j.qxtool"}));
}

// Each entry but the first has something that rules it out, and the leading letters fix the order
// in which they are visited. The log then tells those turned down before loading from those whose
// fault shows only once they are loaded.
TEST(ToolsLoader, SkipsWrongAnswersMissingExportsWritableFilesAndToolsWithoutTheirProgram)
{
    ToolsFolder tools;
    tools.Add("a-good", QX_FIXTURE_TOOL1);
    tools.Add("b-wrong-answer", QX_FIXTURE_TOOL2);
    tools.Add("c-no-export", QX_FIXTURE_TOOL3);
    tools.Add("d-writable", QX_FIXTURE_TOOL1);
    fs::permissions(tools.Path("d-writable.qxtool"), fs::perms(0666));
    tools.Add("e-group-writable", QX_FIXTURE_TOOL1);
    fs::permissions(tools.Path("e-group-writable.qxtool"), fs::perms(0664));
    // The library is good, but no program of its name lies beside it.
    tools.Add("f-dangling", QX_FIXTURE_TOOL1, false);
    tools.Add("g-not-executable", QX_FIXTURE_TOOL1);
    fs::permissions(tools.Path("g-not-executable"), fs::perms(0644));
    tools.Add("h-program-is-a-folder", QX_FIXTURE_TOOL1, false);
    // A folder normally has execute bits too, so a test of the mode alone would take it for a
    // program.
    fs::create_directory(tools.Path("h-program-is-a-folder"));
    tools.Add("i-link", QX_FIXTURE_TOOL1);
    fs::remove(tools.Path("i-link.qxtool"));
    // The target is the good library and the program is there, so only being a link can rule this
    // one out.
    fs::create_symlink(tools.Path("a-good.qxtool"), tools.Path("i-link.qxtool"));
    fs::create_directory(tools.Path("j-folder.qxtool"));

    EXPECT_EQ(Titles(CToolsLoader::ScanFolder(tools.Folder())),
              std::vector<std::string>{"a-good:Fixture Tool"});
    // Only what passed every check before loading was loaded.
    EXPECT_EQ(tools.Loaded(),
              (std::vector<std::string>{"a-good.qxtool", "b-wrong-answer.qxtool", "c-no-export.qxtool"}));

    // A folder others can write into: nothing in it is loaded.
    fs::permissions(tools.Folder(), fs::perms(0777));
    // The same folder gave a-good just before, so it is the folder's mode alone that empties the
    // result.
    EXPECT_TRUE(CToolsLoader::ScanFolder(tools.Folder()).empty());
    fs::permissions(tools.Folder(), fs::perms(0755));
    // No folder, an empty name.
    EXPECT_TRUE(CToolsLoader::ScanFolder(tools.Path("missing")).empty());
    EXPECT_TRUE(CToolsLoader::ScanFolder("").empty());
}

// Both strings of this library are longer than the 259 bytes that are kept. The title takes 2
// bytes for "XY" and 2 for each letter after it: 128 letters make 258 bytes, and one more would
// need 260, so the cut falls back to 258.
TEST(ToolsLoader, StringsLongerThanTheLimitAreCutAtACharacter)
{
    ToolsFolder tools;
    tools.Add("long", QX_FIXTURE_TOOL4);
    const std::vector<TOOL_INFO> found = CToolsLoader::ScanFolder(tools.Folder());
    ASSERT_EQ(found.size(), 1u);
    // "XY" and Cyrillic letters of two bytes: 259 bytes would end inside a letter.
    EXPECT_EQ(found[0].strTitle.size(), 258u);
    EXPECT_EQ(found[0].strTitle.substr(0, 4), "XYЖ");
    // The last two bytes form a whole letter, so the cut did not split one.
    EXPECT_EQ(found[0].strTitle.substr(256), "Ж");
    // Characters of one byte fill the limit exactly, so nothing is given up here.
    EXPECT_EQ(found[0].strParameter, std::string(259, 'p'));
}

// Blanks separate arguments except between quotes, and the quotes themselves are dropped. A pair
// of quotes makes an argument even with nothing in it, while an empty or blank string makes none.
// Quotes inside a word do not end it, and an unclosed one runs to the end of the string.
TEST(ToolsLoader, ParameterStringsBecomeArgumentLists)
{
    // clang-format off
    const struct { const char* parameter; std::vector<std::string> arguments; } cases[] = {
        {"\"\"", {""}},
        {"", {}},
        {"   ", {}},
        {"a b", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"$HOME `id` ;x", {"$HOME", "`id`", ";x"}}, // nothing is interpreted
        {"a\"\"b", {"ab"}},
        {"\"\" \"\"", {"", ""}},
        {"-x \"unterminated", {"-x", "unterminated"}},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(CToolsLoader::SplitParameter(c.parameter), c.arguments) << c.parameter;
}

namespace
{
// A file that cannot be opened gives an empty vector, not an error, so a caller that reads a
// header from the result depends on the file being there.
std::vector<unsigned char> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives a reference into the bytes themselves, so assigning to it patches the image. The offset is
// not checked and must leave room for a whole T; the reference is lost once the vector is resized.
template <typename T>
T& At(std::vector<unsigned char>& bytes, uint64_t offset)
{
    return *reinterpret_cast<T*>(bytes.data() + offset);
}
} // namespace

// Damages a copy of a real library in one way per case and expects the reason that names it; an
// empty reason means loadable. In the case that wraps, the offset is 2^64 - 2: adding a segment
// size of two or more gives a small sum, which a plain comparison with the file size would accept.
TEST(ToolsLoader, OnlyWholeSharedObjectsOfThisMachineAreLoadable)
{
    using Ehdr = ElfW(Ehdr);
    using Phdr = ElfW(Phdr);
    using Shdr = ElfW(Shdr);
    const std::vector<unsigned char> good = FileBytes(QX_FIXTURE_TOOL1);
    ASSERT_GT(good.size(), sizeof(Ehdr));
    EXPECT_EQ(CToolsLoader::CheckLibraryImage(good.data(), good.size()), "");
    // A copy, so the cases below still know where the tables of the whole library lie after their
    // own bytes were cut or changed.
    const Ehdr header = *reinterpret_cast<const Ehdr*>(good.data());
    // The loadable segment that reaches furthest into the file.
    uint64_t lastLoad = 0, loadEnd = 0;
    for (uint64_t i = 0; i < header.e_phnum; i++)
    {
        const Phdr& segment = *reinterpret_cast<const Phdr*>(good.data() + header.e_phoff + i * sizeof(Phdr));
        // With >= the later of two segments that end at the same place wins. The position of its
        // header and the end of its bytes are kept: cutting at loadEnd - 1 takes exactly one byte
        // from it.
        if (segment.p_type == PT_LOAD && segment.p_offset + segment.p_filesz >= loadEnd)
        {
            lastLoad = header.e_phoff + i * sizeof(Phdr);
            loadEnd = segment.p_offset + segment.p_filesz;
        }
    }
    // Zero can only mean that no segment was found, since the ELF header itself lies at offset 0.
    ASSERT_NE(lastLoad, 0u);

    // clang-format off
    const struct { const char* what; std::function<void(std::vector<unsigned char>&)> change; const char* reason; } cases[] = {
        {"cut to its header", [](auto& b) { b.resize(sizeof(Ehdr)); }, "program header table"},
        {"cut in half", [](auto& b) { b.resize(b.size() / 2); }, "outside the file"},
        {"one byte short", [](auto& b) { b.pop_back(); }, "outside the file"},
        {"cut before its section table", [&](auto& b) { b.resize(header.e_shoff); }, "section header table"},
        {"cut inside its last segment", [&](auto& b) { b.resize(loadEnd - 1); }, "outside the file"},
        {"a segment past the end", [&](auto& b) { At<Phdr>(b, lastLoad).p_filesz = b.size(); }, "segment lies outside"},
        {"a segment offset that wraps", [&](auto& b) { At<Phdr>(b, lastLoad).p_offset = ~0ull - 1; }, "segment lies outside"},
        {"a section past the end", [&](auto& b) { At<Shdr>(b, header.e_shoff + sizeof(Shdr)).sh_offset = b.size(); At<Shdr>(b, header.e_shoff + sizeof(Shdr)).sh_size = 16; At<Shdr>(b, header.e_shoff + sizeof(Shdr)).sh_type = SHT_PROGBITS; }, "section lies outside"},
        {"a huge program header count", [](auto& b) { At<Ehdr>(b, 0).e_phnum = 0xFFFF; }, "program header table"},
        {"another machine", [](auto& b) { At<Ehdr>(b, 0).e_machine = EM_SPARC; }, "another machine"},
        {"another class", [](auto& b) { At<Ehdr>(b, 0).e_ident[EI_CLASS] = ELFCLASS32; }, "another class"},
        {"a program, not a library", [](auto& b) { At<Ehdr>(b, 0).e_type = ET_EXEC; }, "not a shared library"},
        {"not ELF at all", [](auto& b) { std::fill(b.begin(), b.begin() + 4, 'x'); }, "not an ELF file"},
        {"too small", [](auto& b) { b.resize(10); }, "too small"},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        // Each case starts from the whole library, so damages do not add up and the reason belongs
        // to this change alone.
        std::vector<unsigned char> bytes = good;
        c.change(bytes);
        EXPECT_THAT(CToolsLoader::CheckLibraryImage(bytes.data(), bytes.size()), testing::HasSubstr(c.reason))
            << c.what;
    }
}

// Each bad entry is first added as a good tool and then replaced or cut, so its program is in
// place and only the library can be the cause.
TEST(ToolsLoader, CutFilesFifosFoldersAndGarbageArePassedOverWithoutHarm)
{
    ToolsFolder tools;
    tools.Add("a-good", QX_FIXTURE_TOOL1);
    // A half-copied library: mapping it would end the program with SIGBUS.
    tools.Add("b-cut", QX_FIXTURE_TOOL1);
    fs::resize_file(tools.Path("b-cut.qxtool"), fs::file_size(tools.Path("b-cut.qxtool")) / 2);
    tools.Add("c-fifo", QX_FIXTURE_TOOL1);
    fs::remove(tools.Path("c-fifo.qxtool"));
    ASSERT_EQ(::mkfifo(tools.Path("c-fifo.qxtool").c_str(), 0644), 0);
    tools.Add("d-folder", QX_FIXTURE_TOOL1);
    fs::remove(tools.Path("d-folder.qxtool"));
    fs::create_directory(tools.Path("d-folder.qxtool"));
    tools.Add("e-garbage", QX_FIXTURE_TOOL1);
    {
        // The block closes the stream, so that all 4096 bytes are in the file before the scan
        // reads it.
        std::ofstream garbage(tools.Path("e-garbage.qxtool"), std::ios::binary | std::ios::trunc);
        for (int i = 0; i < 4096; i++)
            garbage.put(static_cast<char>(i * 37));
    }
    fs::permissions(tools.Path("e-garbage.qxtool"), fs::perms(0644));
    tools.Add("f-empty", QX_FIXTURE_TOOL1);
    fs::resize_file(tools.Path("f-empty.qxtool"), 0);

    // A scan that waits on the FIFO is a hang: a writer is let in after a generous
    // deadline only to end the test.
    std::vector<std::string> skipped;
    // The scan runs on a thread of its own so that this one can give up waiting. It fills skipped
    // by reference, so that list may be read only after the scan has ended.
    auto scan =
        std::async(std::launch::async, [&]
                   { return CToolsLoader::ScanFolder(tools.Folder(), CToolsLoader::kMaxTools, &skipped); });
    if (scan.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    {
        // O_NONBLOCK keeps this open from waiting in turn: with no reader on the FIFO it fails at
        // once and fd is negative.
        const int fd = ::open(tools.Path("c-fifo.qxtool").c_str(), O_WRONLY | O_NONBLOCK);
        // The thread still uses tools and skipped, so it has to end before FAIL leaves the test
        // and destroys them.
        scan.wait();
        if (fd >= 0)
            ::close(fd);
        FAIL() << "the scan waited on the FIFO";
    }
    EXPECT_EQ(Titles(scan.get()), std::vector<std::string>{"a-good:Fixture Tool"});
    // The others were turned down by looking at the files, before any of their code could run.
    EXPECT_EQ(tools.Loaded(), std::vector<std::string>{"a-good.qxtool"});
    // Each one passed over is named with why.
    ASSERT_EQ(skipped.size(), 5u);
    EXPECT_THAT(skipped[0], testing::HasSubstr("b-cut.qxtool: "));
    EXPECT_THAT(skipped[0], testing::HasSubstr("outside the file"));
    EXPECT_THAT(skipped[1], testing::HasSubstr("c-fifo.qxtool: not a regular file"));
    EXPECT_THAT(skipped[2], testing::HasSubstr("d-folder.qxtool: not a regular file"));
    EXPECT_THAT(skipped[3], testing::HasSubstr("e-garbage.qxtool: not an ELF file"));
    EXPECT_THAT(skipped[4], testing::HasSubstr("f-empty.qxtool: too small"));
}

// The library is loaded and asked in a child process: one that crashes the
// loader, crashes when asked or never answers is passed over with a reason,
// and this process goes on.
TEST(ToolsLoader, LibrariesThatCrashOrHangTheLoaderArePassedOverAndThisProcessLives)
{
    using Ehdr = ElfW(Ehdr);
    using Phdr = ElfW(Phdr);
    const std::vector<unsigned char> good = FileBytes(QX_FIXTURE_TOOL1);
    const Ehdr header = *reinterpret_cast<const Ehdr*>(good.data());
    // The i-th program header of any copy. The table's position comes from the undamaged header,
    // so it holds for damaged copies too.
    auto phdr = [&](std::vector<unsigned char>& b, uint64_t i) -> Phdr&
    { return At<Phdr>(b, header.e_phoff + i * sizeof(Phdr)); };
    // The count of headers serves as "not found", since valid indices end one below it; the
    // assertions after the loop rely on that.
    uint64_t firstLoad = header.e_phnum, dynamic = header.e_phnum;
    for (uint64_t i = 0; i < header.e_phnum; i++)
    {
        std::vector<unsigned char> copy = good;
        if (phdr(copy, i).p_type == PT_LOAD && firstLoad == header.e_phnum)
            firstLoad = i;
        if (phdr(copy, i).p_type == PT_DYNAMIC)
            dynamic = i;
    }
    ASSERT_LT(firstLoad, header.e_phnum);
    ASSERT_LT(dynamic, header.e_phnum);

    ToolsFolder tools;
    // Adds a whole tool first, for its program and the file's mode, then overwrites the library
    // with the changed bytes. Truncating keeps the 0644 mode, so the damage is the only thing that
    // can rule it out.
    auto addDamaged =
        [&](const std::string& name, const std::function<void(std::vector<unsigned char>&)>& change)
    {
        tools.Add(name, QX_FIXTURE_TOOL1);
        std::vector<unsigned char> bytes = good;
        change(bytes);
        std::ofstream(tools.Path(name + ".qxtool"), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    tools.Add("a-good", QX_FIXTURE_TOOL1);
    // The two damages one changed byte makes of a real library.
    addDamaged("b-dynamic-outside", [&](auto& b) { phdr(b, dynamic).p_vaddr += 0x1000000; });
    // A segment of type PT_NULL is ignored, so the first part of the library is not mapped,
    // although the file has its full length.
    addDamaged("c-first-load-not-loaded", [&](auto& b) { phdr(b, firstLoad).p_type = PT_NULL; });
    tools.Add("d-crashes-when-asked", QX_FIXTURE_TOOL6);
    tools.Add("e-good-too", QX_FIXTURE_TOOL1);

    std::vector<std::string> skipped;
    const std::vector<TOOL_INFO> found =
        CToolsLoader::ScanFolder(tools.Folder(), CToolsLoader::kMaxTools, &skipped);
    // e-good-too comes after the damaged ones, so finding it shows that the scan went on past
    // them.
    EXPECT_EQ(Titles(found), (std::vector<std::string>{"a-good:Fixture Tool", "e-good-too:Fixture Tool"}));
    ASSERT_EQ(skipped.size(), 3u);
    EXPECT_THAT(skipped[0], testing::HasSubstr("b-dynamic-outside.qxtool: its dynamic section lies outside"));
    EXPECT_THAT(skipped[1], testing::HasSubstr("c-first-load-not-loaded.qxtool: "));
    EXPECT_THAT(skipped[2], testing::HasSubstr("d-crashes-when-asked.qxtool: "));
    // How these two fail depends on the system's loader: it may refuse the library, or the child
    // may crash or end. Any of the three will do, while the first one has a fixed reason.
    for (const std::string& line : {skipped[1], skipped[2]})
        EXPECT_THAT(line, testing::AnyOf(testing::HasSubstr("the process that loaded and asked it crashed"),
                                         testing::HasSubstr("the process that loaded and asked it ended"),
                                         testing::HasSubstr("the loader refused it")))
            << line;

    // One that never answers is given up at the limit (a short one here: it
    // never answers at all), and its child does not outlive the question.
    tools.Add("f-never-answers", QX_FIXTURE_TOOL5);
    // Asked directly through QueryTool, which takes the time limit as an argument, and added only
    // after the scan so that the scan did not have to wait for it.
    TOOL_INFO tool;
    std::string reason;
    EXPECT_FALSE(CToolsLoader::QueryTool(tools.Path("f-never-answers.qxtool"), tool, &reason,
                                         std::chrono::seconds(1)));
    EXPECT_THAT(reason, testing::HasSubstr("did not answer within 1 s"));
}

// Every program header of a real library with one byte changed, as a damaged
// copy has it: each is loaded or passed over with a reason, never the end of
// this process.
TEST(ToolsLoader, OneChangedByteInTheProgramHeadersNeverTakesThisProcessDown)
{
    using Ehdr = ElfW(Ehdr);
    using Phdr = ElfW(Phdr);
#ifdef QXDE_TOOL_PATH
    const char* library = QXDE_TOOL_PATH;
#else
    const char* library = QX_FIXTURE_TOOL1;
#endif
    const std::vector<unsigned char> good = FileBytes(library);
    const Ehdr header = *reinterpret_cast<const Ehdr*>(good.data());
    ToolsFolder tools;
    // The first counter also names the copies t0, t1 and so on, so each change gets a library and
    // a program of its own.
    int changed = 0, passedOver = 0;
    for (uint64_t i = 0; i < header.e_phnum; i++)
    {
        const uint64_t at = header.e_phoff + i * sizeof(Phdr);
        // The type, and the second byte of the offset, the address and the size in memory.
        for (const uint64_t field : {uint64_t{0}, offsetof(Phdr, p_offset) + 1, offsetof(Phdr, p_vaddr) + 1,
                                     offsetof(Phdr, p_memsz) + 1})
        {
            std::vector<unsigned char> bytes = good;
            // Flipping all eight bits changes the byte whatever it held. In a little-endian field
            // an offset of 0x1000 becomes 0xEF00, and a type of 1, a loadable segment, becomes
            // 0xFE.
            bytes[at + field] ^= 0xFF;
            const std::string name = "t" + std::to_string(changed++);
            tools.Add(name, library);
            std::ofstream(tools.Path(name + ".qxtool"), std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            // Both outcomes are allowed, since some changes do not matter to the loader. What is
            // checked is that a tool that loads has a title and one that does not has a reason.
            TOOL_INFO tool;
            std::string reason;
            // A short limit: a copy that hangs the loader is as passed over as one that crashes it.
            if (CToolsLoader::QueryTool(tools.Path(name + ".qxtool"), tool, &reason, std::chrono::seconds(5)))
                EXPECT_FALSE(tool.strTitle.empty()) << "header " << i << " byte " << field;
            else
            {
                EXPECT_FALSE(reason.empty()) << "header " << i << " byte " << field;
                passedOver++;
            }
        }
    }
    // If nothing was passed over, the changes did not reach the files or were not noticed, and the
    // loop would have proved nothing.
    EXPECT_GT(passedOver, 0);
}
