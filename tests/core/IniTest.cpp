/*
 * Exercises CIni on real files in a temporary folder: hashing of names, parsing, typed access and
 * writing back. The fixture's Read puts raw bytes on disk and loads them into m_Ini; Value and
 * Find then look at the lists without changing them, whereas the string getter stores what is
 * missing. What was written is judged as exact text or by reading it with a second CIni. Tests
 * that load several inputs call Discard between them. The last tests cover refused, missing and
 * unwritable files, where the bytes on disk must survive.
 */
#include "settings/Ini.h"
#include "SettingsTestSupport.h"
#include "common/StringTable.h"
#include "support/FileSizeLimit.h"
#include "support/Files.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <set>

using namespace qxtest;

namespace
{
// Scans the lists directly instead of calling GetValueString, which would add a missing key and so
// hide its absence. Names are compared exactly, case included. The pointer leads into the
// section's own key vector, so it must not be used after the lists change.
const INI_KEY* Find(const CIni& ini, const std::string& section, const std::string& key)
{
    for (const INI_SECTION& s : ini.GetSections())
    {
        if (s.strName != section)
            continue;
        for (const INI_KEY& k : s.keys)
        {
            if (k.strName == key)
                return &k;
        }
    }
    return nullptr;
}

class IniTest : public ::testing::Test
{
protected:
    std::string Path() const { return m_Folder.Path() + "test.ini"; }

    // Reads the bytes as a settings file into m_Ini.
    bool Read(const std::string& bytes)
    {
        WriteText(Path(), bytes);
        m_Ini.m_strFileName = Path();
        return m_Ini.ReadFile();
    }

    // The marker keeps a missing key apart from a key with an empty value; the tables of expected
    // values use the same marker.
    std::string Value(const std::string& section, const std::string& key) const
    {
        const INI_KEY* k = Find(m_Ini, section, key);
        return k ? k->strValue : "<absent>";
    }

    CTempFolder m_Folder;
    CIni m_Ini;
};
} // namespace

TEST(IniHash, KnownValues)
{
    EXPECT_EQ(CIni::Hash(""), 0u);
    EXPECT_EQ(CIni::Hash("A"), 65u);
    EXPECT_EQ(CIni::Hash("AB"), 202434u);
    EXPECT_EQ(CIni::Hash("Options"), 8841351u);
    EXPECT_EQ(CIni::Hash("Drives"), 5692253u);
    // Counted in UTF-16 code units, so a Cyrillic letter is one unit, not two bytes.
    EXPECT_EQ(CIni::Hash("ю"), 0x044Eu);
    // Two-letter names share a hash with their mirror; the names still tell them apart.
    EXPECT_EQ(CIni::Hash("AB"), CIni::Hash("BA"));
}

TEST(IniHash, SettingsNamesDoNotCollide)
{
    // The five sections and the 64 keys of the settings file.
    const int ids[] = {40089, 40064, 40163, 40084, 40069, 40083, 40077, 40098, 40050, 40051, 40087, 40156,
                       40157, 40158, 40159, 40160, 40161, 40047, 40048, 40049, 40045, 40162, 40046, 40073,
                       40074, 40075, 40086, 40099, 40081, 40092, 40097, 40093, 40088, 40079, 40151, 40091,
                       40053, 40060, 40059, 40150, 40061, 40152, 40164, 40095, 40096, 40056, 40057, 40058,
                       40043, 40044, 40052, 40080, 40055, 40054, 40078, 40085, 40040, 40070, 40071, 40041,
                       40042, 40094, 40153, 40065, 40066, 40067, 40068, 40148, 40149};
    ASSERT_EQ(std::size(ids), 69u);
    std::set<uint32_t> hashes;
    for (int id : ids)
    {
        // An id without text would hash to 0 like the empty name, and a single such id would still
        // count as distinct, so it is caught here.
        ASSERT_FALSE(LoadQxString(id).empty()) << id;
        hashes.insert(CIni::Hash(LoadQxString(id)));
    }
    EXPECT_EQ(hashes.size(), std::size(ids));
}

