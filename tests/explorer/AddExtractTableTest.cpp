// Adding and extracting judged by what ends up on the disks: awkward PC names and sizes
// added to every file system the explorer writes (read back by the library and, for
// ANDOS, by mtools and fsck), and extractions that meet same names, cut files, a folder
// that takes nothing and files too long for a program header.
#include "qxfs/ImageDetection.h"
#include "qxfs/ImageFactory.h"
#include "qxfs/QXDAndos.h"
#include "qxfs/QXDImage.h"
#include "support/FileSizeLimit.h"
#include "support/ImageFixture.h"
#include "support/OutsideTools.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <tuple>

namespace fs = std::filesystem;
using namespace qxtest;

namespace
{
size_t RecAt(int i)
{
    return 0x140 + static_cast<size_t>(i) * 24;
}

// Empty, formatted disks of each writable file system.
CImageBuilder EmptyDisk(int32_t type)
{
    CImageBuilder d(819200);
    switch (type)
    {
    case IMAGE_FS_ANDOS:
        return MakeAndosImage();
    case IMAGE_FS_MKDOS:
        d.PutWord(0x100, 0123456).PutWord(0x102, 051414).PutWord(0x136, 1600).PutWord(0x138, 20);
        d.PutWord(RecAt(0) + 16, 20).PutWord(RecAt(0) + 18, 1580); // the end record
        break;
    case IMAGE_FS_AODOS:
        d.PutWord(0x100, 0123456).PutText(4, " AO-DOS ");
        break;
    case IMAGE_FS_NORD:
        d.PutWord(0x100, 0123456).PutText(4, "NORD ");
        break;
    case IMAGE_FS_CSIDOS3:
        d.PutWord(1024 + 2, 1600)
            .PutWord(1024 + 4, 0123123)
            .PutWord(1024 + 6, 0123123)
            .PutWord(1024 + 8, 0123123);
        break;
    default:
        break;
    }
    return d;
}

std::vector<uint8_t> WithHeader(uint16_t load, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(load), static_cast<uint8_t>(load >> 8),
                                  static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

} // namespace

TEST(ExplorerAddOracle, AwkwardNamesAndSizesOnEveryWritableFileSystem)
{
    const bool tools = HaveTools("mformat mcopy fsck.vfat");
    constexpr int OK = ADD_RESULT_OK, DUP = ADD_RESULT_DUPLICATE, FULL = ADD_RESULT_NO_SPACE;
    const std::vector<uint8_t> program = PatternBytes(500, 7);
    struct FILE_CASE
    {
        const char* host;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> data; // what the disk must hold
        // Expected result and stored name: ANDOS, MKDOS, AO-DOS, NORD, CSIDOS3.
        int result[5];
        const char* stored[5];
    };
    // clang-format off
    const std::vector<FILE_CASE> cases = {
        {"readme.txt", PatternBytes(100, 1), {}, {OK, OK, OK, OK, OK},
         {"README.TXT", "readme.TXT", "readme.TXT", "readme.TXT", "readme.TXT"}},
        {"README.TXT", PatternBytes(50, 2), {}, {DUP, OK, OK, OK, OK},
         {"", "README.TXT", "README.TXT", "README.TXT", "README.TXT"}},
        {"a.b.c.txt", PatternBytes(3, 3), {}, {OK, OK, OK, OK, OK},
         {"ABC~1.TXT", "a.b.c.TXT", "a.b.c.TXT", "a.b.c.TXT", "a.b.c.TXT"}},
        {"longfilename1.dat", PatternBytes(1000, 4), {}, {OK, OK, OK, OK, OK},
         {"LONGFI~1.DAT", "longfilename1", "longfilename1", "longfilename1", "longfile.DAT"}},
        {"longfilename2.dat", PatternBytes(1001, 5), {}, {OK, OK, OK, OK, DUP},
         {"LONGFI~2.DAT", "longfilename2", "longfilename2", "longfilename2", ""}},
        {"empty.dat", {}, {}, {OK, OK, OK, OK, OK},
         {"EMPTY.DAT", "empty.DAT", "empty.DAT", "empty.DAT", "empty.DAT"}},
        {"one", {0x5A}, {}, {OK, OK, OK, OK, OK}, {"ONE", "one", "one", "one", "one"}},
        {"two.b", {1, 2}, {}, {OK, OK, OK, OK, OK}, {"TWO.B", "two.B", "two.B", "two.B", "two.B"}},
        {"три.txt", PatternBytes(700, 6), {}, {OK, OK, OK, OK, OK},
         {"ТРИ.TXT", "три.TXT", "три.TXT", "три.TXT", "три.TXT"}},
        {"big.dat", PatternBytes(70000, 8), {}, {OK, OK, OK, OK, OK},
         {"BIG.DAT", "big.DAT", "big.DAT", "big.DAT", "big.DAT"}},
        {"prog.cod.bin", WithHeader(02000, program), program, {OK, OK, OK, OK, OK},
         {"PROG.COD", "prog.cod", "prog.cod", "prog.cod", "prog.cod"}},
        {"huge.dat", PatternBytes(800000, 9), {}, {FULL, FULL, FULL, FULL, FULL}, {"", "", "", "", ""}},
    };
    // clang-format on
    const int32_t types[5] = {IMAGE_FS_ANDOS, IMAGE_FS_MKDOS, IMAGE_FS_AODOS, IMAGE_FS_NORD,
                              IMAGE_FS_CSIDOS3};
    for (int fs = 0; fs < 5; fs++)
    {
        CTempFolder dir;
        const fs::path image = dir / "disk.img";
        EmptyDisk(types[fs]).WriteTo(image);
        fs::create_directory(dir / "in");
        auto img = Load(image, types[fs]);
        ASSERT_TRUE(img) << types[fs];
        std::map<std::string, std::vector<uint8_t>> stored; // name -> data
        for (const FILE_CASE& c : cases)
        {
            WriteFile(dir / "in" / c.host, c.bytes);
            const bool refusal = c.result[fs] != ADD_RESULT_OK;
            const auto before = refusal ? ReadFile(image) : std::vector<uint8_t>();
            const int result = img->AddFile(dir / "in" / c.host, 0, false);
            EXPECT_EQ(result, c.result[fs]) << types[fs] << " " << c.host;
            if (result != ADD_RESULT_OK)
            {
                EXPECT_EQ(ReadFile(image), before)
                    << types[fs] << " " << c.host << ": a refusal changes nothing";
                continue;
            }
            EXPECT_EQ(img->GetAddOutcome().storedName, c.stored[fs]) << types[fs] << " " << c.host;
            stored[img->GetAddOutcome().storedName] = c.data.empty() ? c.bytes : c.data;
            ASSERT_TRUE(img->ReadCatalogue());
        }
        img.reset();

        // A fresh reader lists every file added, each holding its bytes (lengths of 64 KB
        // and more are kept in blocks on CSIDOS3: zeros fill the last one).
        auto again = Load(image, types[fs]);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->GetItems().size(), stored.size()) << types[fs];
        for (const auto& [name, data] : stored)
        {
            std::vector<uint8_t> read;
            EXPECT_TRUE(again->ReadFileData(Item(*again, name), read)) << types[fs] << " " << name;
            std::vector<uint8_t> expected = data;
            if (types[fs] == IMAGE_FS_CSIDOS3 && data.size() >= 0x10000)
                expected.resize((data.size() + 511) / 512 * 512, 0);
            EXPECT_EQ(read, expected) << types[fs] << " " << name;
        }
        again.reset();

        if (types[fs] == IMAGE_FS_ANDOS && tools)
        {
            std::string text;
            EXPECT_EQ(RunMtools(dir, "fsck.vfat -n " + ShellQuote(image.string()), &text), 0) << text;
            EXPECT_EQ(text.find("Bad short file name"), std::string::npos) << text;
            for (const auto& [name, data] : stored)
            {
                if (name == "ТРИ.TXT")
                    continue; // mtools reads short names in its own code page
                fs::remove(dir / "back");
                EXPECT_EQ(RunMtools(dir,
                                    "mcopy -n -i " + ShellQuote(image.string()) + " " +
                                        ShellQuote("::" + name) + " " + ShellQuote((dir / "back").string()),
                                    &text),
                          0)
                    << name << text;
                EXPECT_EQ(ReadFile(dir / "back"), data) << name;
            }
        }
    }
}

