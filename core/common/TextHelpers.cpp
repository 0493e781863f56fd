/*
 * Turns numbers, times and error codes into text, reads numbers back, and scales bitmaps down. The
 * parsers share one way of skipping blanks and a sign, stop at the first character that does not
 * fit, and give 0 when they find no digits. Doubles are written and read with a decimal comma
 * whatever the locale is, because to_chars and from_chars ignore it. The functions keep no state
 * between calls.
 */
#include "common/TextHelpers.h"

#include "common/MessageBox.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Skips blanks and one sign; true for a minus.
bool SkipBlanksAndSign(std::string_view text, size_t& pos)
{
    while (pos < text.size() && IsBlank(text[pos]))
        pos++;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        return text[pos++] == '-';
    return false;
}
} // namespace

std::string FormatOctalWord(uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%06o", static_cast<unsigned>(value));
    return text;
}

uint16_t ParseOctalWord(std::string_view text)
{
    size_t pos = 0;
    const bool negative = SkipBlanksAndSign(text, pos);
    // Only the low 16 bits are kept, so the sum is taken modulo 2^16 and any length is fine.
    uint16_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '7')
        value = static_cast<uint16_t>((value << 3) | (text[pos++] - '0'));
    // A minus wraps within 16 bits: "-1" gives 0177777.
    return negative ? static_cast<uint16_t>(-value) : value;
}

std::string IntToString(int32_t value, int radix)
{
    if (radix < 2 || radix > 36)
        return {};
    // Only radix 10 shows a sign; in other radixes the bit pattern is printed, so -1 in radix 16
    // is "ffffffff".
    const bool negative = radix == 10 && value < 0;
    uint32_t magnitude = static_cast<uint32_t>(value);
    // Negating as unsigned also works for -2147483648, whose magnitude does not fit an int32_t.
    if (negative)
        magnitude = 0u - magnitude;
    char digits[40];
    size_t n = 0;
    // Digits come out lowest first and are reversed below; the body runs at least once, so 0 gives
    // "0".
    do
    {
        const uint32_t d = magnitude % static_cast<uint32_t>(radix);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        magnitude /= static_cast<uint32_t>(radix);
    } while (magnitude != 0);
    std::string text = negative ? "-" : "";
    while (n > 0)
        text += digits[--n];
    return text;
}

std::string FormatThousands(int64_t value)
{
    std::string text;
    // Each pass puts the lowest three digits in front: 1234567 gives " 567", then " 234 567", and
    // the remaining 1 is added last.
    while (value >= 1000)
    {
        char group[8];
        std::snprintf(group, sizeof(group), " %03d", static_cast<int>(value % 1000));
        text.insert(0, group);
        value /= 1000;
    }
    return std::to_string(value) + text;
}

std::string FormatPlayTime(int64_t milliseconds)
{
    char text[48];
    // Minutes do not roll over into hours: 3725000 ms gives "62:05".
    std::snprintf(text, sizeof(text), "%lld:%02d", static_cast<long long>(milliseconds / 60000),
                  static_cast<int>((milliseconds / 1000) % 60));
    return text;
}

int32_t ParseDecimalInt(std::string_view text)
{
    size_t pos = 0;
    const bool negative = SkipBlanksAndSign(text, pos);
    int64_t value = 0;
    // The limit is 2^31, the magnitude of the lowest int32_t, so "-2147483648" is read exactly
    // while a positive value of that size becomes 2147483647.
    constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    while (pos < text.size() && IsDigit(text[pos]))
    {
        value = value * 10 + (text[pos++] - '0');
        if (value > limit)
            value = limit; // saturates; stays far below the int64 range
    }
    if (negative)
        return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value == limit ? limit - 1 : value);
}

std::string FormatCommaExponent(double value)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific, 6);
    std::string text(buffer, result.ptr);
    const size_t point = text.find('.');
    if (point != std::string::npos)
        text[point] = ',';
    const size_t e = text.find('e');
    if (e != std::string::npos && e + 2 <= text.size())
    {
        // e, sign, digits: pad the digits to three
        const size_t digits = text.size() - (e + 2);
        // The digits start after the e and its sign: 1.5 is first "1.500000e+00" and ends as
        // "1,500000e+000".
        if (digits < 3)
            text.insert(e + 2, 3 - digits, '0');
    }
    return text;
}

