// The explorer on images read as Csidos3: open, list, extract, add.
#include "ExplorerFuzz.h"
#include "FuzzTarget.h"

#include "qxfs/ImageRecords.h"

QX_FUZZ_TARGET(ExplorerCsidos3)
{
    qxfuzz::FuzzExplorerImage(data, size, IMAGE_FS_CSIDOS3);
}

QX_FUZZ_SEEDS(ExplorerCsidos3)
{
    return qxfuzz::ExplorerSeeds(IMAGE_FS_CSIDOS3);
}
