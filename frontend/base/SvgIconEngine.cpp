/*
 * Turns one SVG file into square pixmaps on demand and keeps each by its side in pixels, in a
 * state that the engine's clones share. Painting goes through pixmap(), which settles the side,
 * looks in the cache and only then reads the file. Mode and state do not change the picture.
 */
#include "base/SvgIconEngine.h"

#include "base/SvgPicture.h"

#include <QFile>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

CSvgIconEngine::CSvgIconEngine(const QString& path, QList<int> sides) : m_pShared(std::make_shared<SHARED>())
{
    m_pShared->strPath = path;
    std::sort(sides.begin(), sides.end());
    m_pShared->sides = std::move(sides);
}

QIconEngine* CSvgIconEngine::clone() const
{
    // The copy takes over the shared pointer, so a picture drawn through either engine serves
    // both.
    return new CSvgIconEngine(*this);
}

QString CSvgIconEngine::key() const
{
    return QStringLiteral("QxSvgIcon");
}

bool CSvgIconEngine::isNull()
{
    return m_pShared->sides.isEmpty() || !QFile::exists(m_pShared->strPath);
}

QList<QSize> CSvgIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    QList<QSize> sizes;
    for (int side : m_pShared->sides)
        sizes.append(QSize(side, side));
    return sizes;
}

QSize CSvgIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    // The shorter side counts: a request of 40 by 24 gives 24 by 24, even if 24 is not among the
    // offered sides.
    const int side = std::min(size.width(), size.height());
    return side > 0 ? QSize(side, side) : QSize();
}

QPixmap CSvgIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    const QSize actual = actualSize(size, mode, state);
    if (actual.isEmpty())
        return {};
    const int side = actual.width();
    SHARED& shared = *m_pShared;
    if (auto it = shared.drawn.find(side); it != shared.drawn.end())
        return it->second;
    if (!shared.pRenderer)
        shared.pRenderer = std::make_unique<QSvgRenderer>(shared.strPath);
    // The failed renderer is kept, so a broken file is not read again at each request.
    if (!shared.pRenderer->isValid())
        return {};
    const QPixmap drawn = QPixmap::fromImage(DrawSvgPicture(*shared.pRenderer, side));
    shared.drawn.emplace(side, drawn);
    return drawn;
}

void CSvgIconEngine::paint(QPainter* pPainter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    // Drawn at the device's pixels, as the command icons are.
    const qreal ratio = pPainter->device() ? pPainter->device()->devicePixelRatioF() : 1.0;
    const QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
    if (!drawn.isNull())
        pPainter->drawPixmap(rect, drawn);
}
