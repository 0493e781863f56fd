// The floppy controller: raw-track coding, the registers driven as the disk ROM
// drives them, the write queue, flushing tracks back into the image and the
// failures that must not pass silently.
#include "support/DiskFixture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qxtest;

namespace
{
constexpr size_t kImageSize = 2 * 80 * 5120; // 80 cylinders, two sides

int64_t SectorOffset(int track, int side, int sector)
{
    return (static_cast<int64_t>(track) * 2 + side) * 5120 + (sector - 1) * 512;
}

std::vector<uint8_t> TrackData(uint8_t seed)
{
    std::vector<uint8_t> data(5120);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<uint8_t>(i * 31 + seed + (i >> 9));
    return data;
}

struct RawTrack
{
    uint8_t raw[CFDDController::kRawTrackBytes];
    uint8_t markers[CFDDController::kRawTrackWords];
};
} // namespace

TEST(FDDRawTrack, EncodeLayoutAndRoundTrip)
{
    const std::vector<uint8_t> data = TrackData(5);
    RawTrack t;
    CFDDController::EncodeRawTrack(data.data(), 37, 1, t.raw, t.markers);

    // Marker words: both sync runs of every sector, nothing else.
    std::vector<int> marked;
    for (int i = 0; i < CFDDController::kRawTrackWords; i++)
        if (t.markers[i])
            marked.push_back(i);
    std::vector<int> expected;
    for (int s = 0; s < 10; s++)
    {
        expected.push_back(27 + 305 * s);
        expected.push_back(49 + 305 * s);
    }
    EXPECT_EQ(marked, expected);

    // Sector 1's address field and the start of its data field, then the end.
    const uint8_t id[] = {0xA1, 0xA1, 0xA1, 0xFE, 37, 1, 1, 2, 0x12, 0x34};
    EXPECT_EQ(0, std::memcmp(t.raw + 54, id, sizeof id));
    EXPECT_EQ(t.raw[101], 0xFB);
    EXPECT_EQ(0, std::memcmp(t.raw + 102, data.data(), 512));
    EXPECT_EQ(t.raw[614], 0x43);
    EXPECT_EQ(t.raw[615], 0x21);
    EXPECT_EQ(t.raw[6106 - 2], 0x43); // sector 10's check bytes end the used part
    for (int i = 6106; i < CFDDController::kRawTrackBytes; i++)
        ASSERT_EQ(t.raw[i], 0x4E) << i;

    std::vector<uint8_t> back(5120, 0xEE);
    ASSERT_TRUE(CFDDController::DecodeRawTrack(t.raw, back.data()));
    EXPECT_EQ(back, data);
}

