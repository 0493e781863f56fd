/*
 * Checks reading, extracting, adding and deleting on ANDOS floppy images, which are FAT12 volumes
 * with their own use of some entry fields. The first group of tests builds a small image in
 * memory, writes it to a temporary folder, opens it through detection and the catalogue reader,
 * then compares results with the raw bytes of the image file. The second group lets mtools and
 * fsck.fat create or judge the same kind of volume, so that the expected values do not come from
 * the tested code. Additions and deletions change the image file itself, and the tests read the
 * catalogue again before they look at the new entries.
 */
#include "qxfs/ImageDetection.h"
#include "qxfs/ImageFactory.h"
#include "qxfs/QXDAndos.h"
#include "support/ImageFixture.h"
#include "support/OutsideTools.h"

#include <gtest/gtest.h>

#include <sstream>

namespace fs = std::filesystem;
using namespace qxtest;

namespace
{
constexpr size_t kFat1 = CAndosDisk::kFat1, kFat2 = CAndosDisk::kFat2, kRoot = CAndosDisk::kRoot;
constexpr size_t kData = CAndosDisk::kData, kCluster = CAndosDisk::kCluster;
using AndosDisk = CAndosDisk;

// Shared start of the ANDOS tests: detection must recognise the file before the catalogue is read.
// EXPECT is used because ASSERT cannot stand in a function that returns a value, so after a failed
// check the test still goes on with the image it gets.
std::unique_ptr<CQXDAndos> Open(const fs::path& path)
{
    IMAGE_INFO info = DetectImage(path.string(), 0);
    EXPECT_EQ(info.type, IMAGE_FS_ANDOS);
    auto image = std::make_unique<CQXDAndos>(info);
    EXPECT_TRUE(image->ReadCatalogue());
    return image;
}

// Returns a pointer into the image's own item list, or null when no name matches; the first match
// wins. The tests look an item up again after each ReadCatalogue instead of keeping an old pointer
// across it.
const CATALOGUE_ITEM* Find(const CQXDImage& image, const std::string& name)
{
    for (const auto& item : image.GetItems())
        if (item.name == name)
            return &item;
    return nullptr;
}

int FatOf(const std::vector<uint8_t>& img, size_t fat, int n)
{
    // A FAT12 entry takes 12 bits, so two entries share three bytes. Entry 9 is odd: it starts at
    // byte 13 and fills the upper 12 bits of the word there. Entry 10 is even: it starts at byte
    // 15 and fills the lower 12 bits.
    size_t at = fat + static_cast<size_t>(n) * 3 / 2;
    uint16_t w = static_cast<uint16_t>(img[at] | (img[at + 1] << 8));
    return (n & 1) ? w >> 4 : w & 0xFFF;
}

std::time_t LocalTime(int year, int month, int day)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    // Noon with tm_isdst at -1 lets mktime work out daylight saving itself, and an hour's shift
    // cannot push the result into a neighbouring day.
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

class Andos : public ::testing::Test
{
protected:
    // dir has to stay declared before image and out, because members are initialised in this order
    // and both paths are built from it.
    CTempFolder dir;
    fs::path image = dir / "andos.img";
    fs::path out = dir / "out";
    void SetUp() override { fs::create_directory(out); }
};
} // namespace

