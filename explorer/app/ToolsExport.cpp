// The explorer's answer to the emulator's Tools menu, built as the small library
// "qxde.qxtool" beside the program: no Qt, nothing but the two strings it names.
#include "platform/ToolsHandshake.h"
#include "qxfs/ExplorerStrings.h"

#include <algorithm>
#include <cstring>

extern "C" int32_t GetToolsParam(int32_t* pHandshake, int32_t* pTitleId, int32_t* pParamId)
{
    if (!pHandshake || !pTitleId || !pParamId || *pHandshake != QX_TOOLS_REQUEST)
        return -1;
    *pHandshake = QX_TOOLS_ANSWER;
    *pTitleId = IDS_QXD_TOOL_TITLE;
    *pParamId = IDS_QXD_TOOL_PARAM;
    return 0;
}

extern "C" int32_t GetToolsString(int32_t id, char* pBuffer, int32_t nSize)
{
    // Only the strings the hand-shake names are the tool's to give.
    if (id != IDS_QXD_TOOL_TITLE && id != IDS_QXD_TOOL_PARAM)
        return -1;
    if (!pBuffer || nSize <= 0)
        return -1;
    const std::string& text = LoadQxdString(id);
    const size_t count = std::min(text.size(), static_cast<size_t>(nSize - 1));
    std::memcpy(pBuffer, text.data(), count);
    pBuffer[count] = '\0';
    return static_cast<int32_t>(count);
}
