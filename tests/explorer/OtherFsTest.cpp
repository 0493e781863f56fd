/*
 * Builds disk images byte by byte for CSIDOS3, HC-DOS and RT-11, loads them through the explorer's
 * file system classes and checks the listing, the free or used counts, extraction and, for
 * CSIDOS3, the bytes that adding a file leaves behind. A test fills a builder through the layout
 * helpers, writes it to the fixture's image path and then opens that file, so a later change to
 * the builder needs another write and load to show. After a successful add the catalogue is read
 * again before its items are looked up. The last test runs detection and the factory over nine
 * file systems.
 */
#include "qxfs/ImageDetection.h"
#include "qxfs/ImageFactory.h"
#include "qxfs/QXDCsidos3.h"
#include "qxfs/QXDNCdos.h"
#include "qxfs/QXDRT11.h"
#include "support/ImageFixture.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qxtest;

namespace
{
// ---- CSIDOS3 -------------------------------------------------------------------------

// Slot n of the catalogue: sector 2 + n / 25, behind the 12-byte header.
size_t Slot(int n)
{
    // A sector holds 12 + 25 * 20 = 512 bytes, so no record crosses a sector border. Slot 30 is
    // record 5 of the second sector: 1024 + 512 + 12 + 100 = 1648.
    return 1024 + static_cast<size_t>(n / 25) * 512 + 12 + static_cast<size_t>(n % 25) * 20;
}

// An empty CSIDOS3 disk of 819200 bytes, which is the 1600 blocks written into the catalogue's
// header. Tests add records with rec and then write disk to a file.
struct CsidosDisk
{
    CImageBuilder disk{819200};
    CsidosDisk()
    {
        disk.PutWord(1024 + 2, 1600)
            .PutWord(1024 + 4, 0123123)
            .PutWord(1024 + 6, 0123123)
            .PutWord(1024 + 8, 0123123);
        // With sector 0 these make 8 catalogue sectors, room for 8 * 25 = 200 records. The marker
        // lies inside the 12-byte header, where no record reaches it.
        for (int s = 1; s < 8; s++)
            disk.PutWord(1024 + s * 512 + 2, 0xBEEF); // headers the add must leave alone
    }
    // For an ordinary record status is the parent directory's number plus one: 1 is the root, 3 is
    // directory 2. The values 201, 202, 254 and 255 mark special records. size is in bytes, or in
    // blocks when bit 0x80 of type is set.
    void rec(int n, uint8_t status, const std::string& name, const std::string& ext, uint8_t type,
             uint16_t start, uint16_t load, uint16_t size, uint8_t flags = 0)
    {
        size_t at = Slot(n);
        std::string nm = name, ex = ext;
        // The fields have 8 and 3 bytes: short text is filled up with blanks and long text is cut,
        // so it cannot run into the field behind.
        nm.resize(8, ' ');
        ex.resize(3, ' ');
        disk.PutByte(at, status)
            .PutByte(at + 1, flags)
            .PutText(at + 2, nm)
            .PutText(at + 10, ex)
            .PutByte(at + 13, type);
        disk.PutWord(at + 14, start).PutWord(at + 16, load).PutWord(at + 18, size);
    }
};

class OtherFs : public ::testing::Test
{
protected:
    // dir has to be declared before image and out, because members are initialised in order of
    // declaration and both are built from it.
    CTempFolder dir;
    fs::path image = dir / "disk.img";
    fs::path out = dir / "out";
    void SetUp() override { fs::create_directory(out); }
};
} // namespace

