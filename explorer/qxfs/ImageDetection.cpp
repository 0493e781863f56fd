/*
 * Names the file system on a disk image by looking for marks in its first sector and, for some
 * kinds, in one more place. DetectImage and DetectImageType open the file and pass it to Classify,
 * which runs the tests in a fixed order and returns at the first that decides. The two differ in
 * locking, in the window set on the file and in the Variant, which controls one RT-11 pattern.
 * GetFileSystemNameId and CanAddFiles then work from the type code alone.
 */
#include "qxfs/ImageDetection.h"

#include "qxfs/ExplorerStrings.h"
#include "qxfs/ImageFile.h"

#include <cstring>

using namespace qxd;

namespace
{
enum class Variant
{
    Explorer,
    Emulator,
};

// Reads a word low byte first: bytes 0x2E 0xA7 give 0xA72E, which is 0123456 in octal. Constants
// here with a leading zero are octal.
uint16_t Word(const uint8_t* p, size_t offset)
{
    return static_cast<uint16_t>(p[offset] | (p[offset + 1] << 8));
}

bool BytesAre(const uint8_t* p, size_t offset, const char* text)
{
    return std::memcmp(p + offset, text, std::strlen(text)) == 0;
}

bool IsRt11Sector(const uint8_t* sector, bool knowsH)
{
    // The question marks are literal characters, not wildcards.
    return FindStringNoCase(sector, 512, 504, "?BOOT-U-", 8) ||
           FindStringNoCase(sector, 512, 502, "?QUBOOT-U-", 10) ||
           (knowsH && FindStringNoCase(sector, 512, 504, "?BOOT-H-", 8));
}

// Steps 4 to 11 on an open file whose window is the disk. Returns the type code.
int32_t Classify(CImageFile& file, Variant variant, int32_t& systemFlag)
{
    uint8_t sector[512];
    systemFlag = 0;
    if (!file.Seek(0) || file.Read(sector, 512) != 512)
        return IMAGE_FS_ERROR;
    // Set before the file system is known, so an image of unknown type can carry the flag too.
    if (Word(sector, 0) == 0240 && Word(sector, 2) != 5)
        systemFlag = 1;

    // This mark settles the matter: the tests inside go from the particular to the general, and
    // MicroDOS is what remains when none of them fits.
    if (Word(sector, 0x100) == 0123456)
    {
        uint16_t w6 = Word(sector, 6);
        if (sector[4] == 0x1A && (w6 == 0x0100 || w6 == 0x0200))
            return IMAGE_FS_AODOS;
        if (BytesAre(sector, 4, " AO-DOS "))
            return IMAGE_FS_AODOS;
        if (BytesAre(sector, 4, "NORD "))
            return IMAGE_FS_NORD;
        if (Word(sector, 0x102) == 051414)
            return IMAGE_FS_MKDOS;
        return IMAGE_FS_MIKRODOS;
    }

    // The emulator's old copy looked for "ANDOS " in the FAT-type field at 0x36, where it
    // never stands; both forms read the OEM name at offset 4.
    bool andosBpb = BytesAre(sector, 4, "ANDOS ") && sector[0x0D] == 4 && Word(sector, 0x11) == 0x70 &&
                    sector[0x15] == 0xF9 && Word(sector, 0x16) == 2;
    if (andosBpb || BytesAre(sector, 0x36, "FAT12   "))
    {
        // Bytes per sector times reserved sectors gives the start of the first FAT: 512 * 1 puts
        // it at byte 512. The 64-bit cast keeps the product of two large words from overflowing
        // int.
        uint64_t fatOffset = static_cast<uint64_t>(Word(sector, 0x0B)) * Word(sector, 0x0E);
        uint8_t fat[2];
        // The FAT must open with the media byte from offset 0x15 followed by 0xFF. A disk that
        // fails this is unknown at once; the later tests are not tried.
        if (fatOffset > static_cast<uint64_t>(file.Length()) || !file.Seek(static_cast<int64_t>(fatOffset)) ||
            file.Read(fat, 2) != 2 || fat[1] != 0xFF || fat[0] != sector[0x15])
            return IMAGE_FS_UNKNOWN;
        if (BytesAre(sector, 4, "ANDOS "))
            return IMAGE_FS_ANDOS;
        if (BytesAre(sector, 4, "DX-DOS"))
            return IMAGE_FS_DXDOS;
        return IMAGE_FS_UNKNOWN;
    }

    if (Word(sector, 2) == 012700 && Word(sector, 4) == 0404 && Word(sector, 6) == 0104012)
        return IMAGE_FS_NCDOS;
    if (IsRt11Sector(sector, variant == Variant::Explorer))
        return IMAGE_FS_RT11;
    // Must stay last, as it overwrites sector with the data at byte 1024. A disk too short to
    // supply those 512 bytes ends as an error, not as unknown.
    int csidos = IsCsidos3Disk(file, sector);
    if (csidos < 0)
        return IMAGE_FS_ERROR;
    return csidos == 1 ? IMAGE_FS_CSIDOS3 : IMAGE_FS_UNKNOWN;
}
} // namespace