struct ParseCase
{
    const char* name;
    std::string file;
    std::vector<std::tuple<std::string, std::string, std::string>> expected; // section, key, value
};

TEST_F(IniTest, ParsesLinesAsTheFileFormatSays)
{
    const std::string longValue(5000, 'x');
    // A comment starts at the last marker outside quotes: a#b;c gives a#b, and v //c # d gives v
    // //c. An opening quote without a partner is dropped and the marker after it still counts, so
    // "open;c gives open. Lines without an equals sign, without a name or outside a named section
    // are dropped, while k = is kept with an empty value. The zero-byte case passes its length,
    // 20, because a string built from the literal alone would stop after ab.
    const ParseCase cases[] = {
        {"comment lines", ";c\n#c\n//c\n[S]\n; k = no\nk = v\n", {{"S", "k", "v"}, {"S", "; k", "<absent>"}}},
        {"trailing comments",
         "[S]\na = v ;c\nb = v#c\nc = a#b;c\nd = a//b\ne = a/b\nf = v //c # d\n",
         {{"S", "a", "v"},
          {"S", "b", "v"},
          {"S", "c", "a#b"},
          {"S", "d", "a"},
          {"S", "e", "a/b"},
          {"S", "f", "v //c"}}},
        {"quotes",
         "[S]\na = \"x y\"\nb = \" padded \"\nc = \"x;y\" ;c\nd = \"\"q\"\"\ne = my\"file;c\nf = \"open;c\n",
         {{"S", "a", "x y"},
          {"S", "b", " padded "},
          {"S", "c", "x;y"},
          {"S", "d", "q"},
          {"S", "e", "my\"file"},
          {"S", "f", "open"}}},
        {"no line end at the end", "[S]\nk = last", {{"S", "k", "last"}}},
        {"CR LF", "[S]\r\nk = v\r\nm=w\r\n", {{"S", "k", "v"}, {"S", "m", "w"}}},
        {"long line",
         "[S]\nk = " + longValue + "\nafter = 1\n",
         {{"S", "k", longValue}, {"S", "after", "1"}}},
        {"blanks", "  [  S  ]  \n\t k \t=\t v w \t\n", {{"S", "k", "v w"}}},
        {"dropped lines",
         "k = before\n[S]\nnoequals\n= novalue\nk =\n[]\nlost = 1\n",
         {{"S", "k", ""}, {"S", "noequals", "<absent>"}, {"", "lost", "<absent>"}, {"", "k", "<absent>"}}},
        {"byte-order mark",
         "\xEF\xBB\xBF[Rom modules]\nQX10 Monitor = my.rom\n",
         {{"Rom modules", "QX10 Monitor", "my.rom"}}},
        {"Windows-1251 line",
         "[Drives]\nDrive A: = \xE8\xE3\xF0\xE0.img\nHDD0 = ok\n",
         {{"Drives", "Drive A:", "игра.img"}, {"Drives", "HDD0", "ok"}}},
        {"zero byte ends a line",
         std::string("[S]\nk = ab\0cd\nm = 2\n", 20),
         {{"S", "k", "ab"}, {"S", "m", "2"}}},
        {"case kept", "[S]\nKey = 1\nkey = 2\n", {{"S", "Key", "1"}, {"S", "key", "2"}}},
        {"mirror names", "[S]\nAB = 1\nBA = 2\n", {{"S", "AB", "1"}, {"S", "BA", "2"}}},
    };
    for (const ParseCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share m_Ini and mostly the section S, so each starts from discarded lists.
        m_Ini.Discard();
        EXPECT_TRUE(Read(c.file));
        EXPECT_EQ(m_Ini.m_nError, INI_ERROR_NONE);
        for (const auto& [section, key, value] : c.expected)
            EXPECT_EQ(Value(section, key), value) << "[" << section << "] " << key;
    }
}

