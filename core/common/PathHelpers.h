#pragma once
// Path splitting used all over the emulator, and the program's own folder.
// Paths use "/" inside the program; a "\" that stored settings or scripts bring
// is taken as a separator too. A part taken from a path is trimmed of blanks.
#include <string>
#include <string_view>

// "\" becomes "/".
std::string NormalizeSeparators(std::string_view path);

// A non-empty path loses all trailing separators and gets exactly one "/"; an
// empty path stays empty. Separators inside become "/".
void EnsureTrailingBackslash(std::string& path);

// Folder of the path, ending in "/" (empty when the path names no folder).
std::string GetFileDir(std::string_view path);
// File name without the extension.
std::string GetFileBaseName(std::string_view path);
// File name with the extension.
std::string GetFileName(std::string_view path);
// Extension with its dot (empty when there is none).
std::string GetFileExt(std::string_view path);

// folder + name as one folder ending in "/": separators made "/", runs of them
// made one. The name is always taken below the folder.
std::string JoinFolder(std::string_view folder, std::string_view name);

// The program's folder, ending in "/": the one set last, else the folder of the
// running executable. The front end may set it; tests set a temporary folder.
void SetProgramFolder(const std::string& folder);
std::string GetProgramFolder();