TEST_F(Andos, CatalogueEntries)
{
    AndosDisk d;
    // 3000 bytes need two clusters of 2048, hence the chain 2, 3 and the two blocks expected
    // below. The date word 0x3E79 splits into year 31 counted from 1980, month 3 and day 25.
    d.entry(0, "GAME", "COD", 0, 0, 01000, 0x3E79, 2, 3000);
    d.chain({2, 3});
    // The entry's own directory number is 7, and that is what makes it a directory; INNER and the
    // deleted entry name the same 7 as their parent. Its name and extension join without a dot,
    // giving WORK1, while GAME.COD gets one.
    d.entry(1, "WORK", "1", 7, 0, 0, 0, 0, 0);
    d.entry(2, "INNER", "BIN", 0, 7, 02000, 0, 4, 10);
    d.chain({4});
    // The byte 0xE5 in the first place of the name marks a deleted entry, as in any FAT directory.
    // The listing shows an x there, so the item is looked up as xGAME.
    d.entry(3, "\xE5GAME", "", 0, 7, 0, 0, 5, 5000);
    d.disk.WriteTo(image);
    auto img = Open(image);
    ASSERT_EQ(img->GetItems().size(), 4u);
    const CATALOGUE_ITEM* game = Find(*img, "GAME.COD");
    ASSERT_TRUE(game);
    EXPECT_EQ(game->blocks, 2);
    EXPECT_EQ(game->loadAddress, 01000);
    EXPECT_EQ(img->FormatExtraColumn(game->extra), "25.03.2011");
    const CATALOGUE_ITEM* work = Find(*img, "WORK1");
    ASSERT_TRUE(work);
    EXPECT_EQ(work->attributes, ITEM_ATTR_DIR);
    EXPECT_EQ(work->ownDir, 7);
    const CATALOGUE_ITEM* deleted = Find(*img, "xGAME");
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->attributes, ITEM_ATTR_DELETED);
    EXPECT_EQ(deleted->parentDir, 7);
    // 397 clusters, 3 in use (the deleted entry's count as free); 112 entries, 3 in use.
    EXPECT_EQ(img->GetFreeClusters(), 394);
    EXPECT_EQ(img->GetEntryCount(), 109);
    // 394 free clusters of 2048 bytes make the 806912 bytes in the text.
    EXPECT_EQ(img->GetInfoText(), "Свободно в каталоге: 109 записей. Свободно: 394 кластера / 806912 байтов");
    EXPECT_EQ(img->GetExtraColumnTitleId(), 170);
    // A zero date word means no date, and the column stays empty.
    EXPECT_EQ(img->FormatExtraColumn(0), "");
}

TEST_F(Andos, ExtractionFollowsTheChain)
{
    AndosDisk d;
    auto data = PatternBytes(3 * kCluster, 9);
    d.entry(0, "FRAG", "BIN", 0, 0, 01000, 0, 2, 5000);
    // The chain runs 2, 7, 4, so it jumps forward and then back. Code that read neighbouring
    // clusters, or sorted them, would put the pieces in the wrong order. Of the last cluster only
    // 5000 - 4096 = 904 bytes belong to the file.
    d.chain({2, 7, 4});
    d.cluster(2, {data.begin(), data.begin() + 2048});
    d.cluster(7, {data.begin() + 2048, data.begin() + 4096});
    d.cluster(4, {data.begin() + 4096, data.end()});
    d.entry(1, "SHORT", "", 0, 0, 01000, 0, 10, 3 * kCluster); // chain of 2 for 3 clusters
    d.chain({10, 11});
    d.entry(2, "LOOP", "", 0, 0, 01000, 0, 20, 0xFFFFFFFF); // 20 -> 20 forever
    d.setFat(20, 20);
    // The 397 clusters are numbered 2 to 398, so 0xFEE (4078) is a legal FAT12 number that points
    // past the end of the volume.
    d.entry(3, "FAR", "", 0, 0, 01000, 0, 0xFEE, 100); // a cluster beyond the disk
    d.disk.WriteTo(image);
    auto img = Open(image);
    img->SetDestinationFolder(out);
    for (const auto& item : img->GetItems())
        img->ExtractItem(item, false, true);
    EXPECT_EQ(ReadFile(out / "FRAG.BIN"), std::vector<uint8_t>(data.begin(), data.begin() + 5000));
    // Only the two clusters in the chain can be read: 4096 of the 6144 bytes that the catalogue
    // promises.
    EXPECT_EQ(fs::file_size(out / "SHORT"), 2 * kCluster);
    EXPECT_EQ(fs::file_size(out / "LOOP"), kCluster); // each cluster once: the loop ends at once
    EXPECT_FALSE(fs::exists(out / "FAR"));            // not a byte of it on the disk: refused by name
    std::string log;
    for (uint8_t c : ReadFile(out / "extractlog.txt"))
        log += static_cast<char>(c);
    // A cut file's line gives what was written, and the catalogue's length beside it.
    EXPECT_NE(log.find("SHORT               \tload:001000\tlen:010000\tstart:001000\tcatalogue len:014000\n"),
              std::string::npos)
        << log;
    EXPECT_NE(
        log.find("LOOP                \tload:001000\tlen:004000\tstart:001000\tcatalogue len:37777777777\n"),
        std::string::npos)
        << log;
}