TEST_F(IniTest, DuplicateSectionsMergeAndTheLaterValueWins)
{
    // The second [Options] continues the first, giving two sections, not three. Key a keeps the
    // position of its first line and takes the value of its last, 3, while b is appended behind
    // it.
    ASSERT_TRUE(Read("[Options]\na = 1\n[Other]\nx = 0\n[Options]\nb = 2\na = 3 ;later\n"));
    ASSERT_EQ(m_Ini.GetSections().size(), 2u);
    const INI_SECTION& options = m_Ini.GetSections()[0];
    ASSERT_EQ(options.keys.size(), 2u);
    EXPECT_EQ(options.keys[0].strName, "a");
    EXPECT_EQ(options.keys[0].strValue, "3");
    EXPECT_EQ(options.keys[0].strComment, ""); // an existing key keeps its own comment
    EXPECT_EQ(options.keys[1].strName, "b");
}

TEST_F(IniTest, WritesCrLfWithoutBomAndKeepsComments)
{
    // The input has bare line feeds and no blanks in k=v, so the expected text shows the writer's
    // own form: CR LF, blanks around the equals sign, a tab before a trailing comment and an empty
    // line between sections.
    ASSERT_TRUE(Read("; dropped\n[Directories]\nTools directory = MyTools ;my tools\n\n[S]\nk=v\n"));
    ASSERT_TRUE(m_Ini.WriteFile());
    EXPECT_EQ(ReadText(Path()),
              CrLfLines({"[Directories]", "Tools directory = MyTools\t;my tools", "", "[S]", "k = v", ""}));
    EXPECT_EQ(m_Ini.m_nState, INI_STATE_WRITTEN);
    // Unchanged lists are not written again.
    std::remove(Path().c_str());
    // With the file removed, a second write would bring it back. WriteFile still reports success,
    // since the lists hold nothing unwritten.
    EXPECT_TRUE(m_Ini.WriteFile());
    EXPECT_EQ(ReadText(Path()), "");
}

TEST_F(IniTest, ValuesThatWouldNotReadBackAreQuoted)
{
    m_Ini.m_strFileName = Path();
    // Unquoted, many of these would come back changed: game#1.img would be cut to game, a;b to a,
    // and the padded value would lose its outer blanks.
    const std::string values[] = {"game#1.img", "a;b", "http://x", " padded ", "plain value", "ю.img",
                                  "x \"y\" z",  "a/",  "a\"b",     "\t",       " \"a",        "a;\"b"};
    for (size_t i = 0; i < std::size(values); i++)
        EXPECT_TRUE(m_Ini.SetValueString("S", "k" + std::to_string(i), values[i])) << values[i];
    ASSERT_TRUE(m_Ini.WriteFile());

    CIni again;
    again.m_strFileName = Path();
    ASSERT_TRUE(again.ReadFile());
    for (size_t i = 0; i < std::size(values); i++)
    {
        const INI_KEY* key = Find(again, "S", "k" + std::to_string(i));
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->strValue, values[i]);
    }
    EXPECT_EQ(again.GetSections().size(), 1u);
}

// What the file cannot give back as it was set is refused, and the old value stays.
TEST_F(IniTest, ValuesThatCannotReadBackAreRefused)
{
    m_Ini.m_strFileName = Path();
    ASSERT_TRUE(m_Ini.SetValueString("S", "k", "old"));
    // A line break would start a new line, here even a new section; a zero byte would end the
    // value early; outer quotes would be stripped on reading. The bytes FF FE are not valid UTF-8,
    // so the reader would take their line as Windows-1251 and return other text.
    const std::string values[] = {
        "x.img\n[Rom modules]\nQX10 Monitor = evil",
        "a\rb",
        std::string("a\0b", 3),
        "\"quoted\"",
        "\"",
        "end\"",
        "\xFF\xFE",
        // In quotes the first quote inside would close them, and a comment marker after it
        // would cut the value: the file has no way to write these.
        "m\"//",
        "a\"b;c",
        "say \"hi\" ;)",
    };
    for (const std::string& value : values)
    {
        EXPECT_FALSE(m_Ini.SetValueString("S", "k", value)) << value;
        EXPECT_EQ(m_Ini.GetValueString("S", "k", ""), "old") << value;
    }
    // These names would be read as something else: a=b would split at its equals sign, [k would
    // look like a section and ;k like a comment, and outer blanks would be trimmed.
    const std::pair<const char*, const char*> names[] = {
        {"S]", "k"},  {" S", "k"}, {"S", "a=b"},  {"S", "[k"}, {"S", ";k"}, {"S", "#k"},
        {"S", "//k"}, {"S", "k "}, {"S", "k\nx"}, {"", "k"},   {"S", ""},
    };
    for (const auto& [section, key] : names)
        EXPECT_FALSE(m_Ini.SetValueString(section, key, "v")) << section << "/" << key;
    ASSERT_TRUE(m_Ini.WriteFile());
    EXPECT_EQ(ReadText(Path()), CrLfLines({"[S]", "k = old", ""}));
}

