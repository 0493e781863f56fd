// The explorer on images read as Mikrodos: open, list, extract, add.
#include "ExplorerFuzz.h"
#include "FuzzTarget.h"

#include "qxfs/ImageRecords.h"

QX_FUZZ_TARGET(ExplorerMikrodos)
{
    qxfuzz::FuzzExplorerImage(data, size, IMAGE_FS_MIKRODOS);
}

QX_FUZZ_SEEDS(ExplorerMikrodos)
{
    return qxfuzz::ExplorerSeeds(IMAGE_FS_MIKRODOS);
}
