/*
 * Scales an emulator frame and saves it as a numbered PNG without overwriting an existing file.
 * Save encodes the picture in memory first, so a failed encoding touches neither the disk nor the
 * counter. The caller keeps the counter, passed by reference, and hands it in again for the next
 * picture.
 */
#include "app/ScreenshotFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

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
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "PNG"))
        {
            result.strError = QString::fromUtf8("не удалось составить картинку");
            return result;
        }
    }
    QDir dir(folder);
    if (!QDir().mkpath(dir.absolutePath()))
    {
        result.strPath = dir.absoluteFilePath(FileName(number));
        result.strError =
            QString::fromUtf8("не удалось создать папку %1").arg(QDir::toNativeSeparators(folder));
        return result;
    }
    // The counter steps over every name that is taken; a folder full of
    // screenshots up to the largest number ends the search.
    while (true)
    {
        result.strPath = dir.absoluteFilePath(FileName(number));
        const bool last = number == std::numeric_limits<int32_t>::max();
        QFile file(result.strPath);
        // NewOnly makes the check for a free name and the creation one step. With number 7 and
        // files 7 and 8 present, the picture goes to 9 and the counter ends at 10.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        {
            if (!last)
                number++;
            if (file.write(png) == png.size() && file.flush())
            {
                file.close();
                if (file.error() == QFileDevice::NoError)
                {
                    result.bSaved = true;
                    return result;
                }
            }
            // The error text is read before remove(), which may reset it; the partly written file
            // is then deleted.
            result.strError = file.errorString();
            file.remove();
            return result;
        }
        // If no file of that name exists, the open failed for another reason, such as a folder
        // without write permission, and trying further numbers would not help.
        if (!QFile::exists(result.strPath) || last)
        {
            result.strError = file.errorString();
            if (!last)
                number++;
            return result;
        }
        number++;
    }
}
