#pragma once
// The catalogue record that MicroDOS, MKDOS, AO-DOS and NORD share: 24 bytes each,
// from byte 0x140 of the disk's first sector.
#include "qxfs/ImageRecords.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mikrodos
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

// What a reader takes of a catalogue: the records that become entries (by index), the
// records read (an end record included), whether all it needed were there.
struct LISTING
{
    std::vector<int> items;
    int read = 0;
    int end = 0; // the index after the last record taken: where a new last record goes
    bool complete = true;
};

// The blocks a live record's data is read from: its blocks, or more where its length
// says so (a reader takes the length from the start block on).
int64_t Extent(const uint8_t* rec);

// How AO-DOS and NORD add a record into a free area of their catalogue.
struct ADD_RULES
{
    bool aodos = false;        // deleted: byte 1 bit 7 (else status bit 7); four zero bytes end the catalogue
    bool version3 = false;     // NORD 3: the count leaves out deleted records
    int64_t firstBlock = 0;    // blocks below belong to the system
    int64_t writtenBlocks = 0; // the add rewrites the catalogue in the blocks below this
    int64_t diskBlocks = 0;    // the disk ends here
    int maxRecords = 200;      // records the reader can list
    int endIndex = -1;         // where the reader's listing ends (the index after its last record)
};

struct ADD_PLAN
{
    ADD_RESULT result = ADD_RESULT_OK; // ADD_RESULT_OK when the add can go on
    int hole = -1;                     // the free area taken (with append: the new record's place)
    int end = -1;                      // with a split: the records hole .. end-1 move one place on
    bool split = false;
    bool append = false;     // no free area fits: the record goes after the last one, into the
    int64_t appendStart = 0; // free space behind the last file, from this block
};

constexpr int kMaxFamilyRecords = 200;

// Checks the duplicate name and finds the free area, before any data is written: a free
// area record that fits, else the space behind the last file. `records` points at record 0
// of a catalogue with room for 200 records.
ADD_PLAN PlanAdd(const uint8_t* records, int count, const uint8_t* newRecord, const ADD_RULES& rules);
// Puts the new record (its start already set) into the catalogue; `header` is the first
// sector with the count at 0x18 and the first free block at 0x1A.
void ApplyAdd(uint8_t* records, uint8_t* header, const uint8_t* newRecord, const ADD_RULES& rules,
              const ADD_PLAN& plan);
// True when the live records a reader lists after a change (`after`, indexes into
// afterRecords) are those it listed before plus the new record, byte for byte.
bool ListingGainsOne(const uint8_t* beforeRecords, const std::vector<int>& before,
                     const uint8_t* afterRecords, const std::vector<int>& after, const uint8_t* newRecord,
                     const std::function<bool(const uint8_t*)>& live);
} // namespace mikrodos
