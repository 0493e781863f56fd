/*
 * Checks the charset, number, UTF-8, bitmap and error box helpers against tables of inputs and
 * expected results. The charset tables are also compared with Python's codecs, so a mistake made
 * both in a table and in its expected text would still show. Two small functions turn converter
 * output into strings that gtest can compare and print. The process locale and LOCPATH are global
 * state: the two locale tests save the locale, switch it and put it back before they end. A Python
 * script that cannot run fails its test, while a missing decimal comma locale only skips one.
 */
#include "common/TextHelpers.h"
#include "SettingsTestSupport.h"
#include "support/OutsideTools.h"
#include "support/RecordingMessageBoxHost.h"
#include "support/TempFolder.h"
#include "text/MachineCharset.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>

using namespace qxtest;

namespace
{
// AppendUtf8 adds to what the string already holds, so starting from an empty one gives the bytes
// of this character alone.
std::string Utf8Of(char16_t c)
{
    std::string s;
    AppendUtf8(s, c);
    return s;
}

// The buffer starts out filled with 0x55, the letter U, so a byte that StringToMachineBytes leaves
// unwritten shows up in the comparison instead of passing for a blank or a zero.
std::string MachineBytes(const std::string& text, size_t n)
{
    std::string out(n, '\x55');
    StringToMachineBytes(text, reinterpret_cast<uint8_t*>(out.data()), n);
    return out;
}
} // namespace

// Covers both sides of each range border: control codes and 0200-0237 show as a blank, 127 as a
// black square, and the letters run from 0300 (small yu) to 0377 (capital hard sign). Code 0 stays
// U+0000 and is not a blank.
TEST(MachineCharset, ShowsTheEdgeCodes)
{
    EXPECT_EQ(MachineCharToUnicode(0), 0);
    EXPECT_EQ(MachineCharToUnicode(7), u' ');
    EXPECT_EQ(MachineCharToUnicode('A'), u'A');
    EXPECT_EQ(MachineCharToUnicode(127), 0x25A0);
    EXPECT_EQ(MachineCharToUnicode(0200), u' ');
    EXPECT_EQ(MachineCharToUnicode(0237), u' ');
    EXPECT_EQ(MachineCharToUnicode(0300), 0x044E);
    EXPECT_EQ(MachineCharToUnicode(0377), 0x042A);
}

TEST(MachineCharset, HighHalfShowsTheMachineGlyphsAndKoi8Letters)
{
    // The glyphs as the machine's documentation lists them, code 0240 onwards.
    const std::string expected = "¶┴♥┐╡├└═╤♠┌┬╨↓┼║┤←╬↑♣─╫│♦┘╪╥╧╞→▓"
                                 "юабцдефгхийклмнопярстужвьызшэщчъ"
                                 "ЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧЪ";
    std::string shown;
    // The counter is an int because a uint8_t would wrap from 0377 to 0 and the loop would never
    // end. It makes 96 steps, one for each of the 3 times 32 expected characters.
    for (int code = 0240; code <= 0377; code++)
        shown += Utf8Of(MachineCharToUnicode(static_cast<uint8_t>(code)));
    EXPECT_EQ(shown, expected);
}

TEST(MachineCharset, EveryShownCharacterConvertsBackToItsCode)
{
    // Starts at 1 because code 0 shows as U+0000, which fits neither the blank case nor the rule
    // tested here.
    for (int code = 1; code < 256; code++)
    {
        const std::string text = Utf8Of(MachineCharToUnicode(static_cast<uint8_t>(code)));
        // No expected result is 0, so a conversion that writes nothing fails the comparison.
        uint8_t back = 0;
        StringToMachineBytes(text, &back, 1);
        // 1-31 and 0200-0237 show as a blank, and a blank is 32.
        const bool blank = code < 32 || (code >= 0200 && code < 0240);
        EXPECT_EQ(back, blank ? 32 : code) << "code " << code;
    }
}