TEST_F(Andos, TextViewSeeksAlongTheChain)
{
    // A compressed text whose text offset is exactly one cluster: it starts in the chain's
    // second cluster (7), not in the cluster that follows on the disk (3).
    AndosDisk d;
    d.entry(0, "NOTE", "VXT", 0, 0, 0, 0, 2, 2048 + 5);
    d.chain({2, 7});
    // Cluster 2 is the first of the data area, so these two words are the start of the file. The
    // second one holds the text offset, 2048.
    d.disk.PutWord(kData, 06100).PutWord(kData + 2, 2048);
    d.cluster(3, {'W', 'R', 'O', 'N', 'G'});
    d.cluster(7, {'H', 'E', 'L', 'L', 'O'});
    d.disk.WriteTo(image);
    auto img = Open(image);
    std::vector<uint8_t> text;
    ASSERT_TRUE(img->RenderText(img->GetItems()[0], text));
    // The view is UTF-16, low byte first, with the mark FF FE in front. Five letters come out
    // because the file's length of 2053 ends five bytes into the second cluster.
    std::vector<uint8_t> expected = {0xFF, 0xFE, 'H', 0, 'E', 0, 'L', 0, 'L', 0, 'O', 0};
    EXPECT_EQ(text, expected);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(img->ReadFileData(img->GetItems()[0], bytes));
    ASSERT_EQ(bytes.size(), 2053u);
    // The plain read has to follow the same chain, also after the text view has moved about in the
    // file.
    EXPECT_EQ(bytes[2048], 'H');
}

TEST_F(Andos, AddUsesFirstFitClustersAndBothFats)
{
    AndosDisk d;
    // A claims six clusters by its length but its chain has three. The lengths in the catalogue
    // and the FAT therefore disagree about the space in use, which the last part of this test
    // needs.
    d.entry(0, "A", "", 0, 0, 0, 0, 2, 6 * kCluster);
    d.chain({2, 3, 4});
    d.chain({6, 7, 8});
    d.entry(1, "B", "", 0, 0, 0, 0, 6, 3 * kCluster);
    // 398 is the highest cluster number, as numbering starts at 2 and there are 397 clusters.
    for (int n = 11; n <= 398; n++)
        d.setFat(n, 0xFFF); // only 5, 9 and 10 stay free
    d.disk.WriteTo(image);
    auto img = Open(image);
    auto payload = PatternBytes(5000, 4);
    WriteFile(dir / "NEW.DAT", payload);
    // 5000 bytes need three clusters, exactly the three that are free. The chain must become 5, 9,
    // 10 and step over B, which occupies 6 to 8.
    ASSERT_EQ(img->AddFile(dir / "NEW.DAT", 3, false), ADD_RESULT_OK);
    auto bytes = ReadFile(image);
    for (size_t fat : {kFat1, kFat2})
    {
        EXPECT_EQ(FatOf(bytes, fat, 5), 9);
        EXPECT_EQ(FatOf(bytes, fat, 9), 10);
        EXPECT_EQ(FatOf(bytes, fat, 10), 0xFFF);
    }
    // Directory entries are 32 bytes long, and the new one takes the third place, behind A and B.
    // Byte 0x15 holds the parent directory and the word at 0x1A the first cluster.
    const uint8_t* e = bytes.data() + kRoot + 2 * 32;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e), 11), "NEW     DAT");
    EXPECT_EQ(e[0x15], 3);
    EXPECT_EQ(e[0x1A] | (e[0x1B] << 8), 5);
    // A zero first byte ends a FAT directory, so the entry behind the new one must have it or old
    // bytes there would be listed.
    EXPECT_EQ(e[32], 0); // the end moved on
    ASSERT_TRUE(img->ReadCatalogue());
    const CATALOGUE_ITEM* added = Find(*img, "NEW.DAT");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->parentDir, 3);
    img->SetDestinationFolder(out);
    EXPECT_EQ(img->ExtractItem(*added, false, false), 1);
    EXPECT_EQ(ReadFile(out / "NEW.DAT"), payload);

    // The lengths leave room but the FAT has none: the add stops before writing anything.
    auto full = ReadFile(image);
    WriteFile(dir / "ONE.DAT", {1, 2, 3, 4, 5});
    EXPECT_EQ(img->AddFile(dir / "ONE.DAT", 0, false), ADD_RESULT_NO_CLUSTERS);
    EXPECT_EQ(ReadFile(image), full);
    // 819200 bytes would need 400 clusters, more than the 397 of an empty disk, so the size alone
    // rules the file out and the answer differs from the one for ONE.DAT.
    WriteFile(dir / "HUGE.DAT", std::vector<uint8_t>(800 * 1024, 1));
    EXPECT_EQ(img->AddFile(dir / "HUGE.DAT", 0, false), ADD_RESULT_NO_SPACE);
    // The FAT is full by now, yet the answer is the duplicate: the name is checked before clusters
    // are looked for.
    EXPECT_EQ(img->AddFile(dir / "NEW.DAT", 0, false), ADD_RESULT_DUPLICATE);
}

