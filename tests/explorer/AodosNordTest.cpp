/*
 * Tests the AO-DOS and NORD disk formats, whose catalogues are lists of 24-byte records with
 * contiguous files. Each test puts records into an image in memory, writes it out, loads it as the
 * expected type and checks the listing and the space count; the adding tests also look at the raw
 * records or extract the file again. Free areas are records too, so an add reuses or splits one
 * and may move those behind it. An open image is released before its file is written anew.
 */
#include "qxfs/ImageDetection.h"
#include "qxfs/ImageFactory.h"
#include "qxfs/QXDImage.h"
#include "support/ImageFixture.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qxtest;

namespace
{
size_t RecAt(int i, size_t catalogue = 0x140)
{
    // The catalogue starts at 0x140 unless the caller says otherwise. In a record, byte 0 is the
    // status, byte 1 the directory, 2 to 15 the name, and the words at 16, 18, 20 and 22 hold the
    // start block, block count, address and length.
    return catalogue + static_cast<size_t>(i) * 24;
}

// Fills in the system name, which detection needs, and the record count at 0x18. The default size
// is 1600 blocks of 512 bytes.
CImageBuilder AodosDisk(uint16_t count, size_t size = 819200)
{
    CImageBuilder d(size);
    d.PutWord(0x100, 0123456).PutText(4, " AO-DOS ").PutWord(0x18, count);
    return d;
}

// Like the AO-DOS disk, plus the layout word at 0x24, which decides where the catalogue lies and
// how many blocks the system takes. The character 3 at 0x0A selects the version that counts its
// records differently.
CImageBuilder NordDisk(uint16_t count, uint16_t layout = 0, bool version3 = false)
{
    CImageBuilder d(819200);
    d.PutWord(0x100, 0123456).PutText(4, "NORD ").PutWord(0x18, count).PutWord(0x24, layout);
    if (version3)
        d.PutByte(0x0A, '3');
    return d;
}

class Family : public ::testing::Test
{
protected:
    CTempFolder dir;
    fs::path image = dir / "disk.img";
    fs::path out = dir / "out";
    void SetUp() override { fs::create_directory(out); }

    // Adds the bytes under the PC name and returns them as extracted again.
    std::vector<uint8_t> RoundTrip(CQXDImage& img, const std::string& name, const std::vector<uint8_t>& bytes,
                                   int directory = 0)
    {
        WriteFile(dir / name, bytes);
        EXPECT_EQ(img.AddFile(dir / name, directory, false), ADD_RESULT_OK) << name;
        // The catalogue is read again so that Item finds the new record.
        EXPECT_TRUE(img.ReadCatalogue());
        img.SetDestinationFolder(out);
        // The report is expected to hold just the one file extracted next, so it is started afresh
        // here.
        img.BeginExtraction();
        EXPECT_EQ(img.ExtractItem(Item(img, name), false, false), 1);
        // Each call extracts into the same folder: the report says which name it got.
        if (img.GetExtractReport().size() != 1)
            return {};
        return ReadFile(out / img.GetExtractReport().front().hostName);
    }
};
} // namespace

TEST_F(Family, AodosListing)
{
    CImageBuilder d = AodosDisk(7);
    d.PutRecord(RecAt(0), 0x03, 0, "GAME.COD", 20, 4, 01000, 2000); // protected, hidden
    // The high bit of the directory byte marks the record as deleted. The low bits still say 5,
    // but the item is expected in the root, with no blocks and its old length.
    d.PutRecord(RecAt(1), 0, 0x85, "OLD", 24, 3, 0, 1536);          // deleted
    d.PutRecord(RecAt(2), 0x80, 0, "", 27, 1, 0, 0);                // bad
    // A record with a name and no blocks is a directory, and its status byte is then its number.
    // IN refers to it by the same 5.
    d.PutRecord(RecAt(3), 0x05, 0, "WORK", 0, 0, 0, 0);             // a directory numbered 5
    d.PutRecord(RecAt(4), 0, 5, "IN", 28, 2, 0, 1000);
    d.PutRecord(RecAt(5), 0, 0, "", 0, 0, 0, 0);
    // Four zero bytes at the start of a record end the catalogue, so HIDDEN stays out of the list
    // although the count of 7 includes it.
    d.PutBytes(RecAt(5), {0, 0, 0, 0});
    d.PutRecord(RecAt(6), 0, 0, "HIDDEN", 30, 1, 0, 0);
    d.WriteTo(image);
    auto img = Load(image, IMAGE_FS_AODOS);
    EXPECT_EQ(Names(*img), (std::vector<std::string>{"GAME.COD", "OLD", "BAD", "WORK", "IN"}));
    EXPECT_EQ(Item(*img, "GAME.COD").attributes, ITEM_ATTR_PROTECTED | ITEM_ATTR_HIDDEN);
    const auto& old = Item(*img, "OLD");
    EXPECT_EQ(old.attributes, ITEM_ATTR_DELETED);
    EXPECT_EQ(old.parentDir, 0);
    EXPECT_EQ(old.blocks, 0);
    EXPECT_EQ(old.length, 1536);
    EXPECT_EQ(Item(*img, "BAD").attributes, ITEM_ATTR_BAD);
    EXPECT_EQ(Item(*img, "WORK").ownDir, 5);
    EXPECT_EQ(Item(*img, "IN").parentDir, 5);
    // Six records read (the end record too), one of them deleted.
    EXPECT_EQ(img->GetEntryCount(), 200 - 5);
    // Blocks in use are those of GAME.COD, BAD and IN; the deleted file's 3 do not count. The
    // system takes another 20.
    EXPECT_EQ(img->GetBlockCount(), 1600 - (4 + 1 + 2) - 20);

    img.reset();
    // 409600 bytes are only 800 blocks.
    AodosDisk(0, 409600).WriteTo(image);
    img = Load(image, IMAGE_FS_AODOS);
    EXPECT_EQ(img->GetBlockCount(), 1600 - 20); // the size is at least 1600 blocks
}