TEST(FDDRawTrack, DecodeEdgeCases)
{
    RawTrack t;
    std::vector<uint8_t> out(5120, 0xEE);

    // Only the gap byte: success, nothing stored.
    std::memset(t.raw, 0x4E, sizeof t.raw);
    EXPECT_TRUE(CFDDController::DecodeRawTrack(t.raw, out.data()));
    EXPECT_EQ(out, std::vector<uint8_t>(5120, 0));

    const std::vector<uint8_t> data = TrackData(9);
    struct Case
    {
        const char* name;
        int at;
        uint8_t value;
        bool ok;
    } cases[] = {
        {"size code 0", 61, 0, false},
        {"size code 4", 61, 4, false},
        {"size code 1 (256 bytes)", 61, 1, false}, // the rest of the field no longer parses
        {"address mark not FE", 57, 0xFD, false},
        {"data mark not FB", 101, 0xF8, false},
        {"sector number ignored", 60, 0x77, true},
        {"check bytes ignored", 614, 0x00, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFDDController::EncodeRawTrack(data.data(), 3, 0, t.raw, t.markers);
        t.raw[c.at] = c.value;
        EXPECT_EQ(CFDDController::DecodeRawTrack(t.raw, out.data()), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(out, data);
        }
    }

    // A 1024-byte sector whose data would run past the end of the track fails
    // instead of reading beyond it.
    std::memset(t.raw, 0x4E, sizeof t.raw);
    const int p = CFDDController::kRawTrackBytes - 600;
    const uint8_t head[] = {0xA1, 0xA1, 0xA1, 0xFE, 0, 0, 1, 3, 0x12, 0x34, 0xA1, 0xA1, 0xA1, 0xFB};
    std::memcpy(t.raw + p, head, sizeof head);
    EXPECT_FALSE(CFDDController::DecodeRawTrack(t.raw, out.data()));

    // Six 1024-byte sectors: the bytes beyond 5120 are dropped.
    std::memset(t.raw, 0x4E, sizeof t.raw);
    int q = 0;
    for (int s = 0; s < 6; s++)
    {
        uint8_t field[] = {0xA1, 0xA1, 0xA1, 0xFE, 0,    0,    static_cast<uint8_t>(s + 1),
                           3,    0,    0,    0xA1, 0xA1, 0xA1, 0xFB};
        std::memcpy(t.raw + q, field, sizeof field);
        q += sizeof field;
        std::memset(t.raw + q, 0x10 + s, 1024);
        q += 1024 + 2;
    }
    ASSERT_LT(q, CFDDController::kRawTrackBytes);
    ASSERT_TRUE(CFDDController::DecodeRawTrack(t.raw, out.data()));
    EXPECT_EQ(out[0], 0x10);
    EXPECT_EQ(out[5119], 0x14);
}

TEST(FDDController, DriverReadsAnySectorOfAPatternedImage)
{
    CDiskSettings disk;
    WriteFile(disk.File("a.img"), PatternImage(kImageSize));
    WriteFile(disk.File("b.img"), PatternImage(kImageSize));
    CFDDController c;
    ASSERT_TRUE(c.MountImage(0, disk.Path("a.img")));
    ASSERT_TRUE(c.MountImage(1, disk.Path("b.img")));
    CFloppyDriver d(c);

    const struct
    {
        int drive, track, side, sector;
    } cases[] = {{0, 0, 0, 1}, {0, 0, 1, 10}, {1, 5, 0, 4}, {0, 79, 1, 7}, {1, 40, 1, 1}, {0, 1, 0, 10}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.drive << " " << k.track << "/" << k.side << "/" << k.sector);
        d.Select(k.drive, k.side);
        d.Seek(k.track);
        EXPECT_EQ(c.GetHeadTrack(), k.track);
        EXPECT_EQ((d.Status() & CFDDController::ST_TRACK0) != 0, k.track == 0);
        std::vector<uint16_t> id;
        ASSERT_TRUE(d.FindSector(k.sector, &id));
        EXPECT_EQ(id, (std::vector<uint16_t>{0xA1A1, 0xA1FE, static_cast<uint16_t>(k.track * 256 + k.side),
                                             static_cast<uint16_t>(k.sector * 256 + 2), 0x1234}));
        std::vector<uint16_t> sync;
        std::vector<uint8_t> bytes = d.ReadDataField(&sync);
        EXPECT_EQ(sync, (std::vector<uint16_t>{0xA1A1, 0xA1FB}));
        const int64_t at = SectorOffset(k.track, k.side, k.sector);
        for (size_t i = 0; i < 512; i++)
            ASSERT_EQ(bytes[i], PatternByte(static_cast<size_t>(at) + i)) << i;
        // Leaving the last word unread for one step reports the field done.
        EXPECT_FALSE(d.Status() & CFDDController::ST_CHECK_DONE);
        c.RotationTick();
        c.RotationTick();
        EXPECT_TRUE(d.Status() & CFDDController::ST_CHECK_DONE);
    }
}

TEST(FDDController, SectorWriteThenStepChangesExactlyThatSector)
{
    CDiskSettings disk;
    const std::vector<uint8_t> image = PatternImage(kImageSize);
    WriteFile(disk.File("a.img"), image);
    CFDDController c;
    ASSERT_TRUE(c.MountImage(0, disk.Path("a.img")));
    CFloppyDriver d(c);
    d.Select(0, 1);
    d.Seek(12);
    ASSERT_TRUE(d.FindSector(6));
    std::vector<uint8_t> data(512);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<uint8_t>(0xC0 ^ i);
    d.WriteDataField(data);
    EXPECT_TRUE(c.IsTrackDirty());
    EXPECT_EQ(ReadFile(disk.File("a.img")), image); // nothing stored before the head leaves

    d.Command(static_cast<uint16_t>(d.m_nControl | CFDDController::CMD_STEP | CFDDController::CMD_DIRECTION));
    std::vector<uint8_t> expected = image;
    std::copy(data.begin(), data.end(), expected.begin() + SectorOffset(12, 1, 6));
    EXPECT_EQ(ReadFile(disk.File("a.img")), expected);
    EXPECT_TRUE(c.TakeFailures().empty());

    // Reading it back through the registers gives the new bytes.
    d.Seek(12);
    ASSERT_TRUE(d.FindSector(6));
    EXPECT_EQ(d.ReadDataField(), data);
}

