/*
 * Tests the Mikrodos and MKDOS catalogues on disks built in memory, from reading records to adding
 * and deleting files and entering a disk nested in another. A test puts records into a builder,
 * writes it to the image file, loads it and compares the listed items or the raw bytes of the
 * file. After a change the catalogue is read again before items are looked up, so that they come
 * from the changed disk. An image that is open for writing keeps its file locked, so it is closed
 * or dropped before another one opens the same file.
 */
#include "qxfs/ImageDetection.h"
#include "qxfs/ImageFactory.h"
#include "qxfs/QXDImage.h"
#include "qxfs/QXDMkdos.h"
#include "support/ImageFixture.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qxtest;

namespace
{
// Records begin at byte 0x140 and take 24 bytes each, so record 2 is at 0x170. Within a record the
// checks below find the name at offset 2, the start block at 16, the block count at 18 and the
// length at 22.
constexpr size_t kRec = 0x140;
size_t RecAt(int i)
{
    return kRec + static_cast<size_t>(i) * 24;
}

CImageBuilder MikrodosDisk(uint16_t count)
{
    // 819200 bytes are 1600 blocks of 512, the number stored at 0x136. The word at 0x18 is the
    // record count, which a test may set higher than the disk can hold.
    CImageBuilder d(819200);
    d.PutWord(0x100, 0123456).PutWord(0x18, count).PutWord(0x136, 1600);
    return d;
}

// Adds the words at 0x102 and 0x138 to the Mikrodos layout. The 20 stored at 0x138 is also the
// block where the first files begin, and the free space checks subtract it. The size can be chosen
// so that one disk fits inside another.
CImageBuilder MkdosDisk(uint16_t count, size_t size = 819200)
{
    CImageBuilder d(size);
    d.PutWord(0x100, 0123456).PutWord(0x102, 051414).PutWord(0x18, count);
    d.PutWord(0x136, static_cast<uint16_t>(size / 512)).PutWord(0x138, 20);
    return d;
}

class Mikrodos : public ::testing::Test
{
protected:
    CTempFolder dir;
    // This path and the next are built from dir by their initialisers, so dir has to stay declared
    // before them.
    fs::path image = dir / "disk.img";
    fs::path out = dir / "out";
    void SetUp() override { fs::create_directory(out); }
};
} // namespace

TEST_F(Mikrodos, ReadsRecordsAllInTheRoot)
{
    CImageBuilder d = MikrodosDisk(6);
    // The blanks that pad the name before its dot are dropped, which gives GAME.COD.
    d.PutRecord(RecAt(0), 0, 3, "GAME    .COD", 20, 4, 01000, 2000);
    d.PutRecord(RecAt(1), 0, 0, "NODOT", 24, 0, 0, 0); // no blocks: a directory
    d.PutRecord(RecAt(2), 0x85, 0, "", 24, 1, 0, 512); // bad, nameless
    // The final dot goes from the name. 128 blocks hold 65536 bytes, so a length of 65535 already
    // accounts for them and nothing may be added to it.
    d.PutRecord(RecAt(3), 0, 0, "ABC.", 25, 128, 0, 65535);
    // The length word has 16 bits, and a full group of 128 blocks stands for another 65536 bytes.
    // 137 blocks contain one group, so the length is 65536 + 4464 = 70000.
    d.PutRecord(RecAt(4), 0, 0, "BIG", 153, 137, 0, 4464);
    // The byte 0x7F in front makes this a directory and is cut from the name. The first two values
    // are then its own number, 2, and its parent's, 1.
    d.PutRecord(RecAt(5), 2, 1, "\x7FSUB", 0, 5, 0, 0);
    d.PutBytes(20 * 512, PatternBytes(2000, 1).data(), 2000);
    d.WriteTo(image);
    auto img = Load(image, IMAGE_FS_MIKRODOS);
    EXPECT_EQ(Names(*img), (std::vector<std::string>{"GAME.COD", "NODOT", "BAD", "ABC", "BIG", "SUB"}));
    const auto& game = Item(*img, "GAME.COD");
    EXPECT_EQ(game.parentDir, 0);
    EXPECT_EQ(game.kind, ITEM_KIND_FILE);
    EXPECT_EQ(Item(*img, "NODOT").attributes, ITEM_ATTR_DIR);
    EXPECT_EQ(Item(*img, "BAD").attributes, ITEM_ATTR_BAD);
    EXPECT_EQ(Item(*img, "ABC").length, 65535); // the formula alone gives 131071
    EXPECT_EQ(Item(*img, "BIG").length, 70000);
    const auto& sub = Item(*img, "SUB");
    EXPECT_EQ(sub.ownDir, 2);
    EXPECT_EQ(sub.parentDir, 1);
    EXPECT_EQ(img->GetEntryCount(), 194);
    // The bad area counts as used, but the 5 in the block field of the directory SUB is left out
    // of the sum.
    EXPECT_EQ(img->GetBlockCount(), 1600 - (4 + 1 + 128 + 137) - 10);
    img->SetDestinationFolder(out);
    EXPECT_EQ(img->ExtractItem(game, true, false), 1);
    auto extracted = ReadFile(out / "GAME.COD.bin");
    ASSERT_EQ(extracted.size(), 2004u);
    EXPECT_EQ(std::vector<uint8_t>(extracted.begin() + 4, extracted.end()), PatternBytes(2000, 1));
    EXPECT_EQ(img->AddFile(image, 0, false), ADD_RESULT_FAILED); // read only file system
}

