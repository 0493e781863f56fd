// The IDE hard disk: identify block and signature, CHS and LBA addressing with
// their wraps, multi-sector transfers, the failures, the two disks sharing the
// SMK512's port, the disks a board cannot attach, and 64-bit offsets on a large
// sparse image.
#include "board/BoardFactory.h"
#include "support/DiskFixture.h"
#include "support/VariantRoms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace qxtest;

namespace
{
// Two register numbers carry two names here: FEATURES and ERROR are one register, and so are
// COMMAND and STATUS. The tests write under the first name of such a pair and read under the
// second.
enum
{
    DATA = CHDD::REG_DATA,
    FEATURES = CHDD::REG_FEATURES_ERROR,
    ERROR = CHDD::REG_FEATURES_ERROR,
    COUNT = CHDD::REG_SECTOR_COUNT,
    SECTOR = CHDD::REG_SECTOR_NUMBER,
    CYL_LOW = CHDD::REG_CYLINDER_LOW,
    CYL_HIGH = CHDD::REG_CYLINDER_HIGH,
    DRIVE_HEAD = CHDD::REG_DRIVE_HEAD,
    COMMAND = CHDD::REG_COMMAND_STATUS,
    STATUS = CHDD::REG_COMMAND_STATUS,
    CONTROL = CHDD::REG_CONTROL_ALTSTATUS,
    DRIVE_ADDRESS = CHDD::REG_DRIVE_ADDRESS,
};

// Builds the 512-byte block at the front of an image, words stored low byte first. The tag is a
// parameter so that a test can get a block with a wrong tag and a correct checksum.
std::vector<uint8_t> IdentifyBlock(int cylinders, int heads, int spt, uint8_t tag = 0xA5)
{
    std::vector<uint8_t> b(512, 0);
    auto put = [&](int word, int v)
    {
        b[2 * word] = static_cast<uint8_t>(v);
        b[2 * word + 1] = static_cast<uint8_t>(v >> 8);
    };
    put(1, cylinders);
    put(3, heads);
    put(6, spt);
    for (int i = 27; i < 47; i++)
        put(i, 0x5158); // model text
    // The tag has to be in place before the loop below, because the checksum covers it too.
    b[510] = tag;
    unsigned sum = 0;
    for (int i = 0; i < 511; i++)
        sum += b[i];
    // Makes the 512 bytes add up to 0 modulo 256. If the first 511 add up to 0x1234, this byte
    // becomes 0xCC and the total is 0x1300.
    b[511] = static_cast<uint8_t>(-static_cast<int>(sum));
    return b;
}

// Word 0 and 1 of sector n hold n, the others a pattern of n.
uint16_t SectorWord(uint32_t lba, int i)
{
    if (i == 0)
        return static_cast<uint16_t>(lba);
    if (i == 1)
        return static_cast<uint16_t>(lba >> 16);
    // Ties every further word to its sector and its place: word 2 of sector 256 is 256 * 3 + 2 =
    // 770. A shifted or mixed-up transfer then shows in the data, not only in the tag.
    return static_cast<uint16_t>(lba * 3 + i);
}

// The identify block takes the first 512 bytes, so sector n starts at (n + 1) * 512. sectorsInFile
// is independent of the geometry, which lets a test build an image shorter than the disk it
// describes.
std::vector<uint8_t> HddImage(int cylinders, int heads, int spt, uint32_t sectorsInFile)
{
    std::vector<uint8_t> img = IdentifyBlock(cylinders, heads, spt);
    img.resize((sectorsInFile + 1) * 512);
    for (uint32_t n = 0; n < sectorsInFile; n++)
        for (int i = 0; i < 256; i++)
        {
            uint16_t w = SectorWord(n, i);
            img[(n + 1) * 512 + 2 * i] = static_cast<uint8_t>(w);
            img[(n + 1) * 512 + 2 * i + 1] = static_cast<uint8_t>(w >> 8);
        }
    return img;
}

// Reads sectors while the disk offers them; the LBA tag of each.
std::vector<uint32_t> ReadSectors(CHDD& d, int maxSectors = 300)
{
    std::vector<uint32_t> tags;
    // The status is read again before each sector, so the loop ends both after the last sector and
    // on an error. The limit stops a disk that keeps DRQ up; 300 lies above 256, the longest
    // transfer one command can ask for.
    while ((d.ReadRegister(STATUS) & CHDD::STATUS_DRQ) && static_cast<int>(tags.size()) < maxSectors)
    {
        // Reads of the data register move through the sector, so the low half of the tag must be
        // taken before the high half, in two separate statements.
        uint32_t lba = d.ReadRegister(DATA);
        lba |= static_cast<uint32_t>(d.ReadRegister(DATA)) << 16;
        // The other 254 words must be taken even when one is wrong, or the next sector would not
        // line up. ADD_FAILURE records the mismatch and lets the loop go on.
        for (int i = 2; i < 256; i++)
            if (d.ReadRegister(DATA) != SectorWord(lba, i))
                ADD_FAILURE() << "word " << i << " of sector " << lba;
        tags.push_back(lba);
    }
    return tags;
}

// Issues a command with a cylinder, head and sector address; the default 0x20 reads. 0xA0 leaves
// bit 6 clear for CHS and bit 4 clear for the master. The command goes last because writing it
// starts the work with the values already in the registers.
void Chs(CHDD& d, int c, int h, int s, int count, uint8_t command = 0x20)
{
    d.WriteRegister(DRIVE_HEAD, static_cast<uint16_t>(0xA0 | h));
    d.WriteRegister(CYL_HIGH, static_cast<uint16_t>(c >> 8));
    d.WriteRegister(CYL_LOW, static_cast<uint16_t>(c & 0xFF));
    d.WriteRegister(SECTOR, static_cast<uint16_t>(s));
    d.WriteRegister(COUNT, static_cast<uint16_t>(count));
    d.WriteRegister(COMMAND, command);
}

// As Chs, but 0xE0 sets bit 6 for LBA, and the address is split over four registers, its top four
// bits in the head field. LBA 16000000 is 0xF42400: head 0, cylinder high 0xF4, cylinder low 0x24,
// sector 0x00.
void Lba(CHDD& d, uint32_t lba, int count, uint8_t command = 0x20)
{
    d.WriteRegister(DRIVE_HEAD, static_cast<uint16_t>(0xE0 | ((lba >> 24) & 0x0F)));
    d.WriteRegister(CYL_HIGH, static_cast<uint16_t>((lba >> 16) & 0xFF));
    d.WriteRegister(CYL_LOW, static_cast<uint16_t>((lba >> 8) & 0xFF));
    d.WriteRegister(SECTOR, static_cast<uint16_t>(lba & 0xFF));
    d.WriteRegister(COUNT, static_cast<uint16_t>(count));
    d.WriteRegister(COMMAND, command);
}

// 260 cylinders, 3 heads, 5 sectors a track: 3900 sectors, all in the file.
struct HddRig
{
    CDiskSettings disk;
    // Kept after it is written to the file, so that tests can compare the file with what it held
    // at the start.
    std::vector<uint8_t> image = HddImage(260, 3, 5, 3900);
    CHDD hdd;
    HddRig()
    {
        WriteFile(disk.File("hd.img"), image);
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(hdd.Open(disk.Path("hd.img"), false));
        hdd.Reset(true);
    }
};
} // namespace

