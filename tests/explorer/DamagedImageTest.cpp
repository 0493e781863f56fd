// Damaged disks read honestly: catalogues whose count hides records, cluster chains that
// loop, files cut by the image's end at and inside a cluster or unit (and inside a block,
// where files lie in one piece). Extraction, the picture view's bytes and the text view give
// the same bytes, all the image holds, and say why a file is cut; an add into a catalogue
// that says two things at once changes no byte.
// mtools and fsck.vfat judge the ANDOS cases from outside.
#include "qxfs/ImageFactory.h"
#include "qxfs/QXDImage.h"
#include "support/ImageFixture.h"
#include "support/OutsideTools.h"

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;
using namespace qxtest;

namespace
{
// Printable bytes, which the text view shows one for one.
std::vector<uint8_t> Letters(size_t count, int seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; i++)
        bytes[i] = static_cast<uint8_t>('A' + (i * 7 + i / 13 + static_cast<size_t>(seed)) % 26);
    return bytes;
}

std::vector<uint8_t> Head(const std::vector<uint8_t>& bytes, size_t count)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

CImageBuilder Cut(const CImageBuilder& d, size_t size)
{
    CImageBuilder cut(size);
    cut.PutBytes(0, d.Bytes().data(), size);
    return cut;
}

struct DAMAGED_CASE
{
    const char* what;
    int32_t type;
    CImageBuilder image;
    const char* entry;
    std::vector<uint8_t> held; // all the image holds of the entry
    int32_t status;            // EXTRACT_WRITTEN or EXTRACT_CUT
    IMAGE_ERROR why;           // a cut file's reason
    ADD_RESULT add;            // what an add of a small file answers
};

const std::vector<uint8_t> kData = Letters(20000, 3);

// A looped chain (the clusters in order, the last one pointing back) for a file that claims
// 100000 bytes. With `second`, another file of the same shape lies before it in the
// catalogue, on clusters of its own before the judged one's: the judged entry is read after
// it by the same reader.
DAMAGED_CASE Loop(const char* what, const char* oem, int32_t type, std::vector<int> chain, int back,
                  bool second = false)
{
    CAndosDisk d(oem);
    const auto put = [&](int index, const char* name, const std::vector<int>& clusters, int to)
    {
        d.entry(index, name, "TXT", 0, 0, 01000, 0, static_cast<uint16_t>(clusters.front()), 100000);
        d.chain(clusters);
        d.setFat(clusters.back(), to);
        for (size_t i = 0; i < clusters.size(); i++)
            d.cluster(clusters[i],
                      std::vector<uint8_t>(kData.begin() + static_cast<std::ptrdiff_t>(i * 2048),
                                           kData.begin() + static_cast<std::ptrdiff_t>((i + 1) * 2048)));
    };
    if (second)
    {
        // The first file takes the clusters from 2 and loops alike; the judged one follows.
        const int shift = static_cast<int>(chain.size());
        std::vector<int> first = chain;
        put(0, "FIRST", first, back);
        for (int& n : chain)
            n += shift;
        back += shift;
    }
    put(second ? 1 : 0, "LOOP", chain, back);
    return {what,
            type,
            d.disk,
            "LOOP.TXT",
            Head(kData, chain.size() * 2048),
            EXTRACT_CUT,
            IMAGE_ERROR_CHAIN_LOOP,
            ADD_RESULT_BAD_CATALOGUE};
}

// A 20000-byte file in clusters 20 to 29, the image cut `into` bytes after the file's first
// byte: clusters 2 to 19 stay free, and more of them than the file's length counts as used.
DAMAGED_CASE AndosCut(const char* what, const char* oem, int32_t type, size_t into)
{
    // Cut at a cluster's end, the next cluster lies past the image; inside one, the read
    // comes short.
    const IMAGE_ERROR why = into % CAndosDisk::kCluster == 0 ? IMAGE_ERROR_SEEK : IMAGE_ERROR_READ;
    CAndosDisk d(oem);
    d.entry(0, "CUT", "TXT", 0, 0, 01000, 0, 20, 20000);
    d.chain({20, 21, 22, 23, 24, 25, 26, 27, 28, 29});
    d.cluster(20, kData);
    return {what,
            type,
            Cut(d.disk, CAndosDisk::ClusterOffset(20) + into),
            "CUT.TXT",
            Head(kData, into),
            EXTRACT_CUT,
            why,
            ADD_RESULT_OK};
}

