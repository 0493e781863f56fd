// A tool library for the Tools-menu tests, built in several forms (FIXTURE_TOOL_FORM):
// 1 answers the hand-shake with a title and the parameter string "", 2 answers with a
// wrong value, 3 exports nothing of the hand-shake, 4 answers with strings far longer
// than the limit, 5 never answers, 6 crashes when asked. Every form notes its loading
// in the file QX_FIXTURE_TOOL_LOG names: one line with the number of the file it was
// loaded from.
#include "platform/ToolsHandshake.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
__attribute__((constructor)) void NoteLoading()
{
    const char* log = std::getenv("QX_FIXTURE_TOOL_LOG");
    Dl_info info;
    struct stat st;
    if (!log || !dladdr(reinterpret_cast<void*>(&NoteLoading), &info) || ::stat(info.dli_fname, &st) != 0)
        return;
    if (std::FILE* f = std::fopen(log, "a"))
    {
        std::fprintf(f, "%llu\n", static_cast<unsigned long long>(st.st_ino));
        std::fclose(f);
    }
}

[[maybe_unused]] std::string Text(int32_t id)
{
    if (FIXTURE_TOOL_FORM == 4)
    {
        std::string cyrillic;
        for (int i = 0; i < 400; i++)
            cyrillic += "Ж"; // two bytes each: the limit cuts one in two
        return id == 1 ? "XY" + cyrillic : std::string(1000, 'p');
    }
    return id == 1 ? "Fixture Tool" : "\"\"";
}
} // namespace

#if FIXTURE_TOOL_FORM != 3
extern "C" int32_t GetToolsParam(int32_t* pHandshake, int32_t* pTitleId, int32_t* pParamId)
{
    if (*pHandshake != QX_TOOLS_REQUEST)
        return -1;
    if (FIXTURE_TOOL_FORM == 5)
        for (;;)
            ::pause();
    if (FIXTURE_TOOL_FORM == 6)
        *static_cast<volatile int32_t*>(nullptr) = 0;
    *pHandshake = FIXTURE_TOOL_FORM == 2 ? QX_TOOLS_ANSWER + 1 : QX_TOOLS_ANSWER;
    *pTitleId = 1;
    *pParamId = 2;
    return 0;
}

extern "C" int32_t GetToolsString(int32_t id, char* pBuffer, int32_t nSize)
{
    // Form 4 fills the whole buffer and ends it in a zero, as asked; nothing more.
    const std::string text = Text(id);
    const size_t count = std::min(text.size(), static_cast<size_t>(nSize - 1));
    std::memcpy(pBuffer, text.data(), count);
    pBuffer[count] = '\0';
    return static_cast<int32_t>(count);
}
#else
extern "C" QX_TOOLS_EXPORT int32_t SomethingElse()
{
    return 0;
}
#endif