TEST(HDD, SignatureAndIdentify)
{
    HddRig rig;
    CHDD& d = rig.hdd;
    EXPECT_EQ(d.GetCylinders(), 260);
    EXPECT_EQ(d.GetHeads(), 3);
    EXPECT_EQ(d.GetSectorsPerTrack(), 5);
    EXPECT_EQ(d.ReadRegister(STATUS), 0); // power-on
    EXPECT_EQ(d.ReadRegister(ERROR), 1);
    EXPECT_EQ(d.ReadRegister(COUNT), 1);
    EXPECT_EQ(d.ReadRegister(SECTOR), 1);
    EXPECT_EQ(d.ReadRegister(DRIVE_HEAD), 0);
    d.WriteRegister(DRIVE_HEAD, 0xA5);
    // The head is held from bit 2 up: 5 << 2 is 20, plus 1 for the selected master. With the slave
    // selected the low bits read 2, as the shared-port test shows.
    EXPECT_EQ(d.ReadRegister(DRIVE_ADDRESS), (5 << 2) | 1);

    d.WriteRegister(COMMAND, 0xEC);
    // Only DRQ is up while the block waits; the status turns to 0x50 once the 256th word has been
    // taken.
    EXPECT_EQ(d.ReadRegister(STATUS), CHDD::STATUS_DRQ);
    for (int i = 0; i < 256; i++)
    {
        ASSERT_TRUE(d.ReadRegister(STATUS) & CHDD::STATUS_DRQ) << i;
        ASSERT_EQ(d.ReadRegister(DATA), rig.image[2 * i] | (rig.image[2 * i + 1] << 8)) << i;
    }
    EXPECT_EQ(d.ReadRegister(STATUS), 0x50);
    // With the transfer over, the data register reads as all ones and does not start the block
    // again.
    EXPECT_EQ(d.ReadRegister(DATA), 0xFFFF);

    // A software reset gives the signature with DRDY.
    d.WriteRegister(CONTROL, 0x04);
    EXPECT_EQ(d.ReadRegister(STATUS), 0x40);
    EXPECT_EQ(d.ReadRegister(COUNT), 1);
}

