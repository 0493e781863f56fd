// Files written under a temporary name and renamed: a new one has the
// permissions of any new file, a replaced one keeps its own.
#include "common/SafeFileWriter.h"
#include "support/Files.h"
#include "support/TempFolder.h"
#include "support/Umask.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qxtest;

namespace
{
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    CSafeFileWriter writer;
    return writer.Open(path) && writer.Write(bytes.data(), bytes.size()) && writer.Commit();
}
} // namespace

TEST(SafeFileWriter, ANewFileFollowsTheUmaskAndAReplacedOneKeepsItsMode)
{
    CTempFolder dir;
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}})
    {
        CUmask umask(mask);
        const std::string path = dir.Path() + "new" + std::to_string(mask);
        ASSERT_TRUE(WriteBytes(path, {1, 2, 3}));
        EXPECT_EQ(FileMode(path), 0666 & ~mask) << std::oct << mask;
    }

    const std::string kept = dir.Path() + "kept";
    WriteFile(kept, {9});
    std::filesystem::permissions(kept, std::filesystem::perms(0604));
    {
        CUmask umask(077);
        ASSERT_TRUE(WriteBytes(kept, {4, 5}));
    }
    EXPECT_EQ(FileMode(kept), mode_t{0604});
    EXPECT_EQ(ReadFile(kept), (std::vector<uint8_t>{4, 5}));
    // Nothing of the temporary files is left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 4);
}