// The count is in machine bytes, not UTF-8 bytes: the two-byte capital yu fills one place, 0340.
// Short text is padded with blanks, long text is cut, and no terminating zero is added. Tab and
// newline pass through, but a carriage return becomes a blank.
TEST(MachineCharset, StringToMachineBytesWritesExactlyN)
{
    EXPECT_EQ(MachineBytes("Ю", 1), "\340");
    EXPECT_EQ(MachineBytes("é", 1), " ");
    EXPECT_EQ(MachineBytes("\t\n\r", 3), "\t\n ");
    EXPECT_EQ(MachineBytes("HELLO", 8), "HELLO   ");
    EXPECT_EQ(MachineBytes("LONGER TEXT", 6), "LONGER");
    // The raw byte 0x7F is not taken as machine code 127; only the black square converts to it.
    EXPECT_EQ(MachineBytes("\x7F■", 2), " \x7F");
    EXPECT_EQ(MachineBytes("\xFF\xFEok", 4), "  ok"); // ill-formed UTF-8: one blank per bad byte
    EXPECT_EQ(MachineBytes("😀", 2), "  ");            // outside the machine's set
    EXPECT_EQ(MachineBytes("", 3), "   ");
    // With a count of 0 nothing may be written, so a null target has to be accepted. The check is
    // simply that the call returns.
    StringToMachineBytes("ignored", nullptr, 0);
}

TEST(MachineCharset, MachineNameStopsAtZeroOrSixteenBytes)
{
    // The array has 17 letters so that the Q proves the default limit of 16: the name has no zero
    // to stop at.
    const uint8_t full[17] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I',
                              'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q'};
    EXPECT_EQ(MachineNameToString(full), "ABCDEFGHIJKLMNOP");
    const uint8_t cut[5] = {'A', 'B', 0, 'C', 'D'};
    EXPECT_EQ(MachineNameToString(cut, 5), "AB");
    const uint8_t cyrillic[3] = {0341, 0342, 7};
    EXPECT_EQ(MachineNameToString(cyrillic, 3), "АБ ");
}

// The conversion swaps case halves: capitals at 0xC0-0xDF in Windows-1251 land in 0xE0-0xFF, and
// small letters go the other way. The letter yo, at 0xA8 and 0xB8, lies below 0xC0 and is left as
// it is.
TEST(MachineCharset, Cp1251LettersBecomeKoi8AndOtherBytesStay)
{
    const std::pair<uint8_t, uint8_t> cases[] = {{0xC0, 0xE1}, {0xDF, 0xF1}, {0xE0, 0xC1}, {0xFF, 0xD1},
                                                 {0xA8, 0xA8}, {0xB8, 0xB8}, {'\t', '\t'}, {'\n', '\n'}};
    for (auto [in, out] : cases)
    {
        // The function changes its argument in place, so it gets a copy and the input remains for
        // the failure message.
        uint8_t b = in;
        Cp1251ToKoi8(b);
        EXPECT_EQ(b, out) << int(in);
    }
    for (int code = 0; code < 0xC0; code++)
    {
        uint8_t b = static_cast<uint8_t>(code);
        Cp1251ToKoi8(b);
        EXPECT_EQ(b, code);
    }
}

// Parsing skips leading blanks, takes a sign, stops at the first character that is not an octal
// digit and keeps the low 16 bits. So 200000 octal, which is 65536, gives 0, -1 gives 0xFFFF, and
// the very long number gives 1 from its last digits.
TEST(OctalText, FormatsAndParsesWords)
{
    EXPECT_EQ(FormatOctalWord(0xFFFF), "177777");
    EXPECT_EQ(FormatOctalWord(8), "000010");
    EXPECT_EQ(FormatOctalWord(0), "000000");

    const std::pair<const char*, uint16_t> cases[] = {
        {"177777", 0xFFFF},
        {"200000", 0},
        {"9", 0},
        {"", 0},
        {"  0177716", 0177716},
        {"17x", 017},
        {"+7", 7},
        {"-1", 0xFFFF},
        {"-", 0},
        {"12 34", 012},
        {"x17", 0},
        {"0x1F", 0},
        {"1777770000000000000000000000000000000000000000000000001", 1},
    };
    for (auto [text, value] : cases)
        EXPECT_EQ(ParseOctalWord(text), value) << text;
}

// Only radix 10 shows a minus sign; in radix 16, -1 appears as its 32-bit pattern. A radix outside
// 2 to 36 gives an empty string.
TEST(NumberText, IntToStringInEveryRadix)
{
    const std::tuple<int32_t, int, const char*> cases[] = {
        {0, 10, "0"},
        {255, 16, "ff"},
        {-1, 10, "-1"},
        {-1, 16, "ffffffff"},
        {INT_MIN, 10, "-2147483648"},
        {INT_MAX, 36, "zik0zj"},
        {5, 2, "101"},
        {5, 1, ""},
        {5, 37, ""},
    };
    for (auto [value, radix, text] : cases)
        EXPECT_EQ(IntToString(value, radix), text) << value << " radix " << radix;
}