TEST(HDD, ChsAndLbaReadsAcrossTheWraps)
{
    // With 3 heads and 5 sectors a track, LBA = (c * 3 + h) * 5 + s - 1. Cylinder 0, head 2,
    // sector 4 gives 13; two sectors later, 15 is cylinder 1, head 0, sector 1. Cylinder 255, head
    // 2, sector 5 gives 3839, so the next sector needs the high cylinder register.
    const struct
    {
        const char* name;
        bool lba;
        int c, h, s;
        uint32_t start;
        int count;
        std::vector<uint32_t> expected;
        // These name the last sector transferred, not the one after it: the first case ends on LBA
        // 16, which is cylinder 1, head 0, sector 2.
        int endCylinder, endHead, endSector; // the task file afterwards (CHS)
    } cases[] = {
        {"sector and head wrap", false, 0, 2, 4, 0, 4, {13, 14, 15, 16}, 1, 0, 2},
        {"cylinder low into high", false, 255, 2, 5, 0, 2, {3839, 3840}, 256, 0, 1},
        {"LBA carry", true, 0, 0, 0, 0x0FF, 2, {0x0FF, 0x100}, 0, 0, 0},
        {"count 0 is 256 sectors", true, 0, 0, 0, 10, 0, {}, 0, 0, 0},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        HddRig rig;
        CHDD& d = rig.hdd;
        if (k.lba)
            Lba(d, k.start, k.count);
        else
            Chs(d, k.c, k.h, k.s, k.count);
        std::vector<uint32_t> tags = ReadSectors(d);
        std::vector<uint32_t> expected = k.expected;
        // The table leaves the list empty for this case; it is filled here with 10 to 265.
        if (k.count == 0)
            for (uint32_t n = 0; n < 256; n++)
                expected.push_back(k.start + n);
        EXPECT_EQ(tags, expected);
        EXPECT_EQ(d.ReadRegister(STATUS), 0x50);
        EXPECT_EQ(d.ReadRegister(ERROR), 0);
        if (!k.lba)
        {
            EXPECT_EQ((d.ReadRegister(CYL_HIGH) << 8) | d.ReadRegister(CYL_LOW), k.endCylinder);
            EXPECT_EQ(d.ReadRegister(DRIVE_HEAD) & 0x0F, k.endHead);
            // The head wrap may rewrite only the low four bits; the mode and drive bits must stay
            // as they were written.
            EXPECT_EQ(d.ReadRegister(DRIVE_HEAD) & 0xF0, 0xA0);
            EXPECT_EQ(d.ReadRegister(SECTOR), k.endSector);
        }
    }
}

