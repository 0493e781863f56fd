/*
 * Scales a frame and saves it as a numbered PNG. Save encodes the picture in memory, makes the
 * folder, then tries names from the counter on until one can be created. The caller keeps the
 * counter between calls: with files 4 and 5 present, a counter of 4 saves number 6 and is left at
 * 7.
 */
#include "print/ScreenshotFile.h"

#include "base/StatusText.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>

#include <limits>

QImage CScreenshotFile::Scale(const QImage& frame)
{
    // Dots stay sharp, as the screen window shows them.
    return frame.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

QString CScreenshotFile::FileName(int32_t number)
{
    return QString("screenshot_%1.png").arg(number);
}

CScreenshotFile::RESULT CScreenshotFile::Save(const QImage& picture, const QString& folder, int32_t& number)
{
    RESULT result;
    const QDir dir(folder);
    // Stays at the largest number, since going past it would overflow a signed integer.
    auto step = [&number]
    {
        if (number < std::numeric_limits<int32_t>::max())
            number++;
    };
    // Encoded before a file is created, so a failed encoding leaves no empty file behind.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "PNG"))
        {
            result.strPath = dir.absoluteFilePath(FileName(number));
            result.strError = QString::fromUtf8("не удалось составить картинку");
            step();
            return result;
        }
    }
    if (!QDir().mkpath(dir.absolutePath()))
    {
        result.strPath = dir.absoluteFilePath(FileName(number));
        result.strError = QString::fromUtf8("не удалось создать папку");
        step();
        return result;
    }
    // Every name that is taken is stepped over; a folder holding the largest
    // number ends the search.
    while (true)
    {
        result.strPath = dir.absoluteFilePath(FileName(number));
        const bool last = number == std::numeric_limits<int32_t>::max();
        QFile file(result.strPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        {
            // The number is used up even if the write then fails; strPath already holds the name.
            step();
            result.bSaved = file.write(png) == png.size() && file.flush();
            file.close();
            // Closing can still report a write error, so the result is settled only after it.
            result.bSaved = result.bSaved && file.error() == QFileDevice::NoError;
            if (!result.bSaved)
            {
                result.strError = file.errorString();
                // A partly written picture is not left under a screenshot's name.
                file.remove();
            }
            return result;
        }
        // The open failed though no such file exists, so the name was not the obstacle and a
        // higher number would not help.
        if (last || !QFile::exists(result.strPath))
        {
            result.strError = file.errorString();
            step();
            return result;
        }
        number++;
    }
}

QString CScreenshotFile::SavedMessage(const QString& path, const QFontMetrics& metrics, int width)
{
    return FitPathMessage(SavedWords(), QDir::toNativeSeparators(path), metrics, width);
}

QString CScreenshotFile::SavedWords()
{
    return QString::fromUtf8("Снимок экрана сохранён: %1");
}