namespace qxd
{
// Only ASCII letters are folded; bytes from 0x80 up must match exactly.
bool CompareCharNoCase(uint8_t a, uint8_t b)
{
    if (a >= 'a' && a <= 'z')
        a = static_cast<uint8_t>(a - 0x20);
    if (b >= 'a' && b <= 'z')
        b = static_cast<uint8_t>(b - 0x20);
    return a == b;
}

// window is the number of starting positions tried, so 504 means starts 0 to 503. The check
// against bufferSize keeps a comparison from running past the buffer.
bool FindStringNoCase(const uint8_t* buffer, size_t bufferSize, size_t window, const char* pattern,
                      size_t patternLength)
{
    for (size_t start = 0; start < window; start++)
    {
        if (start + patternLength > bufferSize)
            return false;
        size_t i = 0;
        while (i < patternLength && CompareCharNoCase(buffer[start + i], static_cast<uint8_t>(pattern[i])))
            i++;
        if (i == patternLength)
            return true;
    }
    return false;
}

// sector must hold 512 readable bytes.
bool IsRt11BootSector(const uint8_t* sector)
{
    return IsRt11Sector(sector, true);
}

int IsCsidos3Disk(CImageFile& file, uint8_t* sector)
{
    if (!file.Seek(1024) || file.Read(sector, 512) != 512)
        return -1;
    uint16_t w4 = Word(sector, 8);
    // w4 is the word at offset 8, and the only one of the three allowed two values.
    return Word(sector, 4) == 0123123 && Word(sector, 6) == 0123123 && (w4 == 0123123 || w4 == 0123124) ? 1
                                                                                                        : 0;
}

} // namespace qxd

IMAGE_INFO DetectImage(const std::string& path, int64_t baseOffset, int64_t diskLength)
{
    IMAGE_INFO info;
    CImageFile file;
    if (!file.Open(path, false, ImageLock::Shared))
    {
        info.type = IMAGE_FS_ERROR;
        return info;
    }
    info.path = path;
    info.baseOffset = baseOffset;
    // The length of the whole file, even when the disk is only a part of it.
    info.length = file.FileLength();
    // Also catches an empty file, where offset 0 already equals the length.
    if (baseOffset < 0 || baseOffset >= file.FileLength())
    {
        info.type = IMAGE_FS_ERROR;
        return info;
    }
    // A negative diskLength means up to the end of the file: offset 200000 in a file of 1000000
    // bytes leaves 800000.
    file.SetWindow(baseOffset, diskLength >= 0 ? diskLength : file.FileLength() - baseOffset);
    info.type = Classify(file, Variant::Explorer, info.systemFlag);
    // Classify may have set the flag before a later read failed.
    if (info.type == IMAGE_FS_ERROR)
        info.systemFlag = 0;
    return info;
}

// No window is set here. With Variant::Emulator a sector whose only RT-11 mark is "?BOOT-H-" is
// not taken for RT-11, though DetectImage would take it. pSystemFlag may be null.
int32_t DetectImageType(const std::string& path, int32_t* pSystemFlag)
{
    int32_t systemFlag = 0;
    int32_t type = IMAGE_FS_ERROR;
    CImageFile file;
    if (file.Open(path, false, ImageLock::None))
        type = Classify(file, Variant::Emulator, systemFlag);
    if (type == IMAGE_FS_ERROR)
        systemFlag = 0;
    if (pSystemFlag)
        *pSystemFlag = systemFlag;
    return type;
}

int GetFileSystemNameId(int32_t type)
{
    switch (type)
    {
    case IMAGE_FS_ANDOS:
        return IDS_QXD_FS_ANDOS;
    case IMAGE_FS_MKDOS:
        return IDS_QXD_FS_MKDOS;
    case IMAGE_FS_AODOS:
        return IDS_QXD_FS_AODOS;
    case IMAGE_FS_NORD:
        return IDS_QXD_FS_NORD;
    case IMAGE_FS_MIKRODOS:
        return IDS_QXD_FS_MIKRODOS;
    case IMAGE_FS_CSIDOS3:
        return IDS_QXD_FS_CSIDOS3;
    case IMAGE_FS_RT11:
        return IDS_QXD_FS_RT11;
    case IMAGE_FS_NCDOS:
        return IDS_QXD_FS_NCDOS;
    case IMAGE_FS_DXDOS:
        return IDS_QXD_FS_DXDOS;
    case IMAGE_FS_ERROR:
        return IDS_QXD_FS_ERROR;
    default:
        return IDS_QXD_FS_UNKNOWN;
    }
}

// MicroDOS, RT-11, NCDOS, unknown and error types are refused, as is a new type code until it is
// listed here.
bool CanAddFiles(int32_t type)
{
    switch (type)
    {
    case IMAGE_FS_ANDOS:
    case IMAGE_FS_MKDOS:
    case IMAGE_FS_AODOS:
    case IMAGE_FS_NORD:
    case IMAGE_FS_CSIDOS3:
    case IMAGE_FS_DXDOS:
        return true;
    default:
        return false;
    }
}