TEST_F(Mikrodos, RecordCountIsCapped)
{
    MikrodosDisk(0xFFFF).WriteTo(image);
    auto img = Load(image, IMAGE_FS_MIKRODOS);
    // The count word claims 65535 records; the table stops at 200, which leaves no free entry.
    EXPECT_EQ(img->GetItems().size(), 200u);
    EXPECT_EQ(img->GetEntryCount(), 0);
    // A disk too short for its count fails cleanly.
    img.reset();
    CImageBuilder shortDisk(1024);
    // 100 records need 2400 bytes from 0x140 on, up to byte 2720, but the disk ends at 1024.
    shortDisk.PutWord(0x100, 0123456).PutWord(0x18, 100);
    shortDisk.WriteTo(image);
    IMAGE_INFO info = DetectImage(image.string(), 0);
    auto small = CreateImage(info);
    EXPECT_FALSE(small->ReadCatalogue());
    EXPECT_EQ(small->GetLastError(), IMAGE_ERROR_READ);
}

TEST_F(Mikrodos, MkdosListing)
{
    // Five live records: the deleted OLD is not in the count, and neither is the end record.
    CImageBuilder d = MkdosDisk(5);
    d.PutRecord(RecAt(0), 0, 0, "PLAIN.BIN", 20, 2, 01000, 1000);
    d.PutRecord(RecAt(1), 1, 0, "LOCKED", 22, 1, 0, 10);
    d.PutRecord(RecAt(2), 255, 4, "OLD", 23, 3, 0, 1536);
    d.PutRecord(RecAt(3), 7, 0, "\x7FTOOLS", 0, 0, 0, 0);
    d.PutRecord(RecAt(4), 2, 7, "A:", 26, 40, 0, 0);
    d.PutRecord(RecAt(5), 128, 0, "", 66, 2, 0, 0);
    d.PutRecord(RecAt(6), 0, 0, "", 68, 1532, 0, 0); // the end record
    // This record lies past the end record and must not be listed.
    d.PutRecord(RecAt(7), 0, 0, "AFTER", 0, 0, 0, 0);
    d.PutBytes(RecAt(6) + 2, {0, 0});
    d.WriteTo(image);
    auto img = Load(image, IMAGE_FS_MKDOS);
    EXPECT_EQ(Names(*img), (std::vector<std::string>{"PLAIN.BIN", "LOCKED", "OLD", "TOOLS", "A:", "BAD"}));
    EXPECT_EQ(Item(*img, "LOCKED").attributes, ITEM_ATTR_PROTECTED);
    EXPECT_EQ(Item(*img, "OLD").attributes, ITEM_ATTR_DELETED);
    // The record names directory 4, but a deleted file is listed in the root.
    EXPECT_EQ(Item(*img, "OLD").parentDir, 0);
    EXPECT_EQ(Item(*img, "TOOLS").ownDir, 7);
    const auto& disk = Item(*img, "A:");
    EXPECT_EQ(disk.kind, ITEM_KIND_LOGDISK);
    EXPECT_EQ(disk.attributes, ITEM_ATTR_LOGDISK);
    EXPECT_EQ(disk.parentDir, 7);
    // The length word of the record is 0, so the size comes from its 40 blocks.
    EXPECT_EQ(disk.length, 40 * 512);
    EXPECT_EQ(Item(*img, "BAD").attributes, ITEM_ATTR_BAD);
    // The place of OLD counts as free here, and so do its 3 blocks in the next check.
    EXPECT_EQ(img->GetEntryCount(), 173 - 5);
    EXPECT_EQ(img->GetBlockCount(), 1600 - 20 - (2 + 1 + 40 + 2));
    EXPECT_EQ(img->GetInfoText(), "Свободно в каталоге: 168 записей. Свободно: 1535 блоков / 785920 байтов");
}