TEST_F(Family, AodosAddSplitsAFreeAreaAndWritesBothCopies)
{
    CImageBuilder d = AodosDisk(3);
    d.PutWord(0x136, 1600);
    d.PutRecord(RecAt(0), 0, 0, "FIRST", 20, 180, 0, 0);
    // The free area lies between two files without a gap: FIRST ends at block 200 and AFTER begins
    // at 210.
    d.PutRecord(RecAt(1), 0, 0x80, "FREE", 200, 10, 0, 5120);
    d.PutRecord(RecAt(2), 0, 0, "AFTER", 210, 5, 0, 2560);
    d.WriteTo(image);
    auto img = Load(image, IMAGE_FS_AODOS);
    auto payload = PatternBytes(1000, 1);
    EXPECT_EQ(RoundTrip(*img, "NEW.BIN", payload, 0x85), payload);
    auto bytes = ReadFile(image);
    EXPECT_EQ(WordAt(bytes, 0x18), 4);
    EXPECT_EQ(WordAt(bytes, RecAt(1) + 16), 200);
    // 1000 bytes take two blocks, 200 and 201. The other eight go into a new record starting at
    // 202 with a length of 8 * 512 = 4096, and the count rises from 3 to 4.
    EXPECT_EQ(WordAt(bytes, RecAt(1) + 18), 2);
    EXPECT_EQ(bytes[RecAt(1) + 1], 0x05); // the directory number keeps 7 bits
    EXPECT_EQ(bytes[RecAt(2)], 0xFF);
    EXPECT_EQ(bytes[RecAt(2) + 1], 0xFF);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[RecAt(2) + 2]), 9),
              std::string("<UNUSED>\0", 9));
    EXPECT_EQ(WordAt(bytes, RecAt(2) + 16), 202);
    EXPECT_EQ(WordAt(bytes, RecAt(2) + 18), 8);
    EXPECT_EQ(WordAt(bytes, RecAt(2) + 22), 4096);
    EXPECT_EQ(WordAt(bytes, RecAt(3) + 16), 210); // AFTER moved on
    // The system area is 10 blocks, or 5120 bytes, and its copy follows directly. The add must
    // leave both the same.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 5120, bytes.begin() + 5120)) << "second copy";
}

TEST_F(Family, AodosEmptyFileIsNoDirectory)
{
    CImageBuilder d = AodosDisk(1);
    d.PutRecord(RecAt(0), 0, 0x80, "FREE", 20, 100, 0, 0);
    d.WriteTo(image);
    auto img = Load(image, IMAGE_FS_AODOS);
    WriteFile(dir / "EMPTY.BIN", {0x00, 0x02, 0, 0});
    ASSERT_EQ(img->AddFile(dir / "EMPTY.BIN", 0, false), ADD_RESULT_OK);
    ASSERT_TRUE(img->ReadCatalogue());
    const auto& e = Item(*img, "EMPTY.BIN");
    EXPECT_EQ(e.kind, ITEM_KIND_FILE);
    // An empty file still gets one block, because a record with none would be read as a directory.
    EXPECT_EQ(e.blocks, 1);
    EXPECT_EQ(e.length, 0);
    // Duplicates are refused; a file larger than the free area goes behind the last file.
    EXPECT_EQ(img->AddFile(dir / "EMPTY.BIN", 0, false), ADD_RESULT_DUPLICATE);
    // EMPTY.BIN took one block of the area at 20, so 99 are left and this file needs 100. It goes
    // to block 120, where the old area ended.
    WriteFile(dir / "BIG", PatternBytes(100 * 512, 2));
    EXPECT_EQ(img->AddFile(dir / "BIG", 0, false), ADD_RESULT_OK);
    ASSERT_TRUE(img->ReadCatalogue());
    EXPECT_EQ(Item(*img, "BIG").start, 120);
}

