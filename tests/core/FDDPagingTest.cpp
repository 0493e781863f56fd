// The A16M/SMK512 memory-control latch and the page windows of each memory
// mode, and the disk ROM's sector routine done on the image file.
#include "board/FDDBoardLink.h"
#include "support/BoardInside.h"
#include "support/DiskFixture.h"

#include <gtest/gtest.h>

using namespace qxtest;

namespace
{
// The arguments come page first, while the entry starts with its readable and writable flags. Bank
// and offset follow from the page: Page(18, 1, 0) gives bank 4 and offset 73728.
MEMORY_MAP_ENTRY Page(int page, int r, int w)
{
    return {r, w, page, page / 4, page * 4096};
}
} // namespace

// Each row feeds its writes in order to one latch state and checks what every single write
// returned, then the state left at the end. The state carries over between writes, which is how
// 0006 can arm the latch for the next one.
TEST(FDDMemoryControl, LatchSequences)
{
    const struct
    {
        FDD_TYPE type;
        std::vector<uint16_t> writes;
        // One entry for each write: whether SetMemoryMode reported a change. The arming write
        // itself reports none.
        std::vector<bool> changes;
        // For the write 02175, mode is the part under 0160 (112), flags the part under 02015, and
        // lastBits the part under 014.
        int32_t mode, flags, lastBits;
    } cases[] = {
        {FDD_SMK512, {0006, 0160}, {false, true}, 112, 0, 0},
        {FDD_SMK512, {0006, 0}, {false, true}, 8192, 0, 0},
        {FDD_A16M, {0006, 0006, 0040}, {false, false, true}, 32, 0, 0},
        {FDD_A16M, {0006, 020040}, {false, true}, 8192, 0, 0},
        {FDD_SMK512, {0006, 02175}, {false, true}, 112, 02015, 014},
        {FDD_SMK512, {0160, 0040}, {false, false}, 48, 0, 0}, // never armed
        {FDD_KNGMD, {0006, 0160}, {false, false}, 48, 0, 0},  // the standard controller has no latch
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " first write 0" << std::oct << k.writes[0]);
        CFDDController c;
        c.SetControllerType(k.type);
        // Mode 48 is the start value, and no row that switches ends on it, so a final 48 shows
        // that the latch did not act.
        MEMORY_CONTROL mc = {0, 0, 0, 48};
        for (size_t i = 0; i < k.writes.size(); i++)
            EXPECT_EQ(c.SetMemoryMode(k.writes[i], mc), k.changes[i]) << i;
        EXPECT_EQ(mc.mode, k.mode);
        EXPECT_EQ(mc.flags, k.flags);
        EXPECT_EQ(mc.lastBits, k.lastBits);
    }
}