namespace
{
// Files at 20 (2 blocks), a hole of 5 blocks at 100, a file at 105, the end record at 2.
CImageBuilder MkdosWithHole()
{
    CImageBuilder d = MkdosDisk(2);
    d.PutRecord(RecAt(0), 0, 0, "FIRST", 20, 2, 0, 1024);
    // Status 255 marks a deleted record whose blocks can be used again. It is left out of the
    // count of 2 given above.
    d.PutRecord(RecAt(1), 255, 0, "HOLE", 100, 5, 0, 2560);
    d.PutRecord(RecAt(2), 0, 0, "LAST", 105, 10, 0, 5120);
    d.PutRecord(RecAt(3), 0, 0, "", 115, 1485, 0, 0);
    d.PutBytes(RecAt(3) + 2, {0, 0});
    return d;
}
} // namespace

TEST_F(Mikrodos, MkdosAddSplitsAHole)
{
    MkdosWithHole().WriteTo(image);
    auto img = Load(image, IMAGE_FS_MKDOS);
    auto payload = PatternBytes(1000, 7);
    WriteFile(dir / "NEW.DAT", payload);
    ASSERT_EQ(img->AddFile(dir / "NEW.DAT", 0, false), ADD_RESULT_OK);
    // 1000 bytes need 2 blocks, so the hole from 100 to 104 becomes the new file at 100 and 101
    // and a smaller hole of 3 blocks at 102. The count goes up by one for the file, not for the
    // hole.
    auto bytes = ReadFile(image);
    EXPECT_EQ(WordAt(bytes, 0x18), 3);
    EXPECT_EQ(WordAt(bytes, 0x1A), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[RecAt(1) + 2]), 14), "NEW.DAT       ");
    EXPECT_EQ(WordAt(bytes, RecAt(1) + 16), 100);
    EXPECT_EQ(WordAt(bytes, RecAt(1) + 18), 2);
    EXPECT_EQ(bytes[RecAt(2)], 255);
    EXPECT_EQ(bytes[RecAt(2) + 1], 255);
    // The explicit length of 7 keeps the zero byte after the name in the expected string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[RecAt(2) + 2]), 7),
              std::string("<HOLE>\0", 7));
    EXPECT_EQ(WordAt(bytes, RecAt(2) + 16), 102);
    EXPECT_EQ(WordAt(bytes, RecAt(2) + 18), 3);
    EXPECT_EQ(WordAt(bytes, RecAt(2) + 22), 1536);
    EXPECT_EQ(WordAt(bytes, RecAt(3) + 16), 105); // LAST moved one place on
    EXPECT_EQ(WordAt(bytes, RecAt(4) + 16), 115); // and the end record with it
    ASSERT_TRUE(img->ReadCatalogue());
    img->SetDestinationFolder(out);
    EXPECT_EQ(img->ExtractItem(Item(*img, "NEW.DAT"), false, false), 1);
    EXPECT_EQ(ReadFile(out / "NEW.DAT"), payload);
    EXPECT_EQ(bytes.size(), 819200u);
    // Of the 1000 bytes 488 fall into block 101, which leaves 24 to fill.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 101 * 512 + 488, bytes.begin() + 102 * 512),
              std::vector<uint8_t>(24, 0)); // the last block padded with zeros
}