// Negative numbers are not grouped, so -1005 keeps its digits together. Play time drops the
// fraction of a second and never turns minutes into hours: 61500 ms is 61 s, shown as 1:01, and an
// hour is 60:00.
TEST(NumberText, ThousandsAndPlayTime)
{
    const std::pair<int64_t, const char*> thousands[] = {
        {1005, "1 005"}, {1234567, "1 234 567"}, {999, "999"}, {1000000, "1 000 000"}, {0, "0"},
        {-5, "-5"},      {-1005, "-1005"},
    };
    for (auto [value, text] : thousands)
        EXPECT_EQ(FormatThousands(value), text);

    const std::pair<int64_t, const char*> times[] = {
        {61500, "1:01"}, {3599999, "59:59"}, {3600000, "60:00"}, {0, "0:00"}, {999, "0:00"}};
    for (auto [ms, text] : times)
        EXPECT_EQ(FormatPlayTime(ms), text);
}

// Values beyond 32 bits stop at the nearest limit instead of wrapping, so 2147483648 gives
// INT_MAX. Parsing ends at the first character after the digits, and text without a number gives
// 0.
TEST(NumberText, DecimalIntegersSaturate)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"42", 42},
        {"  -17abc", -17},
        {"+5", 5},
        {"abc", 0},
        {"", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
        {"30%", 30},
    };
    for (auto [text, value] : cases)
        EXPECT_EQ(ParseDecimalInt(text), value) << text;
}

// The settings file holds "CPU speed" with a decimal comma whatever the process
// locale is; format and parse must give the same under every locale there is.
TEST(NumberText, CommaExponentIsTheSameUnderEveryLocale)
{
    // Copied into a string because later setlocale calls may overwrite the text behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    int tried = 0;
    for (const char* locale : {"C", "C.UTF-8", "ru_RU.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"})
    {
        // A locale that is not installed is passed over. The C locale always exists, so at least
        // one round must run, which the count after the loop confirms.
        if (!std::setlocale(LC_ALL, locale))
            continue;
        tried++;
        SCOPED_TRACE(locale);
        EXPECT_EQ(FormatCommaExponent(1.0), "1,000000e+000");
        EXPECT_EQ(FormatCommaExponent(1.5), "1,500000e+000");
        EXPECT_EQ(FormatCommaExponent(0.0), "0,000000e+000");
        EXPECT_EQ(FormatCommaExponent(-0.0025), "-2,500000e-003");
        EXPECT_EQ(FormatCommaExponent(123456.7), "1,234567e+005");
        EXPECT_EQ(FormatCommaExponent(1e300), "1,000000e+300");

        // A point is not a separator, so "1.5" ends after the 1. An exponent mark without digits
        // is ignored, too small a value becomes 0, and "nan" is not accepted as a number.
        const std::pair<const char*, double> cases[] = {
            {"1,000000e+000", 1.0},
            {"1,5", 1.5},
            {"1.5", 1.0},
            {" -2,5e-3", -0.0025},
            {",5", 0.5},
            {"5e", 5.0},
            {"5e+", 5.0},
            {"abc", 0.0},
            {"", 0.0},
            {",", 0.0},
            {"1e-999", 0.0},
            {"2,75E1x", 27.5},
            {"nan", 0.0},
            {"0,000000000000000000000000000000000000001e-400", 0.0},
        };
        for (auto [text, value] : cases)
            EXPECT_EQ(ParseCommaDouble(text), value) << text;
        EXPECT_EQ(ParseCommaDouble("1e999"), HUGE_VAL);
        EXPECT_EQ(ParseCommaDouble("-1e999"), -HUGE_VAL);
        // The value is exactly 1,234567e-001, which fits the six decimals written, so the round
        // trip loses nothing.
        EXPECT_EQ(ParseCommaDouble(FormatCommaExponent(0.1234567)), 0.1234567);
    }
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_GE(tried, 1);
}

