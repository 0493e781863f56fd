#pragma once
// Recognition of a disk's file system from its first sectors. Both programs use it:
// the explorer through DetectImage, the emulator's disk-image manager through
// DetectImageType. Nothing here keeps a file open between calls.
#include "qxfs/ImageRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CImageFile;

// The file system of the disk that starts at baseOffset. With diskLength >= 0 detection
// reads nothing past baseOffset + diskLength (a logical disk inside its parent).
// The file is opened for reading with a shared lock, so it fails while someone holds
// the image open for writing.
IMAGE_INFO DetectImage(const std::string& path, int64_t baseOffset, int64_t diskLength = -1);

// The emulator's form: the whole file, no lock taken (the emulator may have the image
// mounted), and the older RT-11 test that knows only the two "U" boot strings.
// Writes the system flag (0 on failure) when pSystemFlag is not null.
int32_t DetectImageType(const std::string& path, int32_t* pSystemFlag);

namespace qxd
{
// ASCII letters a-z fold to upper case; every other byte compares unchanged.
bool CompareCharNoCase(uint8_t a, uint8_t b);
// The pattern at a start position 0 .. window-1 of the buffer; never reads past bufferSize.
bool FindStringNoCase(const uint8_t* buffer, size_t bufferSize, size_t window, const char* pattern,
                      size_t patternLength);
// "?BOOT-U-", "?QUBOOT-U-" or "?BOOT-H-" in a 512-byte sector.
bool IsRt11BootSector(const uint8_t* sector);
// Reads the disk's third sector into `sector`: 1 for the CSIDOS3 markers, 0 without them,
// -1 when the sector cannot be read in full.
int IsCsidos3Disk(CImageFile& file, uint8_t* sector);
} // namespace qxd

// The explorer's string id for a type code's display name.
int GetFileSystemNameId(int32_t type);
// True for the file systems the explorer can add files to.
bool CanAddFiles(int32_t type);