TEST_F(OtherFs, CsidosListing)
{
    CsidosDisk d;
    d.rec(0, 1, "GAME", "COD", 0x24, 20, 01000, 1000);
    d.rec(1, 3, "INSUB", "", 0x08, 22, 0, 10, 0x80);
    d.rec(2, 1, "SUB", "", 6, 0, 0, 0); // a directory numbered 5
    d.rec(3, 1, "LARGE", "", 0x80 | 0x2A, 30, 0, 100);
    d.rec(4, 202, "HIDDEN", "", 0, 200, 0, 10);
    d.rec(5, 201, "", "", 0, 300, 0, 512);
    d.rec(6, 255, "OLD", "", 0, 310, 0, 1024);
    d.rec(7, 254, "", "", 0, 320, 0, 4000);
    d.rec(30, 1, "SECOND", "", 0, 400, 0, 5); // in the second sector
    // Fills records 8 to 29 so that no record with a zero status stands before number 30.
    for (int n = 8; n < 30; n++)
        d.rec(n, 254, "", "", 0, 500, 0, 0);
    d.disk.WriteTo(image);
    auto img = Load(image, IMAGE_FS_CSIDOS3);
    EXPECT_EQ(Names(*img),
              (std::vector<std::string>{"GAME.COD", "INSUB", "SUB", "LARGE", "BAD", "OLD", "SECOND"}));
    EXPECT_EQ(Item(*img, "INSUB").parentDir, 2);
    EXPECT_EQ(Item(*img, "INSUB").attributes, ITEM_ATTR_PROTECTED);
    EXPECT_EQ(Item(*img, "SUB").ownDir, 5);
    const auto& large = Item(*img, "LARGE");
    // Bit 0x80 of the type makes the size a count of blocks: 100 * 512 = 51200.
    EXPECT_EQ(large.length, 51200);
    EXPECT_EQ(img->FormatExtraColumn(large.extra), "QX10; 2:2");
    EXPECT_EQ(img->FormatExtraColumn(Item(*img, "GAME.COD").extra), "QX11; 2:4");
    EXPECT_EQ(img->FormatExtraColumn(0), "");
    EXPECT_EQ(img->GetExtraColumnTitleId(), 171);
    EXPECT_EQ(Item(*img, "BAD").attributes, ITEM_ATTR_BAD);
    EXPECT_EQ(Item(*img, "OLD").attributes, ITEM_ATTR_DELETED);
    // Six records count as used: GAME, INSUB, SUB, LARGE, BAD and SECOND. The deleted file, the
    // status-202 record and the free areas do not.
    EXPECT_EQ(img->GetEntryCount(), 200 - 6);
    // GAME's 1000 bytes take 2 blocks, LARGE takes 100, and INSUB, BAD and SECOND take one each,
    // 105 in all. The other 10 are the two blocks ahead of the catalogue and its eight sectors, so
    // 1485 are free.
    EXPECT_EQ(img->GetBlockCount(), 1600 - (2 + 1 + 100 + 1 + 1) - 10);
}

TEST_F(OtherFs, CsidosAddIntoFreeArea)
{
    CsidosDisk d;
    d.rec(0, 1, "FIRST", "", 0, 20, 0, 512 * 30);
    d.rec(1, 202, "DROP", "", 0, 0, 0, 0);
    // FIRST fills blocks 20 to 49. The 4000 free bytes round up to 8 blocks, 50 to 57, so the area
    // ends exactly where LAST begins.
    d.rec(2, 254, "", "", 0, 50, 0, 4000);
    d.rec(3, 1, "LAST", "", 0, 58, 0, 512);
    d.disk.WriteTo(image);
    auto img = Load(image, IMAGE_FS_CSIDOS3);
    auto payload = PatternBytes(1000, 4);
    WriteFile(dir / "NEW.TXT", payload);
    ASSERT_EQ(img->AddFile(dir / "NEW.TXT", 4, false), ADD_RESULT_OK);
    auto bytes = ReadFile(image);
    // The status-202 record is gone and the records behind it moved forward.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[Slot(1) + 2]), 8), "NEW     ");
    // Directory 4 is stored as status 5.
    EXPECT_EQ(bytes[Slot(1)], 5);
    EXPECT_EQ(bytes[Slot(1) + 13], 0x24);
    EXPECT_EQ(WordAt(bytes, Slot(1) + 14), 50);
    EXPECT_EQ(WordAt(bytes, Slot(1) + 18), 1000);
    EXPECT_EQ(bytes[Slot(2)], 254);
    EXPECT_EQ(WordAt(bytes, Slot(2) + 14), 52);
    // The file took two whole blocks: that much less is left, not just its 1000 bytes.
    EXPECT_EQ(WordAt(bytes, Slot(2) + 18), 4000 - 2 * 512);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[Slot(3) + 2]), 4), "LAST");
    // One record was dropped and one was inserted for the file, so there are four as before and
    // the fifth slot still holds its zero.
    EXPECT_EQ(bytes[Slot(4)], 0);
    EXPECT_EQ(WordAt(bytes, 1024 + 512 + 2), 0xBEEF);
    ASSERT_TRUE(img->ReadCatalogue());
    img->SetDestinationFolder(out);
    EXPECT_EQ(img->ExtractItem(Item(*img, "NEW.TXT"), false, false), 1);
    EXPECT_EQ(ReadFile(out / "NEW.TXT"), payload);
    EXPECT_EQ(Item(*img, "NEW.TXT").parentDir, 4);
}