TEST_F(Family, NordListing)
{
    CImageBuilder d = NordDisk(4);
    d.PutWord(0x136, 1600);
    d.PutRecord(RecAt(0), 2, 0, "", 20, 1, 0, 0);
    // A name that begins with a drive letter and a colon stands for a logical disk. Its length
    // word is 0, so the size is worked out from the 100 blocks.
    d.PutRecord(RecAt(1), 0, 0, "B:DISK", 21, 100, 0, 0);
    d.PutRecord(RecAt(2), 0x80, 3, "GONE", 121, 2, 0500, 0);
    d.PutRecord(RecAt(3), 0x08, 0, "LOCKED", 123, 1, 0, 10);
    // This fifth record lies past the count of 4 and is not listed.
    d.PutRecord(RecAt(4), 9, 0, "\x7FSUB", 0, 0, 0, 0);
    d.WriteTo(image);
    auto img = Load(image, IMAGE_FS_NORD);
    EXPECT_EQ(Names(*img), (std::vector<std::string>{"BAD", "B:DISK", "GONE", "LOCKED"}));
    EXPECT_EQ(Item(*img, "BAD").attributes, ITEM_ATTR_BAD);
    const auto& disk = Item(*img, "B:DISK");
    EXPECT_EQ(disk.kind, ITEM_KIND_LOGDISK);
    EXPECT_EQ(disk.length, 100 * 512);
    EXPECT_EQ(Item(*img, "GONE").attributes, ITEM_ATTR_DELETED);
    EXPECT_EQ(Item(*img, "GONE").parentDir, 1);
    EXPECT_EQ(Item(*img, "LOCKED").attributes, ITEM_ATTR_PROTECTED);
    // The system takes 10 blocks here. BAD, the logical disk and LOCKED are in use, while the two
    // blocks of GONE are free.
    EXPECT_EQ(img->GetBlockCount(), 1600 - 10 - (1 + 100 + 1));
}

TEST_F(Family, NordVersion3CountsLiveRecords)
{
    // In this version the count of 5 covers live records only. B and E are deleted, so the fifth
    // live one is G: seven items are listed and H is left out.
    CImageBuilder d = NordDisk(5, 0, true);
    const char* names[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    for (int i = 0; i < 8; i++)
        d.PutRecord(RecAt(i), (i == 1 || i == 4) ? 0x80 : 0, 0, names[i], static_cast<uint16_t>(20 + i), 1, 0,
                    0);
    d.WriteTo(image);
    auto img = Load(image, IMAGE_FS_NORD);
    EXPECT_EQ(img->GetItems().size(), 7u);
    EXPECT_EQ(img->GetBlockCount(), 1600 - 20 - 5);

    // An exact fit makes a deleted record live: the count grows, so G stays listed.
    WriteFile(dir / "NEW", PatternBytes(300, 3));
    ASSERT_EQ(img->AddFile(dir / "NEW", 0, false), ADD_RESULT_OK);
    ASSERT_TRUE(img->ReadCatalogue());
    EXPECT_EQ(Names(*img), (std::vector<std::string>{"A", "NEW", "C", "D", "E", "F", "G"}));
    EXPECT_EQ(WordAt(ReadFile(image), 0x18), 6);
}

TEST_F(Family, NordLayoutsReadAndAddWhereTheReaderLooks)
{
    struct Case
    {
        uint16_t layout;
        size_t catalogue;
        int systemBlocks;
    };
    // Layout 2 keeps its catalogue 5120 bytes further on, at 0x1540. The last number is what the
    // system takes off the free space.
    const Case cases[] = {{0, 0x140, 10}, {1, 0x140, 10}, {2, 0x1540, 20}, {3, 0x140, 20},
                          {4, 0x140, 0},  {5, 0x140, 0},  {6, 0x140, 0}};
    for (const Case& c : cases)
    {
        CImageBuilder d = NordDisk(2, c.layout);
        d.PutWord(0x136, 1600);
        d.PutRecord(RecAt(0, c.catalogue), 0, 0, "OLD", 30, 10, 0, 5120);
        d.PutRecord(RecAt(1, c.catalogue), 0x80, 0, "FREE", 40, 20, 0, 0);
        // The decoy sits where the other layouts have their first record. It would show up in the
        // listing if the reader looked there, and would be changed if the add wrote there.
        if (c.layout == 2)
            d.PutRecord(RecAt(0), 0, 0, "DECOY", 30, 10, 0, 0); // sectors 0-9 list something else
        d.WriteTo(image);
        auto img = Load(image, IMAGE_FS_NORD);
        ASSERT_EQ(Names(*img), (std::vector<std::string>{"OLD", "FREE"})) << c.layout;
        EXPECT_EQ(img->GetBlockCount(), 1600 - c.systemBlocks - 10) << c.layout;
        // 2000 bytes take 4 of the 20 free blocks, so the area is split and a record for the rest
        // follows the new file.
        auto payload = PatternBytes(2000, c.layout);
        EXPECT_EQ(RoundTrip(*img, "ADDED", payload), payload) << c.layout;
        // NORD's free-area record has 0xFF name bytes, shown as the letter Ъ.
        std::string rest;
        for (int i = 0; i < 14; i++)
            rest += "Ъ";
        EXPECT_EQ(Names(*img), (std::vector<std::string>{"OLD", "ADDED", rest})) << c.layout;
        auto bytes = ReadFile(image);
        if (c.layout == 2)
        {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[RecAt(0) + 2]), 5), "DECOY");
            // The count stays in the first sector even when the catalogue lies elsewhere.
            EXPECT_EQ(WordAt(bytes, 0x18), 3);
        }
        if (c.layout == 3)
        {
            // Of the layouts tried, 3 is the one checked for a second copy of its 10 system
            // blocks.
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 5120, bytes.begin() + 5120));
        }
    }
}