// A value read from the file is written back so that it reads the same again,
// a carriage return inside it included, and a later line of a key whose value
// reads back only before its own comment.
TEST_F(IniTest, ValuesReadFromTheFileAreWrittenBackUnchanged)
{
    ASSERT_TRUE(Read("[S]\r\na = x\ry\r\nb = \"m\"//\"\r\nc = \" \"a\r\nd = \"a;\"b\" ;c\r\n"
                     "e =\r\ne = D\"#;\r\n"));
    std::vector<std::pair<std::string, std::string>> first;
    for (const INI_KEY& k : m_Ini.GetSections().at(0).keys)
        first.emplace_back(k.strValue, k.strComment);
    EXPECT_EQ(first[0].first, "x\ry");
    // WriteFile skips lists it holds to be unchanged; without this state the file could stay as it
    // is and the comparison would prove nothing.
    m_Ini.m_nState = INI_STATE_CHANGED;
    ASSERT_TRUE(m_Ini.WriteFile());
    CIni again;
    again.m_strFileName = Path();
    ASSERT_TRUE(again.ReadFile());
    std::vector<std::pair<std::string, std::string>> second;
    for (const INI_KEY& k : again.GetSections().at(0).keys)
        second.emplace_back(k.strValue, k.strComment);
    EXPECT_EQ(second, first);
}

// A file at the reader's size limit, of as many distinct keys as fit, reads
// completely and in order (in time proportional to its length: this test
// otherwise runs past its time-out).
TEST_F(IniTest, FileAtTheSizeLimitReadsEveryKey)
{
    std::string text = "[S]\n";
    std::vector<std::string> names;
    // The loop stops 16 bytes short of 4 MiB because the last lines take 8 bytes each: five hex
    // digits, the equals sign, one decimal digit and the line feed. The text therefore cannot pass
    // the limit.
    for (uint32_t i = 0; text.size() < 4 * 1024 * 1024 - 16; i++)
    {
        char line[32];
        std::snprintf(line, sizeof(line), "%x=%u\n", i, i % 10);
        text += line;
        names.push_back(line);
        names.back().resize(names.back().find('='));
    }
    ASSERT_TRUE(Read(text));
    ASSERT_EQ(m_Ini.GetSections().size(), 1u);
    const std::vector<INI_KEY>& keys = m_Ini.GetSections()[0].keys;
    ASSERT_EQ(keys.size(), names.size());
    for (size_t i = 0; i < keys.size(); i++)
    {
        ASSERT_EQ(keys[i].strName, names[i]);
        ASSERT_EQ(keys[i].strValue, std::to_string(i % 10));
    }
    EXPECT_EQ(m_Ini.GetValueString("S", names.back(), ""), std::to_string((names.size() - 1) % 10));
    m_Ini.Discard();
}

TEST_F(IniTest, MalformedSectionStopsReadingButKeepsTheRest)
{
    // The header lacks its closing bracket. From there on the text is not parsed, so no key can
    // land in the wrong section, but WriteFile appends it as it was, bare line feeds included.
    const std::string tail = "[Options\nJoystick enabled = No\n[Drives]\nDrive A: = game.img\n";
    EXPECT_FALSE(Read("[Parameters]\nQX Model = QX-0011\n" + tail));
    EXPECT_EQ(m_Ini.m_nError, INI_ERROR_SECTION);
    EXPECT_EQ(m_Ini.m_nState, INI_STATE_CHANGED);
    EXPECT_EQ(Value("Parameters", "QX Model"), "QX-0011");
    EXPECT_EQ(Value("Drives", "Drive A:"), "<absent>");
    // Read once: a later set must not be undone by reading the file again.
    m_Ini.SetValueString("Parameters", "QX Model", "QX-0011M");
    EXPECT_EQ(m_Ini.GetValueString("Parameters", "QX Model", "x"), "QX-0011M");

    m_Ini.SetValueString("Drives", "HDD0", "<empty>");
    ASSERT_TRUE(m_Ini.WriteFile());
    EXPECT_EQ(ReadText(Path()),
              CrLfLines({"[Parameters]", "QX Model = QX-0011M", "", "[Drives]", "HDD0 = <empty>", ""}) +
                  tail);
}

