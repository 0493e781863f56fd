#pragma once
// Opening a built image the way the explorer does, and finding its items.
#include "qxfs/ImageDetection.h"
#include "qxfs/ImageFactory.h"
#include "qxfs/QXDImage.h"
#include "support/ImageBuilder.h"
#include "support/OutsideTools.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qxtest
{
// The image detected as `type`, its catalogue read.
inline std::unique_ptr<CQXDImage> Load(const std::filesystem::path& path, int32_t type)
{
    IMAGE_INFO info = DetectImage(path.string(), 0);
    EXPECT_EQ(info.type, type);
    auto image = CreateImage(info);
    if (image)
    {
        EXPECT_TRUE(image->ReadCatalogue());
    }
    return image;
}

// The catalogue's names in its order.
inline std::vector<std::string> Names(const CQXDImage& image)
{
    std::vector<std::string> names;
    for (const auto& item : image.GetItems())
        names.push_back(item.name);
    return names;
}

// An mtools command (or fsck.vfat) run with an empty mtools configuration of the folder's
// own and without mtools' check of the disk's geometry; its exit code, and its output.
inline int RunMtools(const CTempFolder& dir, const std::string& command, std::string* output = nullptr)
{
    WriteFile(dir / "mtoolsrc", {});
    TOOL_RESULT run =
        RunTool("MTOOLS_SKIP_CHECK=1 MTOOLSRC=" + ShellQuote((dir / "mtoolsrc").string()) + " " + command);
    if (output)
        *output = run.output;
    return run.exitCode;
}

inline const CATALOGUE_ITEM& Item(const CQXDImage& image, const std::string& name)
{
    for (const auto& item : image.GetItems())
        if (item.name == name)
            return item;
    throw std::runtime_error("no item " + name);
}
} // namespace qxtest
