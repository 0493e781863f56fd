#pragma once
// The catalogue record that MicroDOS, MKDOS, AO-DOS and NORD share: 24 bytes each,
// from byte 0x140 of the disk's first sector.
#include <cstddef>
#include <cstdint>
#include <string>

namespace microdos
{
constexpr size_t kRecordSize = 24;
constexpr size_t kCatalogueOffset = 0x140;
constexpr size_t kNameOffset = 2;
constexpr size_t kNameSize = 14;

inline uint16_t Word(const uint8_t* p, size_t offset)
{
    return static_cast<uint16_t>(p[offset] | (p[offset + 1] << 8));
}
inline void PutWord(uint8_t* p, size_t offset, uint32_t value)
{
    p[offset] = static_cast<uint8_t>(value);
    p[offset + 1] = static_cast<uint8_t>(value >> 8);
}

inline uint16_t Start(const uint8_t* rec)
{
    return Word(rec, 16);
}
inline uint16_t Blocks(const uint8_t* rec)
{
    return Word(rec, 18);
}
inline uint16_t Address(const uint8_t* rec)
{
    return Word(rec, 20);
}
inline uint16_t LengthWord(const uint8_t* rec)
{
    return Word(rec, 22);
}

// The family's name rule: converted, stripped, and blanks before the extension's dot removed.
std::string FileName(const uint8_t* rec);
// A directory's name: the 13 bytes after the 0x7F marker.
std::string DirectoryName(const uint8_t* rec);
// A nameless bad record is shown as BAD (the record is changed in memory only).
void NameBadRecord(uint8_t* rec);

// (blocks / 128) x 65536 + the length word. The formula overshoots by 65536 for files
// whose length mod 65536 lies above 65024; the block count tells when.
int64_t FileLength(const uint8_t* rec);

// The 14 name bytes of two records are equal up to the first 0 byte.
bool NamesEqual(const uint8_t* a, const uint8_t* b);
} // namespace microdos