TEST(HDD, AddressAndReadFailures)
{
    // Sectors count from 1, so 0 and 6 both miss a track of 5. LBAs run from 0 to 3899, so 3900 is
    // the first bad one, and a transfer of 4 from 3898 delivers 3898 and 3899 before it fails.
    const struct
    {
        const char* name;
        bool lba;
        int c, h, s;
        uint32_t start;
        int count;
        size_t sectorsRead;
        uint8_t error;
    } cases[] = {
        {"CHS sector 0", false, 0, 0, 0, 0, 1, 0, 0x14},
        {"CHS sector past the track", false, 0, 0, 6, 0, 1, 0, 0x14},
        {"CHS head past the heads", false, 0, 3, 1, 0, 1, 0, 0x14},
        {"CHS cylinder past the disk", false, 260, 0, 1, 0, 1, 0, 0x14},
        {"LBA equal to the capacity", true, 0, 0, 0, 3900, 1, 0, 0x14},
        {"transfer runs off the disk", true, 0, 0, 0, 3898, 4, 2, 0x14},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        HddRig rig;
        CHDD& d = rig.hdd;
        if (k.lba)
            Lba(d, k.start, k.count);
        else
            Chs(d, k.c, k.h, k.s, k.count);
        // A command refused at the start raises no DRQ, so ReadSectors returns at once with an
        // empty list.
        EXPECT_EQ(ReadSectors(d).size(), k.sectorsRead);
        EXPECT_TRUE(d.ReadRegister(STATUS) & CHDD::STATUS_ERR);
        EXPECT_FALSE(d.ReadRegister(STATUS) & CHDD::STATUS_DRQ);
        EXPECT_EQ(d.ReadRegister(ERROR), k.error);
        EXPECT_EQ(d.ReadRegister(DATA), 0xFFFF);
    }

    // Geometry larger than the file: the sectors the image does not hold.
    CDiskSettings disk;
    // The geometry promises 3900 sectors but the file holds only 0 to 99. Such an address is
    // valid, so the error expected is 0x45 and not the 0x14 of an address outside the disk.
    WriteFile(disk.File("short.img"), HddImage(260, 3, 5, 100));
    CHDD d;
    ASSERT_TRUE(d.Open(disk.Path("short.img"), false));
    d.Reset(true);
    Lba(d, 100, 1);
    EXPECT_EQ(d.ReadRegister(ERROR), 0x45);
    // Sector 99 is still delivered; the error comes when the transfer reaches 100.
    Lba(d, 99, 3);
    EXPECT_EQ(ReadSectors(d), (std::vector<uint32_t>{99}));
    EXPECT_EQ(d.ReadRegister(ERROR), 0x45);
    EXPECT_EQ(d.GetTransferState(), CHDD::TRANSFER_IDLE);
}

TEST(HDD, WritesLandOnTheirSectorsOnly)
{
    HddRig rig;
    CHDD& d = rig.hdd;
    // Two sectors under one command: the 512 words below cross from sector 7 to 8 with no second
    // command between them.
    Lba(d, 7, 2, 0x30);
    EXPECT_EQ(d.ReadRegister(STATUS) & CHDD::STATUS_DRQ, CHDD::STATUS_DRQ);
    for (int i = 0; i < 512; i++)
        d.WriteRegister(DATA, static_cast<uint16_t>(0xD000 + i));
    EXPECT_EQ(d.ReadRegister(STATUS), 0x50);
    std::vector<uint8_t> expected = rig.image;
    for (int i = 0; i < 512; i++)
    {
        // Sector 7 starts at 8 * 512 because of the identify block.
        expected[8 * 512 + 2 * i] = static_cast<uint8_t>(0xD000 + i);
        expected[8 * 512 + 2 * i + 1] = static_cast<uint8_t>((0xD000 + i) >> 8);
    }
    // Comparing the whole file shows that the neighbours and the identify block are untouched. The
    // disk is still open, so finished sectors must reach the file without waiting for Close.
    EXPECT_EQ(ReadFile(rig.disk.File("hd.img")), expected);

    // Half a sector, then a software reset and a new command: nothing of it
    // is stored, not even when the disk goes away.
    Lba(d, 20, 1, 0x30);
    for (int i = 0; i < 100; i++)
        d.WriteRegister(DATA, 0x7777);
    d.WriteRegister(CONTROL, 0x04);
    d.WriteRegister(CONTROL, 0x00);
    // Leaves a second sector unfinished at 100 of 256 words, this time for Close to drop instead
    // of a reset.
    Lba(d, 21, 1, 0x30);
    for (int i = 0; i < 100; i++)
        d.WriteRegister(DATA, 0x6666);
    d.Close();
    EXPECT_EQ(ReadFile(rig.disk.File("hd.img")), expected);
}

TEST(HDD, ReadOnlyImageRefusesWrites)
{
    CDiskSettings disk;
    const std::vector<uint8_t> image = HddImage(10, 2, 4, 80);
    WriteFile(disk.File("hd.img"), image);
    // Holds the image open for writing first, so that the disk's own Open still succeeds but has
    // to settle for read-only.
    CDiskImageFile holder;
    ASSERT_TRUE(holder.Open(disk.Path("hd.img"), CDiskImageFile::Access::ReadWrite));
    CHDD d;
    ASSERT_TRUE(d.Open(disk.Path("hd.img"), false));
    EXPECT_TRUE(d.IsReadOnly());
    d.Reset(true);
    Lba(d, 3, 1, 0x30);
    // The write is refused at the command itself, before any data. The word written below must go
    // nowhere, and the read after it must work as usual.
    EXPECT_EQ(d.ReadRegister(STATUS), 0x71);
    EXPECT_EQ(d.ReadRegister(ERROR), 0x04);
    d.WriteRegister(DATA, 0x1234);
    Lba(d, 3, 1);
    EXPECT_EQ(ReadSectors(d), (std::vector<uint32_t>{3}));
    EXPECT_EQ(ReadFile(disk.File("hd.img")), image);
}