TEST_F(Andos, AddRefusalsLeaveTheImageUnchanged)
{
    AndosDisk d;
    // 112 is the size of the root directory. The entries have no length and no cluster, so it is
    // the catalogue that is full and not the data area.
    for (int i = 0; i < 112; i++)
        d.entry(i, "F" + std::to_string(i), "", 0, 0, 0, 0, 0, 0);
    d.disk.WriteTo(image);
    auto before = ReadFile(image);
    auto img = Open(image);
    WriteFile(dir / "X.TXT", {1, 2, 3, 4, 5});
    EXPECT_EQ(img->AddFile(dir / "X.TXT", 0, false), ADD_RESULT_CATALOGUE_FULL);
    // F0 does not exist on the PC yet. The next two calls show the order of the checks: a missing
    // file is reported before a duplicate name, and a duplicate name before a full catalogue.
    EXPECT_EQ(img->AddFile(dir / "F0", 0, false), ADD_RESULT_CANNOT_OPEN);
    WriteFile(dir / "F0", {1, 2, 3, 4, 5});
    EXPECT_EQ(img->AddFile(dir / "F0", 0, false), ADD_RESULT_DUPLICATE);
    EXPECT_EQ(ReadFile(image), before);
}

TEST_F(Andos, ZeroLengthFileTakesNoCluster)
{
    AndosDisk().disk.WriteTo(image);
    auto img = Open(image);
    WriteFile(dir / "EMPTY", {});
    // Shorter than a header: all of it is data, none.
    EXPECT_EQ(img->AddFile(dir / "EMPTY", 0, false), ADD_RESULT_OK);
    // Four bytes are just a header: load address 0x0200, which is 01000 in octal, and length 0. No
    // data follows it.
    WriteFile(dir / "Z.BIN", {0x00, 0x02, 0, 0});
    ASSERT_EQ(img->AddFile(dir / "Z.BIN", 0, false), ADD_RESULT_OK);
    ASSERT_TRUE(img->ReadCatalogue());
    const CATALOGUE_ITEM* z = Find(*img, "Z.BIN");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->length, 0);
    EXPECT_EQ(z->loadAddress, 01000);
    EXPECT_EQ(z->start, 0);
    // Neither empty file may claim a cluster. Entry 2 is the first one an add would take, so it
    // must still be free, and the entry's start stays 0.
    EXPECT_EQ(FatOf(ReadFile(image), kFat1, 2), 0);
    EXPECT_EQ(dynamic_cast<CQXDAndos&>(*img).GetFreeClusters(), 397);
    img->SetDestinationFolder(out);
    // With the second argument true the header is written in front of the data, and .bin is added
    // to the name. The four bytes that went in come out again.
    EXPECT_EQ(img->ExtractItem(*z, true, false), 1);
    EXPECT_EQ(ReadFile(out / "Z.BIN.bin"), (std::vector<uint8_t>{0x00, 0x02, 0, 0}));
}

