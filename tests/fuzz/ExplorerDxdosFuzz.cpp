// The explorer on images read as Dxdos: open, list, extract, add.
#include "ExplorerFuzz.h"
#include "FuzzTarget.h"

#include "qxfs/ImageRecords.h"

QX_FUZZ_TARGET(ExplorerDxdos)
{
    qxfuzz::FuzzExplorerImage(data, size, IMAGE_FS_DXDOS);
}

QX_FUZZ_SEEDS(ExplorerDxdos)
{
    return qxfuzz::ExplorerSeeds(IMAGE_FS_DXDOS);
}
