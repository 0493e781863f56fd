#pragma once
// The hand-shake between the emulator's Tools menu and a tool program. A tool is an
// executable with a small shared library beside it, named like the program plus
// ".qxtool": the emulator loads the library only to ask it two things, its menu title
// and its parameter string, and starts the program itself as a separate process.
// Both sides take the values and declarations from here.
#include <cstdint>

// The emulator writes the request into the first integer; a tool replaces it by the answer.
inline constexpr int32_t QX_TOOLS_REQUEST = 0x51585430;
inline constexpr int32_t QX_TOOLS_ANSWER = 0x51585431;
// Characters of a title or parameter string, the terminating zero included.
inline constexpr int32_t QX_TOOLS_STRING_LIMIT = 260;
inline constexpr const char* QX_TOOLS_SUFFIX = ".qxtool";
inline constexpr const char* QX_TOOLS_PARAM_EXPORT = "GetToolsParam";
inline constexpr const char* QX_TOOLS_STRING_EXPORT = "GetToolsString";

#define QX_TOOLS_EXPORT __attribute__((visibility("default")))

extern "C"
{
    // With the request in *pHandshake: writes the answer there and the string ids of the
    // menu title and the parameter string, returns 0 or more. Otherwise writes nothing
    // and returns a negative value.
    QX_TOOLS_EXPORT int32_t GetToolsParam(int32_t* pHandshake, int32_t* pTitleId, int32_t* pParamId);
    // The tool's string of that id, UTF-8, into a buffer of nSize bytes (cut to fit, always
    // ending in a zero); the bytes written without the zero, or -1 for an unknown id.
    QX_TOOLS_EXPORT int32_t GetToolsString(int32_t id, char* pBuffer, int32_t nSize);
}

using QX_GET_TOOLS_PARAM = decltype(&GetToolsParam);
using QX_GET_TOOLS_STRING = decltype(&GetToolsString);
