/*
 * Exercises the base image class over a small disk in a temporary folder: listing, extraction,
 * host file headers, text conversion, viewers, locking and bounded file access. CTestImage lets
 * the base open the image and then puts a prepared catalogue in place, so a test can choose start
 * blocks, lengths and directory numbers freely. The ImageBase fixture writes the disk, and Make
 * turns a list of items into an opened image whose output goes to the out folder. A test that
 * needs other disk content rewrites the image file before it calls Make.
 */
#include "qxfs/ImageDetection.h"
#include "qxfs/ImageViewer.h"
#include "qxfs/QXDImage.h"
#include "support/ImageFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;
using namespace qxtest;

namespace
{
// A contiguous file system whose catalogue the test writes directly.
class CTestImage : public CQXDImage
{
public:
    CTestImage(const IMAGE_INFO& info, std::vector<CATALOGUE_ITEM> items)
        : CQXDImage(info), m_Catalogue(items)
    {
    }
    bool ReadCatalogue() override
    {
        // The base has to succeed first, so that an image which cannot be opened still reports its
        // own error; the prepared items then replace m_Items.
        if (!CQXDImage::ReadCatalogue())
            return false;
        m_Items = m_Catalogue;
        return true;
    }
    using CQXDImage::BeginAdd;

private:
    std::vector<CATALOGUE_ITEM> m_Catalogue;
};

// The start is a block number and the length is in bytes. The default address 01000 is octal, 512
// in decimal.
CATALOGUE_ITEM File(const std::string& name, int32_t parent, int32_t start, int64_t length,
                    int32_t address = 01000)
{
    CATALOGUE_ITEM item;
    item.name = name;
    item.kind = ITEM_KIND_FILE;
    item.parentDir = parent;
    item.start = start;
    item.length = length;
    // Rounds up to whole blocks: 3000 bytes give 3511 / 512 = 6, and a length of zero gives 0. The
    // sum is done in 64 bits, so the length 0x7FFFFFFF used below does not overflow it.
    item.blocks = static_cast<int32_t>((length + 511) / 512);
    item.loadAddress = address;
    return item;
}

CATALOGUE_ITEM Dir(const std::string& name, int32_t parent, int32_t own)
{
    CATALOGUE_ITEM item;
    item.name = name;
    item.kind = ITEM_KIND_DIR;
    item.attributes = ITEM_ATTR_DIR;
    item.parentDir = parent;
    // Items inside the directory carry this number as their parentDir. The number ties them to it,
    // not their place in the list.
    item.ownDir = own;
    return item;
}

// The file must exist already, because file_size throws when it cannot find the path.
IMAGE_INFO InfoFor(const fs::path& path)
{
    IMAGE_INFO info;
    info.path = path.string();
    info.type = IMAGE_FS_MIKRODOS;
    info.length = static_cast<int64_t>(fs::file_size(path));
    return info;
}

// Every regular file below the folder, by its path relative to it.
std::map<std::string, std::vector<uint8_t>> Tree(const fs::path& root)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path());
    return files;
}

// Keeps what the image hands to a viewer, so that a test can look at it after the call has
// returned.
class RecordingViewer : public IImageViewer
{
public:
    bool ShowText(const fs::path& textFile, const std::string& title) override
    {
        textPath = textFile;
        // Read at once, because ViewAsText has removed the file and its folder by the time it
        // returns.
        textBytes = ReadFile(textFile);
        textTitle = title;
        return true;
    }
    void ShowSprite(const std::string& title, std::vector<uint8_t> data) override
    {
        spriteTitle = title;
        sprite = std::move(data);
    }
    fs::path textPath;
    std::vector<uint8_t> textBytes;
    std::string textTitle;
    std::string spriteTitle;
    std::vector<uint8_t> sprite;
};

