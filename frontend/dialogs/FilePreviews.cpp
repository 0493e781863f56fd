/*
 * Reads what a file chooser can show of a file: the picture in a saved state, or a tape's kind,
 * duration and first record found. Failure is told by the result, a null image or a TAPE_FILE_INFO
 * returned as it was made.
 */
#include "dialogs/FilePreviews.h"

#include "state/MSFManager.h"
#include "tape/Tape.h"
#include "text/MachineCharset.h"

#include <vector>

QImage ReadStatePreview(const QString& path)
{
    CMSFManager msf;
    // The index refuses blocks that do not tile the file, and the reader a
    // picture block that is not exactly one picture.
    if (!msf.OpenFile(true, path.toStdString()) || msf.GetMagic() != MSF_MAGIC)
        return {};
    std::vector<uint32_t> pixels(size_t{MSF_PREVIEW_WIDTH} * MSF_PREVIEW_HEIGHT);
    if (!msf.SerializeBlockPreview(pixels.data()))
        return {};
    QImage image(MSF_PREVIEW_WIDTH, MSF_PREVIEW_HEIGHT, QImage::Format_RGB32);
    // Rows are stored bottom line first, as the screen keeps them.
    for (int y = 0; y < MSF_PREVIEW_HEIGHT; y++)
    {
        // Row y = 0 goes to the image's last line. The top byte is filled because Format_RGB32
        // expects 0xFF there.
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(MSF_PREVIEW_HEIGHT - 1 - y));
        for (int x = 0; x < MSF_PREVIEW_WIDTH; x++)
            line[x] = pixels[size_t(y) * MSF_PREVIEW_WIDTH + x] | 0xFF000000u;
    }
    return image;
}

TAPE_FILE_INFO ReadTapeInfo(const QString& path)
{
    TAPE_FILE_INFO info;
    CTape tape;
    const std::string file = path.toStdString();
    // The loaders are tried in turn, so the one that accepts the file decides its kind, not the
    // file's name.
    if (tape.LoadWaveFile(file))
        info.nKind = TAPE_FILE_INFO::WAVE;
    else if (tape.LoadTapFile(file))
        info.nKind = TAPE_FILE_INFO::PACKED;
    else
        return info;
    // Widened before multiplying: a 32-bit product would overflow past 2,147,483 samples.
    info.nMilliseconds = int64_t{tape.GetSampleCount()} * 1000 / CTape::kSampleRate;
    TAPE_RECORD_INFO record = {};
    tape.SetSignalPosition(0);
    // A tape without a record still returns its kind and duration.
    if (tape.FindRecord(record, true))
    {
        info.bHasRecord = true;
        info.strName = QString::fromStdString(MachineNameToString(record.name, sizeof(record.name)));
        info.nAddress = record.nAddress;
        info.nLength = record.nLength;
    }
    return info;
}

QString TapeKindText(TAPE_FILE_INFO::KIND kind)
{
    switch (kind)
    {
    case TAPE_FILE_INFO::WAVE:
        return QStringLiteral("WAVE");
    case TAPE_FILE_INFO::PACKED:
        return QStringLiteral("MSF TAPE");
    default:
        return QStringLiteral("UNKNOWN");
    }
}