// Target column c averages source columns floor(c*ws/wd) up to, but not including,
// floor((c+1)*ws/wd), and rows work alike. Averages are cut, not rounded: blue 0 and 1 give 0, and
// green 254 and 255 give 254.
TEST(ShrinkBitmapTest, ScreenToPreviewAveragesItsBlocks)
{
    // Blue = x (mod 256), green = y, red constant, alpha set: alpha must not come out.
    constexpr int ws = 512, hs = 256, wd = 200, hd = 200;
    std::vector<uint32_t> source(ws * hs);
    for (int y = 0; y < hs; y++)
        for (int x = 0; x < ws; x++)
            source[y * ws + x] = 0xFF000000u | 0x40u << 16 | uint32_t(y) << 8 | uint32_t(x & 0xFF);
    // The filler differs from the expected pixels, so a pixel that was never written is noticed.
    std::vector<uint32_t> preview(wd * hd, 0xDEADBEEF);
    ASSERT_TRUE(ShrinkBitmap(source.data(), ws, hs, preview.data(), wd, hd));
    // Row 0 covers source row 0; column 0 source columns 0-1: blue (0+1)/2.
    EXPECT_EQ(preview[0], 0x00400000u);
    // Column 1 covers columns 2-4 (floor(2*512/200) = 5): blue 3.
    EXPECT_EQ(preview[1], 0x00400003u);
    // Row 199 covers rows 254-255 (green 254), column 199 columns 509-511 (blue 253-255).
    EXPECT_EQ(preview[199 * wd + 199], 0x0040FEFEu);
    // Row 100 covers rows 128-129 (floor(101*256/200) = 129, previous end 128): green 128.
    EXPECT_EQ((preview[100 * wd] >> 8) & 0xFF, 128u);
}

TEST(ShrinkBitmapTest, UniformStaysUniformAndEnlargingStaysInBounds)
{
    std::vector<uint32_t> uniform(37 * 19, 0xAA123456);
    std::vector<uint32_t> small(5 * 3);
    ASSERT_TRUE(ShrinkBitmap(uniform.data(), 37, 19, small.data(), 5, 3));
    for (uint32_t p : small)
        EXPECT_EQ(p, 0x00123456u);

    // Enlarging: blocks of no rows or columns take their corner pixel.
    const uint32_t tiny[2 * 2] = {0x000001, 0x000002, 0x000003, 0x000004};
    std::vector<uint32_t> big(5 * 3);
    ASSERT_TRUE(ShrinkBitmap(tiny, 2, 2, big.data(), 5, 3));
    // Target columns 0-4 start at source column floor(c*2/5) = 0, 0, 0, 1, 1 and rows 0-2 at
    // floor(r*2/3) = 0, 0, 1. Hence the first source row appears twice and the second once.
    const uint32_t expected[5 * 3] = {1, 1, 1, 2, 2, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4};
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(big[i], expected[i]) << i;

    EXPECT_FALSE(ShrinkBitmap(nullptr, 2, 2, big.data(), 5, 3));
    EXPECT_FALSE(ShrinkBitmap(tiny, 0, 2, big.data(), 5, 3));
    EXPECT_FALSE(ShrinkBitmap(tiny, 2, 2, big.data(), 5, -1));
}

TEST(LastErrorBox, ShowsTheSystemTextWithOnlyOk)
{
    EXPECT_EQ(LastErrorText(ENOENT), "TabQX11M failed with error 2: " + std::string(std::strerror(ENOENT)));
    CRecordingMessageBoxHost host;
    // Set after the host is built and directly before the call, so that no other library call can
    // change errno in between.
    errno = EACCES;
    ShowLastErrorBox();
    ASSERT_EQ(host.m_texts.size(), 1u);
    EXPECT_EQ(host.m_texts[0], LastErrorText(EACCES));
    EXPECT_EQ(host.m_flags[0], unsigned(MB_OK));
}

TEST(Utf8Text, ValidatesAndConverts)
{
    // The rejected texts are an overlong zero, an encoded surrogate, a value above U+10FFFF, a cut
    // sequence and a byte that UTF-8 never uses. The last entry is U+FFFD itself, which is valid
    // even though it also stands for errors.
    const std::pair<const char*, bool> cases[] = {
        {"plain", true},         {"Привет ¶■😀", true},        {"\xC0\x80", false},
        {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false}, {"\xE2\x82", false},
        {"\xFF", false},         {"\xEF\xBF\xBD", true},
    };
    for (auto [text, valid] : cases)
        EXPECT_EQ(IsValidUtf8(text), valid) << text;

    const std::string mixed = "Aю😀";
    EXPECT_EQ(Utf8ToUtf16(mixed), std::u16string(u"Aю😀"));
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(mixed)), mixed);
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    // The literal is split because the A would otherwise be read as another digit of the hex
    // escape.
    EXPECT_EQ(Utf8ToUtf16("\xFF"
                          "A"),
              std::u16string(u"\uFFFDA"));
    // Byte 0x98 has no character in Windows-1251 and comes out as U+0098, so no byte is lost.
    EXPECT_EQ(Cp1251ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xB8\x98"), "Привет Ёё\xC2\x98");
}

