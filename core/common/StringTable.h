#pragma once
// The emulator's string table: every text the program shows, by its numeric id,
// in UTF-8. The settings file's section and key names are texts of this table too.
#include <span>
#include <string>

// The text of the id; an empty string for an unknown id. The reference stays
// valid for the whole run, static destruction included.
const std::string& LoadQxString(int id);
// The text of the id with its first "%s" replaced by the argument.
std::string FormatQxString(int id, const std::string& argument);

// One text of a string table, as the table is written.
struct QX_STRING_ENTRY
{
    int nId;
    const char* pszText;
};

// Every entry of the core's table in the order it is written, so that an id
// given twice (of which a lookup would find only one) can be caught.
std::span<const QX_STRING_ENTRY> QxStringEntries();

// Ids the core uses itself.
enum : int
{
    IDS_MSF_OLD_VERSION = 40022,  // a state file of an older version
    IDS_MSF_BAD_FORMAT = 40023,   // a state file that cannot be loaded
    IDS_INTERNAL_ERROR = 40024,   // internal emulator error, the machine is stopped
    IDS_ACCESS_VIOLATION = 40025, // the memory-access question (three printf arguments)
    IDS_CANNOT_OPEN_FILE = 40026, // "cannot open file", followed by the quoted path
    IDS_INI_FILE_NAME = 40076,    // "qx.ini"
    IDS_ROM_MISSING = 40169,      // "ROM module missing", followed by " '", the path and "'"
    IDS_ROM_CHECK_HEAD = 40406,   // the ROM check's opening line (%s: the model)
    IDS_ROM_CHECK_FOLDER = 40407, // the folder the images go in (%s: the folder)
    IDS_ROM_CHECK_END = 40408,    // why the program does not start
    IDS_ROM_SWITCH_HEAD = 40420,  // a configuration switch refused for missing ROM images (%s: the model)
    IDS_ROM_SWITCH_END = 40421,   // the running machine goes on
    IDS_ROM_SWITCH_STATE = 40425, // before 40420 for a state file (%s: the quoted path)
    IDS_MSF_DRIVES_OUT_OF_FILE = 40422, // 40409 naming the state file (%s: the quoted path)
    IDS_WAVE_NOT_LOADED = 40400,        // a WAV form the tape does not read (%s: one of the next five)
    IDS_WAVE_FLOAT = 40401,             // floating-point samples (%u bits)
    IDS_WAVE_BITS = 40402,              // PCM of another sample size (%u bits)
    IDS_WAVE_RATE = 40403,              // a sample rate outside the range (%u Hz)
    IDS_WAVE_TAG = 40404,               // another encoding (%04X: the format tag)
    IDS_WAVE_SUBFORMAT = 40405,         // the extensible header with another subformat
    IDS_MSF_DRIVES_OUT = 40409,     // state-file drives named outside the image folder (their list follows)
    IDS_ROM_NO_FILE_NAME = 40410,   // a ROM entry without a file name (%s: the entry's key)
    IDS_ROM_TOO_LONG = 40411,       // a ROM image longer than its room (%s: bytes), then " '", the path, "'"
    IDS_ROM_READ_ERROR = 40412,     // a ROM image that does not read to its end, then " '", the path, "'"
    IDS_SETTINGS_NOT_SAVED = 40414, // settings not written (%s: the quoted path); the reasons follow
    IDS_SETTINGS_LOST = 40415,      // the file was not written: the session's changes are lost
    IDS_HDD_NOT_ATTACHED = 40416,   // hard-disk images that could not be attached (their list follows)
    IDS_SETTING_NOT_STORED = 40417, // a value the text file cannot hold (%s: its key)
    IDS_SETTINGS_NOT_READ = 40418,  // the settings file is there but unreadable (%s: the quoted path)
    IDS_SETTINGS_DEFAULTS = 40419,  // what that means for the user
    IDS_FDD_LATER_FAILURES = 40423, // after a floppy track loss: later ones of the image are not shown
    IDS_FDD_NOT_REMOUNTED = 40424,  // images that did not open again after the disk routine (list follows)

    // Sections of the settings file.
    IDS_SECTION_DIRECTORIES = 40064,
    IDS_SECTION_DRIVES = 40069,
    IDS_SECTION_OPTIONS = 40084,
    IDS_SECTION_ROM_MODULES = 40089,
    IDS_SECTION_PARAMETERS = 40163,

    // Keys of "Parameters".
    IDS_KEY_QX_MODEL = 40053,
    IDS_KEY_CPU_FREQUENCY = 40059,
    IDS_KEY_CPU_START_ADDRESS = 40060,
    IDS_KEY_CPU_SPEED = 40061,
    IDS_KEY_REGISTERS_DUMP_INTERVAL = 40150,
    IDS_KEY_SCREENSHOT_NUMBER = 40152,
    IDS_KEY_SOUND_VOLUME = 40164,
    // Read only when the user has written it: a fresh file does not have it.
    IDS_KEY_SOUND_DELAY = 40413,

    // The hard disks' keys of "Drives".
    IDS_KEY_HDD0 = 40148,
    IDS_KEY_HDD1 = 40149,

    // The last key of "Directories"; the folder keys are in the settings tables.
    IDS_KEY_USE_SAVES_DIRECTORY = 40091,
};
