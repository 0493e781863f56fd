/*
 * Builds small disk images in memory, writes them to a temporary file and checks which file-system
 * type is recognised in them. The builders lay down the few marks one format needs, and the tests
 * then add, move or spoil a mark to find the edge of each rule and which rule wins when two fit.
 * DetectImage also reports path, length, base offset and a system flag, and respects another
 * opener's lock. DetectImageType answers with a type and an optional flag, takes no lock and
 * differs in one RT-11 case, so the two are checked apart.
 */
#include "qxfs/ImageDetection.h"
#include "qxfs/ImageFile.h"
#include "support/ImageFixture.h"

#include <gtest/gtest.h>

using namespace qxd;
using namespace qxtest;

namespace
{
CImageBuilder MikrodosSector(size_t size = 4096)
{
    // With only this word set the image counts as MicroDOS. The AO-DOS, NORD and MKDOS cases put
    // further marks on top of it, so those must be tested before the plain MicroDOS answer is
    // given.
    CImageBuilder d(size);
    d.PutWord(0x100, 0123456);
    return d;
}

CImageBuilder Csidos3(uint16_t fourth = 0123123)
{
    // The three words lie at bytes 1028, 1030 and 1032, so the image must reach past its second
    // 512-byte sector. Only the last one varies: 0123123 and 0123124 are accepted, 0123125 is not.
    CImageBuilder d(8192);
    d.PutWord(1024 + 4, 0123123).PutWord(1024 + 6, 0123123).PutWord(1024 + 8, fourth);
    return d;
}

CImageBuilder Rt11(const std::string& text, size_t at)
{
    CImageBuilder d(8192);
    d.PutText(at, text);
    return d;
}

struct DetectCase
{
    const char* what;
    CImageBuilder disk;
    int32_t type;
};
} // namespace

TEST(Detection, TableOfTypes)
{
    // Two changes at once: 2 sectors per cluster and a blank label. The blank label alone, in
    // noFat12Label, is still ANDOS, so without the label the cluster size has to fit.
    CImageBuilder andos2spc = MakeAndosImage();
    andos2spc.PutByte(0x0D, 2).PutText(0x36, "        ");
    CImageBuilder badFat = MakeAndosImage();
    badFat.PutByte(512, 0xF8);
    CImageBuilder otherOem = MakeAndosImage("MSDOS5");
    CImageBuilder noFat12Label = MakeAndosImage();
    noFat12Label.PutText(0x36, "        ");
    CImageBuilder dxdosFat12 = MakeAndosImage("DX-DOS");
    // Carries the marks of two formats, so the answer shows their order: the word at 0x100 is
    // looked at before the FAT fields.
    CImageBuilder mikrodosWithFat = MakeAndosImage();
    mikrodosWithFat.PutWord(0x100, 0123456);

    // Several rows come in pairs around a limit. The eight-character RT-11 text is found when it
    // starts at 503 but not at 504, although it would still end inside the 512-byte sector (504 +
    // 8 = 512). Likewise 2048 zero bytes are UNKNOWN, a readable image of no known type, while 600
    // are ERROR even though they hold a whole first sector.
    const DetectCase cases[] = {
        {"AO-DOS extended layout 1", MikrodosSector().PutByte(4, 0x1A).PutWord(6, 0x0100), IMAGE_FS_AODOS},
        {"AO-DOS extended layout 2", MikrodosSector().PutByte(4, 0x1A).PutWord(6, 0x0200), IMAGE_FS_AODOS},
        {"byte 0x1A with word 0x0300 is no AO-DOS", MikrodosSector().PutByte(4, 0x1A).PutWord(6, 0x0300),
         IMAGE_FS_MIKRODOS},
        {"AO-DOS label", MikrodosSector().PutText(4, " AO-DOS "), IMAGE_FS_AODOS},
        {"NORD label", MikrodosSector().PutText(4, "NORD "), IMAGE_FS_NORD},
        {"NORD needs the blank", MikrodosSector().PutText(4, "NORDX"), IMAGE_FS_MIKRODOS},
        {"MKDOS", MikrodosSector().PutWord(0x102, 051414), IMAGE_FS_MKDOS},
        {"0x1A 0x0300 with MKDOS word",
         MikrodosSector().PutByte(4, 0x1A).PutWord(6, 0x0300).PutWord(0x102, 051414), IMAGE_FS_MKDOS},
        {"MicroDOS", MikrodosSector(), IMAGE_FS_MIKRODOS},
        {"MicroDOS marker beats FAT12", mikrodosWithFat, IMAGE_FS_MIKRODOS},
        {"ANDOS", MakeAndosImage(), IMAGE_FS_ANDOS},
        {"ANDOS by its BPB without FAT12 label", noFat12Label, IMAGE_FS_ANDOS},
        {"DX-DOS", dxdosFat12, IMAGE_FS_DXDOS},
        {"ANDOS with 2 sectors per cluster and no label", andos2spc, IMAGE_FS_UNKNOWN},
        {"first FAT byte differs from media", badFat, IMAGE_FS_UNKNOWN},
        {"FAT12 with another OEM name", otherOem, IMAGE_FS_UNKNOWN},
        {"HC-DOS", CImageBuilder(4096).PutWord(2, 012700).PutWord(4, 0404).PutWord(6, 0104012),
         IMAGE_FS_NCDOS},
        {"RT-11 ?BOOT-U-", Rt11("?BOOT-U-", 100), IMAGE_FS_RT11},
        {"RT-11 lower case", Rt11("?boot-u-", 100), IMAGE_FS_RT11},
        {"RT-11 ?QUBOOT-U-", Rt11("?QuBoot-U-", 0), IMAGE_FS_RT11},
        {"RT-11 ?BOOT-H-", Rt11("?BOOT-H-", 503), IMAGE_FS_RT11},
        {"RT-11 after a second question mark", Rt11("??BOOT-U-", 10), IMAGE_FS_RT11},
        {"RT-11 pattern starting at 504", Rt11("?BOOT-U-", 504), IMAGE_FS_UNKNOWN},
        {"CSIDOS3", Csidos3(), IMAGE_FS_CSIDOS3},
        {"CSIDOS3 second marker", Csidos3(0123124), IMAGE_FS_CSIDOS3},
        {"CSIDOS3 wrong marker", Csidos3(0123125), IMAGE_FS_UNKNOWN},
        {"2048 bytes of nothing", CImageBuilder(2048), IMAGE_FS_UNKNOWN},
        {"600 bytes of nothing", CImageBuilder(600), IMAGE_FS_ERROR},
        {"shorter than a sector", CImageBuilder(100), IMAGE_FS_ERROR},
    };
    CTempFolder dir;
    for (const DetectCase& c : cases)
    {
        // One path serves all the cases, and larger images come before smaller ones. The length
        // check below would therefore also notice a tail left over from the image before.
        auto path = (dir / "image.img").string();
        c.disk.WriteTo(path);
        IMAGE_INFO info = DetectImage(path, 0);
        EXPECT_EQ(info.type, c.type) << c.what;
        EXPECT_EQ(info.length, static_cast<int64_t>(c.disk.Size())) << c.what;
        EXPECT_EQ(info.path, path) << c.what;
    }
}