TEST(HDD, FormatTakesItsTableAndEnds)
{
    HddRig rig;
    CHDD& d = rig.hdd;
    // Here 0x50 is the format command; the 0x50 expected below is the status. One table of 256
    // words ends the command though the count is 5, and the image stays unchanged.
    Chs(d, 1, 1, 1, 5, 0x50);
    EXPECT_TRUE(d.ReadRegister(STATUS) & CHDD::STATUS_DRQ);
    for (int i = 0; i < 256; i++)
        d.WriteRegister(DATA, 0x0100);
    EXPECT_EQ(d.ReadRegister(STATUS), 0x50);
    EXPECT_EQ(ReadFile(rig.disk.File("hd.img")), rig.image);
}

TEST(HDD, BadImagesLeaveTheDiskAbsent)
{
    CDiskSettings disk;
    std::vector<uint8_t> badTag = HddImage(10, 2, 4, 80);
    badTag[510] = 0xA4;
    // The tag went down by one and this byte goes up by one, so only the tag check can reject the
    // image.
    badTag[511]++; // the sum still fits
    std::vector<uint8_t> badSum = HddImage(10, 2, 4, 80);
    // Changes the sum by one and leaves the tag right, so only the checksum can reject the image.
    badSum[100] ^= 1;
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"tag not A5", badTag},
                 {"sum not 0", badSum},
                 {"shorter than a sector", std::vector<uint8_t>(300, 0)}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        WriteFile(disk.File("bad.img"), k.bytes);
        CHDD d;
        EXPECT_FALSE(d.Open(disk.Path("bad.img"), false));
        EXPECT_FALSE(d.HasImage());
        EXPECT_FALSE(d.GetOpenError().empty());
        d.Reset(true);
        // Never selected (drive/head stays 0xFF): the port sees nothing of it.
        EXPECT_EQ(d.ReadRegister(STATUS), 0xFFFF);
        // Identify on an absent disk must not produce data either.
        d.WriteRegister(COMMAND, 0xEC);
        EXPECT_EQ(d.ReadRegister(DATA), 0xFFFF);
    }
    CHDD none;
    EXPECT_FALSE(none.Open("", true));
    EXPECT_FALSE(none.Open(disk.Path("missing.img"), true));
    none.Reset(true);
    EXPECT_EQ(none.ReadRegister(STATUS), 0xFF);  // the slave bit is set in 0xFF: it answers
    EXPECT_EQ(none.ReadRegister(COUNT), 0xFFFF); // but as busy
}