TEST_F(OtherFs, CsidosLargeFilesDeletedAreasAndRefusals)
{
    CsidosDisk d;
    d.rec(0, 255, "OLD", "", 0, 20, 0, 140, 0);   // 140 bytes: too small
    d.rec(1, 255, "OLDER", "", 0x80, 40, 0, 140); // 140 blocks
    d.rec(2, 254, "", "", 0, 200, 0, 1000);       // free, but too small
    d.disk.WriteTo(image);
    auto img = Load(image, IMAGE_FS_CSIDOS3);
    // 70000 bytes need 137 blocks, since 136 * 512 is only 69632. Of the three areas only the
    // deleted one of 140 blocks at 40 can take them.
    auto payload = PatternBytes(70000, 5);
    WriteFile(dir / "BIG.DAT", payload);
    ASSERT_EQ(img->AddFile(dir / "BIG.DAT", 0, false), ADD_RESULT_OK);
    auto bytes = ReadFile(image);
    EXPECT_EQ(bytes[Slot(1) + 13], 0x80 | 0x24);
    EXPECT_EQ(WordAt(bytes, Slot(1) + 18), 137);
    EXPECT_EQ(WordAt(bytes, Slot(1) + 14), 40);
    // The rest of the reused area becomes a free record right behind the file: it starts at 40 +
    // 137 = 177 and has 140 - 137 = 3 blocks.
    EXPECT_EQ(bytes[Slot(2)], 254);
    EXPECT_EQ(WordAt(bytes, Slot(2) + 14), 177);
    EXPECT_EQ(WordAt(bytes, Slot(2) + 18), 1536); // 3 blocks as bytes
    ASSERT_TRUE(img->ReadCatalogue());
    img->SetDestinationFolder(out);
    // Sizes of 64 KB and more are kept in blocks, so the file comes back padded to 137 blocks.
    EXPECT_EQ(img->ExtractItem(Item(*img, "BIG.DAT"), false, false), 1);
    payload.resize(137 * 512, 0);
    EXPECT_EQ(ReadFile(out / "BIG.DAT"), payload);

    WriteFile(dir / "X", PatternBytes(10, 1));
    auto before = ReadFile(image);
    EXPECT_EQ(img->AddFile(dir / "X", 200, false), ADD_RESULT_FAILED); // would become status 201
    // The name counts as taken although BIG.DAT lies in directory 0 and this add asks for
    // directory 3.
    EXPECT_EQ(img->AddFile(dir / "BIG.DAT", 3, false), ADD_RESULT_DUPLICATE);
    // Both refusals must come before anything is written to the image.
    EXPECT_EQ(ReadFile(image), before);
    // No free area is large enough: the file goes behind the last one (the 1000-byte area
    // at 200 ends at 202).
    WriteFile(dir / "Y", PatternBytes(5000, 1));
    // 5000 bytes need 10 blocks, while the areas left have 1, 3 and 2.
    EXPECT_EQ(img->AddFile(dir / "Y", 0, false), ADD_RESULT_OK);
    ASSERT_TRUE(img->ReadCatalogue());
    EXPECT_EQ(Item(*img, "Y").start, 202);
}