double ParseCommaDouble(std::string_view text)
{
    size_t pos = 0;
    const bool negative = SkipBlanksAndSign(text, pos);
    std::string number;
    size_t mantissaDigits = 0;
    // Decimal position of the first significant digit, to tell overflow from underflow.
    int64_t magnitude = 0;
    bool significant = false;
    while (pos < text.size() && IsDigit(text[pos]))
    {
        if (text[pos] != '0')
            significant = true;
        // Leading zeros do not count: "0123" gives magnitude 3, while "0,001" is lowered to -2 by
        // the two zeros after the comma.
        if (significant)
            magnitude++;
        number += text[pos++];
        mantissaDigits++;
    }
    if (pos < text.size() && text[pos] == ',')
    {
        pos++;
        number += '.';
        while (pos < text.size() && IsDigit(text[pos]))
        {
            if (text[pos] != '0')
                significant = true;
            else if (!significant)
                magnitude--;
            number += text[pos++];
            mantissaDigits++;
        }
    }
    if (mantissaDigits == 0)
        return 0.0;
    int64_t exponent = 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E'))
    {
        size_t p = pos + 1;
        bool negativeExponent = false;
        if (p < text.size() && (text[p] == '+' || text[p] == '-'))
            negativeExponent = text[p++] == '-';
        // An e without digits after it is left out, so "2e" reads as 2.
        if (p < text.size() && IsDigit(text[p]))
        {
            while (p < text.size() && IsDigit(text[p]))
            {
                // Stops growing after at most seven digits, which is far beyond the range of a
                // double and keeps the sum with magnitude from overflowing.
                if (exponent < 1000000)
                    exponent = exponent * 10 + (text[p] - '0');
                p++;
            }
            if (negativeExponent)
                exponent = -exponent;
            number += 'e';
            number += std::to_string(exponent);
        }
    }
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars gives the same error for too large and too small and leaves value untouched, so
    // the decimal position decides: "1e400" has 1 + 400 and gives infinity, "0,001e-400" has -2 -
    // 400 and gives 0.
    if (result.ec == std::errc::result_out_of_range)
        value = significant && magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (result.ec != std::errc())
        value = 0.0;
    return negative ? -value : value;
}

// Each destination pixel is the average of its own block of source pixels, taken per colour
// channel. Blocks meet without gaps or overlap when shrinking: a width of 5 reduced to 2 gives
// blocks of 2 and 3 columns. Both bitmaps are packed rows without padding, and the top byte of
// each result is 0.
bool ShrinkBitmap(const uint32_t* source, int sourceWidth, int sourceHeight, uint32_t* destination,
                  int destinationWidth, int destinationHeight)
{
    if (!source || !destination || sourceWidth < 1 || sourceHeight < 1 || destinationWidth < 1 ||
        destinationHeight < 1)
        return false;
    // 64-bit copies keep the products of sizes and indexes below from overflowing an int.
    const int64_t ws = sourceWidth, hs = sourceHeight, wd = destinationWidth, hd = destinationHeight;
    int64_t y0 = 0;
    for (int64_t i = 0; i < hd; i++)
    {
        const int64_t y1 = (i + 1) * hs / hd;
        const int64_t rows = y1 > y0 ? y1 - y0 : 1;
        int64_t x0 = 0;
        for (int64_t j = 0; j < wd; j++)
        {
            const int64_t x1 = (j + 1) * ws / wd;
            // At least one column is taken, so the divisor is never 0; widening 2 columns to 4
            // uses source columns 0, 0, 1, 1.
            const int64_t columns = x1 > x0 ? x1 - x0 : 1;
            uint64_t blue = 0, green = 0, red = 0;
            for (int64_t y = y0; y < y0 + rows; y++)
            {
                const uint32_t* row = source + y * ws;
                for (int64_t x = x0; x < x0 + columns; x++)
                {
                    blue += row[x] & 0xFF;
                    green += (row[x] >> 8) & 0xFF;
                    red += (row[x] >> 16) & 0xFF;
                }
            }
            const uint64_t count = static_cast<uint64_t>(rows * columns);
            destination[i * wd + j] =
                static_cast<uint32_t>((red / count) << 16 | (green / count) << 8 | (blue / count));
            x0 = x1;
        }
        y0 = y1;
    }
    return true;
}

std::string LastErrorText(int error)
{
    return "TabQX11M failed with error " + std::to_string(error) + ": " +
           std::error_code(error, std::generic_category()).message();
}

void ShowLastErrorBox(int error)
{
    QxMessageBox(LastErrorText(error), MB_OK);
}

void ShowLastErrorBox()
{
    // errno is copied into the argument before building the text or showing the box can change it.
    ShowLastErrorBox(errno);
}