TEST_F(Mikrodos, MkdosAddAtTheEndAndDuplicates)
{
    CImageBuilder d = MkdosDisk(10);
    // Ten files of 28 blocks lie without a gap from 20 to 299, so a new file has to go into the
    // end record's area at 300.
    for (int i = 0; i < 10; i++)
        d.PutRecord(RecAt(i), 0, i == 3 ? 5 : 0, "F" + std::to_string(i), static_cast<uint16_t>(20 + 28 * i),
                    28, 0, 0);
    d.PutRecord(RecAt(10), 0, 0, "", 300, 1000, 0, 0);
    d.PutBytes(RecAt(10) + 2, {0, 0});
    d.WriteTo(image);
    auto img = Load(image, IMAGE_FS_MKDOS);
    WriteFile(dir / "THREE.BIN", PatternBytes(1500, 2));
    ASSERT_EQ(img->AddFile(dir / "THREE.BIN", 0, false), ADD_RESULT_OK);
    auto bytes = ReadFile(image);
    // The old end record has turned into the file's record with 3 blocks, and a new end record
    // follows it with the remaining 1000 - 3 = 997 blocks from 303.
    EXPECT_EQ(WordAt(bytes, RecAt(10) + 16), 300);
    EXPECT_EQ(WordAt(bytes, RecAt(10) + 18), 3);
    EXPECT_EQ(bytes[RecAt(11)], 0);
    EXPECT_EQ(bytes[RecAt(11) + 2], 0);
    EXPECT_EQ(WordAt(bytes, RecAt(11) + 16), 303);
    EXPECT_EQ(WordAt(bytes, RecAt(11) + 18), 997);
    // F3 lives in directory 5; the name still counts as taken.
    WriteFile(dir / "F3", PatternBytes(10, 3));
    // Brings the listing up to date with the file just added before the next one is tried.
    ASSERT_TRUE(img->ReadCatalogue());
    EXPECT_EQ(img->AddFile(dir / "F3", 0, false), ADD_RESULT_DUPLICATE);
    WriteFile(dir / "ONE", PatternBytes(10, 3));
    ASSERT_EQ(img->AddFile(dir / "ONE", 5, false), ADD_RESULT_OK);
    ASSERT_TRUE(img->ReadCatalogue());
    EXPECT_EQ(Item(*img, "ONE").parentDir, 5);
    EXPECT_EQ(Item(*img, "ONE").start, 303);
}

TEST_F(Mikrodos, MkdosAddNeverLeavesTheDisk)
{
    // The hole is too small and the end record's area runs off the disk, though the free
    // count (which counts holes) says there is room.
    CImageBuilder d = MkdosDisk(2);
    d.PutRecord(RecAt(0), 0, 0, "A", 20, 1576, 0, 0);
    d.PutRecord(RecAt(1), 255, 0, "GAP", 1596, 2, 0, 0);
    d.PutRecord(RecAt(2), 0, 0, "", 1598, 2, 0, 0);
    d.PutBytes(RecAt(2) + 2, {0, 0});
    // A hostile hole that lies over file A's blocks.
    d.PutRecord(RecAt(3), 0, 0, "", 0, 0, 0, 0);
    d.WriteTo(image);
    auto before = ReadFile(image);
    auto img = Load(image, IMAGE_FS_MKDOS);
    EXPECT_EQ(img->GetBlockCount(), 4);
    WriteFile(dir / "X.DAT", PatternBytes(1500, 1));
    // 1500 bytes need 3 blocks. Four are free, but they are split into 2 at 1596 and 2 at 1598, so
    // the count lets the file through and the search for an area refuses it.
    EXPECT_EQ(img->AddFile(dir / "X.DAT", 0, false), ADD_RESULT_NO_AREA);
    // A refused add must leave the disk the same byte for byte.
    EXPECT_EQ(ReadFile(image), before);

    CImageBuilder h = MkdosDisk(2);
    h.PutRecord(RecAt(0), 0, 0, "A", 20, 100, 0, 0);
    // The hole is large enough for 3 blocks, but A covers 20 to 119, so using it would overwrite
    // that file. The new one must go to 120 instead.
    h.PutRecord(RecAt(1), 255, 0, "LIE", 50, 20, 0, 0); // inside A
    h.PutRecord(RecAt(2), 0, 0, "", 120, 1480, 0, 0);
    h.PutBytes(RecAt(2) + 2, {0, 0});
    img.reset();
    h.WriteTo(image);
    img = Load(image, IMAGE_FS_MKDOS);
    ASSERT_EQ(img->AddFile(dir / "X.DAT", 0, false), ADD_RESULT_OK);
    ASSERT_TRUE(img->ReadCatalogue());
    EXPECT_EQ(Item(*img, "X.DAT").start, 120);
}

