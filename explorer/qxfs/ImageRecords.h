#pragma once
// Records and codes shared by detection, the image classes and their callers.
#include <cstdint>
#include <string>

// File-system type codes (the emulator uses the same values).
enum : int32_t
{
    IMAGE_FS_ERROR = -1, // the file cannot be opened, or a sector detection needs cannot be read
    IMAGE_FS_UNKNOWN = 0,
    IMAGE_FS_ANDOS = 1,
    IMAGE_FS_MKDOS = 2,
    IMAGE_FS_AODOS = 3,
    IMAGE_FS_NORD = 4,
    IMAGE_FS_MIKRODOS = 5,
    IMAGE_FS_CSIDOS3 = 6,
    IMAGE_FS_RT11 = 7,
    IMAGE_FS_NCDOS = 8,
    IMAGE_FS_DXDOS = 9,
};

struct IMAGE_INFO
{
    std::string path; // image file (UTF-8); empty when it could not be opened
    int32_t type = IMAGE_FS_UNKNOWN;
    int64_t length = 0;     // bytes of the disk: the whole file, or a logical disk's length
    int64_t baseOffset = 0; // file offset of the disk's first sector
    int32_t systemFlag = 0; // 1 when the first sector is a boot sector
};

// Attribute bits of a catalogue entry.
enum : int32_t
{
    ITEM_ATTR_PROTECTED = 0x01,
    ITEM_ATTR_HIDDEN = 0x02,
    ITEM_ATTR_DELETED = 0x04,
    ITEM_ATTR_BAD = 0x08,
    ITEM_ATTR_TEMPORARY = 0x10,
    ITEM_ATTR_LOGDISK = 0x20,
    ITEM_ATTR_LINK = 0x40,
    ITEM_ATTR_DIR = 0x80,
};

enum : int32_t
{
    ITEM_KIND_UP = 0,
    ITEM_KIND_DIR = 1,
    ITEM_KIND_LINK = 2,
    ITEM_KIND_LOGDISK = 3,
    ITEM_KIND_FILE = 4,
};

struct CATALOGUE_ITEM
{
    std::string name;        // display name (UTF-8)
    int32_t attributes = 0;  // ITEM_ATTR_* bits
    int32_t kind = 0;        // ITEM_KIND_*
    int32_t parentDir = 0;   // directory that holds the entry; 0 is the root
    int32_t ownDir = 0;      // a directory's own number; 0 otherwise
    int32_t loadAddress = 0; // 16-bit machine address
    int64_t length = 0;      // bytes
    int32_t blocks = 0;      // allocation units (512-byte blocks; clusters in ANDOS)
    int32_t start = 0;       // first block (ANDOS: first cluster; HC-DOS: file number)
    int32_t extra = 0;       // raw value of the optional seventh column
    int32_t selected = 0;    // the browser's mark
};

// Last-error codes of an image object.
enum IMAGE_ERROR : int32_t
{
    IMAGE_ERROR_NONE = 0,
    IMAGE_ERROR_OPEN = 1,        // the image, or a PC file to add, cannot be opened
    IMAGE_ERROR_CREATE = 2,      // a PC file cannot be created
    IMAGE_ERROR_NOT_OPEN = 3,    // the image file is not open
    IMAGE_ERROR_SEEK = 4,        // a position lies outside the disk or the file
    IMAGE_ERROR_READ = 5,        // fewer bytes than requested (or a failed write)
    IMAGE_ERROR_READ_ONLY = 6,   // a change was refused on a read-only image
    IMAGE_ERROR_MKDIR = 7,       // a PC folder cannot be created
    IMAGE_ERROR_NO_BUFFER = 8,   // a file-system buffer is missing
    IMAGE_ERROR_CHAIN_END = 9,   // a file's allocation chain ends before its length
    IMAGE_ERROR_CHAIN_LOOP = 10, // a file's cluster chain comes back to a cluster it has passed
};

// Results of AddFile; none may be dropped.
enum [[nodiscard]] ADD_RESULT : int32_t{
    ADD_RESULT_FAILED = -1, // read/write failure, or the file system cannot add
    ADD_RESULT_OK = 0,
    ADD_RESULT_READ_ONLY = 1,
    ADD_RESULT_CANNOT_OPEN = 2, // the PC file cannot be opened or its header read
    ADD_RESULT_DUPLICATE = 3,
    ADD_RESULT_NO_CLUSTERS = 4,    // allocation units ran out while writing
    ADD_RESULT_CATALOGUE_FULL = 5, // no catalogue entry (or no fitting free area)
    ADD_RESULT_NO_AREA = 6,        // catalogue full or no free area of a fitting size
    ADD_RESULT_NO_SPACE = 7,       // the disk's free space is smaller than the file
    ADD_RESULT_NO_IMAGE = 8,       // the browser has no image
    ADD_RESULT_BAD_CATALOGUE = 9,  // the catalogue does not agree with itself: nothing is changed
};

// What became of one entry of an extraction.
enum EXTRACT_STATUS : int32_t
{
    EXTRACT_WRITTEN = 0, // the whole file
    EXTRACT_CUT = 1,     // as much as the image holds: its data runs past the image's end
    EXTRACT_FAILED = 2,  // nothing written
    EXTRACT_FOLDER = 3,  // a directory, as a folder
};

struct EXTRACT_RECORD
{
    std::string entry;    // the entry's path in the catalogue, "DIR/NAME"
    std::string hostName; // the PC file or folder, relative to the extraction's folder
    int32_t status = EXTRACT_WRITTEN;
    IMAGE_ERROR error = IMAGE_ERROR_NONE; // why it failed
    int hostErrno = 0;                    // the system's reason, for a failure on the PC side
    int64_t length = 0;                   // the entry's length
    int64_t written = 0;                  // bytes of its data written (the header not counted)
    bool renamed = false;                 // the plain name was taken, it got a numbered one
    bool headerDropped = false;           // a header was asked for, the file is too long for one
    bool deleted = false;                 // a deleted entry
    std::string logName;                  // the log its line went to, relative to the folder
    int logErrno = 0;                     // the system's reason when the log line was not written
};

// What a successful add made of a PC file.
struct ADD_OUTCOME
{
    std::string askedName;    // the name the PC file asked for ("NAME.EXT", its header taken off)
    std::string storedName;   // the name the catalogue now holds
    int64_t length = 0;       // bytes of data added
    int64_t storedLength = 0; // the length the catalogue records for them
};
