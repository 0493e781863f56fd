// The explorer on images read as Ncdos: open, list, extract, add.
#include "ExplorerFuzz.h"
#include "FuzzTarget.h"

#include "qxfs/ImageRecords.h"

QX_FUZZ_TARGET(ExplorerNcdos)
{
    qxfuzz::FuzzExplorerImage(data, size, IMAGE_FS_NCDOS);
}

QX_FUZZ_SEEDS(ExplorerNcdos)
{
    return qxfuzz::ExplorerSeeds(IMAGE_FS_NCDOS);
}