TEST_F(Mikrodos, MkdosLengthsAcrossTheWordLimit)
{
    MkdosWithHole().WriteTo(image);
    auto img = Load(image, IMAGE_FS_MKDOS);
    // The first two sizes both take 128 blocks and are told apart by the length word, 65535
    // against 0. The third passes the limit and takes 137 blocks. The hole of 5 blocks is too
    // small for them, so they fill the end area from 115.
    for (size_t size : {65535u, 65536u, 70000u})
    {
        std::string name = "L" + std::to_string(size);
        // The size also serves as the seed, so the files differ in content and one read in place
        // of another would show.
        WriteFile(dir / name, PatternBytes(size, static_cast<uint32_t>(size)));
        ASSERT_EQ(img->AddFile(dir / name, 0, false), ADD_RESULT_OK) << size;
        ASSERT_TRUE(img->ReadCatalogue());
        const auto& item = Item(*img, name);
        EXPECT_EQ(item.length, static_cast<int64_t>(size));
        EXPECT_EQ(item.blocks, static_cast<int32_t>((size + 511) / 512));
        img->SetDestinationFolder(out);
        EXPECT_EQ(img->ExtractItem(item, false, false), 1);
        EXPECT_EQ(ReadFile(out / name), PatternBytes(size, static_cast<uint32_t>(size)));
    }
    auto bytes = ReadFile(image);
    const auto& big = Item(*img, "L70000");
    EXPECT_EQ(big.blocks, 137);
    // The record is found by its start block, not by its place in the table. Its length word keeps
    // the low 16 bits: 70000 - 65536 = 4464.
    for (int i = 0; i < 8; i++)
        if (WordAt(bytes, RecAt(i) + 16) == big.start)
        {
            EXPECT_EQ(WordAt(bytes, RecAt(i) + 22), 4464);
        }
}

TEST_F(Mikrodos, MkdosDelete)
{
    MkdosWithHole().WriteTo(image);
    auto img = Load(image, IMAGE_FS_MKDOS);
    // A copy, because the catalogue is read again below and a reference into the old items could
    // not be relied on after that.
    const CATALOGUE_ITEM last = Item(*img, "LAST");
    ASSERT_TRUE(img->DeleteItem(last));
    auto bytes = ReadFile(image);
    EXPECT_EQ(WordAt(bytes, 0x18), 1);
    // The record stays in its place with its status set to 255; the records around it are not
    // moved.
    EXPECT_EQ(bytes[RecAt(2)], 255);
    // With one live record counted, the listing now ends after FIRST.
    ASSERT_TRUE(img->ReadCatalogue());
    EXPECT_EQ(Names(*img), (std::vector<std::string>{"FIRST"}));
    // The copy still describes LAST, but no live record matches it now, so a second delete is
    // refused and the count cannot drop twice.
    EXPECT_FALSE(img->DeleteItem(last));
}