TEST_F(Andos, OneFatDiskKeepsItsRoot)
{
    // A one-FAT volume: the root follows the only FAT, and an add must not write a second
    // FAT copy over it.
    CImageBuilder disk = MakeAndosImage("DX-DOS");
    // Byte 0x10 is the number of FATs. The only FAT lies at 512 and takes 1024 bytes, so the root
    // begins at 1536. The three bytes cleared there had belonged to the second FAT and would
    // otherwise be read as the first entry.
    disk.PutByte(0x10, 1).PutBytes(1536, {0, 0, 0});
    std::string name = "KEEP    TXT";
    // The offsets are those of a FAT directory entry: first cluster 2 at 0x1A and length 3 at
    // 0x1C.
    disk.PutText(1536, name).PutWord(1536 + 0x1A, 2).PutDword(1536 + 0x1C, 3);
    // Entry 2 starts at byte 3 of the FAT. FF 0F sets its 12 bits to 0xFFF and leaves the low four
    // bits of entry 3 at zero, so cluster 3 stays free for the file added below.
    disk.PutBytes(512 + 3, {0xFF, 0x0F}); // cluster 2 ends its chain
    disk.WriteTo(image);
    IMAGE_INFO info = DetectImage(image.string(), 0);
    ASSERT_EQ(info.type, IMAGE_FS_DXDOS);
    auto img = CreateImage(info);
    ASSERT_TRUE(img->ReadCatalogue());
    ASSERT_EQ(img->GetItems().size(), 1u);
    WriteFile(dir / "NEW.TXT", PatternBytes(100, 2));
    ASSERT_EQ(img->AddFile(dir / "NEW.TXT", 0, false), ADD_RESULT_OK);
    ASSERT_TRUE(img->ReadCatalogue());
    ASSERT_EQ(img->GetItems().size(), 2u);
    // KEEP.TXT sits exactly where a second FAT copy would go, so its name is the first thing such
    // a write would destroy.
    EXPECT_EQ(img->GetItems()[0].name, "KEEP.TXT");
    EXPECT_EQ(img->GetItems()[1].start, 3);
}

TEST_F(Andos, OddGeometryIsRefused)
{
    struct Case
    {
        const char* what;
        size_t offset;
        uint16_t value;
        // Tells whether the field is a word or a single byte. Sectors per cluster at 0x0D is one
        // byte, and writing a word there would also change the reserved sectors at 0x0E.
        bool word;
    };
    const Case cases[] = {
        {"no bytes per sector", 0x0B, 0, true},     {"odd bytes per sector", 0x0B, 500, true},
        {"no sectors per cluster", 0x0D, 0, false}, {"3 sectors per cluster", 0x0D, 3, false},
        {"no reserved sectors", 0x0E, 0, true},     {"huge FAT", 0x16, 0xFFFF, true},
        {"no root entries", 0x11, 0, true},         {"root past the disk", 0x11, 0xFFFF, true},
    };
    for (const Case& c : cases)
    {
        // Each case starts from a fresh image, so just one field is wrong at a time.
        CImageBuilder disk = MakeAndosImage();
        if (c.word)
            disk.PutWord(c.offset, c.value);
        else
            disk.PutByte(c.offset, static_cast<uint8_t>(c.value));
        disk.WriteTo(image);
        // The image information is filled in by hand to go round detection: the class itself has
        // to refuse the geometry, whatever detection would say.
        IMAGE_INFO info;
        info.path = image.string();
        info.type = IMAGE_FS_ANDOS;
        info.length = static_cast<int64_t>(disk.Size());
        CQXDAndos img(info);
        EXPECT_FALSE(img.ReadCatalogue()) << c.what;
        WriteFile(dir / "X.TXT", {1, 2, 3, 4, 5});
        // An add after a failed ReadCatalogue must fail too, as there is no usable geometry to
        // work out where to write.
        EXPECT_EQ(img.AddFile(dir / "X.TXT", 0, false), ADD_RESULT_FAILED) << c.what;
    }
}

