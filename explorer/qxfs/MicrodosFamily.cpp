/*
 * Decodes names and lengths from raw catalogue records, and compares or fills in their name bytes.
 */
#include "MicrodosFamily.h"

#include "ExplorerText.h"

using namespace qxd;

namespace microdos
{
std::string FileName(const uint8_t* rec)
{
    std::string text = TrimBlanks(MachineNameToString(rec + kNameOffset, kNameSize));
    // The last dot separates the extension; with nothing after it, the dot is dropped too.
    size_t dot = text.rfind('.');
    if (dot == std::string::npos)
        return text;
    std::string before = TrimBlanks(text.substr(0, dot));
    std::string after = text.substr(dot + 1);
    return after.empty() ? before : before + "." + after;
}

std::string DirectoryName(const uint8_t* rec)
{
    return TrimBlanks(MachineNameToString(rec + kNameOffset + 1, kNameSize - 1));
}

void NameBadRecord(uint8_t* rec)
{
    if (TrimBlanks(MachineNameToString(rec + kNameOffset, kNameSize)).empty())
    {
        rec[kNameOffset] = 'B';
        rec[kNameOffset + 1] = 'A';
        rec[kNameOffset + 2] = 'D';
    }
}

int64_t FileLength(const uint8_t* rec)
{
    int64_t blocks = Blocks(rec);
    int64_t length = blocks / 128 * 65536 + LengthWord(rec);
    // A 65100-byte file takes 128 blocks: 65536 + 65100 = 130636 exceeds 128 x 512 = 65536, so
    // 65536 comes off and 65100 remains.
    if (length >= 65536 && length > blocks * 512)
        length -= 65536;
    return length;
}

bool NamesEqual(const uint8_t* a, const uint8_t* b)
{
    for (size_t i = 0; i < kNameSize; i++)
    {
        if (a[kNameOffset + i] != b[kNameOffset + i])
            return false;
        // Both names end here, so leftover bytes behind the 0 do not count.
        if (a[kNameOffset + i] == 0)
            return true;
    }
    return true;
}
} // namespace microdos
