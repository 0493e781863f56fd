#pragma once
// The explorer's file systems under fuzzing: one target per file system (and
// one for detection) runs the same steps on its own seeds.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qxfuzz
{
// Opens the bytes as an image of the type (IMAGE_FS_UNKNOWN: as detection
// finds it), lists every directory and logical disk, extracts every entry
// with and without the program header, reads each as text and as data, adds a
// file, deletes one, and lists again.
void FuzzExplorerImage(const uint8_t* data, size_t size, int32_t type);
// Images of the type made as the explorer writes them: a formatted disk with
// files added (or, where the explorer cannot add, with entries), cut after
// the last byte in use.
std::vector<std::vector<uint8_t>> ExplorerSeeds(int32_t type);
} // namespace qxfuzz
