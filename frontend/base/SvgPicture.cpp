/*
 * Renders an SVG over the whole of a square image of the requested side.
 */
#include "base/SvgPicture.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

QImage DrawSvgPicture(QSvgRenderer& renderer, int side)
{
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would show through.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, side, side));
    return picture;
}
