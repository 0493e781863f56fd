// The explorer on images read as Andos: open, list, extract, add.
#include "ExplorerFuzz.h"
#include "FuzzTarget.h"

#include "qxfs/ImageRecords.h"

QX_FUZZ_TARGET(ExplorerAndos)
{
    qxfuzz::FuzzExplorerImage(data, size, IMAGE_FS_ANDOS);
}

QX_FUZZ_SEEDS(ExplorerAndos)
{
    return qxfuzz::ExplorerSeeds(IMAGE_FS_ANDOS);
}