TEST_F(IniTest, ZeroByteLineEndsTheTextAndTheRestIsKept)
{
    const std::string tail("\0junk\n[T]\nm = 2\n", 16);
    // Unlike a broken section header, a zero byte at the start of a line ends the reading as a
    // success. In the middle of a line it ends just that line.
    EXPECT_TRUE(Read("[S]\nk = 1\n" + tail));
    EXPECT_EQ(Value("S", "k"), "1");
    EXPECT_EQ(Value("T", "m"), "<absent>");
    ASSERT_TRUE(m_Ini.WriteFile());
    EXPECT_EQ(ReadText(Path()), CrLfLines({"[S]", "k = 1", ""}) + tail);
}

TEST_F(IniTest, MissingKeysAreAddedWithTheirDefault)
{
    ASSERT_TRUE(Read("[S]\nk = v\n"));
    EXPECT_EQ(m_Ini.GetValueString("S", "k", "d"), "v");
    // Reading a missing key stores it, so the default reaches the file at the next write; section
    // T comes into being the same way.
    EXPECT_EQ(m_Ini.GetValueString("S", "new", "d"), "d");
    EXPECT_EQ(m_Ini.GetValueString("T", "other", ""), "");
    EXPECT_EQ(Value("S", "new"), "d");
    EXPECT_EQ(Value("T", "other"), "");
    EXPECT_FALSE(m_Ini.SetValueString("S", "k", "v")); // unchanged
    EXPECT_TRUE(m_Ini.SetValueString("S", "k", "w"));
    EXPECT_FALSE(m_Ini.SetValueString("", "k", "w"));
}