// Stores the low byte first, as rendered text has it: U+0410 becomes 0x10, 0x04. The byte order
// mark is not added here, so callers put it into the string.
std::vector<uint8_t> Utf16(const std::u16string& text)
{
    std::vector<uint8_t> out;
    for (char16_t c : text)
    {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

class ImageBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CImageBuilder disk(64 * 512);
        // The pattern covers blocks 10 to 15, the last one in part, so an item that starts at
        // block 10 reads known bytes.
        disk.PutBytes(10 * 512, PatternBytes(3000, 1).data(), 3000);
        imagePath = dir / "disk.img";
        disk.WriteTo(imagePath);
        out = dir / "out";
        fs::create_directory(out);
    }
    // The length is taken from the image file at this moment, so a changed disk must be written
    // out before the call.
    std::unique_ptr<CTestImage> Make(std::vector<CATALOGUE_ITEM> items)
    {
        auto image = std::make_unique<CTestImage>(InfoFor(imagePath), std::move(items));
        // A fatal ASSERT works only in a function that returns void, so a failed read is reported
        // here and the image is returned all the same.
        EXPECT_TRUE(image->ReadCatalogue());
        image->SetDestinationFolder(out);
        return image;
    }
    CTempFolder dir;
    fs::path imagePath;
    fs::path out;
};
} // namespace

// Directory 5 is listed while the root listing is half done. With one shared position the inner
// loop would run it to the end, and C would be lost from the outer names.
TEST_F(ImageBase, NestedEnumerationResumesOuterListing)
{
    auto image = Make({File("A", 0, 10, 1), Dir("D", 0, 5), File("B", 5, 10, 1), File("C", 0, 10, 1)});
    CATALOGUE_ITEM item;
    // The first entry is the one for going up, ahead of the items, so the names are collected from
    // FindNext alone.
    ASSERT_TRUE(image->FindFirst(item, 0));
    EXPECT_EQ(item.kind, ITEM_KIND_UP);
    EXPECT_EQ(item.attributes, ITEM_ATTR_DIR);
    std::vector<std::string> outer;
    while (image->FindNext(item, 0))
    {
        outer.push_back(item.name);
        if (item.name == "D")
        {
            CATALOGUE_ITEM inner;
            image->FindFirst(inner, 5);
            std::vector<std::string> names;
            while (image->FindNext(inner, 5))
                names.push_back(inner.name);
            EXPECT_EQ(names, std::vector<std::string>{"B"});
        }
    }
    EXPECT_EQ(outer, (std::vector<std::string>{"A", "D", "C"}));
}

TEST_F(ImageBase, ExtractionWithHeaderAndLog)
{
    auto image = Make({File("GAME.COD", 0, 10, 3000, 01000), File("LOW", 0, 10, 16, 040)});
    ASSERT_EQ(image->ExtractItem(image->GetItems()[0], true, true), 1);
    ASSERT_EQ(image->ExtractItem(image->GetItems()[1], false, true), 1);
    auto files = Tree(out);
    // The header is two words, low byte first: the load address 01000 is 0x0200, and the length
    // 3000 is 0x0BB8, stored as B8 0B.
    std::vector<uint8_t> expected = {0x00, 0x02, 3000 & 0xFF, 3000 >> 8};
    auto data = PatternBytes(3000, 1);
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(files["GAME.COD.bin"], expected);
    EXPECT_EQ(files["LOW"], std::vector<uint8_t>(data.begin(), data.begin() + 16));
    std::string log(files["extractlog.txt"].begin(), files["extractlog.txt"].end());
    // Names are padded to 20 columns and the numbers are octal: 3000 is 005670 and 16 is 000020.
    // The log shows the name as written to disk, with the added .bin, and its length leaves the
    // header out.
    EXPECT_EQ(log, "GAME.COD.bin        \tload:001000\tlen:005670\tstart:001000\n"
                   "LOW                 \tload:000040\tlen:000020\tstart:000000\n");
}

