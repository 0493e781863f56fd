#pragma once
// Turns a detection result into the file-system object, and a logical-disk entry into
// the detection result of the disk it holds.
#include "qxfs/ImageRecords.h"

#include <memory>

class CQXDImage;

// The image object for type codes 1 to 9; null for -1, 0 and unknown codes.
[[nodiscard]] std::unique_ptr<CQXDImage> CreateImage(const IMAGE_INFO& info);

// Detects the logical disk that a catalogue entry of `parent` holds. The disk starts at
// the entry's start block and is cut to the parent's range; the result's length is that
// of the logical disk. The parent image must be closed first (detection takes a shared lock).
IMAGE_INFO DetectLogicalDisk(const IMAGE_INFO& parent, const CATALOGUE_ITEM& item);
