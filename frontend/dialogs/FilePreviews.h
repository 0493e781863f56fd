#pragma once
// What the load dialogs show of the file under the cursor, read only through
// the checked readers of the state container and the tape (never a walk of
// the file by hand): the stored picture of a machine-state file, and the kind
// of a tape file with the header of its first program.
#include <QImage>
#include <QString>

#include <cstdint>

// The picture a state file keeps of its screen (200 x 200, top line first);
// a null image for a file without one (missing, not a state file, damaged, a
// picture block of the wrong size).
QImage ReadStatePreview(const QString& path);

struct TAPE_FILE_INFO
{
    enum KIND
    {
        UNKNOWN,
        WAVE,
        PACKED, // a packed tape file (".tap")
    };
    KIND nKind = UNKNOWN;
    bool bHasRecord = false; // a program header was found
    QString strName;         // the header's name, in the machine's characters
    uint16_t nAddress = 0;
    uint16_t nLength = 0;
    int64_t nMilliseconds = 0; // the tape's playing time
};

// Loads the tape file into a tape of its own and decodes its first header. May
// take a while for a long WAV file: not for the UI thread.
TAPE_FILE_INFO ReadTapeInfo(const QString& path);
// The kind as the dialog names it: "WAVE", "MSF TAPE" or "UNKNOWN".
QString TapeKindText(TAPE_FILE_INFO::KIND kind);
