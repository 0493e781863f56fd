/*
 * Converts names between UTF-8, machine fields and PC file names, and picks Russian plural
 * endings. The functions keep no state; both ending functions index their table with
 * SelectPluralForm.
 */
#include "qxfs/ExplorerText.h"

#include "text/Utf8.h"

#include <cstring>

namespace
{
const char* const g_RecordEndings[3] = {"ь", "и", "ей"};
const char* const g_CountEndings[3] = {"", "а", "ов"};
} // namespace

namespace qxd
{
// One byte is stored per decoded character; a longer text is cut at width, and no terminating zero
// is added.
void StringToMachineBytes(const std::string& text, uint8_t* buffer, size_t width)
{
    size_t written = 0;
    size_t pos = 0;
    // Unlike the emulator's texts, a catalogue name keeps no TAB or line feed.
    while (written < width && pos < text.size())
        buffer[written++] = UnicodeToMachineChar(DecodeUtf8(text, pos));
    if (written < width)
        std::memset(buffer + written, ' ', width - written);
}

void ReplaceUnsafeChars(std::string& name)
{
    for (char& c : name)
    {
        // Without the unsigned cast, UTF-8 bytes from 0x80 up could count as negative and be
        // replaced as control characters.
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
    // Indexed by the last digit.
    static const int forms[10] = {2, 0, 1, 1, 1, 2, 2, 2, 2, 2};
    // Negating as unsigned keeps the lowest int64_t value defined.
    uint64_t n = count < 0 ? 0 - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
    uint64_t m = n % 100;
    // The teens break the last-digit rule: 111 leaves 11, so form 2, while 121 leaves 21 and gives
    // form 0.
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
