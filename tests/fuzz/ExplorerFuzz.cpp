#include "ExplorerFuzz.h"

#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "qxfs/ImageDetection.h"
#include "qxfs/ImageFactory.h"
#include "qxfs/QXDImage.h"
#include "support/ImageBuilder.h"

#include <filesystem>
#include <memory>

namespace qxfuzz
{
namespace
{
constexpr int kMaxDepth = 3;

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

void Explore(const IMAGE_INFO& info, int depth)
{
    std::unique_ptr<CQXDImage> image = CreateImage(info);
    if (!image || !image->OpenImage())
        return;
    image->ReadCatalogue();
    image->GetInfoText();
    std::vector<CATALOGUE_ITEM> items;
    Walk(*image, 0, 0, items);

    const std::filesystem::path out = ScratchFolder() + "out";
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    std::filesystem::create_directories(out, ec);
    image->SetDestinationFolder(out);
    std::vector<uint8_t> bytes;
    for (const CATALOGUE_ITEM& item : items)
    {
        image->FormatExtraColumn(item.extra);
        if (item.kind == ITEM_KIND_LOGDISK && depth < 2)
        {
            image->CloseImage();
            Explore(DetectLogicalDisk(info, item), depth + 1);
            if (!image->ReopenImage())
                return;
            continue;
        }
        image->ExtractItem(item, false, true);
        image->ExtractItem(item, true, false);
        if (item.kind == ITEM_KIND_FILE)
        {
            image->RenderText(item, bytes);
            image->ReadFileData(item, bytes);
        }
    }

    // A file added to the root, then a listing again, then the first entry deleted.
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
        image->AddFile(host, 0, true);
        image->AddFile(host, 0, false);
        image->ReadCatalogue();
        items.clear();
        Walk(*image, 0, 0, items);
        for (const CATALOGUE_ITEM& item : items)
        {
            if (item.kind == ITEM_KIND_FILE)
            {
                image->DeleteItem(item);
                break;
            }
        }
        image->ReadCatalogue();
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
                    image->AddFile(WriteScratchFile(name, content), 0, false);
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
