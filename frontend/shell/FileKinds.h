#pragma once
// The kinds of file the emulator opens by their name alone (a file dropped on
// the window, a plain command-line argument, the desktop's "open with"): the
// extension, in any letter case, tells the kind. The same table gives the
// desktop its file types.
#include <QString>

#include <span>

enum FILE_KIND
{
    FILE_KIND_NONE,    // not one the emulator opens
    FILE_KIND_PROGRAM, // ".bin": loaded by the QX-0010-01's monitor through its tape routine
    FILE_KIND_STATE,   // ".msf": a machine state
    FILE_KIND_TAPE,    // ".tap" (packed) or ".wav": put into the tape and played
    FILE_KIND_SCRIPT,  // ".qxscript": typed into the machine
};

struct FILE_KIND_INFO
{
    FILE_KIND nKind;
    int nExtension; // string id of the extension, with its dot
    // The desktop's type of such files; empty where the desktop has its own
    // (WAV stays the desktop's audio type).
    const char* strMimeType;
    const char* strComment;   // the type's description, English
    const char* strCommentRu; // and Russian
    // The extension is also used by other programs' files: the desktop's own
    // types for it win when both claim a file.
    bool bGeneric;
};

// Every extension the emulator opens, in the order they are compared.
std::span<const FILE_KIND_INFO> FileKinds();
// The kind of the file by its extension (any letter case).
FILE_KIND FileKindOf(const QString& path);
// The extensions of the table, "a, b и c", for messages; bDeclaredOnly: those
// with a type of the emulator's own.
QString FileKindExtensionList(bool bDeclaredOnly = false);
