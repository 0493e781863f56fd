/*
 * Picks the file-system class for a detected type code, and runs detection again on a byte range
 * inside a parent image, so the record it returns can go back into the same class choice for the
 * disk held there.
 */
#include "qxfs/ImageFactory.h"

#include "qxfs/ImageDetection.h"
#include "qxfs/QXDAndos.h"
#include "qxfs/QXDAodos.h"
#include "qxfs/QXDCsidos3.h"
#include "qxfs/QXDMikrodos.h"
#include "qxfs/QXDMkdos.h"
#include "qxfs/QXDNCdos.h"
#include "qxfs/QXDNord.h"
#include "qxfs/QXDRT11.h"

#include <algorithm>

std::unique_ptr<CQXDImage> CreateImage(const IMAGE_INFO& info)
{
    switch (info.type)
    {
    case IMAGE_FS_ANDOS:
    case IMAGE_FS_DXDOS:
        return std::make_unique<CQXDAndos>(info);
    case IMAGE_FS_MKDOS:
        return std::make_unique<CQXDMkdos>(info);
    case IMAGE_FS_MIKRODOS:
        return std::make_unique<CQXDMikrodos>(info);
    case IMAGE_FS_AODOS:
        return std::make_unique<CQXDAodos>(info);
    case IMAGE_FS_NORD:
        return std::make_unique<CQXDNord>(info);
    case IMAGE_FS_CSIDOS3:
        return std::make_unique<CQXDCsidos3>(info);
    case IMAGE_FS_RT11:
        return std::make_unique<CQXDRT11>(info);
    case IMAGE_FS_NCDOS:
        return std::make_unique<CQXDNCdos>(info);
    default:
        return nullptr;
    }
}

IMAGE_INFO DetectLogicalDisk(const IMAGE_INFO& parent, const CATALOGUE_ITEM& item)
{
    int64_t offsetInParent = static_cast<int64_t>(item.start) * 512;
    // A start past the parent's end gives 0, which also keeps the clamp's bounds in order. With a
    // parent of 819200 bytes and start 1000, the room is 307200, so an entry of 400000 bytes is
    // cut to 307200.
    int64_t room = std::max<int64_t>(parent.length - offsetInParent, 0);
    int64_t length = std::clamp<int64_t>(item.length, 0, room);
    IMAGE_INFO info = DetectImage(parent.path, parent.baseOffset + offsetInParent, length);
    if (info.type != IMAGE_FS_ERROR || !info.path.empty())
        info.length = length;
    return info;
}