// HC-DOS: file 2 of 2000 bytes in the units given, the image `size` bytes long.
DAMAGED_CASE Ncdos(const char* what, std::vector<int> units, size_t size, size_t held, IMAGE_ERROR why)
{
    CImageBuilder d(819200);
    d.PutWord(2, 012700).PutWord(4, 0404).PutWord(6, 0104012);
    d.PutText(1312, "VOLUME");
    d.PutText(1312 + 22, "UNITS.TXT").PutWord(1312 + 22 + 18, 2000);
    for (size_t i = 0; i < units.size(); i++)
    {
        d.PutByte(512 + static_cast<size_t>(units[i]), 2);
        d.PutBytes(static_cast<size_t>(units[i]) * 1024, kData.data() + i * 1024, 1024);
    }
    return {what, IMAGE_FS_NCDOS,   Cut(d, size), "UNITS.TXT", Head(kData, held), EXTRACT_CUT,
            why,  ADD_RESULT_FAILED};
}

// AO-DOS or NORD: the count says 1, three records are written (F0.TXT, F1.TXT, F2.TXT in
// blocks 30, 31, 32).
DAMAGED_CASE Hidden(const char* what, int32_t type, const char* mark)
{
    CImageBuilder d(819200);
    d.PutWord(0x100, 0123456).PutText(4, mark).PutWord(0x18, 1);
    for (int i = 0; i < 3; i++)
    {
        d.PutRecord(0x140 + static_cast<size_t>(i) * 24, 0, 0, "F" + std::to_string(i) + ".TXT",
                    static_cast<uint16_t>(30 + i), 1, 01000, 100);
        d.PutBytes(static_cast<size_t>(30 + i) * 512, Letters(100, i));
    }
    return {what,
            type,
            d,
            "F0.TXT",
            Letters(100, 0),
            EXTRACT_WRITTEN,
            IMAGE_ERROR_NONE,
            ADD_RESULT_BAD_CATALOGUE};
}

// A file read block after block (the file systems without chains), the image cut `into`
// bytes after its first byte: AO-DOS's F0.TXT of 2000 bytes from block 30, or RT-11's
// GAME.SAV of four blocks from block 20.
DAMAGED_CASE Contiguous(const char* what, int32_t type, size_t into, ADD_RESULT add)
{
    CImageBuilder d(819200);
    size_t first = 0;
    const char* entry = nullptr;
    size_t length = 0;
    if (type == IMAGE_FS_AODOS)
    {
        d.PutWord(0x100, 0123456).PutText(4, " AO-DOS ").PutWord(0x18, 1);
        d.PutRecord(0x140, 0, 0, "F0.TXT", 30, 4, 01000, 2000);
        first = 30 * 512;
        entry = "F0.TXT";
        length = 2000;
    }
    else
    {
        // One directory segment at block 6: the file, an empty area and the end mark (its
        // name in RADIX-50).
        d.PutText(100, "?BOOT-U-");
        const size_t at = 6 * 512;
        d.PutWord(at, 4).PutWord(at + 4, 1).PutWord(at + 8, 20);
        d.PutWord(at + 10, 0x0400).PutWord(at + 12, 025765).PutWord(at + 14, 8000).PutWord(at + 16, 30462);
        d.PutWord(at + 18, 4);
        d.PutWord(at + 24, 0x0200).PutWord(at + 32, 100);
        d.PutWord(at + 38, 0x0800);
        first = 20 * 512;
        entry = "GAME.SAV";
        length = 4 * 512;
    }
    d.PutBytes(first, kData.data(), length);
    return {what,
            type,
            Cut(d, first + into),
            entry,
            Head(kData, into),
            EXTRACT_CUT,
            into % 512 == 0 ? IMAGE_ERROR_SEEK : IMAGE_ERROR_READ,
            add};
}