// Python's codecs judge the tables: KOI8-R for the machine's letters 0300-0377,
// Windows-1251 then KOI8-R for the letter conversion, Windows-1251 for the fallback
// decoder of the settings reader.
TEST(CharsetOracle, TablesAgreeWithPythonCodecs)
{
    CTempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    // Each printed line holds a kind, a byte and the expected number. 0x98 is left out because
    // Python's cp1251 codec raises an error on it.
    const std::string script = "for b in range(0xC0, 0x100):\n"
                               "    print('K', b, ord(bytes([b]).decode('koi8_r')))\n"
                               "    print('C', b, bytes([b]).decode('cp1251').encode('koi8_r')[0])\n"
                               "for b in range(0x80, 0x100):\n"
                               "    if b != 0x98:\n"
                               "        print('W', b, ord(bytes([b]).decode('cp1251')))\n";
    const TOOL_RESULT python = RunPython(folder, script);
    ASSERT_TRUE(python.Ok()) << python.output;
    const std::string& output = python.output;
    int checked = 0;
    for (const std::string& line : SplitLines(output))
    {
        char kind = 0;
        int byte = 0;
        long value = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%c %d %ld", &kind, &byte, &value), 3) << line;
        if (kind == 'K')
        {
            EXPECT_EQ(MachineCharToUnicode(static_cast<uint8_t>(byte)), value) << "machine code " << byte;
        }
        else if (kind == 'C')
        {
            uint8_t b = static_cast<uint8_t>(byte);
            Cp1251ToKoi8(b);
            EXPECT_EQ(b, value) << "cp1251 byte " << byte;
        }
        else
        {
            std::string expected;
            AppendUtf8(expected, static_cast<char32_t>(value));
            EXPECT_EQ(Cp1251ToUtf8(std::string(1, static_cast<char>(byte))), expected)
                << "cp1251 byte " << byte;
        }
        checked++;
    }
    // Guards against output that is too short, which would otherwise pass with few comparisons: 64
    // K lines, 64 C lines and 128 - 1 W lines.
    EXPECT_EQ(checked, 64 + 64 + 127);
}

TEST(Utf8, ToCp1251TakesBackEveryByteAndMarksWhatItLacks)
{
    std::string all;
    for (int byte = 1; byte < 256; byte++)
        all += static_cast<char>(byte);
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
    // One question mark per character, not per byte: a three-byte character, a four-byte one and a
    // stray 0xFF give three.
    EXPECT_EQ(Utf8ToCp1251("\xE4\xB8\xAD\xF0\x9F\x98\x80\xFF!"), std::string(3, '?') + "!");
}

// A locale whose decimal separator is a comma, as the users' machines have, built
// here when the system lacks it. Without one the test has nothing to show.
TEST(NumberTextLocale, RussianLocaleChangesNothing)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    CTempFolder folder;
    if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
    {
        // The compiled locale gets the name that setlocale looks for inside the LOCPATH folder, so
        // the second attempt can find it.
        if (RunTool("localedef -i ru_RU -f UTF-8 " + ShellQuote(folder.Path() + "ru_RU.UTF-8")).Ok())
        {
            ::setenv("LOCPATH", folder.Path().c_str(), 1);
            std::setlocale(LC_ALL, "ru_RU.UTF-8");
        }
    }
    char probe[16];
    // printf follows the locale's decimal separator, so the probe shows whether a comma is really
    // in force, whichever way the locale was set.
    std::snprintf(probe, sizeof(probe), "%.1f", 1.5);
    const bool commaLocale = std::string(probe) == "1,5";
    if (commaLocale)
    {
        EXPECT_EQ(FormatCommaExponent(1.5), "1,500000e+000");
        EXPECT_EQ(ParseCommaDouble("1,5"), 1.5);
        EXPECT_EQ(ParseCommaDouble("1.5"), 1.0);
        EXPECT_EQ(ParseDecimalInt("1 000"), 1);
        EXPECT_EQ(FormatThousands(1234567), "1 234 567");
    }
    // Restored before the skip below, because GTEST_SKIP leaves the test at once.
    std::setlocale(LC_ALL, saved.c_str());
    ::unsetenv("LOCPATH");
    if (!commaLocale)
        GTEST_SKIP() << "no locale with a decimal comma here";
}