namespace
{
CImageBuilder
MkdosWith(const std::vector<std::tuple<uint8_t, std::string, uint16_t, uint16_t, uint16_t>>& records)
{
    CImageBuilder d(64 * 512);
    d.PutWord(0x100, 0123456).PutWord(0x102, 051414).PutWord(0x136, 64).PutWord(0x138, 20);
    int normal = 0;
    for (size_t i = 0; i < records.size(); i++)
    {
        const auto& [status, name, start, blocks, length] = records[i];
        d.PutRecord(RecAt(static_cast<int>(i)), status, 0, name, start, blocks, 01000, length);
        normal += status != 255;
    }
    d.PutWord(0x18, static_cast<uint16_t>(normal));
    return d;
}
} // namespace

TEST(ExplorerExtract, NothingOverwrittenEveryFailureReportedTrueLengthsLogged)
{
    // clang-format off
    const std::vector<std::tuple<uint8_t, std::string, uint16_t, uint16_t, uint16_t>> records = {
        {255, "GAME.COD", 21, 1, 11},  // deleted, before the live one in the catalogue
        {0, "GAME.COD", 20, 1, 11},
        {0, "A:B", 22, 1, 3},           // cleans to A_B, as does the next
        {0, "A|B", 23, 1, 3},
        {0, "HALF.BIN", 60, 8, 4000},  // 4 of its 8 blocks are on the disk
        {0, "BEYOND.BIN", 70, 1, 10},   // wholly past the end
        {0, "OLD.TXT", 24, 1, 5},       // a file of that name is in the folder already
    };
    // clang-format on
    CTempFolder dir;
    CImageBuilder d = MkdosWith(records);
    d.PutText(20 * 512, "NEW VERSION").PutText(21 * 512, "OLD VERSION").PutText(22 * 512, "one");
    d.PutText(23 * 512, "two").PutText(24 * 512, "fresh").Fill(60 * 512, 4 * 512, 'h');
    d.WriteTo(dir / "disk.img");
    auto img = Load(dir / "disk.img", IMAGE_FS_MKDOS);
    ASSERT_TRUE(img);
    const fs::path out = dir / "out";
    fs::create_directory(out);
    WriteFile(out / "OLD.TXT", {'k', 'e', 'e', 'p'});
    // The folder's log name is a link out of it: the log goes beside it, the file outside
    // is not touched.
    WriteFile(dir / "outside.txt", {'o', 'u', 't'});
    fs::create_symlink(dir / "outside.txt", out / "extractlog.txt");

    // As the browser does it: live entries first, then the deleted ones.
    std::vector<CATALOGUE_ITEM> items = img->GetItems();
    std::stable_partition(items.begin(), items.end(),
                          [](const CATALOGUE_ITEM& i) { return !(i.attributes & ITEM_ATTR_DELETED); });
    img->SetDestinationFolder(out);
    img->BeginExtraction();
    for (const CATALOGUE_ITEM& item : items)
        img->ExtractItem(item, false, true);
    std::map<std::string, EXTRACT_RECORD> report;
    for (const EXTRACT_RECORD& r : img->GetExtractReport())
        report[r.entry + (r.deleted ? " (deleted)" : "")] = r;
    ASSERT_EQ(report.size(), records.size());

    // The live GAME.COD keeps its name; the deleted copy is written beside it.
    EXPECT_EQ(ReadText(out / "GAME.COD"), "NEW VERSION");
    EXPECT_EQ(report["GAME.COD (deleted)"].hostName, "GAME_1.COD");
    EXPECT_TRUE(report["GAME.COD (deleted)"].renamed);
    EXPECT_EQ(ReadText(out / "GAME_1.COD"), "OLD VERSION");
    // Two names that clean to one PC name: two files.
    EXPECT_EQ(ReadText(out / "A_B"), "one");
    EXPECT_EQ(ReadText(out / "A_B_1"), "two");
    // The file that was there stays; the entry gets the next name.
    EXPECT_EQ(ReadText(out / "OLD.TXT"), "keep");
    EXPECT_EQ(report["OLD.TXT"].hostName, "OLD_1.TXT");
    EXPECT_EQ(ReadText(out / "OLD_1.TXT"), "fresh");
    // Cut by the image's end: as far as it goes, and said so.
    EXPECT_EQ(report["HALF.BIN"].status, EXTRACT_CUT);
    EXPECT_EQ(report["HALF.BIN"].written, 4 * 512);
    EXPECT_EQ(ReadFile(out / "HALF.BIN"), std::vector<uint8_t>(4 * 512, 'h'));
    // Nothing of it on the disk: refused by name.
    EXPECT_EQ(report["BEYOND.BIN"].status, EXTRACT_FAILED);
    EXPECT_FALSE(fs::exists(out / "BEYOND.BIN"));
    // The log gives the length written, as the header would, and a cut file's catalogue
    // length beside it.
    EXPECT_EQ(ReadText(dir / "outside.txt"), "out");
    EXPECT_TRUE(fs::is_symlink(out / "extractlog.txt"));
    EXPECT_EQ(report["OLD.TXT"].logName, "extractlog_1.txt");
    const std::string log = ReadText(out / "extractlog_1.txt");
    EXPECT_NE(log.find("HALF.BIN            \tload:001000\tlen:004000\tstart:001000\tcatalogue len:007640\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("GAME_1.COD          \tload:001000\tlen:000013\t"), std::string::npos) << log;

    // A 70000-byte file cannot carry the two-word header: written without it, said so,
    // and the log has its true length.
    CTempFolder big;
    CImageBuilder bd(1024 * 512);
    bd.PutWord(0x100, 0123456)
        .PutWord(0x102, 051414)
        .PutWord(0x136, 1024)
        .PutWord(0x138, 20)
        .PutWord(0x18, 1);
    bd.PutRecord(RecAt(0), 0, 0, "BIG.DAT", 20, 137, 01000, 70000 - 65536);
    const std::vector<uint8_t> data = PatternBytes(70000, 3);
    bd.PutBytes(20 * 512, data);
    bd.WriteTo(big / "big.img");
    auto bimg = Load(big / "big.img", IMAGE_FS_MKDOS);
    ASSERT_TRUE(bimg);
    ASSERT_EQ(Item(*bimg, "BIG.DAT").length, 70000);
    bimg->SetDestinationFolder(big.Path());
    bimg->BeginExtraction();
    bimg->ExtractItem(Item(*bimg, "BIG.DAT"), true, true);
    ASSERT_EQ(bimg->GetExtractReport().size(), 1u);
    EXPECT_TRUE(bimg->GetExtractReport().front().headerDropped);
    EXPECT_EQ(bimg->GetExtractReport().front().hostName, "BIG.DAT");
    EXPECT_EQ(ReadFile(big / "BIG.DAT"), data);
    EXPECT_FALSE(fs::exists(big / "BIG.DAT.bin"));
    EXPECT_NE(ReadText(big / "extractlog.txt").find("\tlen:210560\t"), std::string::npos);

    // A folder that takes nothing: every entry fails, each with the system's reason.
    for (int how = 0; how < 2; how++)
    {
        img->SetDestinationFolder(how == 0 ? dir / "missing" : out);
        img->BeginExtraction();
        {
            std::unique_ptr<CFileSizeLimit> full;
            if (how == 1)
                full = std::make_unique<CFileSizeLimit>(0);
            img->ExtractItem(Item(*img, "OLD.TXT"), false, false);
        }
        ASSERT_EQ(img->GetExtractReport().size(), 1u) << how;
        const EXTRACT_RECORD& r = img->GetExtractReport().front();
        EXPECT_EQ(r.status, EXTRACT_FAILED) << how;
        EXPECT_EQ(r.error, IMAGE_ERROR_CREATE) << how;
        EXPECT_EQ(r.hostErrno, how == 0 ? ENOENT : EFBIG) << how;
    }
    for (const auto& entry : fs::directory_iterator(out))
        EXPECT_NE(entry.path().filename().string().rfind(".qxde-", 0), 0u) << "temporary left behind";
}

TEST(ExplorerView, TextShowsABoundedPartAndSaysHowMuch)
{
    CTempFolder dir;
    // An entry that claims 65535 blocks on a small disk.
    CImageBuilder d(100 * 512);
    d.PutWord(0x100, 0123456).PutWord(0x102, 051414).PutWord(0x136, 100).PutWord(0x138, 20).PutWord(0x18, 2);
    d.PutRecord(RecAt(0), 0, 0, "HUGE.TXT", 20, 0xFFFF, 0, 0xFFFF);
    d.PutRecord(RecAt(1), 0, 0, "BIG.TXT", 20, 1000, 0, 0);
    d.Fill(20 * 512, 80 * 512, 'a');
    d.WriteTo(dir / "disk.img");
    auto img = Load(dir / "disk.img", IMAGE_FS_MKDOS);
    ASSERT_TRUE(img);
    std::vector<uint8_t> text;
    EXPECT_FALSE(img->RenderText(Item(*img, "HUGE.TXT"), text)) << "the image ends before the file";
    // The bytes the disk holds, no made-up ones, and a last line that says so.
    const auto utf8 = [](const std::vector<uint8_t>& utf16)
    {
        std::string out;
        for (size_t i = 2; i + 1 < utf16.size(); i += 2)
            AppendUtf8(out, static_cast<char32_t>(utf16[i] | (utf16[i + 1] << 8)));
        return out;
    };
    std::string shown = utf8(text);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 'a'), 80 * 512);
    const std::string note = "[Показано байт: " + std::to_string(80 * 512) + " / " +
                             std::to_string(Item(*img, "HUGE.TXT").length) + "]";
    EXPECT_EQ(shown.substr(shown.size() - note.size()), note);
    // A long file is shown only in part.
    CImageBuilder b(2000 * 512);
    b.PutWord(0x100, 0123456).PutWord(0x102, 051414).PutWord(0x136, 2000).PutWord(0x138, 20).PutWord(0x18, 1);
    b.PutRecord(RecAt(0), 0, 0, "LONG.TXT", 20, 1900, 0, 0);
    b.Fill(20 * 512, 1900 * 512, 'b');
    img.reset();
    b.WriteTo(dir / "long.img");
    auto limg = Load(dir / "long.img", IMAGE_FS_MKDOS);
    ASSERT_TRUE(limg);
    EXPECT_TRUE(limg->RenderText(Item(*limg, "LONG.TXT"), text));
    EXPECT_LE(static_cast<int64_t>(text.size()), CQXDImage::kMaxTextOutput + 200);
    shown = utf8(text);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 'b'), CQXDImage::kMaxTextSource);
    EXPECT_NE(shown.find("[Показано байт: " + std::to_string(CQXDImage::kMaxTextSource) + " / "),
              std::string::npos);
}