// ---- HC-DOS --------------------------------------------------------------------------

namespace
{
CImageBuilder NcdosDisk()
{
    CImageBuilder d(819200);
    d.PutWord(2, 012700).PutWord(4, 0404).PutWord(6, 0104012);
    return d;
}
// A record has 22 bytes: a name of 16, the load address at 16 and the length in bytes at 18.
size_t NcRecord(int n) // n = 0 is the record before the files
{
    return 1312 + static_cast<size_t>(n) * 22;
}
} // namespace

TEST_F(OtherFs, NcdosListingAndUnits)
{
    CImageBuilder d = NcdosDisk();
    d.PutText(NcRecord(0), "VOLUME");
    d.PutText(NcRecord(1), "GAME        .COD")
        .PutWord(NcRecord(1) + 16, 01000)
        .PutWord(NcRecord(1) + 18, 100);
    d.PutText(NcRecord(2), "A LONG NAME 16CH").PutWord(NcRecord(2) + 18, 2500);
    d.PutText(NcRecord(3), "EMPTY");
    // File 2 in unit 5 (protected); file 3 in units 7, 12 and 13.
    d.PutByte(512 + 5, 0x80 | 2).PutByte(512 + 7, 3).PutByte(512 + 12, 3).PutByte(512 + 13, 3);
    // The table at 512 has one byte per 1024-byte unit: the owner's file number in the low seven
    // bits, protection in the top one. File numbers run one ahead of record numbers, so record 2
    // is file 3. EMPTY would be file 4 and owns no unit.
    auto data = PatternBytes(3072, 6);
    d.PutBytes(7 * 1024, data.data(), 1024).PutBytes(12 * 1024, data.data() + 1024, 1024);
    d.PutBytes(13 * 1024, data.data() + 2048, 1024);
    d.WriteTo(image);
    auto img = Load(image, IMAGE_FS_NCDOS);
    EXPECT_EQ(Names(*img), (std::vector<std::string>{"GAME.COD", "A LONG NAME 16CH", "EMPTY"}));
    EXPECT_EQ(Item(*img, "GAME.COD").attributes, ITEM_ATTR_PROTECTED);
    // Here start is the file's number in the unit table, not a block: the data lies in unit 5.
    EXPECT_EQ(Item(*img, "GAME.COD").start, 2);
    EXPECT_EQ(Item(*img, "A LONG NAME 16CH").attributes, 0);
    EXPECT_EQ(img->GetEntryCount(), 125 - 5);
    // Space is counted in 512-byte blocks, not in units: 100 bytes take 1 and 2500 bytes take 5,
    // although the files own one and three whole units.
    EXPECT_EQ(img->GetBlockCount(), 1592 - 1 - 5);
    img->SetDestinationFolder(out);
    EXPECT_EQ(img->ExtractItem(Item(*img, "A LONG NAME 16CH"), false, false), 1);
    // Two full units and 452 bytes of the third make 2500. The units are not neighbours, so
    // reading straight on from unit 7 would give wrong bytes.
    EXPECT_EQ(ReadFile(out / "A LONG NAME 16CH"), std::vector<uint8_t>(data.begin(), data.begin() + 2500));
    EXPECT_EQ(img->ExtractItem(Item(*img, "EMPTY"), false, false), 1);
    EXPECT_EQ(fs::file_size(out / "EMPTY"), 0u);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(img->ReadFileData(Item(*img, "A LONG NAME 16CH"), bytes));
    EXPECT_EQ(bytes, std::vector<uint8_t>(data.begin(), data.begin() + 2500));
    EXPECT_EQ(img->AddFile(image, 0, false), ADD_RESULT_FAILED);
}