TEST(Detection, SystemFlag)
{
    CTempFolder dir;
    auto path = (dir / "a.img").string();
    // The first word stays 0240 throughout, so the second word alone decides between flag 1 and
    // flag 0 in the first two images.
    CImageBuilder(2048).PutWord(0, 0240).PutWord(2, 0400).WriteTo(path);
    EXPECT_EQ(DetectImage(path, 0).systemFlag, 1);
    CImageBuilder(2048).PutWord(0, 0240).PutWord(2, 5).WriteTo(path);
    EXPECT_EQ(DetectImage(path, 0).systemFlag, 0);
    CImageBuilder(300).PutWord(0, 0240).WriteTo(path);
    EXPECT_EQ(DetectImage(path, 0).systemFlag, 0); // unreadable sector
}

TEST(Detection, LogicalDiskOffsets)
{
    CTempFolder dir;
    auto path = (dir / "a.img").string();
    CImageBuilder outer(16384);
    // The inner disk's marks land at 8192 + 0x100 and 8192 + 0x102, while the outer image has none
    // of its own. MKDOS can be found only if the base offset is added to each read.
    outer.Nest(8192, MikrodosSector(4096).PutWord(0x102, 051414));
    outer.WriteTo(path);
    IMAGE_INFO inner = DetectImage(path, 8192);
    EXPECT_EQ(inner.type, IMAGE_FS_MKDOS);
    EXPECT_EQ(inner.baseOffset, 8192);
    EXPECT_EQ(inner.length, 16384); // the whole file; the caller puts in the disk's length

    // 20000 lies past the 16384-byte file. The type is ERROR, yet path and offset are still filled
    // in, unlike for a file that cannot be found, where the path stays empty.
    IMAGE_INFO beyond = DetectImage(path, 20000);
    EXPECT_EQ(beyond.type, IMAGE_FS_ERROR);
    EXPECT_EQ(beyond.baseOffset, 20000);
    EXPECT_EQ(beyond.path, path);

    // A disk cut short by its parent reads nothing of what follows it.
    EXPECT_EQ(DetectImage(path, 8192, 256).type, IMAGE_FS_ERROR);
}

