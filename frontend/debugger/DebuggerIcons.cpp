/*
 * Renders an SVG resource into a transparent pixmap and caches it by picture, size and pixel
 * ratio, so that later paints just look it up.
 */
#include "debugger/DebuggerIcons.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

// Outside any namespace, as the resource initialiser must be.
static void InitDebuggerResources()
{
    Q_INIT_RESOURCE(debugger);
}

QPixmap DebuggerIcon(DEBUGGER_ICON icon, int size, qreal devicePixelRatio)
{
    static QHash<QString, QPixmap> cache;
    static bool initialised = false;
    if (!initialised)
    {
        InitDebuggerResources();
        initialised = true;
    }
    const QString file = icon == ICON_BREAKPOINT ? ":/debugger/breakpoint.svg" : ":/debugger/current.svg";
    const QString key = QString("%1@%2x%3").arg(file).arg(size).arg(devicePixelRatio);
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(file);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    painter.end();
    // Set after painting: the picture is drawn in device pixels, 24 for size 16 at ratio 1.5, and
    // a ratio set earlier would make the painter scale them again.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pixmap);
    return pixmap;
}
