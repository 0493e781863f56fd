#include "ExplorerFuzz.h"

#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "qxfs/ImageDetection.h"
#include "qxfs/ImageFactory.h"
#include "qxfs/QXDImage.h"
#include "support/ImageBuilder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace qxfuzz
{
namespace
{
constexpr int kMaxDepth = 3;
constexpr size_t kCheckedItems = 32; // entries whose extraction is judged, per disk

void Walk(CQXDImage& image, int32_t directory, int depth, std::vector<CATALOGUE_ITEM>& seen)
{
    if (depth > kMaxDepth || seen.size() > 4096)
        return;
    CATALOGUE_ITEM item;
    if (!image.FindFirst(item, directory))
        return;
    std::vector<CATALOGUE_ITEM> here;
    while (image.FindNext(item, directory) && here.size() < 4096)
    {
        if (item.kind == ITEM_KIND_UP)
            continue;
        here.push_back(item);
    }
    for (const CATALOGUE_ITEM& entry : here)
    {
        seen.push_back(entry);
        if (entry.kind == ITEM_KIND_DIR && entry.ownDir != directory && entry.ownDir != 0)
            Walk(image, entry.ownDir, depth + 1, seen);
    }
}

// A live file as a fresh reader lists it, with its data.
struct LISTED_FILE
{
    std::string name;
    int32_t parentDir, attributes, kind, loadAddress, start;
    int64_t length;
    std::vector<uint8_t> data;
    bool operator<(const LISTED_FILE& o) const
    {
        return std::tie(name, parentDir, attributes, kind, loadAddress, start, length, data) <
               std::tie(o.name, o.parentDir, o.attributes, o.kind, o.loadAddress, o.start, o.length, o.data);
    }
    bool operator==(const LISTED_FILE& o) const { return !(*this < o) && !(o < *this); }
};

// Every live file of the disk as a fresh image object reads it (the caller's object has
// let go of the file).
std::vector<LISTED_FILE> LiveFiles(const IMAGE_INFO& info)
{
    std::vector<LISTED_FILE> files;
    std::unique_ptr<CQXDImage> fresh = CreateImage(info);
    if (!fresh || !fresh->OpenImage())
        return files;
    // A catalogue read that stops short lists what it read: that is what is compared.
    (void)fresh->ReadCatalogue();
    for (const CATALOGUE_ITEM& item : std::vector<CATALOGUE_ITEM>(fresh->GetItems()))
    {
        if ((item.attributes & (ITEM_ATTR_DELETED | ITEM_ATTR_DIR)) || files.size() > 4096)
            continue;
        LISTED_FILE f{item.name,        item.parentDir, item.attributes, item.kind,
                      item.loadAddress, item.start,     item.length,     {}};
        (void)fresh->ReadFileData(item, f.data); // as far as the image holds it
        files.push_back(std::move(f));
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string Octal(int64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%06llo", static_cast<unsigned long long>(value));
    return text;
}

// Extraction judged by its result: the plain file is the entry's data as the reader
// reads it (cut where the image ends), the header file the true header and the same
// bytes, the log the entry's whole length, and nothing lands outside the folder.
void CheckExtraction(CQXDImage& image, const CATALOGUE_ITEM& item)
{
    const std::filesystem::path jail = ScratchFolder() + "jail";
    const std::filesystem::path out = jail / "out";
    std::error_code ec;
    std::filesystem::remove_all(jail, ec);
    std::filesystem::create_directories(out, ec);
    std::vector<uint8_t> data;
    const bool whole = image.ReadFileData(item, data);
    const int64_t length = std::max<int64_t>(item.length, 0);
    QX_FUZZ_CHECK(whole == (static_cast<int64_t>(data.size()) == length));
    for (bool header : {false, true})
    {
        image.SetDestinationFolder(out);
        image.BeginExtraction();
        const bool extracted = image.ExtractItem(item, header, header);
        const std::vector<EXTRACT_RECORD>& report = image.GetExtractReport();
        QX_FUZZ_CHECK(report.size() == 1);
        const EXTRACT_RECORD& record = report.front();
        if (record.status == EXTRACT_FAILED)
        {
            // Refused by name: nothing of it in the image, nothing written.
            QX_FUZZ_CHECK(data.empty() && length > 0);
            QX_FUZZ_CHECK(record.hostName.empty());
            continue;
        }
        QX_FUZZ_CHECK(record.status ==
                      (static_cast<int64_t>(data.size()) < length ? EXTRACT_CUT : EXTRACT_WRITTEN));
        QX_FUZZ_CHECK(extracted == (record.status == EXTRACT_WRITTEN && record.logErrno == 0));
        QX_FUZZ_CHECK(record.written == static_cast<int64_t>(data.size()));
        const std::filesystem::path file = out / record.hostName;
        QX_FUZZ_CHECK(file.parent_path() == out);
        std::vector<uint8_t> expected;
        const bool carries = header && length <= CQXDImage::kMaxHeaderLength;
        QX_FUZZ_CHECK(record.headerDropped == (header && !carries));
        if (carries)
        {
            PutLE16(expected, static_cast<uint16_t>(item.loadAddress));
            PutLE16(expected, static_cast<uint16_t>(data.size()));
        }
        expected.insert(expected.end(), data.begin(), data.end());
        QX_FUZZ_CHECK(ReadFileBytes(file.string()) == expected);
        if (header)
        {
            // The length written, as the header has it; a cut file's catalogue length beside.
            const std::vector<uint8_t> log = ReadFileBytes((out / "extractlog.txt").string());
            const std::string text(log.begin(), log.end());
            QX_FUZZ_CHECK(text.find("\tlen:" + Octal(static_cast<int64_t>(data.size())) + "\t") !=
                          std::string::npos);
            QX_FUZZ_CHECK((text.find("\tcatalogue len:" + Octal(length) + "\n") != std::string::npos) ==
                          (record.status == EXTRACT_CUT));
        }
    }
    // The folder holds what the report names, and the folder around it nothing else.
    for (const auto& entry : std::filesystem::directory_iterator(jail, ec))
        QX_FUZZ_CHECK(entry.path() == out);
}

// One add judged by its result: refused, not a byte of the image changed; done, a fresh
// reader lists every earlier live file with the same bytes and exactly one new one, which
// holds the added bytes.
void CheckAdd(CQXDImage& image, const IMAGE_INFO& info, const std::string& host, bool useHeader,
              const std::vector<uint8_t>& content)
{
    image.CloseImage();
    const std::vector<uint8_t> bytesBefore = ReadFileBytes(info.path);
    const std::vector<LISTED_FILE> before = LiveFiles(info);
    if (!image.OpenImage())
        return;
    (void)image.ReadCatalogue(); // the add reads its catalogue area afresh
    const ADD_RESULT result = image.AddFile(host, 0, useHeader);
    image.CloseImage();
    if (result != ADD_RESULT_OK)
    {
        QX_FUZZ_CHECK(ReadFileBytes(info.path) == bytesBefore);
    }
    else
    {
        const std::vector<LISTED_FILE> after = LiveFiles(info);
        std::vector<LISTED_FILE> added;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                            std::back_inserter(added));
        QX_FUZZ_CHECK(after.size() == before.size() + 1);
        QX_FUZZ_CHECK(added.size() == 1);
        QX_FUZZ_CHECK(std::includes(after.begin(), after.end(), before.begin(), before.end()));
        const ADD_OUTCOME& outcome = image.GetAddOutcome();
        const LISTED_FILE& file = added.front();
        QX_FUZZ_CHECK(file.name == outcome.storedName);
        QX_FUZZ_CHECK(file.length == outcome.storedLength);
        QX_FUZZ_CHECK(outcome.length == static_cast<int64_t>(content.size()));
        // Where a file system keeps long lengths in blocks, zeros make up the last block.
        QX_FUZZ_CHECK(file.data.size() >= content.size());
        QX_FUZZ_CHECK(std::equal(content.begin(), content.end(), file.data.begin()));
        QX_FUZZ_CHECK(std::all_of(file.data.begin() + static_cast<std::ptrdiff_t>(content.size()),
                                  file.data.end(), [](uint8_t b) { return b == 0; }));
    }
    (void)image.OpenImage(); // the caller's next reads fail alike when it cannot
}

// What a folder holds, recursively: each path's kind, bytes or link target.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root)
{
    std::map<std::string, std::string> tree;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    {
        const std::filesystem::path& path = it->path();
        const std::string relative = path.lexically_relative(root).string();
        std::error_code e;
        if (it->is_symlink(e))
            tree[relative] = "link:" + std::filesystem::read_symlink(path, e).string();
        else if (it->is_directory(e))
            tree[relative] = "folder";
        else
        {
            const std::vector<uint8_t> bytes = ReadFileBytes(path.string());
            tree[relative] = "file:" + std::string(bytes.begin(), bytes.end());
        }
    }
    return tree;
}

// The whole root extracted as the browser does it (live entries before deleted ones of
// the same name, with the log) into a folder that already holds files of the names it
// will want, numbered names, a folder, links out of it and an old log (or a log that is a
// link out). Nothing outside the folder changes, nothing that was in it changes (the old
// log only grows) or goes, and what is new is exactly the files and folders the report
// names, each file as long as the report says.
void CheckSelectionExtraction(CQXDImage& image, const std::vector<CATALOGUE_ITEM>& all, bool logIsLink)
{
    std::vector<CATALOGUE_ITEM> items;
    for (const CATALOGUE_ITEM& item : all)
        if (item.parentDir == 0 && item.kind != ITEM_KIND_UP && items.size() < 64)
            items.push_back(item);
    std::stable_partition(items.begin(), items.end(),
                          [](const CATALOGUE_ITEM& i) { return !(i.attributes & ITEM_ATTR_DELETED); });
    const std::filesystem::path jail = ScratchFolder() + "selection";
    const std::filesystem::path out = jail / "out";
    const std::filesystem::path outside = jail / "outside";
    std::error_code ec;
    std::filesystem::remove_all(jail, ec);
    std::filesystem::create_directories(out, ec);
    std::filesystem::create_directories(outside, ec);
    WriteScratchFile("selection/outside/victim", std::vector<uint8_t>{'v'});
    const auto put = [&](const std::string& name, const std::string& text)
    { WriteScratchFile("selection/out/" + name, std::vector<uint8_t>(text.begin(), text.end())); };
    for (size_t i = 0; i < items.size() && i < 4; i++)
    {
        const std::string name = CQXDImage::MakeSafeHostName(items[i].name);
        std::error_code e;
        switch (i)
        {
        case 0: // the plain name and the first numbered one are taken by files
            put(name, "earlier");
            put(CQXDImage::NumberedName(name, 1), "earlier, numbered");
            break;
        case 1: // a link out of the folder
            std::filesystem::create_symlink(outside / "victim", out / name, e);
            break;
        case 2: // a folder with a file in it
            std::filesystem::create_directories(out / name, e);
            put(name + "/inside", "earlier, inside");
            break;
        default: // a link to a folder outside
            std::filesystem::create_directory_symlink(outside, out / name, e);
            break;
        }
    }
    if (logIsLink)
        std::filesystem::create_symlink(outside / "victim", out / "extractlog.txt", ec);
    else
        put("extractlog.txt", "an old line\n");
    const std::map<std::string, std::string> outsideBefore = Snapshot(outside);
    const std::map<std::string, std::string> before = Snapshot(out);

    image.SetDestinationFolder(out);
    image.BeginExtraction();
    // Each file of the selection and the one record its extraction made.
    std::vector<std::pair<size_t, const CATALOGUE_ITEM*>> fileRecords;
    for (const CATALOGUE_ITEM& item : items)
    {
        const size_t first = image.GetExtractReport().size();
        (void)image.ExtractItem(item, false, true); // judged by the report and the folder below
        if (!(item.attributes & ITEM_ATTR_DIR) && image.GetExtractReport().size() == first + 1)
            fileRecords.emplace_back(first, &item);
    }

    QX_FUZZ_CHECK(Snapshot(outside) == outsideBefore);
    std::set<std::string> aroundOut;
    for (const auto& entry : std::filesystem::directory_iterator(jail, ec))
        aroundOut.insert(entry.path().filename().string());
    QX_FUZZ_CHECK(aroundOut == (std::set<std::string>{"out", "outside"}));
    const std::map<std::string, std::string> after = Snapshot(out);
    for (const auto& [path, what] : before)
    {
        const auto now = after.find(path);
        QX_FUZZ_CHECK(now != after.end());
        if (path == "extractlog.txt" && !logIsLink)
            QX_FUZZ_CHECK(now->second.compare(0, what.size(), what) == 0);
        else
            QX_FUZZ_CHECK(now->second == what);
    }
    // What the report says was made, and the logs.
    std::map<std::string, int64_t> files;
    std::set<std::string> folders, logs;
    for (const EXTRACT_RECORD& r : image.GetExtractReport())
    {
        if (r.status == EXTRACT_FOLDER)
            folders.insert(r.hostName);
        else if (r.status != EXTRACT_FAILED)
        {
            QX_FUZZ_CHECK(files.count(r.hostName) == 0); // each file its own
            files[r.hostName] = r.written;
        }
        if (!r.logName.empty())
            logs.insert(r.logName);
    }
    for (const auto& [path, what] : after)
    {
        if (before.count(path))
            continue;
        if (what == "folder")
        {
            QX_FUZZ_CHECK(folders.count(path) == 1);
            continue;
        }
        QX_FUZZ_CHECK(what.compare(0, 5, "file:") == 0);
        if (logs.count(path))
            continue;
        const auto file = files.find(path);
        QX_FUZZ_CHECK(file != files.end());
        QX_FUZZ_CHECK(static_cast<int64_t>(what.size()) - 5 == file->second);
    }
    for (const auto& [path, written] : files)
        QX_FUZZ_CHECK(after.count(path) == 1 && before.count(path) == 0);
    // Each file written holds its entry's bytes as the reader reads them, cut where the
    // image ends.
    for (const auto& [index, item] : fileRecords)
    {
        const EXTRACT_RECORD& r = image.GetExtractReport()[index];
        if (r.status != EXTRACT_WRITTEN && r.status != EXTRACT_CUT)
            continue;
        std::vector<uint8_t> data;
        (void)image.ReadFileData(*item, data);
        const auto file = after.find(r.hostName);
        QX_FUZZ_CHECK(file != after.end());
        QX_FUZZ_CHECK(file->second == "file:" + std::string(data.begin(), data.end()));
    }
}

void Explore(const IMAGE_INFO& info, int depth)
{
    std::unique_ptr<CQXDImage> image = CreateImage(info);
    if (!image || !image->OpenImage())
        return;
    (void)image->ReadCatalogue(); // what could be read is explored
    image->GetInfoText();
    std::vector<CATALOGUE_ITEM> items;
    Walk(*image, 0, 0, items);
    for (bool logIsLink : {false, true})
        CheckSelectionExtraction(*image, items, logIsLink);

    const std::vector<uint8_t> imageBefore = ReadFileBytes(info.path);
    bool nested = false; // a logical disk explored adds files of its own
    size_t checked = 0;
    std::vector<uint8_t> bytes;
    for (const CATALOGUE_ITEM& item : items)
    {
        image->FormatExtraColumn(item.extra);
        if (item.kind == ITEM_KIND_LOGDISK && depth < 2)
        {
            image->CloseImage();
            nested = true;
            Explore(DetectLogicalDisk(info, item), depth + 1);
            if (!image->ReopenImage())
                return;
            (void)image->ReadCatalogue();
            continue;
        }
        if (item.attributes & ITEM_ATTR_DIR)
        {
            const std::filesystem::path out = ScratchFolder() + "jail/out";
            std::error_code ec;
            std::filesystem::remove_all(ScratchFolder() + "jail", ec);
            std::filesystem::create_directories(out, ec);
            image->SetDestinationFolder(out);
            image->BeginExtraction();
            (void)image->ExtractItem(item, false, true); // judged by what lands in the folder
            for (const auto& entry : std::filesystem::recursive_directory_iterator(out, ec))
                QX_FUZZ_CHECK(!entry.is_symlink());
            continue;
        }
        if (checked++ < kCheckedItems)
            CheckExtraction(*image, item);
        (void)image->RenderText(item, bytes); // as far as the image holds the file
    }
    if (!nested)
        QX_FUZZ_CHECK(ReadFileBytes(info.path) == imageBefore); // extraction only reads

    // Files added to the root (one with a program header, the same again, which is then a
    // duplicate, and one too short for a header), then the first file deleted.
    if (CanAddFiles(info.type))
    {
        static const std::vector<uint8_t> added = []
        {
            std::vector<uint8_t> b = {0x00, 0x02, 0x10, 0x00}; // program header: address 01000, 16 bytes
            for (int i = 0; i < 16; i++)
                b.push_back(static_cast<uint8_t>(i * 17));
            return b;
        }();
        const std::string host = WriteScratchFile("ADDED.BIN", added);
        const std::vector<uint8_t> data(added.begin() + 4, added.end());
        CheckAdd(*image, info, host, true, data);
        CheckAdd(*image, info, host, false, data);
        const std::vector<uint8_t> tiny = {0xAB, 0xCD, 0xEF};
        CheckAdd(*image, info, WriteScratchFile("tiny.dat", tiny), false, tiny);
        (void)image->ReadCatalogue();
        items.clear();
        Walk(*image, 0, 0, items);
        for (const CATALOGUE_ITEM& item : items)
        {
            if (item.kind == ITEM_KIND_FILE)
            {
                (void)image->DeleteItem(item); // no command deletes; it must only not crash
                break;
            }
        }
        (void)image->ReadCatalogue();
    }
    image->CloseImage();
}
} // namespace

void FuzzExplorerImage(const uint8_t* data, size_t size, int32_t type)
{
    const std::string path = WriteScratchFile("image.img", data, size);
    IMAGE_INFO info;
    if (type == IMAGE_FS_UNKNOWN)
    {
        info = DetectImage(path, 0);
        int32_t systemFlag = 0;
        DetectImageType(path, &systemFlag);
    }
    else
    {
        info.path = path;
        info.type = type;
        info.length = static_cast<int64_t>(size);
    }
    Explore(info, 0);
}

std::vector<std::vector<uint8_t>> ExplorerSeeds(int32_t type)
{
    std::vector<qxtest::CImageBuilder> disks;
    switch (type)
    {
    case IMAGE_FS_ANDOS:
        disks.push_back(qxtest::MakeAndosImage());
        break;
    case IMAGE_FS_DXDOS:
        disks.push_back(qxtest::MakeAndosImage("DX-DOS"));
        break;
    case IMAGE_FS_MKDOS:
    {
        qxtest::CImageBuilder d(819200);
        d.PutWord(0x100, 0123456)
            .PutWord(0x102, 051414)
            .PutWord(0x18, 0)
            .PutWord(0x136, 1600)
            .PutWord(0x138, 20);
        disks.push_back(d);
        break;
    }
    case IMAGE_FS_MIKRODOS:
    {
        qxtest::CImageBuilder d(819200);
        d.PutWord(0x100, 0123456).PutWord(0x18, 2).PutWord(0x136, 1600);
        d.PutRecord(0x140, 0, 0, "GAME.COD", 20, 2, 01000, 1000);
        d.PutRecord(0x140 + 24, 0, 0, "TEXT.TXT", 22, 1, 0, 300);
        d.Fill(20 * 512, 3 * 512, 0x41);
        disks.push_back(d);
        break;
    }
    case IMAGE_FS_AODOS:
    {
        qxtest::CImageBuilder d(819200);
        d.PutWord(0x100, 0123456).PutText(4, " AO-DOS ").PutWord(0x18, 0);
        disks.push_back(d);
        break;
    }
    case IMAGE_FS_NORD:
    {
        qxtest::CImageBuilder d(819200);
        d.PutWord(0x100, 0123456).PutText(4, "NORD ").PutWord(0x18, 0);
        disks.push_back(d);
        break;
    }
    case IMAGE_FS_CSIDOS3:
    {
        // The catalogue from sector 2: its header, then free slots of 20 bytes.
        qxtest::CImageBuilder d(819200);
        d.PutWord(1024 + 2, 1600)
            .PutWord(1024 + 4, 0123123)
            .PutWord(1024 + 6, 0123123)
            .PutWord(1024 + 8, 0123123);
        for (int n = 0; n < 25; n++)
            d.PutByte(1024 + 12 + n * 20, 254).PutWord(1024 + 12 + n * 20 + 14, 20);
        disks.push_back(d);
        break;
    }
    case IMAGE_FS_RT11:
    {
        // A boot sector and one directory segment at block 6 with a file, an
        // empty area and the end mark (names in RADIX-50: GAME.SAV).
        qxtest::CImageBuilder d(819200);
        d.PutText(100, "?BOOT-U-");
        const size_t at = 6 * 512;
        d.PutWord(at, 4).PutWord(at + 2, 0).PutWord(at + 4, 1).PutWord(at + 6, 0).PutWord(at + 8, 20);
        d.PutWord(at + 10, 0x0400).PutWord(at + 12, 025765).PutWord(at + 14, 8000).PutWord(at + 16, 30462);
        d.PutWord(at + 18, 4);
        d.PutWord(at + 24, 0x0200).PutWord(at + 32, 100);
        d.PutWord(at + 38, 0x0800);
        d.Fill(20 * 512, 4 * 512, 0x5A);
        disks.push_back(d);
        break;
    }
    case IMAGE_FS_NCDOS:
    {
        qxtest::CImageBuilder d(819200);
        d.PutWord(2, 012700).PutWord(4, 0404).PutWord(6, 0104012);
        d.PutText(1312, "VOLUME");
        d.PutText(1312 + 22, "GAME        .COD").PutWord(1312 + 22 + 16, 01000).PutWord(1312 + 22 + 18, 100);
        disks.push_back(d);
        break;
    }
    default:
        break;
    }
    std::vector<std::vector<uint8_t>> seeds;
    for (qxtest::CImageBuilder& disk : disks)
    {
        const std::string path = WriteScratchFile("seed.img", disk.Bytes());
        // The explorer's own writer puts files on the disks it can add to.
        if (CanAddFiles(type))
        {
            IMAGE_INFO info;
            info.path = path;
            info.type = type;
            info.length = static_cast<int64_t>(disk.Size());
            std::unique_ptr<CQXDImage> image = CreateImage(info);
            if (image && image->OpenImage() && image->ReadCatalogue())
            {
                for (const char* name : {"GAME.COD", "NOTES.TXT", "DATA.BIN"})
                {
                    std::vector<uint8_t> content(std::string(name).size() * 300);
                    for (size_t i = 0; i < content.size(); i++)
                        content[i] = static_cast<uint8_t>(i ^ name[0]);
                    if (image->AddFile(WriteScratchFile(name, content), 0, false) != ADD_RESULT_OK)
                        std::fprintf(stderr, "seed: %s not added\n", name);
                }
                image->CloseImage();
            }
        }
        std::vector<uint8_t> bytes = ReadFileBytes(path);
        size_t used = bytes.size();
        while (used > 0 && bytes[used - 1] == 0)
            used--;
        bytes.resize(std::min(bytes.size(), (used + 511) / 512 * 512));
        seeds.push_back(std::move(bytes));
    }
    return seeds;
}
} // namespace qxfuzz