TEST(HDD, MasterAndSlaveShareThePort)
{
    CDiskSettings disk;
    WriteFile(disk.File("m.img"), HddImage(10, 2, 4, 80));
    WriteFile(disk.File("s.img"), HddImage(20, 2, 4, 160));
    g_Config.m_strHdd[0] = "m.img";
    g_Config.m_strHdd[1] = "s.img";
    CFDDController c;
    // The controller type and both file names are set before the disks are attached.
    c.SetControllerType(FDD_SMK512);
    ASSERT_EQ(c.AttachHardDisks(), std::vector<std::string>{});
    ASSERT_TRUE(c.GetHardDisk(0).HasImage());
    ASSERT_TRUE(c.GetHardDisk(1).HasImage());
    // The board complements what the processor writes before the port gets
    // it, and the port answers the complement of both disks' AND: the disks
    // hold the complement of the machine's view. Both helpers here speak in
    // the disks' view.
    auto out = [&](uint16_t address, uint16_t v) { EXPECT_TRUE(c.WriteIdePort(address, v)); };
    // ~v is computed as an int, so the result is cut back to 16 bits before it is compared.
    auto in = [&](uint16_t address)
    {
        uint16_t v = 0;
        EXPECT_TRUE(c.ReadIdePort(address, &v));
        return static_cast<uint16_t>(~v);
    };
    out(0177742, 0xA0);
    out(0177752, 3);
    EXPECT_EQ(in(0177752), 3);
    out(0177744, 0x12);
    out(0177746, 0x34);
    out(0177750, 0x56);
    EXPECT_EQ(in(0177744), 0x12);
    EXPECT_EQ(in(0177745), 0x12); // odd addresses other than the named ones are their even one
    EXPECT_EQ(in(0177746), 0x34);
    EXPECT_EQ(in(0177750), 0x56);
    EXPECT_EQ(in(0177741), 1); // drive address: the master is selected
    out(0177742, 0xB0);
    EXPECT_EQ(in(0177741), 2);
    // An unselected disk answers all ones, which leave the AND unchanged, so the port shows the
    // selected disk alone.
    EXPECT_EQ(c.GetHardDisk(0).ReadRegister(STATUS), 0xFFFF); // not selected
    EXPECT_EQ(in(0177740), c.GetHardDisk(1).ReadRegister(STATUS));

    // 0x90 with the slave selected runs on both disks.
    out(0177740, 0x90);
    // Asks the disks directly, because ReadRegister on the unselected master would give 0xFFFF
    // whatever its state.
    EXPECT_EQ(c.GetHardDisk(0).GetStatus(), 0x40);
    EXPECT_EQ(c.GetHardDisk(1).GetStatus(), 0x40);
    EXPECT_EQ(c.GetHardDisk(0).GetError(), 1);

    // Identify of the slave through 0177756 and 0177757 alike, then a reset
    // through 0177743.
    out(0177742, 0xB0);
    out(0177740, 0xEC);
    // 0177743 reads as the status and, further down, takes the reset when written.
    EXPECT_EQ(in(0177743), CHDD::STATUS_DRQ);
    EXPECT_EQ(in(0177756), 0);
    EXPECT_EQ(in(0177757), 20); // word 1: cylinders of the slave
    EXPECT_EQ(in(0177756), 0);
    uint16_t peeked = 0;
    // Words 0 to 2 have been read, so word 3 is next. PeekPort must leave it there for the
    // ordinary read that follows.
    EXPECT_TRUE(c.PeekPort(0177756, &peeked));
    EXPECT_EQ(static_cast<uint16_t>(~peeked), 2); // word 3 (heads), not moved on by looking
    EXPECT_EQ(in(0177756), 2);
    // The identify block is only partly read here; the reset must drop it, so DRQ is gone from the
    // status below.
    out(0177743, 0x04);
    EXPECT_EQ(in(0177740), 0x40);
    // 0177760 lies just above the port's addresses and 0177736 just below them; both must be
    // turned down by the return value.
    EXPECT_FALSE(c.WriteIdePort(0177760, 0));
    uint16_t v;
    EXPECT_FALSE(c.ReadIdePort(0177736, &v));

    // Without disks the status reads 0xFF00; other controllers have no port.
    CFDDController empty;
    empty.SetControllerType(FDD_SMK512);
    g_Config.m_strHdd[0] = g_Config.m_strHdd[1] = "<empty>";
    EXPECT_EQ(empty.AttachHardDisks(), std::vector<std::string>{}) << "no disk named, none missing";
    ASSERT_TRUE(empty.ReadIdePort(0177740, &v));
    // The absent master answers 0xFFFF and the absent slave 0xFF. Their AND is 0x00FF, and the
    // port returns its complement.
    EXPECT_EQ(v, 0xFF00);
    empty.SetControllerType(FDD_A16M);
    EXPECT_FALSE(empty.ReadIdePort(0177740, &v));
    EXPECT_FALSE(empty.WriteIdePort(0177740, 0));
}

