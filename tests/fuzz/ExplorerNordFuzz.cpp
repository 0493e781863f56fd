// The explorer on images read as Nord: open, list, extract, add.
#include "ExplorerFuzz.h"
#include "FuzzTarget.h"

#include "qxfs/ImageRecords.h"

QX_FUZZ_TARGET(ExplorerNord)
{
    qxfuzz::FuzzExplorerImage(data, size, IMAGE_FS_NORD);
}

QX_FUZZ_SEEDS(ExplorerNord)
{
    return qxfuzz::ExplorerSeeds(IMAGE_FS_NORD);
}
