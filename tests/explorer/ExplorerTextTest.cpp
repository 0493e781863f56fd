/*
 * Checks the text conversions between the 8-bit machine character set and Unicode, the cleaning of
 * names for host files and the choice of Russian plural endings. The character conversions are
 * tried in both directions, mostly at the edges of code ranges.
 */
#include "qxfs/ExplorerText.h"

#include <gtest/gtest.h>

using namespace qxd;

TEST(ExplorerText, MachineCharToUnicode)
{
    struct Case
    {
        uint8_t code;
        char16_t expected;
    };
    // Cyrillic letters follow the KOI-8 layout, so 0341 is the capital А. The control codes 7 and
    // 31 and the range from 0200 to 0237 come out as blanks, while zero stays zero.
    const Case cases[] = {{0, 0},         {7, u' '},      {31, u' '},    {'A', u'A'},    {126, u'~'},
                          {127, 0x25A0},  {0200, u' '},   {0237, u' '},  {0240, 0x00B6}, {0277, 0x2593},
                          {0300, 0x044E}, {0341, 0x0410}, {0377, 0x042A}};
    for (const Case& c : cases)
        EXPECT_EQ(MachineCharToUnicode(c.code), c.expected) << int(c.code);
}

TEST(ExplorerText, MachineNameStopsAtZeroAndAtCount)
{
    const uint8_t abc0d[] = {'A', 'B', 'C', 0, 'D'};
    EXPECT_EQ(MachineNameToString(abc0d, 5), "ABC");
    const uint8_t cyr[] = {0341, 0342, 0367, 'X'};
    EXPECT_EQ(MachineNameToString(cyr, 3), "АБВ");
    EXPECT_EQ(MachineNameToString(cyr, 0), "");
}

TEST(ExplorerText, StringToMachineBytes)
{
    struct Case
    {
        std::string text;
        size_t width;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"AB", 8, {'A', 'B', ' ', ' ', ' ', ' ', ' ', ' '}},
        {"ABCDEFGHIJ", 8, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}},
        {"A\tB", 3, {'A', ' ', 'B'}}, // TAB becomes a blank here
        {"Ю", 1, {0340}},             // KOI-8 upper case
        {"ю", 1, {0300}},
        {"é", 2, {' ', ' '}}, // not in the machine set
        {"\u25A0\x7F", 2, {127, ' '}},
        {"┴", 1, {0241}},
    };
    for (const Case& c : cases)
    {
        // The 0xAA fill exposes a byte that the call leaves unwritten, since short text must be
        // padded with blanks to the full width.
        std::vector<uint8_t> out(c.width, 0xAA);
        qxd::StringToMachineBytes(c.text, out.data(), c.width);
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

TEST(ExplorerText, HostFileNames)
{
    std::string name = "ABC:D/E*F";
    MakeHostFileName(name);
    EXPECT_EQ(name, "ABC_D.E_F");
    name = std::string("A\x07") + "B\\C";
    MakeHostFileName(name);
    EXPECT_EQ(name, "A_B.C");
    name = "A/B<>|?";
    // The slash stays here, whereas MakeHostFileName above turns it into a dot.
    ReplaceUnsafeChars(name);
    EXPECT_EQ(name, "A/B____");
}

TEST(ExplorerText, PluralForms)
{
    for (int n : {1, 21, 101, -1})
        EXPECT_EQ(SelectPluralForm(n), 0) << n;
    for (int n : {2, 3, 4, 22, 104})
        EXPECT_EQ(SelectPluralForm(n), 1) << n;
    // 11, 12, 14 and 111 take this form although their last digit alone would choose another.
    for (int n : {0, 5, 11, 12, 14, 19, 111, 112, 125})
        EXPECT_EQ(SelectPluralForm(n), 2) << n;
    EXPECT_STREQ(RecordPluralEnding(21), "ь");
    EXPECT_STREQ(RecordPluralEnding(3), "и");
    EXPECT_STREQ(CountPluralEnding(11), "ов");
}