TEST(Detection, MissingOrLockedFile)
{
    CTempFolder dir;
    IMAGE_INFO missing = DetectImage((dir / "none.img").string(), 0);
    EXPECT_EQ(missing.type, IMAGE_FS_ERROR);
    EXPECT_TRUE(missing.path.empty());
    EXPECT_EQ(missing.length, 0);

    auto path = (dir / "a.img").string();
    MakeAndosImage().WriteTo(path);
    CImageFile writer;
    // The lock has to hold between two opens in the same process, since the writer and the
    // detector both run here. It stays held over the next two checks and is released before the
    // last, which shows that the lock alone caused the ERROR.
    ASSERT_TRUE(writer.Open(path, true, ImageLock::Exclusive));
    EXPECT_EQ(DetectImage(path, 0).type, IMAGE_FS_ERROR);
    // The emulator's form takes no lock: it labels images it may have mounted itself.
    EXPECT_EQ(DetectImageType(path, nullptr), IMAGE_FS_ANDOS);
    writer.Close();
    EXPECT_EQ(DetectImage(path, 0).type, IMAGE_FS_ANDOS);
}

TEST(Detection, EmulatorVariant)
{
    CTempFolder dir;
    auto path = (dir / "a.img").string();
    struct Case
    {
        CImageBuilder disk;
        int32_t type;
        int32_t flag;
    };
    // A blank label is accepted here as it is by DetectImage.
    CImageBuilder andosNoLabel = MakeAndosImage();
    andosNoLabel.PutText(0x36, "        ");
    const Case cases[] = {
        {andosNoLabel, IMAGE_FS_ANDOS, 0},
        {MakeAndosImage("DX-DOS"), IMAGE_FS_DXDOS, 0},
        {Rt11("?BOOT-U-", 0), IMAGE_FS_RT11, 0},
        {Rt11("?BOOT-H-", 0), IMAGE_FS_UNKNOWN, 0}, // the emulator's older test
        {MikrodosSector().PutWord(0, 0240).PutWord(0x102, 051414), IMAGE_FS_MKDOS, 1},
        {CImageBuilder(600).PutWord(0, 0240), IMAGE_FS_ERROR, 0},
    };
    for (const Case& c : cases)
    {
        c.disk.WriteTo(path);
        // 77 is neither of the expected flags, so a call that leaves the flag unwritten fails the
        // check. Every outcome has to set it, ERROR included.
        int32_t flag = 77;
        EXPECT_EQ(DetectImageType(path, &flag), c.type);
        EXPECT_EQ(flag, c.flag);
    }
    int32_t flag = 77;
    EXPECT_EQ(DetectImageType((dir / "none").string(), &flag), IMAGE_FS_ERROR);
    EXPECT_EQ(flag, 0);
}

TEST(Detection, HelpersAndNames)
{
    EXPECT_TRUE(CompareCharNoCase('a', 'A'));
    EXPECT_TRUE(CompareCharNoCase('z', 'Z'));
    // The two bytes differ only in bit 0x20, as 'a' and 'A' do, so folding by that bit without a
    // range check would wrongly match them.
    EXPECT_FALSE(CompareCharNoCase(0xE1, 0xC1)); // no folding above 0x7F
    const uint8_t buf[] = {'x', 'A', 'b', 'C'};
    // The third argument counts the starting positions to try, not bytes. "abc" begins at index 1,
    // so 2 positions (0 and 1) find it and 1 position does not; with 0 even the "x" at index 0 is
    // missed.
    EXPECT_TRUE(FindStringNoCase(buf, 4, 2, "abc", 3));
    EXPECT_FALSE(FindStringNoCase(buf, 4, 1, "abc", 3));
    EXPECT_FALSE(FindStringNoCase(buf, 4, 0, "x", 1));
    // The ids are pinned as plain numbers, so renumbering them means changing these lines too.
    EXPECT_EQ(GetFileSystemNameId(IMAGE_FS_DXDOS), 169);
    EXPECT_EQ(GetFileSystemNameId(IMAGE_FS_ERROR), 149);
    EXPECT_EQ(GetFileSystemNameId(42), 136);
    // Together the two loops cover every value from -1 to 9, so a type number that changes its
    // meaning or its support for adding shows up here.
    for (int32_t t : {1, 2, 3, 4, 6, 9})
        EXPECT_TRUE(CanAddFiles(t)) << t;
    for (int32_t t : {-1, 0, 5, 7, 8})
        EXPECT_FALSE(CanAddFiles(t)) << t;
}