TEST_F(OtherFs, NcdosTextOffsetOfOneUnit)
{
    // A compressed text whose text starts at 1024: the first byte of the file's second
    // unit (9), not of the unit that follows on the disk (8).
    CImageBuilder d = NcdosDisk();
    // The length is one full unit plus the two letters at the start of the second.
    d.PutText(NcRecord(0), "V").PutText(NcRecord(1), "NOTE        .VXT").PutWord(NcRecord(1) + 18, 1024 + 2);
    d.PutByte(512 + 7, 2).PutByte(512 + 9, 2);
    d.PutWord(7 * 1024, 06100).PutWord(7 * 1024 + 2, 1024);
    d.PutText(8 * 1024, "NO").PutText(9 * 1024, "OK");
    d.WriteTo(image);
    auto img = Load(image, IMAGE_FS_NCDOS);
    std::vector<uint8_t> text;
    ASSERT_TRUE(img->RenderText(img->GetItems()[0], text));
    // Rendered text is UTF-16, low byte first, behind a byte order mark.
    EXPECT_EQ(text, (std::vector<uint8_t>{0xFF, 0xFE, 'O', 0, 'K', 0}));
}

TEST_F(OtherFs, NcdosCatalogueWithoutEnd)
{
    CImageBuilder d = NcdosDisk();
    d.Fill(1312, 200 * 22, 'X'); // no record starts with 0
    d.WriteTo(image);
    auto img = Load(image, IMAGE_FS_NCDOS);
    // Bit 0x80 of a table byte is the protection mark, so 127 is the highest file number and the
    // listing has to stop there: 127 - 2 + 1 = 126.
    EXPECT_EQ(img->GetItems().size(), 126u); // file numbers 2 to 127
    // More files than the catalogue counts places for must give zero free places, not a negative
    // number.
    EXPECT_EQ(img->GetEntryCount(), 0);
}

// ---- RT-11 ---------------------------------------------------------------------------

namespace
{
// RADIX-50 by hand: "GAM" = 7*1600 + 1*40 + 13, "E" = 5*1600, "SAV" = 19*1600 + 1*40 + 22.
constexpr uint16_t kGAM = 025765, kE = 8000, kSAV = 30462, kDSK = 7171, kABC = 1683, kTXT = 32980;

// Lays out RT-11 directory segments. segment returns the address of the first entry and entry
// returns the address of the next one, so the result of each call is passed to the next.
struct Rt11Disk
{
    CImageBuilder disk{819200};
    Rt11Disk() { disk.PutText(100, "?BOOT-U-"); }
    size_t segment(int n, uint16_t next, uint16_t extra, uint16_t firstBlock)
    {
        // A segment takes two blocks and the first begins at block 6, so segment 2 is at 8 * 512.
        size_t at = static_cast<size_t>(6 + (n - 1) * 2) * 512;
        disk.PutWord(at, 4)
            .PutWord(at + 2, next)
            .PutWord(at + 4, 3)
            .PutWord(at + 6, extra)
            .PutWord(at + 8, firstBlock);
        return at + 10;
    }
    // An entry stores its length but no start. extra must equal the count given to segment, or the
    // next entry lands where the reader does not look.
    size_t entry(size_t at, uint16_t status, uint16_t n1, uint16_t n2, uint16_t type, uint16_t blocks,
                 uint8_t job = 0, uint8_t channel = 0, uint16_t date = 0, uint16_t extra = 0)
    {
        disk.PutWord(at, status).PutWord(at + 2, n1).PutWord(at + 4, n2).PutWord(at + 6, type);
        disk.PutWord(at + 8, blocks).PutByte(at + 10, job).PutByte(at + 11, channel).PutWord(at + 12, date);
        return at + 14 + extra;
    }
};
} // namespace