TEST_F(Andos, DateWordOfCreationTime)
{
    // The word is (year - 1980) * 512 + month * 32 + day. For 2011 that is 31 * 512 + 3 * 32 + 25
    // = 15993, or 0x3E79; the first day of 1980 gives 0 + 32 + 1 = 0x21, the lowest real date.
    EXPECT_EQ(CQXDAndos::MakeDateWord(LocalTime(2011, 3, 25)), 0x3E79);
    EXPECT_EQ(CQXDAndos::MakeDateWord(LocalTime(1980, 1, 1)), 0x0021);
}

TEST_F(Andos, DeleteFreesTheChain)
{
    AndosDisk d;
    d.entry(0, "GONE", "BIN", 0, 0, 01000, 0, 2, 5000);
    d.chain({2, 3, 9});
    d.disk.WriteTo(image);
    auto img = Open(image);
    ASSERT_TRUE(img->DeleteItem(img->GetItems()[0]));
    auto bytes = ReadFile(image);
    for (int n : {2, 3, 9})
        EXPECT_EQ(FatOf(bytes, kFat2, n), 0);
    EXPECT_EQ(bytes[kRoot], 0xE5);
    ASSERT_TRUE(img->ReadCatalogue());
    EXPECT_EQ(img->GetFreeClusters(), 397);
}

// ---- Cross-checks against mtools and fsck.fat -------------------------------------------

namespace
{
std::string Quote(const fs::path& p)
{
    return ShellQuote(p.string());
}

// Fixture for the tests that use outside tools. When they are missing, the skip in SetUp also
// keeps the test body from running. An ASSERT that fails in one of the helpers leaves only that
// helper, and the test goes on.
class AndosOracle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveTools("mformat fsck.fat"))
            GTEST_SKIP() << "mtools or dosfstools missing";
        WriteFile(dir / "mtoolsrc", {});
        fs::create_directory(out);
        fs::create_directory(src);
    }
    // Runs a shell command with mtools kept away from any global configuration.
    int Run(const std::string& command, std::string* output = nullptr)
    {
        // The variables stand in front of the command, so they hold for this one call. The
        // configuration file named here is the empty one made in SetUp.
        TOOL_RESULT run = RunTool("MTOOLS_SKIP_CHECK=1 MTOOLSRC=" + Quote(dir / "mtoolsrc") + " " + command);
        if (output)
            *output = run.output;
        return run.exitCode;
    }
    std::vector<uint8_t> McopyOut(const std::string& name)
    {
        std::string text;
        // The target "-" makes mcopy write the file to its standard output, which is where the
        // bytes are taken from.
        EXPECT_EQ(Run("mcopy -n -i " + Quote(image) + " ::" + name + " -", &text), 0) << text;
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    void Format()
    {
        // The options give the layout the first group uses: 80 * 2 * 10 = 1600 sectors, less 1
        // boot sector, two FATs of 2 and a root of 7 (112 entries), leaves 1588, or 397 clusters
        // of 4.
        ASSERT_EQ(Run("mformat -C -i " + Quote(image) + " -t 80 -h 2 -s 10 -c 4 -r 7 -L 2 -m 0xF9 ::"), 0);
        auto bytes = ReadFile(image);
        // Writes the system name into the boot sector, where mformat put its own, so that
        // detection reports ANDOS.
        std::memcpy(bytes.data() + 4, "ANDOS ", 6);
        WriteFile(image, bytes);
    }
    void Put(const std::string& name, const std::vector<uint8_t>& bytes, const char* date = nullptr)
    {
        WriteFile(src / name, bytes);
        if (date)
        {
            // The date is set on the PC file, and mcopy -m carries it over to the entry. Without a
            // date the file keeps the time it was written.
            ASSERT_EQ(Run(std::string("touch -d ") + date + " " + Quote(src / name)), 0);
        }
        std::string text;
        ASSERT_EQ(Run("mcopy -m -o -i " + Quote(image) + " " + Quote(src / name) + " ::", &text), 0) << text;
    }
    // Names and sizes as mdir reports them.
    std::map<std::string, std::pair<int64_t, std::string>> Mdir(int64_t* freeBytes = nullptr)
    {
        std::string text;
        EXPECT_EQ(Run("mdir -i " + Quote(image) + " ::", &text), 0) << text;
        std::map<std::string, std::pair<int64_t, std::string>> files;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
        {
            std::istringstream words(line);
            std::string name, ext, size, date;
            if (line.find("bytes free") != std::string::npos && freeBytes)
            {
                std::string digits;
                // mdir puts blanks between groups of digits, as in 806 912, so the digits are
                // collected one by one before conversion.
                for (char c : line.substr(0, line.find("bytes")))
                    if (c >= '0' && c <= '9')
                        digits += c;
                *freeBytes = std::stoll(digits);
            }
            // File lines have the name from column 0. The volume header and the totals begin with
            // a blank.
            if (line.size() < 13 || line[0] == ' ' || line.find("Directory") == 0)
                continue;
            // The name fills columns 0 to 7 and the extension 9 to 11, as in a directory entry,
            // with size and date behind them.
            name = TrimSpaces(line.substr(0, 8));
            ext = TrimSpaces(line.substr(9, 3));
            std::istringstream rest(line.substr(12));
            rest >> size >> date;
            files[ext.empty() ? name : name + "." + ext] = {std::stoll(size), date};
        }
        return files;
    }
    static std::string TrimSpaces(const std::string& s)
    {
        size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
        // A field of blanks only, such as a missing extension, has no first character to cut from
        // and becomes an empty string.
        return b == std::string::npos ? "" : s.substr(b, e - b + 1);
    }
    // mdir's YYYY-MM-DD as our DD.MM.YYYY.
    static std::string AsOurDate(const std::string& iso)
    {
        return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
    }
    void ExpectFsckClean()
    {
        std::string text;
        // With -n fsck.fat only reports and leaves the image as it is. The FAT copies are then
        // compared byte by byte as well, over the distance from one to the next.
        EXPECT_EQ(Run("fsck.fat -n " + Quote(image), &text), 0) << text;
        EXPECT_EQ(text.find("differ"), std::string::npos) << text;
        auto bytes = ReadFile(image);
        EXPECT_TRUE(std::equal(bytes.begin() + kFat1, bytes.begin() + kFat2, bytes.begin() + kFat2))
            << "FAT copies";
    }

    CTempFolder dir;
    fs::path image = dir / "andos.img";
    fs::path out = dir / "out";
    fs::path src = dir / "src";
};
} // namespace

