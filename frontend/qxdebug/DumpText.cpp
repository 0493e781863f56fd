/*
 * Turns the low byte of a PSW into a six-character text and back, and memory words into the
 * characters shown beside them. The formatter ignores bits 8-15 and the parser leaves them 0, so a
 * caller that stores a parsed PSW must merge the old high byte back in. Row text is joined from
 * word texts, and those from single bytes.
 */
#include "qxdebug/DumpText.h"

#include "common/TextHelpers.h"
#include "text/MachineCharset.h"
#include "text/Utf8.h"

#include <cctype>

std::string FormatPSW(uint16_t psw)
{
    std::string text(6, ' ');
    text[0] = static_cast<char>('0' + ((psw >> 5) & 7));
    const char flags[] = "TNZVC";
    // Flag i belongs to bit 4 - i, so T tests 020 and C tests 1.
    for (int i = 0; i < 5; i++)
        if (psw & (1 << (4 - i)))
            text[1 + i] = flags[i];
    return text;
}

uint16_t ParsePSW(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    uint16_t psw = 0;
    if (text.empty())
        return psw;
    // Only the first character after trimming can be the priority: "5N" gives 0240 | 010 = 0250,
    // but "N5" gives just 010.
    if (text[0] >= '0' && text[0] <= '7')
        psw = static_cast<uint16_t>((text[0] - '0') << 5);
    for (char ch : text)
        switch (std::toupper(static_cast<unsigned char>(ch)))
        {
        case 'C':
            psw |= 1;
            break;
        case 'V':
            psw |= 2;
            break;
        case 'Z':
            psw |= 4;
            break;
        case 'N':
            psw |= 010;
            break;
        case 'T':
            psw |= 020;
            break;
        default:
            break;
        }
    return psw;
}

namespace
{
void AppendDumpByte(std::string& out, uint8_t b)
{
    if (b < 32)
        out += ' ';
    else
        AppendUtf8(out, MachineCharToUnicode(b));
}
} // namespace

std::string DumpWordCharacters(uint16_t word)
{
    std::string text;
    AppendDumpByte(text, static_cast<uint8_t>(word));
    AppendDumpByte(text, static_cast<uint8_t>(word >> 8));
    return text;
}

std::string DumpRowCharacters(const uint16_t words[4])
{
    std::string text;
    for (int i = 0; i < 4; i++)
        text += DumpWordCharacters(words[i]);
    return text;
}