TEST_F(OtherFs, Rt11Directory)
{
    EXPECT_EQ(CQXDRT11::DecodeRadix50(&kGAM, 1), "GAM");
    const uint16_t blanks = 29 * 1600 + 29 * 40 + 29;
    // Code 29 stands for no character and is shown as a blank.
    EXPECT_EQ(CQXDRT11::DecodeRadix50(&blanks, 1), "   ");

    Rt11Disk d;
    // 2011 = 1972 + 7 + 32: year field 7 and age 1 (bit 14); March 25th.
    const uint16_t date = (1 << 14) | (3 << 10) | (25 << 5) | 7;
    size_t at = d.segment(1, 0, 2, 20);
    at = d.entry(at, 0x0400, kGAM, kE, kSAV, 10, 3, 2, date, 2);
    at = d.entry(at, 0x0200, 0, 0, 0, 100, 0, 0, 0, 2);
    at = d.entry(at, 0x8400, kABC, 0, 0, 5, 0, 0, 0, 2);
    at = d.entry(at, 0x0100, kABC, 0, kTXT, 3, 0, 0, 0, 2);
    d.entry(at, 0x0800, 0, 0, 0, 0);
    d.disk.WriteTo(image);
    auto img = Load(image, IMAGE_FS_RT11);
    EXPECT_EQ(Names(*img), (std::vector<std::string>{"GAME.SAV", "", "ABC", "ABC.TXT"}));
    const auto& game = img->GetItems()[0];
    EXPECT_EQ(game.start, 20);
    EXPECT_EQ(game.length, 10 * 512);
    EXPECT_EQ(img->FormatExtraColumn(game.extra), "T3:C2; 25.03.2011");
    EXPECT_EQ(img->FormatExtraColumn(0), "T0:C0; 00.00.1972");
    EXPECT_EQ(img->GetItems()[1].attributes, ITEM_ATTR_DELETED);
    // Starts are summed up from the segment's first block: 20 + 10 + 100 = 130.
    EXPECT_EQ(img->GetItems()[2].start, 130); // after the empty area
    EXPECT_EQ(img->GetItems()[2].attributes, ITEM_ATTR_PROTECTED);
    EXPECT_EQ(img->GetItems()[3].attributes, ITEM_ATTR_TEMPORARY);
    // For RT-11 both numbers tell what is used, not what is free: three files with 10 + 5 + 3 = 18
    // blocks. The empty area is listed but not counted.
    EXPECT_EQ(img->GetEntryCount(), 3);
    EXPECT_EQ(img->GetBlockCount(), 18);
    EXPECT_EQ(img->GetInfoText(), "Занято в каталоге: 3 записи. Занято: 18 блоков / 9216 байтов");
    EXPECT_EQ(img->GetExtraColumnTitleId(), 172);
}

TEST_F(OtherFs, Rt11SegmentChains)
{
    Rt11Disk d;
    // The segments are linked 1, 3, 2, so the order of names shows that the links are followed and
    // not the positions on the disk.
    d.entry(d.entry(d.segment(1, 3, 0, 20), 0x0400, kABC, 0, 0, 1), 0x0800, 0, 0, 0, 0);
    d.entry(d.entry(d.segment(3, 2, 0, 30), 0x0400, kGAM, 0, 0, 1), 0x0800, 0, 0, 0, 0);
    d.entry(d.entry(d.segment(2, 0, 0, 40), 0x0400, kSAV, 0, 0, 1), 0x0800, 0, 0, 0, 0);
    d.disk.WriteTo(image);
    auto img = Load(image, IMAGE_FS_RT11);
    EXPECT_EQ(Names(*img), (std::vector<std::string>{"ABC", "GAM", "SAV"}));

    // A chain that comes back to segment 1 ends; huge extra bytes stay inside the segment.
    img.reset();
    const size_t segment2 = 8 * 512;
    d.disk.PutWord(segment2 + 2, 1).PutWord(segment2 + 6, 0xFFF0);
    d.disk.PutWord(segment2 + 10 + 14, 0x0400); // its end mark is gone too
    d.disk.WriteTo(image);
    img = Load(image, IMAGE_FS_RT11);
    EXPECT_EQ(Names(*img), (std::vector<std::string>{"ABC", "GAM", "SAV"}));
}