TEST_F(AndosOracle, ListingAndExtractionMatchMtools)
{
    Format();
    Put("A.BIN", PatternBytes(3000, 1), "2011-03-25");
    Put("B.BIN", PatternBytes(5000, 2));
    Put("C.TXT", PatternBytes(2048, 3), "1999-12-31");
    Put("E.DAT", {});
    ASSERT_EQ(Run("mdel -i " + Quote(image) + " ::B.BIN"), 0);
    // 9000 bytes take five clusters and B gave back three, so C lies in the way of a chain without
    // gaps.
    Put("D.COD", PatternBytes(9000, 4)); // takes B's clusters and more: a fragmented chain
    ExpectFsckClean();

    IMAGE_INFO info = DetectImage(image.string(), 0);
    ASSERT_EQ(info.type, IMAGE_FS_ANDOS);
    auto img = CreateImage(info);
    ASSERT_TRUE(img->ReadCatalogue());
    // Starts at -1 because Mdir leaves it alone when it finds no line with the free space; the
    // comparison then fails instead of passing by chance.
    int64_t freeBytes = -1;
    auto listing = Mdir(&freeBytes);
    std::map<std::string, std::pair<int64_t, std::string>> ours;
    for (const auto& item : img->GetItems())
        if (!(item.attributes & ITEM_ATTR_DELETED))
            ours[item.name] = {item.length, img->FormatExtraColumn(item.extra)};
    ASSERT_EQ(ours.size(), listing.size());
    for (const auto& [name, theirs] : listing)
    {
        ASSERT_TRUE(ours.count(name)) << name;
        EXPECT_EQ(ours[name].first, theirs.first) << name;
        EXPECT_EQ(ours[name].second, AsOurDate(theirs.second)) << name;
    }
    EXPECT_EQ(ours["A.BIN"].second, "25.03.2011");
    auto* andos = dynamic_cast<CQXDAndos*>(img.get());
    EXPECT_EQ(static_cast<int64_t>(andos->GetFreeClusters()) * andos->GetClusterSize(), freeBytes);

    const CATALOGUE_ITEM* d = nullptr;
    for (const auto& item : img->GetItems())
        if (item.name == "D.COD")
            d = &item;
    ASSERT_TRUE(d);
    bool fragmented = false;
    // Looks for a link that does not lead to the next cluster. Values from 0xFF0 up are not
    // followed, and the step limit ends the loop even if the chain ran in a circle; five clusters
    // are expected.
    for (int c = d->start, steps = 0; c >= 2 && c < 0xFF0 && steps < 10; c = andos->GetFat(c), steps++)
        fragmented |= andos->GetFat(c) < 0xFF0 && andos->GetFat(c) != c + 1;
    EXPECT_TRUE(fragmented);
    img->SetDestinationFolder(out);
    for (const auto& item : img->GetItems())
        if (!(item.attributes & ITEM_ATTR_DELETED))
        {
            EXPECT_EQ(img->ExtractItem(item, false, false), 1) << item.name;
            EXPECT_EQ(ReadFile(out / item.name), McopyOut(item.name)) << item.name;
        }
}

