#pragma once
// Screenshots: the frame scaled to 768 x 576 and saved as "screenshot_N.png" in
// the screenshots folder, N the first number from the counter on whose file
// does not exist yet. The file is created only when no file of that name is
// there, so an earlier screenshot is never overwritten, also by another
// program writing into the folder at the same moment.
#include <QImage>
#include <QString>

class QFontMetrics;

#include <cstdint>

class CScreenshotFile
{
public:
    static constexpr int kWidth = 768;
    static constexpr int kHeight = 576;

    struct RESULT
    {
        bool bSaved = false;
        QString strPath;  // the file written, or the last one tried
        QString strError; // why not, when not saved
    };

    // The frame as the screenshot shows it.
    static QImage Scale(const QImage& frame);
    static QString FileName(int32_t number);
    // Saves the picture (already scaled) into the folder, made when missing.
    // number: the counter; it is left one past the number used, or tried
    // when nothing could be saved.
    [[nodiscard]] static RESULT Save(const QImage& picture, const QString& folder, int32_t& number);
    // The status-bar line for a saved file in at most width pixels: the whole
    // path when it fits, else as much of the folder as fits, then of the
    // file's name; the words are never cut.
    static QString SavedMessage(const QString& path, const QFontMetrics& metrics, int width);
    // Its words, "%1" where the path goes.
    static QString SavedWords();
};