TEST_F(Mikrodos, MkdosLogicalDiskEnterAddLeave)
{
    // The logical disk A: (100 blocks at 200) holds a whole MKDOS disk of its own.
    CImageBuilder inner = MkdosDisk(1, 100 * 512);
    inner.PutRecord(RecAt(0), 0, 0, "INSIDE.TXT", 20, 1, 0, 5);
    inner.PutRecord(RecAt(1), 0, 0, "", 21, 79, 0, 0);
    inner.PutBytes(RecAt(1) + 2, {0, 0});
    inner.PutText(20 * 512, "hello");
    CImageBuilder outer = MkdosDisk(2);
    outer.PutRecord(RecAt(0), 2, 0, "A:", 200, 100, 0, 0);
    // NEXT begins right behind the logical disk, which ends at block 299, so a write that ran over
    // the inner disk's end would damage it.
    outer.PutRecord(RecAt(1), 0, 0, "NEXT", 300, 4, 0, 2048);
    outer.PutRecord(RecAt(2), 0, 0, "", 304, 1296, 0, 0);
    outer.PutBytes(RecAt(2) + 2, {0, 0});
    outer.Nest(200 * 512, inner);
    auto next = PatternBytes(2048, 5);
    outer.PutBytes(300 * 512, next.data(), next.size());
    outer.WriteTo(image);

    auto parent = Load(image, IMAGE_FS_MKDOS);
    const CATALOGUE_ITEM disk = Item(*parent, "A:");
    IMAGE_INFO parentInfo = parent->GetImageInfo();
    // The parent has to let go of the file first, since detection cannot open an image that is
    // held for writing. Its description and the entry were copied beforehand.
    parent->CloseImage();
    IMAGE_INFO info = DetectLogicalDisk(parentInfo, disk);
    ASSERT_EQ(info.type, IMAGE_FS_MKDOS);
    // The inner disk is the same file seen through a window: it starts at byte 102400 and is 51200
    // bytes long.
    EXPECT_EQ(info.baseOffset, 200 * 512);
    EXPECT_EQ(info.length, 100 * 512);
    {
        // The child lives in a block of its own, so it has released the file before the parent
        // opens it again.
        auto child = CreateImage(info);
        ASSERT_TRUE(child->ReadCatalogue());
        EXPECT_EQ(Names(*child), std::vector<std::string>{"INSIDE.TXT"});
        child->SetDestinationFolder(out);
        EXPECT_EQ(child->ExtractItem(child->GetItems()[0], false, false), 1);
        EXPECT_EQ(ReadFile(out / "INSIDE.TXT"), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
        auto payload = PatternBytes(3000, 8);
        WriteFile(dir / "ADDED", payload);
        ASSERT_EQ(child->AddFile(dir / "ADDED", 0, false), ADD_RESULT_OK);
        ASSERT_TRUE(child->ReadCatalogue());
        // Block 21 is counted from the child's own start and is block 221 of the whole image. The
        // 3000 bytes take 6 blocks, which leaves 79 - 6 = 73.
        EXPECT_EQ(Item(*child, "ADDED").start, 21);
        EXPECT_EQ(child->ExtractItem(Item(*child, "ADDED"), false, false), 1);
        EXPECT_EQ(ReadFile(out / "ADDED"), payload);
        // More than the 73 blocks left inside: refused, though the disk around it has room.
        WriteFile(dir / "LARGE", PatternBytes(80 * 512, 9));
        int result = child->AddFile(dir / "LARGE", 0, false);
        // Either refusal will do: the free count or the search for an area may be the one that
        // stops it.
        EXPECT_TRUE(result == ADD_RESULT_NO_SPACE || result == ADD_RESULT_NO_AREA) << result;
    }
    // Back in the parent: its own files are as they were.
    ASSERT_TRUE(parent->OpenImage());
    ASSERT_TRUE(parent->ReadCatalogue());
    parent->SetDestinationFolder(out);
    EXPECT_EQ(parent->ExtractItem(Item(*parent, "NEXT"), false, false), 1);
    EXPECT_EQ(ReadFile(out / "NEXT"), next);

    // An entry that claims more than its parent holds is cut to the parent's range.
    CATALOGUE_ITEM liar = disk;
    liar.start = 1590;
    liar.length = 100 * 512;
    parent->CloseImage();
    IMAGE_INFO cut = DetectLogicalDisk(parentInfo, liar);
    // From block 1590 the parent has 1600 - 1590 = 10 blocks left, whatever the entry claims.
    EXPECT_EQ(cut.length, 10 * 512);
    liar.start = 5000;
    // A start beyond the parent's end leaves no range at all, so detection reports an error
    // instead of an empty disk.
    EXPECT_EQ(DetectLogicalDisk(parentInfo, liar).type, IMAGE_FS_ERROR);
}