TEST(FDDController, WriteQueueKeepsOneWordAndLosesTheOverflow)
{
    CDiskSettings disk;
    WriteFile(disk.File("a.img"), PatternImage(kImageSize));
    CFDDController c;
    ASSERT_TRUE(c.MountImage(0, disk.Path("a.img")));
    CFloppyDriver d(c);
    d.Select(0, 0);
    // Three words before the disk moves: the first is queued, the second held,
    // the third replaces the held one.
    c.SetWord(0177132, 0x1111);
    EXPECT_TRUE(d.Status() & CFDDController::ST_DATA_READY);
    c.SetWord(0177132, 0x2222);
    EXPECT_FALSE(d.Status() & CFDDController::ST_DATA_READY);
    c.SetWord(0177132, 0x3333);
    c.RotationTick(); // position 2
    EXPECT_TRUE(d.Status() & CFDDController::ST_DATA_READY);
    c.RotationTick(); // position 4
    c.RotationTick(); // nothing queued any more
    // Back to reading: the words come out with the earlier byte high.
    uint16_t w;
    c.GetWord(0177132, &w);
    std::vector<uint16_t> seen;
    for (int i = 0; i < CFDDController::kRawTrackWords; i++)
    {
        c.RotationTick();
        c.GetWord(0177132, &w);
        if (i >= CFDDController::kRawTrackWords - 4)
            seen.push_back(w);
    }
    // Positions 0, 2, 4, 6 after a full turn: the track's first gap word,
    // then 0x1111 and 0x3333 (byte-swapped by the read), then the gap again.
    EXPECT_EQ(seen, (std::vector<uint16_t>{0x4E4E, 0x1111, 0x3333, 0x4E4E}));
}

TEST(FDDController, ControlRegisterEdgeCases)
{
    CDiskSettings disk;
    WriteFile(disk.File("a.img"), PatternImage(kImageSize));
    WriteFile(disk.File("b.img"), PatternImage(kImageSize));
    CFDDController c;
    ASSERT_TRUE(c.MountImage(0, disk.Path("a.img")));
    ASSERT_TRUE(c.MountImage(1, disk.Path("b.img")));
    CFloppyDriver d(c);

    c.SetWord(0177130, 0x0016); // bits 1 and 2: the lowest wins
    EXPECT_EQ(c.GetSelectedDrive(), 1);
    EXPECT_EQ(d.Status() & (CFDDController::ST_READY | CFDDController::ST_TRACK0), 3);
    c.SetWord(0177130, 0x0010);
    EXPECT_EQ(c.GetSelectedDrive(), -1);
    EXPECT_EQ(d.Status(), 0);

    // A byte write to the odd address lands in the high half: no drive.
    c.SetWord(0177130, 0x0011);
    c.SetByte(0177131, 1);
    EXPECT_EQ(c.GetSelectedDrive(), -1);

    // Steps beyond either end neither move the head nor reload the track
    // (a reload would set the rotation back to 0 and show the index).
    d.Select(0, 0);
    for (int i = 0; i < 100; i++)
        c.RotationTick();
    d.Command(static_cast<uint16_t>(d.m_nControl | CFDDController::CMD_STEP));
    EXPECT_EQ(c.GetHeadTrack(), 0);
    c.RotationTick();
    EXPECT_FALSE(d.Status() & CFDDController::ST_INDEX);
    d.Seek(82);
    EXPECT_EQ(c.GetHeadTrack(), 82);
    for (int i = 0; i < 100; i++)
        c.RotationTick();
    d.Command(static_cast<uint16_t>(d.m_nControl | CFDDController::CMD_STEP | CFDDController::CMD_DIRECTION));
    EXPECT_EQ(c.GetHeadTrack(), 82);
    c.RotationTick();
    EXPECT_FALSE(d.Status() & CFDDController::ST_INDEX);

    // A drive without an image.
    d.Seek(0);
    c.UnmountImage(1);
    c.SetWord(0177130, 0x0012);
    EXPECT_EQ(d.Status(), 0x8001);
    uint16_t w = 1;
    c.GetWord(0177132, &w);
    EXPECT_EQ(w, 0);
}

