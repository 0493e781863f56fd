/*
 * Converts text between UTF-8, UTF-16 and Windows-1251. DecodeSequence does the reading of UTF-8
 * for the whole group: IsValidUtf8 stops at its first refusal, while DecodeUtf8 turns a refusal
 * into a replacement character, so the conversions built on it cannot fail. AppendUtf8 is the
 * writing side, used by the conversions that produce UTF-8. The functions share no changing state;
 * the caller's pos is the only cursor.
 */
#include "text/Utf8.h"

#include <cstdint>
#include <iterator>

namespace
{
constexpr char32_t kReplacement = 0xFFFD;

// Windows-1251 0x80-0xBF; 0xC0-0xFF are U+0410-U+044F in order.
constexpr char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Decodes the sequence at pos; false (pos unchanged) when it is ill-formed.
bool DecodeSequence(std::string_view text, size_t& pos, char32_t& code)
{
    const uint8_t b0 = static_cast<uint8_t>(text[pos]);
    size_t length;
    char32_t minimum;
    if (b0 < 0x80)
    {
        code = b0;
        pos++;
        return true;
    }
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall through to the refusal
    // below, as do stray continuation bytes and 0xF5-0xFF.
    if (b0 >= 0xC2 && b0 <= 0xDF)
    {
        length = 2;
        code = b0 & 0x1F;
        minimum = 0x80;
    }
    else if (b0 >= 0xE0 && b0 <= 0xEF)
    {
        length = 3;
        code = b0 & 0x0F;
        minimum = 0x800;
    }
    else if (b0 >= 0xF0 && b0 <= 0xF4)
    {
        length = 4;
        code = b0 & 0x07;
        minimum = 0x10000;
    }
    else
    {
        return false;
    }
    // Checked before the loop so that it never reads past the end of the text.
    if (text.size() - pos < length)
        return false;
    for (size_t i = 1; i < length; i++)
    {
        const uint8_t b = static_cast<uint8_t>(text[pos + i]);
        if ((b & 0xC0) != 0x80)
            return false;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC. code is
        // overwritten even if a later check fails, so it counts only when the result is true.
        code = (code << 6) | (b & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 gives 0, ED A0 80 gives 0xD800 and F4
    // 90 80 80 gives 0x110000.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    pos += length;
    return true;
}
} // namespace

char32_t DecodeUtf8(std::string_view text, size_t& pos)
{
    char32_t code;
    if (DecodeSequence(text, pos, code))
        return code;
    // Moving on even here keeps the callers' loops finite. A text cut off after E2 82 gives two
    // replacements, one for each byte.
    pos++;
    return kReplacement;
}

bool IsValidUtf8(std::string_view text)
{
    size_t pos = 0;
    char32_t code;
    while (pos < text.size())
    {
        if (!DecodeSequence(text, pos, code))
            return false;
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t code)
{
    // Done before the length is chosen, so the four-byte branch gets at most 0x10FFFF.
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        code = kReplacement;
    if (code < 0x80)
    {
        out += static_cast<char>(code);
    }
    else if (code < 0x800)
    {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // Enough for any input: no byte yields more than one unit, and four bytes yield two.
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size())
    {
        const char32_t code = DecodeUtf8(text, pos);
        if (code >= 0x10000)
        {
            // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D and lower ten 0x200 give D83D
            // DE00.
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
        else
        {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++)
    {
        char32_t code = text[i];
        // The length test must precede the look at text[i + 1]. An unpaired high surrogate
        // consumes only itself, so the next unit is still examined.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            i++;
        }
        AppendUtf8(out, code); // a lone surrogate comes out as U+FFFD
    }
    return out;
}

std::string Cp1251ToUtf8(std::string_view text)
{
    std::string out;
    // An estimate, not a limit: table characters such as U+20AC take three bytes.
    out.reserve(text.size() * 2);
    for (char c : text)
    {
        const uint8_t b = static_cast<uint8_t>(c);
        if (b < 0x80)
            out += c;
        else if (b < 0xC0)
            AppendUtf8(out, kCp1251High[b - 0x80]);
        else
            AppendUtf8(out, 0x0410 + (b - 0xC0));
    }
    return out;
}

std::string Utf8ToCp1251(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();)
    {
        const char32_t code = DecodeUtf8(text, pos);
        if (code < 0x80)
            out += static_cast<char>(code);
        else if (code >= 0x0410 && code <= 0x044F)
            out += static_cast<char>(0xC0 + (code - 0x0410));
        else
        {
            // Stays unless the table holds the character; U+20AC, at index 8, becomes 0x88.
            char byte = '?';
            for (size_t i = 0; i < std::size(kCp1251High); i++)
                if (kCp1251High[i] == code)
                    byte = static_cast<char>(0x80 + i);
            out += byte;
        }
    }
    return out;
}
