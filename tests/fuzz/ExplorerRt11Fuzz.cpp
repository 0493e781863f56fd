// The explorer on images read as Rt11: open, list, extract, add.
#include "ExplorerFuzz.h"
#include "FuzzTarget.h"

#include "qxfs/ImageRecords.h"

QX_FUZZ_TARGET(ExplorerRt11)
{
    qxfuzz::FuzzExplorerImage(data, size, IMAGE_FS_RT11);
}

QX_FUZZ_SEEDS(ExplorerRt11)
{
    return qxfuzz::ExplorerSeeds(IMAGE_FS_RT11);
}
