// Listing and extracting a full 800 KB ANDOS disk, as the explorer does for a user who
// opens an image and extracts everything on it.
#include "Figure.h"

#include "qxfs/ImageDetection.h"
#include "qxfs/ImageFactory.h"
#include "qxfs/QXDImage.h"
#include "support/ImageBuilder.h"
#include "support/TempFolder.h"

#include <chrono>
#include <cstdio>

using namespace qxtest;

QX_FIGURE("explorer")
{
    CTempFolder dir;
    auto imagePath = dir / "andos.img";
    MakeAndosImage().WriteTo(imagePath);
    std::filesystem::create_directory(dir / "src");
    std::filesystem::create_directory(dir / "out");
    {
        auto image = CreateImage(DetectImage(imagePath.string(), 0));
        image->ReadCatalogue();
        // Files of mixed sizes; deleting some and adding larger ones fragments the chains.
        for (int i = 0; i < 60; i++)
        {
            auto name = dir / "src" / (std::string("F").append(std::to_string(i)).append(".DAT"));
            WriteFile(name, PatternBytes(3000 + 257 * static_cast<size_t>(i), static_cast<uint32_t>(i)));
            if (image->AddFile(name, 0, false) != ADD_RESULT_OK)
                break;
            image->ReadCatalogue();
        }
        for (size_t i = 0; i < image->GetItems().size(); i += 3)
        {
            image->DeleteItem(image->GetItems()[i]);
            image->ReadCatalogue();
        }
        for (int i = 0; i < 40; i++)
        {
            auto name = dir / "src" / (std::string("G").append(std::to_string(i)).append(".DAT"));
            WriteFile(name,
                      PatternBytes(9000 + 311 * static_cast<size_t>(i), static_cast<uint32_t>(i + 100)));
            if (image->AddFile(name, 0, false) != ADD_RESULT_OK)
                break;
            image->ReadCatalogue();
        }
    }

    // Each round extracts into a new, empty folder, as a user does; clearing it is not timed.
    using Clock = std::chrono::steady_clock;
    int64_t bytes = 0;
    double seconds = 0;
    for (int round = 0; seconds < 1.0; round++)
    {
        auto out = dir / "out" / std::to_string(round);
        std::filesystem::create_directory(out);
        auto start = Clock::now();
        auto image = CreateImage(DetectImage(imagePath.string(), 0));
        image->ReadCatalogue();
        image->SetDestinationFolder(out);
        for (const auto& item : image->GetItems())
            if (!(item.attributes & ITEM_ATTR_DELETED) && image->ExtractItem(item, false, false) == 1)
                bytes += item.length;
        image.reset();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        std::filesystem::remove_all(out);
    }
    std::printf("explorer list+extract MB/s: %.1f\n", static_cast<double>(bytes) / 1e6 / seconds);
}