TEST_F(ImageBase, LogTakesStartAddressFromWordsAt0770)
{
    // Loaded at 0500: the words at 0770..0774 sit at file offset 0270.
    CImageBuilder disk(64 * 512);
    // Three equal words fill the file offsets 0270 to 0275. The item is 0300 bytes long, so it
    // reaches past them.
    for (int i = 0; i < 3; i++)
        disk.PutWord(10 * 512 + 0270 + 2 * i, 01000);
    disk.WriteTo(imagePath);
    auto image = Make({File("S", 0, 10, 0300, 0500), File("T", 0, 10, 0300, 0501)});
    image->ExtractItem(image->GetItems()[0], false, true);
    // The same item again, now with a header: the four extra bytes in the output must not shift
    // the place where the words are looked up.
    image->ExtractItem(image->GetItems()[0], true, true);
    std::ifstream log(out / "extractlog.txt");
    std::string line1, line2;
    std::getline(log, line1);
    std::getline(log, line2);
    EXPECT_NE(line1.find("start:001000"), std::string::npos) << line1;
    EXPECT_NE(line2.find("start:001000"), std::string::npos) << line2;
}

// Names that are empty, climb out of the folder, hold control characters or match the log's own
// name must each end up as an ordinary entry below the destination.
TEST_F(ImageBase, HostileNamesStayInsideTheDestination)
{
    auto image =
        Make({File("..", 0, 10, 10), File("/", 0, 10, 10), File("\\", 0, 10, 10), File("", 0, 10, 10),
              File(".", 0, 10, 10), File("A\x01:B", 0, 10, 10), File("../../x", 0, 10, 10),
              File("/ABS.TXT", 0, 10, 10), File("extractlog.txt", 0, 10, 10), Dir("..", 0, 3),
              File("IN", 3, 10, 10), Dir("../../up", 0, 4), File("IN2", 4, 10, 10), Dir("/", 0, 5),
              File("IN3", 5, 10, 10)});
    for (const auto& item : image->GetItems())
    {
        // Plain files of the root go first, with logging on, so that the real log has to exist
        // beside the item called extractlog.txt.
        if (item.parentDir == 0 && !(item.attributes & ITEM_ATTR_DIR))
        {
            EXPECT_EQ(image->ExtractItem(item, false, true), 1) << item.name;
        }
    }
    fs::create_directory(out / "dirs");
    // A fresh folder keeps the directory that becomes "_" apart from the file of that name made
    // above. The numbering of equal names starts again there too.
    image->SetDestinationFolder(out / "dirs");
    for (const auto& item : image->GetItems())
        if (item.parentDir == 0 && (item.attributes & ITEM_ATTR_DIR))
            image->ExtractItem(item, false, false);
    std::set<std::string> names;
    for (const auto& [name, bytes] : Tree(out))
        names.insert(name);
    // "..", "/", "\", "" and "." all become "_", each a file of its own; slashes inside a
    // name become dots, and a dot in front (which would hide the file) "_".
    EXPECT_EQ(names, (std::set<std::string>{"_", "__1", "__2", "__3", "__4", "A__B", "_.....x", "_ABS.TXT",
                                            "extractlog.txt_", "extractlog.txt", "dirs/_/IN", "dirs/__1/IN3",
                                            "dirs/_.....up/IN2"}));
    // A name that climbed one level would land beside the out folder, where the disk image is the
    // one other entry allowed.
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_TRUE(entry.path() == out || entry.path() == imagePath) << entry.path();
}

TEST_F(ImageBase, DirectoriesThatContainThemselvesEnd)
{
    // 5 holds itself; 6 and 7 hold each other; a directory numbered 0 would hold the root.
    auto image = Make({Dir("SELF", 0, 5), Dir("LOOP", 5, 5), File("F", 5, 10, 4), Dir("A", 0, 6),
                       Dir("B", 6, 7), Dir("A2", 7, 6), File("G", 7, 10, 4), Dir("ROOT", 0, 0)});
    // The calls start from SELF, A and ROOT. LOOP and A2 lead back to directories already being
    // extracted and must add no files.
    for (const auto& item : image->GetItems())
        if (item.parentDir == 0)
            image->ExtractItem(item, false, false);
    auto files = Tree(out);
    // Going round once more through LOOP would add a second copy of F and make this three.
    EXPECT_EQ(files.size(), 2u);
    EXPECT_TRUE(files.count("SELF/F"));
    EXPECT_TRUE(files.count("A/B/G"));
}

