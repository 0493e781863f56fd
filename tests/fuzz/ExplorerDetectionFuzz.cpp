// The explorer on images of any file system, as detection finds it.
#include "ExplorerFuzz.h"
#include "FuzzTarget.h"

#include "qxfs/ImageRecords.h"

QX_FUZZ_TARGET(ExplorerDetection)
{
    qxfuzz::FuzzExplorerImage(data, size, IMAGE_FS_UNKNOWN);
}

QX_FUZZ_SEEDS(ExplorerDetection)
{
    std::vector<std::vector<uint8_t>> seeds;
    for (int32_t type = IMAGE_FS_ANDOS; type <= IMAGE_FS_DXDOS; type++)
        for (std::vector<uint8_t>& seed : qxfuzz::ExplorerSeeds(type))
            seeds.push_back(std::move(seed));
    return seeds;
}