TEST_F(Family, NordCatalogueEndsAt3840Bytes)
{
    CImageBuilder d = NordDisk(200);
    for (int i = 0; i < 200; i++)
        d.PutRecord(RecAt(i), 0, 0, "F" + std::to_string(i), static_cast<uint16_t>(20 + i), 1, 0, 0);
    d.WriteTo(image);
    auto img = Load(image, IMAGE_FS_NORD);
    // 3840 bytes hold 160 records of 24, and 159 items come out, so the size of the catalogue is
    // the limit and not the count of 200.
    EXPECT_EQ(img->GetItems().size(), 159u);
    // An end record with the three words 0xFFFF stops the listing early.
    img.reset();
    // The builder still holds the 200 records, so only the fourth one changes. The three before it
    // remain in the list.
    d.PutRecord(RecAt(3), 0xFF, 0, "", 0, 0xFFFF, 0xFFFF, 0xFFFF);
    d.WriteTo(image);
    img = Load(image, IMAGE_FS_NORD);
    EXPECT_EQ(img->GetItems().size(), 3u);
}

TEST_F(Family, NordLogicalDisk)
{
    CImageBuilder inner(100 * 512);
    inner.PutWord(0x100, 0123456).PutText(4, "NORD ").PutWord(0x18, 1).PutWord(0x16, 1);
    inner.PutRecord(RecAt(0), 0, 0, "INNER.TXT", 20, 1, 0, 3);
    // Block numbers inside a logical disk count from its own start. This is block 20 of the inner
    // disk, which is block 120 of the whole image.
    inner.PutText(20 * 512, "abc");
    CImageBuilder d = NordDisk(1);
    d.PutRecord(RecAt(0), 0, 0, "C:", 100, 100, 0, 0);
    d.Nest(100 * 512, inner);
    d.WriteTo(image);
    auto img = Load(image, IMAGE_FS_NORD);
    // Both values are copies, so they can still be used after the outer image is closed.
    IMAGE_INFO parent = img->GetImageInfo();
    CATALOGUE_ITEM disk = Item(*img, "C:");
    img->CloseImage();
    IMAGE_INFO info = DetectLogicalDisk(parent, disk);
    ASSERT_EQ(info.type, IMAGE_FS_NORD);
    auto child = CreateImage(info);
    ASSERT_TRUE(child->ReadCatalogue());
    EXPECT_EQ(Names(*child), std::vector<std::string>{"INNER.TXT"});
    // Word 0x16 takes the disk's size from its length: 100 blocks, 10 of them the system's.
    EXPECT_EQ(child->GetBlockCount(), 100 - 10 - 1);
    child->SetDestinationFolder(out);
    EXPECT_EQ(child->ExtractItem(child->GetItems()[0], false, false), 1);
    EXPECT_EQ(ReadFile(out / "INNER.TXT"), (std::vector<uint8_t>{'a', 'b', 'c'}));
}
