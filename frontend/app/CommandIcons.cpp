/*
 * Turns an SVG from the Qt resources into a QIcon with its own pictures for the plain, checked and
 * disabled looks. CommandIcon draws the SVG afresh at four sizes, so small icons are not shrunk
 * from large ones, and derives the checked and grey pictures from that drawing. A name without a
 * readable SVG gives a null QIcon.
 */
#include "app/CommandIcons.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace
{
QString IconPath(const QString& name)
{
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

QImage Render(QSvgRenderer& renderer, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before anything is blended onto it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return image;
}

// Checked: the picture on a lit, rounded tile with a frame, which reads as
// "on" in a menu and on a flat toolbar button alike.
QImage OnTile(const QImage& picture)
{
    const int size = picture.width();
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame scales with the icon: at 32 dots the pen is 2 wide and the picture shrinks to 26
    // by 26 inside an inset of 3. The rectangle is pulled in by half a pen width, otherwise the
    // outer half of the stroke would be cut off.
    const qreal edge = size / 16.0;
    painter.setPen(QPen(QColor(0x2A, 0x6D, 0xB8), edge));
    painter.setBrush(QColor(0xBF, 0xDB, 0xF7));
    painter.drawRoundedRect(QRectF(edge / 2, edge / 2, size - edge, size - edge), 3 * edge, 3 * edge);
    const int inset = qRound(edge * 1.5);
    painter.drawImage(QRect(inset, inset, size - 2 * inset, size - 2 * inset), picture);
    return image;
}

// Disabled: grey, and faint, whatever the style makes of it.
QImage Greyed(const QImage& picture)
{
    // Plain ARGB32 keeps colour apart from alpha, so the loop can lower alpha without rescaling
    // the colours.
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); y++)
    {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); x++)
        {
            const QRgb p = line[x];
            // Black becomes 96 and white 223, and opaque alpha 255 drops to 114; transparent dots
            // stay transparent.
            const int grey = 96 + qGray(p) / 2;
            line[x] = qRgba(grey, grey, grey, qAlpha(p) * 45 / 100);
        }
    }
    return image;
}
} // namespace

bool HasCommandIcon(const QString& name)
{
    return !name.isEmpty() && QFile::exists(IconPath(name));
}

QIcon CommandIcon(const QString& name)
{
    if (!HasCommandIcon(name))
        return {};
    QSvgRenderer renderer(IconPath(name));
    if (!renderer.isValid())
        return {};
    QIcon icon;
    for (int size : {16, 24, 32, 48})
    {
        const QImage picture = Render(renderer, size);
        const QImage on = OnTile(picture);
        icon.addPixmap(QPixmap::fromImage(picture), QIcon::Normal, QIcon::Off);
        icon.addPixmap(QPixmap::fromImage(picture), QIcon::Active, QIcon::Off);
        icon.addPixmap(QPixmap::fromImage(on), QIcon::Normal, QIcon::On);
        icon.addPixmap(QPixmap::fromImage(on), QIcon::Active, QIcon::On);
        icon.addPixmap(QPixmap::fromImage(Greyed(picture)), QIcon::Disabled, QIcon::Off);
        icon.addPixmap(QPixmap::fromImage(Greyed(on)), QIcon::Disabled, QIcon::On);
    }
    return icon;
}
