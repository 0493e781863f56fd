// The explorer on images read as Mkdos: open, list, extract, add.
#include "ExplorerFuzz.h"
#include "FuzzTarget.h"

#include "qxfs/ImageRecords.h"

QX_FUZZ_TARGET(ExplorerMkdos)
{
    qxfuzz::FuzzExplorerImage(data, size, IMAGE_FS_MKDOS);
}

QX_FUZZ_SEEDS(ExplorerMkdos)
{
    return qxfuzz::ExplorerSeeds(IMAGE_FS_MKDOS);
}