TEST(HDD, DisksABoardCannotAttachAreReportedWithTheirFileAndReason)
{
    CFixtureRoms roms;
    AddAllMarkedRoms(roms);
    CDiskSettings disk;
    CRecordingMessageBoxHost boxes;
    WriteFile(disk.File("good.img"), HddImage(10, 2, 4, 80));
    // The checksum is computed over the zero tag, so the tag is the only thing wrong with this
    // block.
    WriteFile(disk.File("bad.img"), IdentifyBlock(10, 2, 4, 0x00));
    const struct
    {
        const char* what;
        int row;
        const char* hdd0;
        const char* hdd1;
        bool attached0, attached1;
        std::vector<std::string> named; // in the one box; none when empty
    } cases[] = {
        {"a missing and a damaged image on the SMK512",
         5,
         "missing.img",
         "bad.img",
         false,
         false,
         {"HDD0 '" + disk.Path("missing.img") + "': No such file or directory",
          "HDD1 '" + disk.Path("bad.img") + "': the identify block is not valid"}},
        {"one good, one missing, on the QX-0011M's SMK512",
         12,
         "good.img",
         "missing.img",
         true,
         false,
         {"HDD1 '" + disk.Path("missing.img") + "'"}},
        {"a name in another letter case, as from another system", 8, "GOOD.IMG", "<EMPTY>", true, false, {}},
        {"no name at all is no disk", 5, "", "<empty>", false, false, {}},
        {"the A16M never shows its disks", 4, "missing.img", "bad.img", false, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_Config.m_strHdd[0] = c.hdd0;
        g_Config.m_strHdd[1] = c.hdd1;
        // The recorder outlives the cases, so the boxes of the case before must go or the count
        // below would include them.
        boxes.Clear();
        std::unique_ptr<CMotherBoard> board = CreateConfigurationBoard(c.row);
        ASSERT_TRUE(board);
        ASSERT_TRUE(board->InitBoard()) << "the machine runs without the disks";
        CFDDController& controller = Inside(*board).m_FDDController;
        EXPECT_EQ(controller.GetHardDisk(0).HasImage(), c.attached0);
        EXPECT_EQ(controller.GetHardDisk(1).HasImage(), c.attached1);
        if (c.named.empty())
        {
            // front() is reached only when the expectation fails, that is, when there is at least
            // one text; the message is not evaluated on success.
            EXPECT_TRUE(boxes.m_texts.empty()) << boxes.m_texts.front();
            continue;
        }
        // Both disks share one box, even when both fail.
        ASSERT_EQ(boxes.m_texts.size(), 1u);
        EXPECT_THAT(boxes.m_texts[0], testing::HasSubstr("[Drives]"));
        for (const std::string& line : c.named)
            EXPECT_THAT(boxes.m_texts[0], testing::HasSubstr(line));
    }
}

TEST(HDD, OffsetsPastFourGigabytes)
{
    CDiskSettings disk;
    // 16383 x 16 x 63 sectors (8 GB); the file is sparse.
    WriteFile(disk.File("big.img"), IdentifyBlock(16383, 16, 63));
    // The sector's offset is 16000001 * 512 = 8192000512. Cut to 32 bits it would be 3897033216, a
    // place inside the file, so the mistake would raise no error by itself.
    const uint32_t lba = 16000000;
    std::error_code ec;
    // Room for the identify block and sectors 0 to lba, which makes lba the last sector the file
    // holds.
    std::filesystem::resize_file(disk.File("big.img"), (static_cast<uintmax_t>(lba) + 2) * 512, ec);
    if (ec)
        GTEST_SKIP() << "no sparse file: " << ec.message();
    CHDD d;
    ASSERT_TRUE(d.Open(disk.Path("big.img"), false));
    d.Reset(true);
    Lba(d, lba, 1, 0x30);
    for (int i = 0; i < 256; i++)
        d.WriteRegister(DATA, SectorWord(lba, i));
    EXPECT_EQ(d.ReadRegister(STATUS), 0x50);
    // Straight from the file at the 64-bit offset.
    CDiskImageFile f;
    ASSERT_TRUE(f.Open(disk.Path("big.img"), CDiskImageFile::Access::ReadOnly));
    uint8_t b[4];
    // Reads through a second handle, so a wrong offset used alike for the disk's writes and reads
    // cannot hide itself.
    ASSERT_EQ(f.ReadAt((static_cast<int64_t>(lba) + 1) * 512, b, 4), 4u);
    EXPECT_EQ(b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24), static_cast<int>(lba));
    Lba(d, lba, 1);
    EXPECT_EQ(ReadSectors(d), (std::vector<uint32_t>{lba}));

    // A CHS address on the same disk near its end.
    // A CHS address at the disk's end is inside the geometry (no 0x14) but
    // past the sparse file's end.
    Chs(d, 16382, 15, 63, 1);
    EXPECT_EQ(d.ReadRegister(ERROR), 0x45);
    // (16382 * 16 + 15) * 63 + 62 = 16514063, the last sector of the geometry. The failed read
    // must leave the computed address in place.
    EXPECT_EQ(d.GetCurrentLba(), static_cast<int64_t>(16383) * 16 * 63 - 1);
}