TEST_F(OtherFs, Rt11LogicalDisk)
{
    Rt11Disk inner;
    // The inner disk is exactly as long as the 100 blocks of the entry that holds it.
    inner.disk = CImageBuilder(100 * 512);
    inner.disk.PutText(0, "?BOOT-U-");
    inner.entry(inner.entry(inner.segment(1, 0, 0, 14), 0x0400, kABC, 0, kTXT, 1), 0x0800, 0, 0, 0, 0);
    inner.disk.PutText(14 * 512, "inner");
    Rt11Disk d;
    d.entry(d.entry(d.segment(1, 0, 0, 20), 0x0400, kGAM, kE, kDSK, 100), 0x0800, 0, 0, 0, 0);
    d.disk.Nest(20 * 512, inner.disk);
    d.disk.WriteTo(image);
    auto img = Load(image, IMAGE_FS_RT11);
    // A copy, because it is still needed after the image is closed.
    const CATALOGUE_ITEM disk = img->GetItems()[0];
    EXPECT_EQ(disk.name, "GAME.DSK");
    EXPECT_EQ(disk.kind, ITEM_KIND_LOGDISK);
    IMAGE_INFO parent = img->GetImageInfo();
    img->CloseImage();
    IMAGE_INFO info = DetectLogicalDisk(parent, disk);
    ASSERT_EQ(info.type, IMAGE_FS_RT11);
    // The child adds this offset to its own positions: its block 14 is block 34 of the image file.
    EXPECT_EQ(info.baseOffset, 20 * 512);
    auto child = CreateImage(info);
    ASSERT_TRUE(child->ReadCatalogue());
    EXPECT_EQ(Names(*child), std::vector<std::string>{"ABC.TXT"});
    child->SetDestinationFolder(out);
    EXPECT_EQ(child->ExtractItem(child->GetItems()[0], false, false), 1);
    auto bytes = ReadFile(out / "ABC.TXT");
    // RT-11 keeps lengths in blocks, so the five letters come back as a full block.
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "inner");
    child.reset();
    ASSERT_TRUE(img->OpenImage());
    EXPECT_TRUE(img->ReadCatalogue());
}

TEST_F(OtherFs, EveryTypeGetsItsImageClass)
{
    // Detection and the factory agree for every file system; a disk with nothing in its
    // catalogue lists nothing.
    struct Case
    {
        CImageBuilder disk;
        int32_t type;
        int extraColumn;
    };
    CImageBuilder mikrodos(819200), mkdos(819200), aodos(819200), nord(819200);
    mikrodos.PutWord(0x100, 0123456);
    mkdos.PutWord(0x100, 0123456).PutWord(0x102, 051414);
    aodos.PutWord(0x100, 0123456).PutText(4, " AO-DOS ");
    nord.PutWord(0x100, 0123456).PutText(4, "NORD ");
    Rt11Disk rt;
    // The end mark is the very first entry, which makes an empty directory.
    rt.entry(rt.segment(1, 0, 0, 14), 0x0800, 0, 0, 0, 0);
    const Case cases[] = {
        {MakeAndosImage(), IMAGE_FS_ANDOS, 170},
        {MakeAndosImage("DX-DOS"), IMAGE_FS_DXDOS, 170},
        {mikrodos, IMAGE_FS_MIKRODOS, 0},
        {mkdos, IMAGE_FS_MKDOS, 0},
        {aodos, IMAGE_FS_AODOS, 0},
        {nord, IMAGE_FS_NORD, 0},
        {CsidosDisk().disk, IMAGE_FS_CSIDOS3, 171},
        {NcdosDisk(), IMAGE_FS_NCDOS, 0},
        {rt.disk, IMAGE_FS_RT11, 172},
    };
    for (const Case& c : cases)
    {
        c.disk.WriteTo(image);
        IMAGE_INFO info = DetectImage(image.string(), 0);
        ASSERT_EQ(info.type, c.type);
        auto img = CreateImage(info);
        ASSERT_TRUE(img) << c.type;
        EXPECT_TRUE(img->ReadCatalogue()) << c.type;
        EXPECT_TRUE(img->GetItems().empty()) << c.type;
        EXPECT_EQ(img->GetExtraColumnTitleId(), c.extraColumn) << c.type;
    }
    // For both types without a file system the factory returns a null pointer, not an object that
    // fails later.
    IMAGE_INFO none;
    none.type = IMAGE_FS_UNKNOWN;
    EXPECT_FALSE(CreateImage(none));
    none.type = IMAGE_FS_ERROR;
    EXPECT_FALSE(CreateImage(none));
}