// Sweeps each board and controller pairing through every listed mode and all 32 flag patterns. The
// builders get no array size to check against, so a page beyond the end shows up only here.
TEST(FDDMemoryControl, EveryBuiltPageLiesInsideTheArray)
{
    struct Builder
    {
        const char* name;
        FDD_TYPE type;
        bool b10;
        // In bytes, a whole number of 4096-byte pages: 0x16000 holds pages 0 to 21, and 0x92000
        // holds pages 0 to 145.
        size_t arraySize;
    } builders[] = {
        {"A16M_10 standard", FDD_KNGMD, true, 0x16000}, {"A16M_10", FDD_A16M, true, 0x16000},
        {"SMK512_10", FDD_SMK512, true, 0x92000},       {"A16M_11M", FDD_A16M, false, 0x38000},
        {"SMK512_11M", FDD_SMK512, false, 0xB4000},
    };
    // The last three are not modes of the window table below; a builder must leave valid pages for
    // them too.
    const int32_t modes[] = {0, 16, 32, 48, 64, 80, 96, 112, 8192, 5, 0177777, -1};
    for (const Builder& b : builders)
    {
        CFDDController c;
        c.SetControllerType(b.type);
        for (int32_t mode : modes)
            for (int code = 0; code < 32; code++)
            {
                // Spreads the five bits of code over the flags: 01, 04, 010 and 02000 one by one,
                // then all remaining bits at once. Code 9 gives 02001, and code 31 sets every bit,
                // so bits outside 02015 are shown not to push a page out of range.
                int32_t flags = ((code & 1) ? 01 : 0) | ((code & 2) ? 04 : 0) | ((code & 4) ? 010 : 0) |
                                ((code & 8) ? 02000 : 0) | ((code & 16) ? ~02015 : 0);
                MEMORY_MAP_ENTRY map[16];
                // A valid starting map, since windows the builders leave alone go through the same
                // checks. On the 11M boards windows 12 to 15 start at pages 48 to 51.
                for (int n = 0; n < 16; n++)
                    map[n] = Page(b.b10 ? n : (n < 12 ? n : 48 + (n - 12)), 1, n < 8);
                MEMORY_CONTROL mc = {0, flags, 0, mode};
                if (b.b10)
                {
                    c.MapA16M_10(mc, map);
                    c.MapSMK512_10(mc, map);
                }
                else
                {
                    c.MapA16M_11M(mc, map);
                    c.MapSMK512_11M(mc, map);
                }
                for (int n = 0; n < 16; n++)
                {
                    const MEMORY_MAP_ENTRY& e = map[n];
                    // Checked apart from the upper limit, because page -1 would give (-1 + 1) *
                    // 4096 = 0 there and pass.
                    ASSERT_GE(e.page, 0);
                    ASSERT_LE(static_cast<size_t>(e.page + 1) * 4096, b.arraySize)
                        << b.name << " mode " << mode << " flags 0" << std::oct << flags << " window " << n;
                    // A builder that changes the page has to change offset and bank with it; the
                    // three must not drift apart.
                    ASSERT_EQ(e.offset, e.page * 4096);
                    ASSERT_EQ(e.bank, e.page / 4);
                }
            }
    }
}