TEST(FDDController, WriteProtectBitBelongsToTheSelectedDrive)
{
    CDiskSettings disk;
    const std::vector<uint8_t> image = PatternImage(kImageSize);
    WriteFile(disk.File("a.img"), image);
    WriteFile(disk.File("b.img"), image);
    // Another writer holds b.img, so the controller gets it read-only.
    CDiskImageFile holder;
    ASSERT_TRUE(holder.Open(disk.Path("b.img"), CDiskImageFile::Access::ReadWrite));
    CFDDController c;
    ASSERT_TRUE(c.MountImage(1, disk.Path("b.img")));
    ASSERT_TRUE(c.MountImage(0, disk.Path("a.img"))); // mounted last, writable
    EXPECT_TRUE(c.IsReadOnly(1));
    EXPECT_FALSE(c.IsReadOnly(0));
    CFloppyDriver d(c);
    d.Select(1, 0);
    EXPECT_TRUE(d.Status() & CFDDController::ST_WRITE_PROTECT);
    d.Select(0, 0);
    EXPECT_FALSE(d.Status() & CFDDController::ST_WRITE_PROTECT);

    // A machine that writes anyway: the track is dropped, the file stays and
    // the loss is reported.
    d.Select(1, 0);
    ASSERT_TRUE(d.FindSector(2));
    d.WriteDataField(std::vector<uint8_t>(512, 0x55));
    d.Select(0, 0);
    EXPECT_EQ(ReadFile(disk.File("b.img")), image);
    std::vector<FDD_FAILURE> f = c.TakeFailures();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].kind, FDD_FAILURE::TRACK_READ_ONLY);
    EXPECT_EQ(f[0].drive, 1);
    EXPECT_NE(CFDDController::FormatFailure(f[0]).find("B"), std::string::npos);
}

TEST(FDDController, UndecodableTrackIsNotWrittenAndIsReported)
{
    CDiskSettings disk;
    CRecordingMessageBoxHost boxes;
    const std::vector<uint8_t> image = PatternImage(kImageSize);
    WriteFile(disk.File("a.img"), image);
    CFDDController c;
    ASSERT_TRUE(c.MountImage(0, disk.Path("a.img")));
    CFloppyDriver d(c);
    d.Select(0, 0);
    // Gap words straight over a data field's sync: its FB is gone. The track
    // is not stored when the head leaves it.
    auto spoil = [&](int track)
    {
        d.Seek(track);
        ASSERT_TRUE(d.FindSector(1));
        for (int i = 0; i < 40; i++)
        {
            c.SetWord(0177132, 0x4E4E);
            c.RotationTick();
        }
        d.Seek(track + 1);
    };
    spoil(3);
    EXPECT_EQ(ReadFile(disk.File("a.img")), image);
    std::vector<FDD_FAILURE> f = c.TakeFailures();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].kind, FDD_FAILURE::TRACK_UNDECODABLE);
    EXPECT_EQ(f[0].track, 3);
    EXPECT_EQ(f[0].side, 0);
    // The machine cannot be told, so the user is: the image's first loss in a
    // box naming the drive, the track and the file; later ones of the same
    // image only in the list, until it is mounted again.
    ASSERT_EQ(boxes.m_texts.size(), 1u);
    EXPECT_EQ(boxes.m_texts[0].find(CFDDController::FormatFailure(f[0])), 0u) << boxes.m_texts[0];
    EXPECT_NE(boxes.m_texts[0].find(disk.Path("a.img")), std::string::npos);
    spoil(5);
    EXPECT_EQ(c.TakeFailures().size(), 1u);
    EXPECT_EQ(boxes.m_texts.size(), 1u);
    ASSERT_TRUE(c.MountImage(0, disk.Path("a.img")));
    d.Select(0, 0);
    spoil(7);
    EXPECT_EQ(boxes.m_texts.size(), 2u);
    EXPECT_EQ(ReadFile(disk.File("a.img")), image);
}

TEST(FDDController, FlushGrowsAShortImageWithZeros)
{
    CDiskSettings disk;
    WriteFile(disk.File("empty.img"), {});
    CFDDController c;
    ASSERT_TRUE(c.MountImage(0, disk.Path("empty.img")));
    CFloppyDriver d(c);
    d.Select(0, 1);
    d.Seek(40);
    ASSERT_TRUE(d.FindSector(3));
    std::vector<uint8_t> data(512, 0xA5);
    d.WriteDataField(data);
    c.UnmountImage(0);
    const std::vector<uint8_t> file = ReadFile(disk.File("empty.img"));
    ASSERT_EQ(file.size(), 419840u);
    for (size_t i = 0; i < file.size(); i++)
    {
        const bool inSector = static_cast<int64_t>(i) >= SectorOffset(40, 1, 3) &&
                              static_cast<int64_t>(i) < SectorOffset(40, 1, 3) + 512;
        ASSERT_EQ(file[i], inSector ? 0xA5 : 0) << i;
    }
}