std::vector<DAMAGED_CASE> Cases()
{
    return {
        Hidden("AO-DOS count hides two records", IMAGE_FS_AODOS, " AO-DOS "),
        Hidden("NORD count hides two records", IMAGE_FS_NORD, "NORD "),
        Loop("ANDOS chain 2-2", "ANDOS ", IMAGE_FS_ANDOS, {2}, 2),
        Loop("ANDOS chain 2-3-2", "ANDOS ", IMAGE_FS_ANDOS, {2, 3}, 2),
        Loop("ANDOS chain 2-3-4-3", "ANDOS ", IMAGE_FS_ANDOS, {2, 3, 4}, 3),
        Loop("ANDOS second file of two looped ones, 4-5-4", "ANDOS ", IMAGE_FS_ANDOS, {2, 3}, 2, true),
        Loop("DX-DOS chain 2-2", "DX-DOS", IMAGE_FS_DXDOS, {2}, 2),
        Loop("DX-DOS chain 2-3-2", "DX-DOS", IMAGE_FS_DXDOS, {2, 3}, 2),
        Loop("DX-DOS chain 2-3-4-3", "DX-DOS", IMAGE_FS_DXDOS, {2, 3, 4}, 3),
        Loop("DX-DOS second file of two looped ones, 4-5-4", "DX-DOS", IMAGE_FS_DXDOS, {2, 3}, 2, true),
        AndosCut("ANDOS cut 512 bytes into the first cluster", "ANDOS ", IMAGE_FS_ANDOS, 512),
        AndosCut("ANDOS cut 1024 bytes into the first cluster", "ANDOS ", IMAGE_FS_ANDOS, 1024),
        AndosCut("ANDOS cut at the first cluster's end", "ANDOS ", IMAGE_FS_ANDOS, 2048),
        AndosCut("ANDOS cut inside the third cluster", "ANDOS ", IMAGE_FS_ANDOS, 4196),
        AndosCut("DX-DOS cut 512 bytes into the first cluster", "DX-DOS", IMAGE_FS_DXDOS, 512),
        AndosCut("DX-DOS cut 1024 bytes into the first cluster", "DX-DOS", IMAGE_FS_DXDOS, 1024),
        AndosCut("DX-DOS cut at the first cluster's end", "DX-DOS", IMAGE_FS_DXDOS, 2048),
        AndosCut("DX-DOS cut inside the third cluster", "DX-DOS", IMAGE_FS_DXDOS, 4196),
        Ncdos("HC-DOS next unit past the image's end", {7, 12}, 8 * 1024, 1024, IMAGE_ERROR_SEEK),
        Ncdos("HC-DOS cut inside its first unit", {7, 12}, 7 * 1024 + 300, 300, IMAGE_ERROR_READ),
        Ncdos("HC-DOS cut inside its second unit", {7, 8}, 8 * 1024 + 300, 1324, IMAGE_ERROR_READ),
        Ncdos("HC-DOS fewer units than its length", {7}, 819200, 1024, IMAGE_ERROR_CHAIN_END),
        Contiguous("AO-DOS cut inside a file's second block", IMAGE_FS_AODOS, 700, ADD_RESULT_NO_AREA),
        Contiguous("RT-11 cut inside a file's first block", IMAGE_FS_RT11, 300, ADD_RESULT_FAILED),
    };
}

// The text view's characters before its closing note, as bytes.
std::vector<uint8_t> TextShown(const std::vector<uint8_t>& utf16)
{
    std::vector<uint8_t> shown;
    for (size_t i = 2; i + 1 < utf16.size(); i += 2)
    {
        if (utf16[i] == '\r' && utf16[i + 1] == 0)
            break;
        shown.push_back(utf16[i]);
    }
    return shown;
}

} // namespace