// Pins single windows of single modes, including those a builder must leave as they were. Each row
// runs just one builder, so a change can only come from that one.
TEST(FDDMemoryControl, WindowsOfTheModes)
{
    enum Which
    {
        A10,
        S10,
        A11,
        S11
    };
    // Pages 8 and 36 appear nowhere among the expected pages, so finding one of them afterwards
    // means the builder kept the board's page.
    const MEMORY_MAP_ENTRY kOwn10 = Page(8, 1, 0), kOwn11 = Page(36, 1, 0);
    const struct
    {
        Which builder;
        FDD_TYPE type;
        // On the SMK512 the flags move the window by blocks of eight pages: 02000 adds 8 (52 + 8 =
        // 60), 010 adds 32, and all four bits of 02015 add 120.
        int32_t mode, flags;
        int window;
        // A page of -1 says nothing about access: a window can keep the board's page and still be
        // made unreadable, as window 10 is in mode 16 on the A16M.
        int readable, writable, page; // page -1: the board's own entry
    } cases[] = {
        {A10, FDD_A16M, 16, 0, 8, 1, 0, 18},
        {A10, FDD_A16M, 16, 0, 9, 1, 1, 19},
        {A10, FDD_A16M, 16, 0, 10, 0, 0, -1},
        {A10, FDD_KNGMD, 48, 0, 8, 1, 0, -1}, // absent only on the QX-0011(M)
        {A11, FDD_A16M, 48, 0, 8, 0, 0, -1},
        {A10, FDD_A16M, 48, 0, 14, 1, 0, 16},
        {A11, FDD_A16M, 112, 0, 15, 1, 0, 50},
        {A10, FDD_A16M, 8192, 0, 15, 0, 1, 21}, // write-only
        {A10, FDD_A16M, 8192, 0, 8, 0, 0, -1},
        {A11, FDD_A16M, 8192, 0, 8, 1, 0, -1}, // absent only on the QX-0010-01
        {A11, FDD_A16M, 32, 0, 12, 1, 1, 52},
        {S10, FDD_SMK512, 64, 0, 8, 1, 0, 18},
        {S10, FDD_SMK512, 64, 0, 15, 0, 1, 25},
        {S10, FDD_SMK512, 80, 02015, 8, 1, 1, 18 + 120}, // the last 32 KB block
        {S11, FDD_SMK512, 16, 02000, 12, 1, 1, 60},
        {S11, FDD_SMK512, 16, 02000, 15, 1, 0, 63},
        {S11, FDD_SMK512, 112, 010, 10, 1, 1, 52 + 32 + 6},
        {S10, FDD_SMK512, 8192, 01, 9, 1, 0, -1},
        {S11, FDD_A16M, 16, 0, 12, 1, 0, -1},  // the SMK512 builder ignores an A16M
        {A11, FDD_KNGMD, 16, 0, 8, 1, 0, -1},  // the QX-0011(M) builder ignores the standard type
        {A10, FDD_SMK512, 16, 0, 8, 1, 0, -1}, // and the A16M one the SMK512
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "builder " << k.builder << " type " << k.type << " mode " << k.mode
                                        << " window " << k.window);
        CFDDController c;
        c.SetControllerType(k.type);
        const bool b10 = k.builder == A10 || k.builder == S10;
        MEMORY_MAP_ENTRY map[16];
        // Every window gets the same entry, so the result for the chosen window does not depend on
        // its number before the builder ran.
        for (int n = 0; n < 16; n++)
            map[n] = b10 ? kOwn10 : kOwn11;
        MEMORY_CONTROL mc = {0, k.flags, 0, k.mode};
        switch (k.builder)
        {
        case A10:
            c.MapA16M_10(mc, map);
            break;
        case S10:
            c.MapSMK512_10(mc, map);
            break;
        case A11:
            c.MapA16M_11M(mc, map);
            break;
        case S11:
            c.MapSMK512_11M(mc, map);
            break;
        }
        const MEMORY_MAP_ENTRY& e = map[k.window];
        EXPECT_EQ(e.readable, k.readable);
        EXPECT_EQ(e.writable, k.writable);
        EXPECT_EQ(e.page, k.page >= 0 ? k.page : (b10 ? kOwn10 : kOwn11).page);
    }
}

// ---------------------------------------------------------------------------
// The disk ROM's sector routine

namespace
{
// Two tracks more than the images of the controller tests, so that a request for track 81, side 1,
// sector 10 ends exactly at the last byte, 839680.
constexpr size_t kFullImage = 2 * 82 * 5120; // tracks 0-81
constexpr uint16_t kBlock = 02000, kBuffer = 010000;

// A board and a controller with three kinds of drive: 0 holds a full image, 1 names a missing file
// and 2 holds a 1000-byte image. Members are destroyed in reverse order, so the link goes before
// the controller it points to, and the files' owner goes last.
struct RomDiskRig
{
    CDiskSettings disk;
    CMotherBoard board;
    CFDDController c;
    CFDDBoardLink link; // the host's run of the routine, on the controller's drives
    // Kept as the reference for what a.img held before a request; the tests compare the file and
    // the buffer with it.
    std::vector<uint8_t> image = PatternImage(kFullImage);

