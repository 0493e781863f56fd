// The explorer on images read as Aodos: open, list, extract, add.
#include "ExplorerFuzz.h"
#include "FuzzTarget.h"

#include "qxfs/ImageRecords.h"

QX_FUZZ_TARGET(ExplorerAodos)
{
    qxfuzz::FuzzExplorerImage(data, size, IMAGE_FS_AODOS);
}

QX_FUZZ_SEEDS(ExplorerAodos)
{
    return qxfuzz::ExplorerSeeds(IMAGE_FS_AODOS);
}