TEST(FDDController, MountingIntoAnEmptyDriveStoresTheSelectedDrivesTrack)
{
    CDiskSettings disk;
    const std::vector<uint8_t> image = PatternImage(kImageSize);
    WriteFile(disk.File("a.img"), image);
    WriteFile(disk.File("b.img"), image);
    CFDDController c;
    ASSERT_TRUE(c.MountImage(0, disk.Path("a.img")));
    CFloppyDriver d(c);
    d.Select(0, 0);
    ASSERT_TRUE(d.FindSector(9));
    std::vector<uint8_t> data(512, 0x3C);
    d.WriteDataField(data);
    ASSERT_TRUE(c.MountImage(1, disk.Path("b.img"))); // drive B was empty
    std::vector<uint8_t> expected = image;
    std::copy(data.begin(), data.end(), expected.begin() + SectorOffset(0, 0, 9));
    EXPECT_EQ(ReadFile(disk.File("a.img")), expected);
    EXPECT_EQ(c.GetSelectedDrive(), -1); // mounting sets the registers back
}

TEST(FDDController, HostileImagesAndDriveSettings)
{
    CDiskSettings disk;
    WriteFile(disk.File("short.img"), PatternImage(1000));
    std::filesystem::create_directories(disk.File("folder.img"));
    CFDDController c;
    EXPECT_FALSE(c.MountImage(0, disk.Path("missing.img")));
    EXPECT_FALSE(c.MountImage(0, disk.Path("folder.img")));
    EXPECT_NE(c.GetMountError().find("folder.img"), std::string::npos);
    EXPECT_FALSE(c.MountImage(0, ""));
    EXPECT_FALSE(c.MountImage(7, disk.Path("short.img")));
    EXPECT_FALSE(c.IsMounted(0));

    // A short image reads as zeros past its end; the first bytes are its own.
    ASSERT_TRUE(c.MountImage(2, disk.Path("short.img")));
    CFloppyDriver d(c);
    d.Select(2, 0);
    ASSERT_TRUE(d.FindSector(3));
    EXPECT_EQ(d.ReadDataField(), std::vector<uint8_t>(512, 0));
    ASSERT_TRUE(d.FindSector(2));
    std::vector<uint8_t> second = d.ReadDataField();
    EXPECT_EQ(second[999 - 512], PatternByte(999));
    EXPECT_EQ(second[1000 - 512], 0);
    EXPECT_EQ(ReadFile(disk.File("short.img")).size(), 1000u); // reading never grows it

    // The settings: names below the image folder, "<empty>" in any case.
    WriteFile(disk.File("d.img"), PatternImage(5120));
    g_Config.m_strDrives[0] = "short.img";
    g_Config.m_strDrives[1] = "<EMPTY>";
    g_Config.m_strDrives[2] = "missing.img";
    g_Config.m_strDrives[3] = "d.img";
    c.MountDrivesFromConfig();
    EXPECT_TRUE(c.IsMounted(0));
    EXPECT_FALSE(c.IsMounted(1));
    EXPECT_EQ(c.GetImagePath(1), "");
    EXPECT_FALSE(c.IsMounted(2));
    EXPECT_TRUE(c.IsMounted(3));
    EXPECT_EQ(c.GetImagePath(3), disk.Path("d.img"));
    EXPECT_EQ(c.GetDriveMountError(0), "");
    EXPECT_NE(c.GetDriveMountError(2).find(disk.Path("missing.img")), std::string::npos)
        << "why the named image is missing";
    EXPECT_EQ(c.GetDriveMountError(1), "");

    // A name written where file names ignore case finds its file; the exact
    // name wins when both are there.
    WriteFile(disk.File("Games.IMG"), PatternImage(5120));
    WriteFile(disk.File("two.img"), PatternImage(5120));
    WriteFile(disk.File("TWO.IMG"), PatternImage(5120));
    g_Config.m_strDrives[1] = "games.img";
    g_Config.m_strDrives[2] = "TWO.IMG";
    c.MountDrivesFromConfig();
    EXPECT_EQ(c.GetImagePath(1), disk.Path("Games.IMG"));
    EXPECT_TRUE(c.IsMounted(1));
    EXPECT_EQ(c.GetImagePath(2), disk.Path("TWO.IMG"));
    EXPECT_EQ(c.GetDriveMountError(2), "");
}