    RomDiskRig()
    {
        link.Attach(&c);
        board.BuildMemoryMap(); // RAM 0-077777, ROM pages above
        WriteFile(disk.File("a.img"), image);
        WriteFile(disk.File("c.img"), PatternImage(1000));
        EXPECT_TRUE(c.MountImage(0, disk.Path("a.img")));
        EXPECT_FALSE(c.MountImage(1, disk.Path("missing.img")));
        EXPECT_TRUE(c.MountImage(2, disk.Path("c.img")));
        // Fills 010000 to 047777 with 0xEEEE, so a word the routine did not store can be
        // recognised.
        for (uint16_t a = kBuffer; a < kBuffer + 0100000 / 2; a += 2)
            board.SetWordIndirect(a, 0xEEEE);
    }
    // Parameter block: flags at 18 + 2 x drive, buffer 22, count 24, side 26,
    // track 27, drive 28, sector 29, sectors per track 48.
    void Request(int drive, int track, int side, int sector, int count, int spt = 10, bool oneSided = false,
                 uint16_t buffer = kBuffer)
    {
        // Clears 54 bytes, enough to reach the word at 48, so nothing from an earlier request
        // remains in the block.
        for (int i = 0; i < 27; i++)
            board.SetWordIndirect(static_cast<uint16_t>(kBlock + 2 * i), 0);
        if (oneSided && drive < 4)
            board.SetByteIndirect(static_cast<uint16_t>(kBlock + 18 + 2 * drive), 2);
        board.SetWordIndirect(kBlock + 22, buffer);
        // The sign chooses the direction: a positive count reads and a negative one writes. -300
        // is stored as 0xFED4.
        board.SetWordIndirect(kBlock + 24, static_cast<uint16_t>(count));
        board.SetByteIndirect(kBlock + 26, static_cast<uint8_t>(side));
        board.SetByteIndirect(kBlock + 27, static_cast<uint8_t>(track));
        board.SetByteIndirect(kBlock + 28, static_cast<uint8_t>(drive));
        // A byte field, so the table's sector 65535 arrives as 255. With 65535 sectors per track
        // that still lies more than 5 GB into the image.
        board.SetByteIndirect(kBlock + 29, static_cast<uint8_t>(sector));
        board.SetWordIndirect(kBlock + 48, static_cast<uint16_t>(spt));
        // The routine finds its parameter block through R3.
        Inside(board).m_CPU.m_R[3] = kBlock;
        // Carry starts clear, so a set carry afterwards comes from the routine.
        Inside(board).m_CPU.m_nPSW = 0;
        // No expected code has this value, so even success has to be written: a 0 in 052 cannot be
        // left over.
        board.SetWordIndirect(052, 0177777);
    }
    uint16_t Code() { return board.GetWordIndirect(052); }
    // Bit 0 of the PSW, which the routine sets together with a nonzero code.
    int Carry() const { return board.Cpu().m_nPSW & 1; }
    uint16_t BufferWord(int i) { return board.GetWordIndirect(static_cast<uint16_t>(kBuffer + 2 * i)); }
    // The words of the image from byte offset, little-endian.
    uint16_t ImageWord(int64_t offset, int i) const
    {
        return static_cast<uint16_t>(image[offset + 2 * i] | (image[offset + 2 * i + 1] << 8));
    }
};
} // namespace