TEST_F(IniTest, TypedGettersUnderTheCLocale)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    const std::string& options = LoadQxString(IDS_SECTION_OPTIONS);
    const int joystick = 40080;

    // An empty value yields the default, true here. The spellings of yes shown and 1 count as
    // true; the word true is not recognised and gives false.
    const std::pair<const char*, bool> bools[] = {{"no", false}, {"1", true},   {"YES", true},
                                                  {"Yes", true}, {"yes", true}, {"true", false},
                                                  {"0", false},  {"", true}};
    for (auto [text, value] : bools)
    {
        m_Ini.Discard();
        ASSERT_TRUE(Read("[Options]\nJoystick enabled = " + std::string(text) + "\n"));
        EXPECT_EQ(m_Ini.GetValueBool(IDS_SECTION_OPTIONS, joystick, true), value) << text;
    }

    struct NumberCase
    {
        const char* text;
        int32_t decimal;
        uint16_t octal;
        double speed;
    };
    // Parsing stops at the first character that does not fit. In octal, 177777 is 65535, 200000 is
    // 65536 and wraps to 0 in 16 bits, and 99999999999 starts with no octal digit, giving 0. A
    // speed has a decimal comma, so 1,5 is 1.5 while 1.5 stops at the point and is 1.0. An int
    // that is too large is held at INT32_MAX. An empty text gives the defaults 7 and 2.5, and 0
    // for octal.
    const NumberCase numbers[] = {
        {"", 7, 0, 2.5},
        {"12abc", 12, 012, 12.0},
        {"x", 0, 0, 0.0},
        {"1,5", 1, 1, 1.5},
        {"1.5", 1, 1, 1.0},
        {"1,000000e+000", 1, 1, 1.0},
        {"177777", 177777, 0xFFFF, 177777.0},
        {"200000", 200000, 0, 200000.0},
        {"-1", -1, 0xFFFF, -1.0},
        {"99999999999", INT32_MAX, 0, 99999999999.0},
    };
    for (const NumberCase& c : numbers)
    {
        SCOPED_TRACE(c.text);
        m_Ini.Discard();
        const std::string v = c.text;
        ASSERT_TRUE(Read("[Parameters]\nCPU Frequency = " + v + "\nCPU start address = " + v +
                         "\nCPU speed = " + v + "\n"));
        EXPECT_EQ(m_Ini.GetValueInt(IDS_KEY_CPU_FREQUENCY, 7), c.decimal);
        EXPECT_EQ(m_Ini.GetValueOctal(), c.octal);
        EXPECT_EQ(m_Ini.GetValueDouble(2.5), c.speed);
    }

    m_Ini.Discard();
    m_Ini.m_strFileName = Path();
    // This setter and the next name no key; their values appear under CPU speed and CPU start
    // address. A speed is written with a comma and three exponent digits.
    m_Ini.SetValueDouble(1.5);
    m_Ini.SetValueOctal(0177716);
    m_Ini.SetValueInt(IDS_KEY_SCREENSHOT_NUMBER, -3);
    m_Ini.SetValueBool(IDS_SECTION_OPTIONS, joystick, false);
    EXPECT_EQ(Value("Parameters", "CPU speed"), "1,500000e+000");
    EXPECT_EQ(Value("Parameters", "CPU start address"), "177716");
    EXPECT_EQ(Value("Parameters", "Screenshot Number"), "-3");
    EXPECT_EQ(Value(options, "Joystick enabled"), "No");
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(IniTest, AFileThatCannotBeReadIsNeverOverwritten)
{
    // Far too large for a settings file: refused, and so left as it is.
    const std::string big = "[Parameters]\nQX Model = QX-0011\n" + std::string(5 * 1024 * 1024, '#');
    EXPECT_FALSE(Read(big));
    EXPECT_EQ(m_Ini.m_nError, INI_ERROR_READ);
    // The getter still answers with the default and may go on to store it, yet neither WriteFile
    // nor Clear may put the lists over the refused file.
    EXPECT_EQ(m_Ini.GetValueString("Parameters", "QX Model", "QX-0010-01"), "QX-0010-01");
    EXPECT_FALSE(m_Ini.WriteFile());
    m_Ini.Clear();
    EXPECT_EQ(ReadText(Path()), big);
}

TEST_F(IniTest, AMissingFileIsCreatedOnWrite)
{
    m_Ini.m_strFileName = Path();
    // A missing file gives the same error code as a refused one, but here writing stays allowed
    // once the lists hold something.
    EXPECT_FALSE(m_Ini.ReadFile());
    EXPECT_EQ(m_Ini.m_nError, INI_ERROR_READ);
    EXPECT_FALSE(m_Ini.WriteFile()); // nothing in the lists yet
    m_Ini.GetValueString("S", "k", "v");
    EXPECT_TRUE(m_Ini.WriteFile());
    EXPECT_EQ(ReadText(Path()), CrLfLines({"[S]", "k = v", ""}));
    EXPECT_EQ(FilesIn(m_Folder.Path()), std::vector<std::string>{"test.ini"}); // no temporary left
}

TEST_F(IniTest, AFailedWriteKeepsTheOldFile)
{
    ASSERT_TRUE(Read("[S]\nk = old\n"));
    m_Ini.SetValueString("S", "k", "new");
    {
        // A file-size limit below the new text: the write fails as on a full disk.
        CFileSizeLimit limit(4);
        EXPECT_FALSE(m_Ini.WriteFile());
    }
    EXPECT_EQ(m_Ini.m_nError, INI_ERROR_WRITE);
    EXPECT_EQ(FilesIn(m_Folder.Path()), std::vector<std::string>{"test.ini"}); // no temporary left
    // The bare line feeds show that this is the original file, as WriteFile would have used CR LF.
    EXPECT_EQ(ReadText(Path()), "[S]\nk = old\n");
    m_Ini.Clear(); // does not try again after a failed write
    EXPECT_EQ(ReadText(Path()), "[S]\nk = old\n");
}