TEST(ExplorerInfo, CountersNeverGoBelowNone)
{
    CTempFolder dir;
    CImageBuilder d(64 * 512);
    d.PutWord(0x100, 0123456).PutWord(0x102, 051414).PutWord(0x136, 64).PutWord(0x138, 20).PutWord(0x18, 1);
    d.PutRecord(RecAt(0), 0, 0, "LIAR", 20, 60000, 0, 0);
    d.WriteTo(dir / "disk.img");
    auto img = Load(dir / "disk.img", IMAGE_FS_MKDOS);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->GetBlockCount(), 0);
    EXPECT_EQ(img->GetInfoText(), "Свободно в каталоге: 172 записи. Свободно: 0 блоков / 0 байтов");
}

TEST(ExplorerAdd, ACatalogueThatDisagreesWithItselfIsRefusedAndKept)
{
    struct CASE
    {
        const char* what;
        int32_t type;
        uint16_t count;
        int records;
    };
    // clang-format off
    const CASE cases[] = {
        {"MKDOS count about to wrap", IMAGE_FS_MKDOS, 0xFFFF, 2},
        {"MKDOS count hides a record", IMAGE_FS_MKDOS, 1, 2},
        {"AO-DOS count about to wrap", IMAGE_FS_AODOS, 0xFFFF, 2},
        {"NORD count about to wrap", IMAGE_FS_NORD, 0xFFFF, 2},
    };
    // clang-format on
    for (const CASE& c : cases)
    {
        CTempFolder dir;
        CImageBuilder d = EmptyDisk(c.type);
        for (int i = 0; i < c.records; i++)
            d.PutRecord(RecAt(i), 0, 0, "F" + std::to_string(i), static_cast<uint16_t>(20 + i), 1, 01000, 10);
        if (c.type == IMAGE_FS_MKDOS)
            d.PutRecord(RecAt(c.records), 0, 0, "", static_cast<uint16_t>(20 + c.records), 1000, 0, 0)
                .PutBytes(RecAt(c.records) + 2, {0, 0});
        d.PutWord(0x18, c.count);
        d.WriteTo(dir / "disk.img");
        auto img = Load(dir / "disk.img", c.type);
        ASSERT_TRUE(img) << c.what;
        WriteFile(dir / "NEW.TXT", PatternBytes(100, 1));
        const std::vector<uint8_t> before = ReadFile(dir / "disk.img");
        EXPECT_EQ(img->AddFile(dir / "NEW.TXT", 0, false), ADD_RESULT_BAD_CATALOGUE) << c.what;
        EXPECT_EQ(ReadFile(dir / "disk.img"), before) << c.what;
    }
}