// One fresh rig for each row, so no request sees the drives or the buffer as another one left
// them. A row checks the code, the carry, the words delivered and the mounts afterwards.
TEST(FDDRomDisk, RequestTable)
{
    const struct
    {
        const char* name;
        int drive, track, side, sector, count, spt;
        bool oneSided, romSaysSpt;
        uint16_t code;
        // For two sides this is ((track * 2 + side) * sectors + sector - 1) * 512; track 5, side
        // 1, sector 3 gives 112 * 512 = 57344. A one-sided disk has no side term: track 3, sector
        // 2 gives 31 * 512.
        int64_t offset; // where the words read come from (-1: nothing read)
    } cases[] = {
        {"one sector", 0, 5, 1, 3, 256, 10, false, false, 0, ((5 * 2 + 1) * 10 + 2) * 512},
        {"across sectors", 0, 7, 0, 10, 300, 10, false, false, 0, ((7 * 2) * 10 + 9) * 512},
        {"track 81", 0, 81, 1, 10, 256, 10, false, false, 0, ((81 * 2 + 1) * 10 + 9) * 512},
        {"one-sided disk", 0, 3, 0, 2, 256, 10, true, false, 0, (3 * 10 + 1) * 512},
        {"sectors per track from the block", 0, 4, 1, 9, 256, 9, false, true, 0, ((4 * 2 + 1) * 9 + 8) * 512},
        {"block ignored by the older ROM", 0, 4, 1, 9, 256, 9, false, false, 0, ((4 * 2 + 1) * 10 + 8) * 512},
        {"track 82", 0, 82, 0, 1, 256, 10, false, false, 012, -1},
        {"sector 0", 0, 1, 0, 0, 256, 10, false, false, 012, -1},
        {"sector 11", 0, 1, 0, 11, 256, 10, false, false, 012, -1},
        {"side 2", 0, 1, 2, 1, 256, 10, false, false, 012, -1},
        {"side 1 of a one-sided disk", 0, 1, 1, 1, 256, 10, true, false, 012, -1},
        {"sectors per track 0", 0, 1, 0, 1, 256, 0, false, true, 012, -1},
        {"place past 2 GB", 0, 81, 1, 65535, 256, 65535, false, true, 012, -1},
        {"missing image", 1, 0, 0, 1, 256, 10, false, false, 6, -1},
        {"short image", 2, 0, 0, 2, 256, 10, false, false, 7, -1},
        {"drive 4", 4, 0, 0, 1, 256, 10, false, false, 3, -1},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        RomDiskRig rig;
        // With this word in the ROM the routine takes the sectors per track from the block,
        // otherwise it uses 10. The same request for track 4, side 1, sector 9 then starts at 89 *
        // 512 instead of 98 * 512.
        if (k.romSaysSpt)
            rig.board.SetWordIndirect(0160016, 0167);
        rig.Request(k.drive, k.track, k.side, k.sector, k.count, k.spt, k.oneSided);
        rig.link.EmulateRomDiskCall(rig.board);
        EXPECT_EQ(rig.Code(), k.code);
        EXPECT_EQ(rig.Carry(), k.code != 0);
        if (k.offset >= 0)
        {
            // The 300-word row takes 512 bytes from sector 10 and the other 88 from the start of
            // side 1, because the image is read straight on.
            for (int i = 0; i < k.count; i++)
                ASSERT_EQ(rig.BufferWord(i), rig.ImageWord(k.offset, i)) << i;
        }
        else if (k.code != 7)
        {
            // A refused request leaves the buffer alone. Code 7 is left out because a short read
            // does store the words it found.
            EXPECT_EQ(rig.BufferWord(0), 0xEEEE);
        }
        EXPECT_EQ(rig.BufferWord(k.count), 0xEEEE); // not one word more
        EXPECT_TRUE(rig.c.IsMounted(0));
        EXPECT_TRUE(rig.c.IsMounted(2));
        EXPECT_FALSE(rig.c.IsMounted(1));
    }
}

// A read that runs off the image fails but keeps what it got. Unlike a read through the registers,
// it does not fill the rest with zeros.
TEST(FDDRomDisk, ShortReadStoresOnlyWholeWords)
{
    RomDiskRig rig;
    rig.Request(2, 0, 0, 2, 256); // bytes 512..999 exist: 244 words
    rig.link.EmulateRomDiskCall(rig.board);
    EXPECT_EQ(rig.Code(), 7);
    for (int i = 0; i < 244; i++)
        ASSERT_EQ(rig.BufferWord(i),
                  static_cast<uint16_t>(PatternByte(512 + 2 * i) | (PatternByte(513 + 2 * i) << 8)));
    EXPECT_EQ(rig.BufferWord(244), 0xEEEE);
}