TEST_F(ImageBase, DirectoryIntoExistingFolderAndResults)
{
    auto image = Make({Dir("D", 0, 2), File("F", 2, 10, 5), Dir("EMPTY", 0, 3)});
    fs::create_directory(out / "D");
    // Starts a new round of output names. The folder D was there before it, so D is filled and no
    // D_1 is made.
    image->BeginExtraction();
    EXPECT_EQ(image->ExtractItem(image->GetItems()[0], false, false), 1); // the last file's result
    EXPECT_TRUE(fs::exists(out / "D" / "F"));
    // An empty directory has no file result to pass on, so making the folder decides the value: 1
    // here, and 0 further down where the folder already exists.
    EXPECT_EQ(image->ExtractItem(image->GetItems()[2], false, false), 1);
    // Within one extraction a second directory of the name gets a folder of its own.
    EXPECT_EQ(image->ExtractItem(image->GetItems()[2], false, false), 1);
    EXPECT_TRUE(fs::is_directory(out / "EMPTY_1"));
    // In the next one the folder is there from before: filled, and said to exist.
    image->BeginExtraction();
    EXPECT_EQ(image->ExtractItem(image->GetItems()[2], false, false), 0);
    EXPECT_EQ(image->GetLastError(), IMAGE_ERROR_MKDIR);
    EXPECT_FALSE(fs::exists(out / "EMPTY_2"));
    // A file where the folder should be is left alone: the directory gets a numbered one.
    WriteFile(out / "X", {1});
    image.reset(); // it holds the image locked for writing
    auto other = Make({Dir("X", 0, 2), File("F", 2, 10, 5)});
    EXPECT_EQ(other->ExtractItem(other->GetItems()[0], false, false), 1);
    EXPECT_EQ(ReadFile(out / "X"), std::vector<uint8_t>{1});
    EXPECT_TRUE(fs::exists(out / "X_1" / "F"));
}

