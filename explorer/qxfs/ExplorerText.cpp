#include "qxfs/ExplorerText.h"

#include <cstring>

namespace
{
// Codes 0200-0377 of the machine character set.
const char16_t g_MachineCharTable[128] = {
    // 0200, 0220: blanks
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    0x0020,
    // 0240: pseudographics and symbols
    0x00B6,
    0x2534,
    0x2665,
    0x2510,
    0x2561,
    0x251C,
    0x2514,
    0x2550,
    0x2564,
    0x2660,
    0x250C,
    0x252C,
    0x2568,
    0x2193,
    0x253C,
    0x2551,
    // 0260
    0x2524,
    0x2190,
    0x256C,
    0x2191,
    0x2663,
    0x2500,
    0x256B,
    0x2502,
    0x2666,
    0x2518,
    0x256A,
    0x2565,
    0x2567,
    0x255E,
    0x2192,
    0x2593,
    // 0300: KOI-8 lower case
    0x044E,
    0x0430,
    0x0431,
    0x0446,
    0x0434,
    0x0435,
    0x0444,
    0x0433,
    0x0445,
    0x0438,
    0x0439,
    0x043A,
    0x043B,
    0x043C,
    0x043D,
    0x043E,
    // 0320
    0x043F,
    0x044F,
    0x0440,
    0x0441,
    0x0442,
    0x0443,
    0x0436,
    0x0432,
    0x044C,
    0x044B,
    0x0437,
    0x0448,
    0x044D,
    0x0449,
    0x0447,
    0x044A,
    // 0340: KOI-8 upper case
    0x042E,
    0x0410,
    0x0411,
    0x0426,
    0x0414,
    0x0415,
    0x0424,
    0x0413,
    0x0425,
    0x0418,
    0x0419,
    0x041A,
    0x041B,
    0x041C,
    0x041D,
    0x041E,
    // 0360
    0x041F,
    0x042F,
    0x0420,
    0x0421,
    0x0422,
    0x0423,
    0x0416,
    0x0412,
    0x042C,
    0x042B,
    0x0417,
    0x0428,
    0x042D,
    0x0429,
    0x0427,
    0x042A,
};

const char* const g_RecordEndings[3] = {"ь", "и", "ей"};
const char* const g_CountEndings[3] = {"", "а", "ов"};
} // namespace

namespace qxd
{
char16_t MachineCharToUnicode(uint8_t ch)
{
    if (ch == 0)
        return 0;
    if (ch < 32)
        return u' ';
    if (ch < 127)
        return ch;
    if (ch == 127)
        return 0x25A0;
    return g_MachineCharTable[ch - 128];
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t DecodeUtf8(const std::string& text, size_t& pos)
{
    const auto byteAt = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t b = byteAt(pos++);
    if (b < 0x80)
        return b;
    int extra = 0;
    char32_t cp = 0;
    if ((b & 0xE0) == 0xC0)
    {
        extra = 1;
        cp = b & 0x1F;
    }
    else if ((b & 0xF0) == 0xE0)
    {
        extra = 2;
        cp = b & 0x0F;
    }
    else if ((b & 0xF8) == 0xF0)
    {
        extra = 3;
        cp = b & 0x07;
    }
    else
        return 0xFFFD;
    for (int i = 0; i < extra; i++)
    {
        if (pos >= text.size() || (byteAt(pos) & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (byteAt(pos++) & 0x3F);
    }
    return cp;
}

std::string MachineNameToString(const uint8_t* bytes, size_t count)
{
    std::string result;
    for (size_t i = 0; i < count && bytes[i] != 0; i++)
        AppendUtf8(result, MachineCharToUnicode(bytes[i]));
    return result;
}

void StringToMachineBytes(const std::string& text, uint8_t* buffer, size_t width)
{
    size_t written = 0;
    size_t pos = 0;
    while (written < width && pos < text.size())
    {
        char32_t cp = DecodeUtf8(text, pos);
        uint8_t code = ' ';
        if (cp < 32)
            code = ' ';
        else if (cp < 127)
            code = static_cast<uint8_t>(cp);
        else if (cp == 0x25A0)
            code = 127;
        else
        {
            for (int i = 0; i < 128; i++)
                if (g_MachineCharTable[i] == cp)
                {
                    code = static_cast<uint8_t>(128 + i);
                    break;
                }
        }
        buffer[written++] = code;
    }
    if (written < width)
        std::memset(buffer + written, ' ', width - written);
}

void ReplaceUnsafeChars(std::string& name)
{
    for (char& c : name)
    {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || c == '>' || c == '<' || c == ':' || c == '|' || c == '?' || c == '*')
            c = '_';
    }
}

void MakeHostFileName(std::string& name)
{
    ReplaceUnsafeChars(name);
    for (char& c : name)
        if (c == '/' || c == '\\')
            c = '.';
}

int SelectPluralForm(int64_t count)
{
    static const int forms[10] = {2, 0, 1, 1, 1, 2, 2, 2, 2, 2};
    uint64_t n = count < 0 ? 0 - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
    uint64_t m = n % 100;
    if (m >= 10 && m <= 19)
        return 2;
    return forms[m % 10];
}

const char* RecordPluralEnding(int64_t count)
{
    return g_RecordEndings[SelectPluralForm(count)];
}

const char* CountPluralEnding(int64_t count)
{
    return g_CountEndings[SelectPluralForm(count)];
}

std::string TrimBlanks(const std::string& text)
{
    size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos)
        return std::string();
    size_t e = text.find_last_not_of(' ');
    return text.substr(b, e - b + 1);
}

std::string AsciiUpper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 0x20);
    return text;
}
} // namespace qxd