TEST(FDDRomDisk, CountZeroAndDrive4LeaveTheDrivesAlone)
{
    for (int drive : {0, 4})
    {
        RomDiskRig rig;
        CFloppyDriver d(rig.c);
        // Mounting would deselect the drive, so a selected drive on track 5 makes an unwanted
        // remount visible.
        d.Select(0, 0);
        d.Seek(5);
        // Drive 0 gets a count of 0, which succeeds with nothing to do; drive 4 gets a normal
        // count and is refused with code 3.
        rig.Request(drive, 0, 0, 1, drive == 0 ? 0 : 256);
        rig.link.EmulateRomDiskCall(rig.board);
        EXPECT_EQ(rig.Code(), drive == 0 ? 0 : 3);
        // A remount would have set the registers back.
        EXPECT_EQ(rig.c.GetSelectedDrive(), 0);
        EXPECT_EQ(rig.c.GetHeadTrack(), 5);
    }
}

// 300 words cover sector 9 and only 88 bytes of sector 10, so the remaining 424 bytes of sector 10
// have to survive.
TEST(FDDRomDisk, WriteChangesOnlyItsSectors)
{
    RomDiskRig rig;
    for (int i = 0; i < 300; i++)
        rig.board.SetWordIndirect(static_cast<uint16_t>(kBuffer + 2 * i), static_cast<uint16_t>(0xB000 + i));
    rig.Request(0, 2, 1, 9, -300);
    rig.link.EmulateRomDiskCall(rig.board);
    EXPECT_EQ(rig.Code(), 0);
    EXPECT_EQ(rig.Carry(), 0);
    std::vector<uint8_t> expected = rig.image;
    // Track 2, side 1, sector 9: 58 * 512 = 29696.
    const size_t at = ((2 * 2 + 1) * 10 + 8) * 512;
    for (int i = 0; i < 300; i++)
    {
        // Low byte first, the order in which memory words lie in the image.
        expected[at + 2 * i] = static_cast<uint8_t>(0xB000 + i);
        expected[at + 2 * i + 1] = static_cast<uint8_t>((0xB000 + i) >> 8);
    }
    EXPECT_EQ(ReadFile(rig.disk.File("a.img")), expected); // same length, the rest intact
    EXPECT_TRUE(rig.c.IsMounted(0));
    // The drive must come back writable after the call, not just mounted.
    EXPECT_FALSE(rig.c.IsReadOnly(0));
}

TEST(FDDRomDisk, WriteFailures)
{
    {
        RomDiskRig rig;
        // The controller lets go of the image first, so that the holder below can get it for
        // writing.
        rig.c.UnmountImage(0);
        CDiskImageFile holder; // someone else writes the image
        ASSERT_TRUE(holder.Open(rig.disk.Path("a.img"), CDiskImageFile::Access::ReadWrite));
        rig.Request(0, 0, 0, 1, -256);
        rig.link.EmulateRomDiskCall(rig.board);
        // A file that is there but cannot be written gives code 1, while a missing one gives 6 in
        // the block below.
        EXPECT_EQ(rig.Code(), 1);
        EXPECT_EQ(rig.Carry(), 1);
        EXPECT_EQ(ReadFile(rig.disk.File("a.img")), rig.image);
    }
    {
        RomDiskRig rig;
        rig.Request(1, 0, 0, 1, -256);
        rig.link.EmulateRomDiskCall(rig.board);
        EXPECT_EQ(rig.Code(), 6);
        EXPECT_FALSE(std::filesystem::exists(rig.disk.File("missing.img"))); // never created
    }
}

// The fault leaves the routine as an exception in the middle of the transfer, so the drives have
// to be mounted again on that way out as well.
TEST(FDDRomDisk, MemoryFaultStillRemountsTheDrives)
{
    RomDiskRig rig;
    rig.Request(0, 0, 0, 1, 256, 10, false, 0100000); // the buffer lies in ROM
    EXPECT_THROW(rig.link.EmulateRomDiskCall(rig.board), CExceptionHalt);
    EXPECT_TRUE(rig.c.IsMounted(0));
    EXPECT_TRUE(rig.c.IsMounted(2));
    EXPECT_EQ(ReadFile(rig.disk.File("a.img")), rig.image);
}