TEST_F(AndosOracle, FilesWeAddReadBackWithMtools)
{
    Format();
    Put("A.BIN", PatternBytes(3000, 1));
    Put("B.BIN", PatternBytes(7000, 2));
    Put("C.BIN", PatternBytes(100, 3));
    ASSERT_EQ(Run("mdel -i " + Quote(image) + " ::B.BIN"), 0);

    // A map goes through its names in order, so BIG.OVL is added first. It needs 49 clusters while
    // the hole left by B has four, so it cannot fit there whole.
    std::map<std::string, std::vector<uint8_t>> added = {
        {"SMALL.TXT", PatternBytes(10, 5)},
        {"EXACT.DAT", PatternBytes(2048, 6)},
        {"SPLIT.COD", PatternBytes(9999, 7)},
        {"BIG.OVL", PatternBytes(100000, 8)},
        {"ZERO.DAT", {}},
    };
    {
        IMAGE_INFO info = DetectImage(image.string(), 0);
        // The image object lives only inside this block and is gone before the outside tools open
        // the file.
        auto img = CreateImage(info);
        ASSERT_TRUE(img->ReadCatalogue());
        for (const auto& [name, bytes] : added)
        {
            fs::path pc = src / name;
            std::vector<uint8_t> file = bytes;
            if (bytes.size() < 4)
            {
                // Too short to stand alone: it goes in with a program header.
                file = {0x00, 0x10, static_cast<uint8_t>(bytes.size()), 0};
                file.insert(file.end(), bytes.begin(), bytes.end());
                // This appends to the file name, giving ZERO.DAT.BIN. The listing is later
                // searched for ZERO.DAT, so the add has to drop the .BIN again.
                pc += ".BIN";
            }
            WriteFile(pc, file);
            ASSERT_EQ(img->AddFile(pc, 0, false), ADD_RESULT_OK) << name;
            ASSERT_TRUE(img->ReadCatalogue());
        }
    }
    ExpectFsckClean();
    auto listing = Mdir();
    for (const auto& [name, bytes] : added)
    {
        ASSERT_TRUE(listing.count(name)) << name;
        EXPECT_EQ(listing[name].first, static_cast<int64_t>(bytes.size())) << name;
        EXPECT_EQ(McopyOut(name), bytes) << name;
    }

    // Deleting with our code leaves a volume fsck.fat still finds consistent.
    IMAGE_INFO info = DetectImage(image.string(), 0);
    auto img = CreateImage(info);
    ASSERT_TRUE(img->ReadCatalogue());
    for (const auto& item : img->GetItems())
    {
        if (item.name == "SPLIT.COD")
        {
            ASSERT_TRUE(img->DeleteItem(item));
        }
    }
    // Closes the image before fsck.fat reads it.
    img.reset();
    ExpectFsckClean();
    EXPECT_FALSE(Mdir().count("SPLIT.COD"));
}