TEST(ExplorerAdd, AndosShortNamesAreMadeAsFatMakesThem)
{
    // clang-format off
    const struct { const char* name; const char* ext; const char* base; const char* extOut; bool lossy; } cases[] = {
        {"readme", "txt", "README", "TXT", false},  // case alone is no change
        {"a.b.c", "TXT", "ABC", "TXT", true},       // one dot only
        {"longfilename1", "DAT", "LONGFILE", "DAT", true},
        {"my file", "TXT", "MYFILE", "TXT", true},  // no blanks
        {"a+b;c", "X", "A_B_C", "X", true},         // characters a short name cannot hold
        {"ok!#$%&'()-@^_`{}~", "", "OK!#$%&'", "", true},
        {"", "TXT", "_", "TXT", true},
        {"name", "LONGEXT", "NAME", "LON", true},
        {"жук", "txt", "\xF6\xF5\xEB", "TXT", false}, // upper-case machine letters...
        {"еж", "txt", "_\xF6", "TXT", true},                // ...but 0xE5 first marks a deleted entry
        {"щётка", "txt", "\xFD\xE5\xF4\xEB\xE1", "TXT", true}, // Ё as Е, a name of another letter
        {"ёжик", "txt", "_\xF6\xE9\xEB", "TXT", true},         // ...and first, as Е, 0xE5
    };
    // clang-format on
    for (const auto& c : cases)
    {
        std::string base, ext;
        EXPECT_EQ(CQXDAndos::MakeShortName(c.name, c.ext, base, ext), c.lossy) << c.name;
        EXPECT_EQ(base, c.base) << c.name;
        EXPECT_EQ(ext, c.extOut) << c.name;
    }
}
