// The Tools menu's search of the tools folder: the real explorer library and fixture
// libraries, loaded only when nobody else can change them and their program is there;
// the hand-shake, the bounded strings, at most ten tools in the order of their names.
#include "platform/ToolsLoader.h"
#include "platform/ToolsHandshake.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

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
        fs::permissions(m_Folder, fs::perms(0755));
        m_Log = m_Temp.Path() + "loads.log";
        ::setenv("QX_FIXTURE_TOOL_LOG", m_Log.c_str(), 1);
    }
    ~ToolsFolder() { ::unsetenv("QX_FIXTURE_TOOL_LOG"); }

    // NAME.qxtool from a library, and (unless withoutProgram) the program NAME.
    void Add(const std::string& name, const char* library, bool withProgram = true)
    {
        const fs::path lib = fs::path(m_Folder) / (name + ".qxtool");
        fs::copy_file(library, lib, fs::copy_options::overwrite_existing);
        fs::permissions(lib, fs::perms(0644));
        if (withProgram)
        {
            const fs::path program = fs::path(m_Folder) / name;
            fs::copy_file(QX_FIXTURE_ARGS, program, fs::copy_options::overwrite_existing);
            fs::permissions(program, fs::perms(0755));
        }
    }
    std::string Path(const std::string& name) const { return (fs::path(m_Folder) / name).string(); }
    const std::string& Folder() const { return m_Folder; }

    // The names of the libraries that were loaded, in load order.
    std::vector<std::string> Loaded() const
    {
        std::vector<std::string> names;
        std::ifstream log(m_Log);
        unsigned long long inode = 0;
        while (log >> inode)
            for (const auto& entry : fs::directory_iterator(m_Folder))
            {
                struct stat st;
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

    int32_t handshake = QX_TOOLS_REQUEST + 7, title = -5, param = -6;
    EXPECT_LT(pGetParam(&handshake, &title, &param), 0);
    EXPECT_EQ(handshake, QX_TOOLS_REQUEST + 7);
    EXPECT_EQ(title, -5);
    EXPECT_EQ(param, -6);

    handshake = QX_TOOLS_REQUEST;
    EXPECT_EQ(pGetParam(&handshake, &title, &param), 0);
    EXPECT_EQ(handshake, QX_TOOLS_ANSWER);
    EXPECT_EQ(title, 165);
    EXPECT_EQ(param, 166);
    char buffer[QX_TOOLS_STRING_LIMIT];
    EXPECT_EQ(pGetString(165, buffer, sizeof buffer), 16);
    EXPECT_STREQ(buffer, "QX Disk Explorer");
    EXPECT_EQ(pGetString(166, buffer, sizeof buffer), 2);
    EXPECT_STREQ(buffer, "\"\"");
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
    tools.Add("f-dangling", QX_FIXTURE_TOOL1, false);
    tools.Add("g-not-executable", QX_FIXTURE_TOOL1);
    fs::permissions(tools.Path("g-not-executable"), fs::perms(0644));
    tools.Add("h-program-is-a-folder", QX_FIXTURE_TOOL1, false);
    fs::create_directory(tools.Path("h-program-is-a-folder"));
    tools.Add("i-link", QX_FIXTURE_TOOL1);
    fs::remove(tools.Path("i-link.qxtool"));
    fs::create_symlink(tools.Path("a-good.qxtool"), tools.Path("i-link.qxtool"));
    fs::create_directory(tools.Path("j-folder.qxtool"));

    EXPECT_EQ(Titles(CToolsLoader::ScanFolder(tools.Folder())),
              std::vector<std::string>{"a-good:Fixture Tool"});
    // Only what passed every check before loading was loaded.
    EXPECT_EQ(tools.Loaded(),
              (std::vector<std::string>{"a-good.qxtool", "b-wrong-answer.qxtool", "c-no-export.qxtool"}));

    // A folder others can write into: nothing in it is loaded.
    fs::permissions(tools.Folder(), fs::perms(0777));
    EXPECT_TRUE(CToolsLoader::ScanFolder(tools.Folder()).empty());
    fs::permissions(tools.Folder(), fs::perms(0755));
    // No folder, an empty name.
    EXPECT_TRUE(CToolsLoader::ScanFolder(tools.Path("missing")).empty());
    EXPECT_TRUE(CToolsLoader::ScanFolder("").empty());
}

TEST(ToolsLoader, StringsLongerThanTheLimitAreCutAtACharacter)
{
    ToolsFolder tools;
    tools.Add("long", QX_FIXTURE_TOOL4);
    const std::vector<TOOL_INFO> found = CToolsLoader::ScanFolder(tools.Folder());
    ASSERT_EQ(found.size(), 1u);
    // "XY" and Cyrillic letters of two bytes: 259 bytes would end inside a letter.
    EXPECT_EQ(found[0].strTitle.size(), 258u);
    EXPECT_EQ(found[0].strTitle.substr(0, 4), "XYЖ");
    EXPECT_EQ(found[0].strTitle.substr(256), "Ж");
    EXPECT_EQ(found[0].strParameter, std::string(259, 'p'));
}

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