TEST_F(ImageBase, FailedExtractionKeepsTheOldFile)
{
    WriteFile(out / "BIG", {1, 2, 3});
    // Runs past the end of the disk: nothing made up is written, and the old file survives.
    auto image = Make({File("BIG", 0, 60, 5000), File("FAR", 0, 1000, 10), File("EMPTY", 0, 1000, 0)});
    // From block 60 of 64 just 4 blocks can be read, 2048 of the 5000 bytes, so BIG fails in the
    // read. FAR begins beyond the end and fails earlier, in the seek.
    EXPECT_EQ(image->ExtractItem(image->GetItems()[0], false, false), 0);
    EXPECT_EQ(image->GetLastError(), IMAGE_ERROR_READ);
    EXPECT_EQ(ReadFile(out / "BIG"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(image->ExtractItem(image->GetItems()[1], false, false), 0);
    EXPECT_EQ(image->GetLastError(), IMAGE_ERROR_SEEK);
    EXPECT_FALSE(fs::exists(out / "FAR"));
    // An item of length zero needs no data, so its start past the end does not matter and the four
    // header bytes are the whole file.
    EXPECT_EQ(image->ExtractItem(image->GetItems()[2], true, false), 1);
    EXPECT_EQ(fs::file_size(out / "EMPTY.bin"), 4u);
    // Searching backwards from position 0 tests for a prefix and gives 0 on a match. Failed and
    // finished extractions alike must have cleared or renamed their temporary file.
    for (const auto& entry : fs::directory_iterator(out))
        EXPECT_NE(entry.path().filename().string().rfind(".qxde-", 0), 0u) << "temporary left behind";
}

TEST_F(ImageBase, ParseAddFileHeader)
{
    struct Case
    {
        std::string fileName;
        std::vector<uint8_t> bytes;
        bool useHeader;
        std::string name, ext;
        int32_t address;
        int64_t length;
        int64_t dataAt;
    };
    // Address word, length word, then data. The bytes 0x00, 0x04 are 02000 in octal, and the
    // length 3 agrees with the 7 bytes of the file less 4 for the header.
    std::vector<uint8_t> shortForm = {0x00, 0x04, 3, 0, 'a', 'b', 'c'};
    std::vector<uint8_t> longForm(22 + 3, 'n');
    longForm[0] = 0x00, longForm[1] = 0x06, longForm[2] = 3, longForm[3] = 0;
    // An ending of .BIN is dropped if another extension stands before it, and kept as the
    // extension if not. DATA.TXT has the same bytes as GAME.BIN but counts as plain data, 7 bytes
    // at the default address 01000; X.TXT shows that useHeader makes such a name read its header.
    const Case cases[] = {
        {"GAME.COD.BIN", shortForm, false, "GAME", "COD", 02000, 3, 4},
        {"game.cod.bin", shortForm, false, "game", "cod", 02000, 3, 4},
        {"GAME.BIN", shortForm, false, "GAME", "BIN", 02000, 3, 4},
        {"DATA.TXT", shortForm, false, "DATA", "TXT", 01000, 7, 0},
        {"X.TXT", shortForm, true, "X", "TXT", 02000, 3, 4},
        {"LONG.BIN", longForm, false, "LONG", "BIN", 03000, 3, 20},
        {"NOEXT", {1, 2, 3, 4, 5}, false, "NOEXT", "", 01000, 5, 0},
    };
    auto image = Make({});
    for (const Case& c : cases)
    {
        WriteFile(dir / c.fileName, c.bytes);
        // A new object for each case, so that no name, address or length is carried over from the
        // one before.
        HOST_FILE host;
        host.useHeader = c.useHeader;
        ASSERT_TRUE(host.file.OpenRead(dir / c.fileName));
        ASSERT_TRUE(image->ParseAddFileHeader(host)) << c.fileName;
        EXPECT_EQ(host.name, c.name) << c.fileName;
        EXPECT_EQ(host.extension, c.ext) << c.fileName;
        EXPECT_EQ(host.loadAddress, c.address) << c.fileName;
        EXPECT_EQ(host.length, c.length) << c.fileName;
        // Parsing must leave the file positioned at the first data byte, past a header if one was
        // used, so that the next read delivers contents.
        uint8_t first = 0;
        EXPECT_EQ(host.file.Read(&first, 1), 1u) << c.fileName;
        EXPECT_EQ(first, c.bytes[static_cast<size_t>(c.dataAt)]) << c.fileName;
    }
    // Shorter than a header: data only, whatever the name or the option says.
    for (const char* name : {"TINY", "TINY.BIN", "EMPTY.BIN"})
    {
        WriteFile(dir / name,
                  std::string(name) == "EMPTY.BIN" ? std::vector<uint8_t>{} : std::vector<uint8_t>{1, 2, 3});
        HOST_FILE host;
        host.useHeader = 1;
        ASSERT_TRUE(host.file.OpenRead(dir / name));
        ASSERT_TRUE(image->ParseAddFileHeader(host)) << name;
        EXPECT_EQ(host.loadAddress, 01000) << name;
        EXPECT_EQ(host.length, std::string(name) == "EMPTY.BIN" ? 0 : 3) << name;
    }
    EXPECT_EQ(image->AddFile(dir / "TINY", 0, false), ADD_RESULT_FAILED); // the base cannot add
}

TEST_F(ImageBase, PlainTextConversion)
{
    CImageBuilder disk(64 * 512);
    // In order: 0 and 10 each end a line, 9 stays a tab, 1 and 13 become blanks, 127 becomes the
    // filled square, and the last two codes are Cyrillic letters.
    disk.PutBytes(512, {'A', 0, 'B', 10, 9, 1, 13, 127, 0341, 0300});
    disk.WriteTo(imagePath);
    auto image = Make({File("T.TXT", 0, 1, 10)});
    std::vector<uint8_t> text;
    ASSERT_TRUE(image->RenderText(image->GetItems()[0], text));
    EXPECT_EQ(text, Utf16(u"\uFEFFA\r\nB\r\n\t  \u25A0Аю"));
}

TEST_F(ImageBase, CompressedTextConversion)
{
    CImageBuilder disk(64 * 512);
    // Header word 06100 and a text offset of 020: the text starts at byte 020.
    disk.PutWord(512, 06100).PutWord(514, 020);
    // The codes 3 and 2 give 19 blanks, which is 3 + 2 * 8. The tab after B gives 3, taking the
    // line from column 21 to 24. The 0 ends the line, 12 and 5 together give 5 blanks, and 10 ends
    // the line again.
    disk.PutBytes(512 + 020, {'A', 3, 2, 'B', 9, 'C', 0, 'D', 12, 5, 10});
    disk.WriteTo(imagePath);
    auto image = Make({File("T.vxt", 0, 1, 020 + 11)});
    std::vector<uint8_t> text;
    ASSERT_TRUE(image->RenderText(image->GetItems()[0], text));
    std::u16string expected = u"\uFEFFA" + std::u16string(19, u' ') + u"B" + std::u16string(3, u' ') +
                              u"C\r\nD" + std::u16string(5, u' ') + u"\r\n";
    EXPECT_EQ(text, Utf16(expected));
}

TEST_F(ImageBase, CompressedRunsAreBounded)
{
    CImageBuilder disk(64 * 512);
    std::vector<uint8_t> runs(40, 8); // unbounded, this would be 8^40 blanks
    disk.PutBytes(512, runs.data(), runs.size()).PutByte(512 + 40, 'Z');
    disk.WriteTo(imagePath);
    auto image = Make({File("R.EDP", 0, 1, 41)});
    std::vector<uint8_t> text;
    ASSERT_TRUE(image->RenderText(image->GetItems()[0], text));
    // Two bytes for each character: the byte order mark, a run cut to 65535 blanks, and the Z,
    // which shows that conversion goes on after the cut.
    EXPECT_EQ(text.size(), 2u * (1 + 65535 + 1));
    // The low byte of the last character sits two bytes before the end.
    EXPECT_EQ(text[text.size() - 2], 'Z');
}

TEST_F(ImageBase, ViewersGetTextFileAndSpriteBytes)
{
    RecordingViewer viewer;
    auto image = Make({File("N/A.txt", 0, 10, 5), File("E", 0, 10, 0), File("HUGE", 0, 10, 0x7FFFFFFF)});
    image->SetViewer(&viewer);
    EXPECT_EQ(image->ViewAsText(image->GetItems()[0]), 1);
    // The slash in the name becomes a dot, so the text file needs no subfolder, and the extension
    // is in capitals.
    EXPECT_EQ(viewer.textPath.filename().string(), "N.A.TXT");
    EXPECT_FALSE(fs::exists(viewer.textPath));
    EXPECT_FALSE(fs::exists(viewer.textPath.parent_path()));
    std::vector<uint8_t> rendered;
    // The file given to the viewer must hold the same bytes as a direct rendering.
    EXPECT_TRUE(image->RenderText(image->GetItems()[0], rendered));
    EXPECT_EQ(viewer.textBytes, rendered);

    EXPECT_EQ(image->ViewAsSprite(image->GetItems()[0]), 1);
    EXPECT_EQ(viewer.spriteTitle, "SpriteView: N/A.txt");
    auto pattern = PatternBytes(3000, 1);
    EXPECT_EQ(viewer.sprite, std::vector<uint8_t>(pattern.begin(), pattern.begin() + 5));
    viewer.sprite.clear();
    EXPECT_EQ(image->ViewAsSprite(image->GetItems()[1]), 1);
    EXPECT_TRUE(viewer.sprite.empty());
    // A length from a hostile catalogue is cut to what the disk holds.
    EXPECT_EQ(image->ViewAsSprite(image->GetItems()[2]), 1);
    // An item at block 10 of a 64 block disk can have 54 blocks at most.
    EXPECT_EQ(viewer.sprite.size(), 54u * 512);

    EXPECT_EQ(image->ViewAsText(image->GetItems()[1]), 1);
    // An empty item still produces a text file, with the byte order mark alone.
    EXPECT_EQ(viewer.textBytes, Utf16(u"\uFEFF"));
}

TEST_F(ImageBase, ReadOnlyWhenAnotherHolderHasTheImage)
{
    CImageFile other;
    // The shared lock keeps others from writing but not from reading, so the image below opens
    // read only instead of failing.
    ASSERT_TRUE(other.Open(imagePath.string(), false, ImageLock::Shared));
    auto image = Make({});
    EXPECT_TRUE(image->IsOpen());
    EXPECT_TRUE(image->IsReadOnly());
    WriteFile(dir / "F.TXT", {1, 2, 3, 4, 5});
    HOST_FILE host;
    // The file to add exists, so the refusal can come only from the state of the image.
    EXPECT_EQ(image->BeginAdd(host, dir / "F.TXT", false), ADD_RESULT_READ_ONLY);
    other.Close();
    // With the other holder gone, reopening gains write access without making a new image object.
    EXPECT_TRUE(image->ReopenImage());
    EXPECT_FALSE(image->IsReadOnly());
    EXPECT_EQ(image->BeginAdd(host, dir / "missing", false), ADD_RESULT_CANNOT_OPEN);
    EXPECT_EQ(image->GetLastError(), IMAGE_ERROR_OPEN);
    // While we hold it for writing, detection cannot open it.
    EXPECT_EQ(DetectImage(imagePath.string(), 0).type, IMAGE_FS_ERROR);

    // InfoFor asks for the file size, so the description is made from the real image and the path
    // is changed afterwards.
    IMAGE_INFO missing = InfoFor(imagePath);
    missing.path = (dir / "nothing.img").string();
    CTestImage absent(missing, {});
    EXPECT_FALSE(absent.ReadCatalogue());
    EXPECT_EQ(absent.GetLastError(), IMAGE_ERROR_NOT_OPEN);
}

TEST(ImageFileTest, AccessStaysInsideTheWindow)
{
    CTempFolder dir;
    auto path = (dir / "f.img").string();
    std::vector<uint8_t> bytes = PatternBytes(4096, 3);
    WriteFile(path, bytes);
    CImageFile file;
    ASSERT_TRUE(file.Open(path, true, ImageLock::None));
    // Positions now count from byte 1024 of the file, and the window ends at byte 2048.
    file.SetWindow(1024, 1024);
    EXPECT_EQ(file.Length(), 1024);
    uint8_t buf[2048];
    // The read is cut at the end of the window, 1024 - 1000 = 24 bytes, and its first byte is
    // number 1024 + 1000 = 2024 of the file.
    EXPECT_EQ(file.ReadAt(1000, buf, 100), 24u);
    EXPECT_EQ(buf[0], bytes[2024]);
    // The end itself is a valid position where reads give nothing; one byte further is refused.
    EXPECT_FALSE(file.Seek(1025));
    EXPECT_TRUE(file.Seek(1024));
    EXPECT_EQ(file.Read(buf, 1), 0u);
    // A write is not shortened as a read is: 1000 + 25 passes 1024 by one byte, so the whole call
    // fails.
    EXPECT_FALSE(file.WriteAt(1000, buf, 25)); // would leave the disk: nothing written
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_TRUE(file.WriteAt(1000, "xy", 2));
    EXPECT_EQ(ReadFile(path)[2024], 'x');
    EXPECT_EQ(file.ReadAt(1000, buf, 1), 1u);
    EXPECT_EQ(buf[0], 'x'); // the read cache sees the write
    // The file has 4096 bytes, so a window that starts at 5000 is empty.
    file.SetWindow(5000, 100);
    EXPECT_EQ(file.Length(), 0);
    // The window ends with the file whatever length is asked for: 4096 - 3000 = 1096.
    file.SetWindow(3000, 1 << 30);
    EXPECT_EQ(file.Length(), 1096);
    EXPECT_FALSE(file.Open((dir / "").string(), false, ImageLock::None)); // a folder is no image
}
