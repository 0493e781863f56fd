#pragma once
// The emulator's string table: every text the program shows, by its numeric id,
// in UTF-8.
#include <string>

// The text of the id; an empty string for an unknown id.
const std::string& LoadQxString(int id);

// Ids the core uses itself.
enum : int
{
    IDS_INTERNAL_ERROR = 40024,   // internal emulator error, the machine is stopped
    IDS_ACCESS_VIOLATION = 40025, // the memory-access question (three printf arguments)
    IDS_CANNOT_OPEN_FILE = 40026, // "cannot open file", followed by the quoted path
};