TEST(ExplorerDamaged, EveryReaderGivesAllTheImageHoldsAndAContradictionTakesNoAdd)
{
    for (const DAMAGED_CASE& c : Cases())
    {
        CTempFolder dir;
        const fs::path image = dir / "disk.img";
        c.image.WriteTo(image);
        auto img = Load(image, c.type);
        ASSERT_TRUE(img) << c.what;
        const CATALOGUE_ITEM item = Item(*img, c.entry);

        // Extraction, with the log, as one selection of the whole catalogue with the judged
        // entry last: the bytes, the verdict and its reason.
        std::vector<CATALOGUE_ITEM> others;
        for (const CATALOGUE_ITEM& other : img->GetItems())
            if (other.name != c.entry && other.kind == ITEM_KIND_FILE)
                others.push_back(other);
        fs::create_directory(dir / "out");
        img->SetDestinationFolder(dir / "out");
        img->BeginExtraction();
        for (const CATALOGUE_ITEM& other : others)
            (void)img->ExtractItem(other, false, true); // read before the judged one
        EXPECT_EQ(img->ExtractItem(item, false, true), c.status == EXTRACT_WRITTEN) << c.what;
        ASSERT_EQ(img->GetExtractReport().size(), others.size() + 1) << c.what;
        const EXTRACT_RECORD& r = img->GetExtractReport().back();
        EXPECT_EQ(r.status, c.status) << c.what;
        if (c.status == EXTRACT_CUT)
        {
            EXPECT_EQ(r.error, c.why) << c.what;
        }
        EXPECT_EQ(r.written, static_cast<int64_t>(c.held.size())) << c.what;
        EXPECT_EQ(ReadFile(dir / "out" / c.entry), c.held) << c.what;
        // The log's last line says what was written (and, for a cut file, what the catalogue
        // claims).
        const std::string whole = ReadText(dir / "out" / "extractlog.txt");
        const size_t lineStart = whole.rfind('\n', whole.size() >= 2 ? whole.size() - 2 : 0);
        const std::string log = whole.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
        EXPECT_EQ(log.rfind(c.entry, 0), 0u) << c.what << ": " << whole;
        char len[64];
        std::snprintf(len, sizeof len, "\tlen:%06llo\t", static_cast<unsigned long long>(c.held.size()));
        EXPECT_NE(log.find(len), std::string::npos) << c.what << ": " << log;
        EXPECT_EQ(log.find("catalogue len:") != std::string::npos, c.status == EXTRACT_CUT) << c.what << log;

        // The picture view's bytes and the text view: the same, also after every other
        // entry was read by the same reader.
        for (const CATALOGUE_ITEM& other : others)
        {
            std::vector<uint8_t> ignored;
            (void)img->ReadFileData(other, ignored);
            (void)img->RenderText(other, ignored);
        }
        std::vector<uint8_t> data;
        EXPECT_EQ(img->ReadFileData(item, data), c.status == EXTRACT_WRITTEN) << c.what;
        EXPECT_EQ(data, c.held) << c.what;
        std::vector<uint8_t> text;
        EXPECT_EQ(img->RenderText(item, text), c.status == EXTRACT_WRITTEN) << c.what;
        EXPECT_EQ(TextShown(text), c.held) << c.what;

        // An add: refused with every byte as it was, or (a cut image whose catalogue is
        // whole) stored in clusters the image holds whole.
        WriteFile(dir / "NEW.TXT", Letters(100, 9));
        const std::vector<uint8_t> before = ReadFile(image);
        EXPECT_EQ(img->AddFile(dir / "NEW.TXT", 0, false), c.add) << c.what;
        if (c.add != ADD_RESULT_OK)
        {
            EXPECT_EQ(ReadFile(image), before) << c.what << ": a refused add changes nothing";
            continue;
        }
        EXPECT_EQ(ReadFile(image).size(), before.size()) << c.what;
        ASSERT_TRUE(img->ReadCatalogue()) << c.what;
        std::vector<uint8_t> added;
        EXPECT_TRUE(img->ReadFileData(Item(*img, "NEW.TXT"), added)) << c.what;
        EXPECT_EQ(added, Letters(100, 9)) << c.what;
    }
}

TEST(ExplorerDamagedOracle, MtoolsReadsTheCutFilesAsWeDoAndFsckFindsTheAddsClean)
{
    if (!HaveTools("mcopy fsck.vfat"))
        GTEST_SKIP() << "mtools or fsck.vfat missing";
    for (const DAMAGED_CASE& c : Cases())
    {
        if (c.type != IMAGE_FS_ANDOS && c.type != IMAGE_FS_DXDOS)
            continue;
        CTempFolder dir;
        const fs::path image = dir / "disk.img";
        c.image.WriteTo(image);
        std::string text;
        if (c.why == IMAGE_ERROR_CHAIN_LOOP)
        {
            // The damage is real to an outside reader too; our refused add left it as it was.
            EXPECT_NE(RunMtools(dir, "fsck.vfat -n " + ShellQuote(image.string()), &text), 0)
                << c.what << text;
            continue;
        }
        // A cut file: mtools takes as much of it as the image holds, as we do.
        fs::remove(dir / "back");
        RunMtools(dir, "mcopy -n -i " + ShellQuote(image.string()) + " ::" + c.entry + " " +
                           ShellQuote((dir / "back").string()));
        EXPECT_EQ(ReadFile(dir / "back"), c.held) << c.what;

        // Our add, and the image made whole again: fsck finds nothing, mtools reads it back.
        {
            auto img = Load(image, c.type);
            ASSERT_TRUE(img) << c.what;
            WriteFile(dir / "NEW.TXT", Letters(100, 9));
            ASSERT_EQ(img->AddFile(dir / "NEW.TXT", 0, false), ADD_RESULT_OK) << c.what;
        }
        std::vector<uint8_t> whole = ReadFile(image);
        whole.resize(819200, 0);
        WriteFile(image, whole);
        EXPECT_EQ(RunMtools(dir, "fsck.vfat -n " + ShellQuote(image.string()), &text), 0) << c.what << text;
        fs::remove(dir / "back");
        EXPECT_EQ(RunMtools(dir,
                            "mcopy -n -i " + ShellQuote(image.string()) + " ::NEW.TXT " +
                                ShellQuote((dir / "back").string()),
                            &text),
                  0)
            << c.what << text;
        EXPECT_EQ(ReadFile(dir / "back"), Letters(100, 9)) << c.what;
    }
}
