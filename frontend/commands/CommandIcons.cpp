#include "commands/CommandIcons.h"

#include "base/SvgPicture.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>
#include <memory>
#include <mutex>

namespace
{
QString IconPath(const QString& name)
{
    return QStringLiteral(":/icons/%1.svg").arg(name);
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
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); y++)
    {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); x++)
        {
            const QRgb p = line[x];
            const int grey = 96 + qGray(p) / 2;
            line[x] = qRgba(grey, grey, grey, qAlpha(p) * 45 / 100);
        }
    }
    return image;
}

// Pictures drawn ahead by PrepareCommandIcons, by path and side; each is
// taken out by the first icon that needs it.
class CPreparedPictures
{
public:
    static CPreparedPictures& Instance()
    {
        static CPreparedPictures pictures;
        return pictures;
    }
    void Put(const QString& path, int side, const QImage& picture)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Pictures.insert(Key(path, side), picture);
    }
    QImage Take(const QString& path, int side)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Pictures.take(Key(path, side));
    }

private:
    static QString Key(const QString& path, int side)
    {
        return path + QLatin1Char('@') + QString::number(side);
    }

    std::mutex m_Mutex;
    QHash<QString, QImage> m_Pictures;
};

// The sizes the pictures are made for; a larger request gets the largest.
constexpr int kIconSizes[] = {16, 24, 32, 48};
constexpr int kLargestIconSize = 48;

// A command's picture, drawn when a size and look of it is first shown: a
// window builds a hundred commands, and most of their looks are never seen.
// What is drawn is kept, for this icon and its copies.
class CCommandIconEngine : public QIconEngine
{
public:
    explicit CCommandIconEngine(const QString& path) : m_pShared(std::make_shared<SHARED>())
    {
        m_pShared->strPath = path;
    }

    QIconEngine* clone() const override { return new CCommandIconEngine(*this); }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("QxCommandIcon"); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int size : kIconSizes)
            sizes.append(QSize(size, size));
        return sizes;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min({size.width(), size.height(), kLargestIconSize});
        return side > 0 ? QSize(side, side) : QSize();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize actual = actualSize(size, mode, state);
        if (actual.isEmpty())
            return {};
        const int side = actual.width();
        const quint64 key = (quint64(side) << 8) | (quint64(mode) << 1) | quint64(state == QIcon::On);
        auto it = m_pShared->cache.constFind(key);
        if (it != m_pShared->cache.constEnd())
            return *it;
        const QPixmap made = Make(side, mode, state);
        m_pShared->cache.insert(key, made);
        return made;
    }

    void paint(QPainter* pPainter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = pPainter->device() ? pPainter->device()->devicePixelRatioF() : 1.0;
        pPainter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

private:
    struct SHARED
    {
        QString strPath;
        std::unique_ptr<QSvgRenderer> pRenderer; // made at the first drawing
        QHash<quint64, QPixmap> cache;
    };

    QPixmap Make(int side, QIcon::Mode mode, QIcon::State state)
    {
        QImage picture = CPreparedPictures::Instance().Take(m_pShared->strPath, side);
        if (picture.isNull())
        {
            if (!m_pShared->pRenderer)
                m_pShared->pRenderer = std::make_unique<QSvgRenderer>(m_pShared->strPath);
            if (!m_pShared->pRenderer->isValid())
                return {}; // a broken drawing shows as nothing
            picture = DrawSvgPicture(*m_pShared->pRenderer, side);
        }
        if (state == QIcon::On)
            picture = OnTile(picture);
        if (mode == QIcon::Disabled)
            return QPixmap::fromImage(Greyed(picture));
        QPixmap plain = QPixmap::fromImage(picture);
        if (mode == QIcon::Selected && QApplication::style())
        {
            // As the style marks a selected picture of any icon.
            QStyleOption option;
            option.palette = QApplication::palette();
            return QApplication::style()->generatedIconPixmap(QIcon::Selected, plain, &option);
        }
        return plain;
    }

    std::shared_ptr<SHARED> m_pShared;
};
} // namespace

bool HasCommandIcon(const QString& name)
{
    // The resources' pictures, listed once (from any thread): a window asks
    // for a hundred of them, and each look-up of a resource file is slow.
    static const QSet<QString> kPictures = []
    {
        QSet<QString> pictures;
        for (const QString& file :
             QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")}, QDir::Files))
            pictures.insert(file.chopped(4));
        return pictures;
    }();
    return !name.isEmpty() && kPictures.contains(name);
}

void PrepareCommandIcons(const QStringList& names, int side)
{
    for (const QString& name : names)
    {
        if (!HasCommandIcon(name))
            continue;
        const QString path = IconPath(name);
        QSvgRenderer renderer(path);
        if (renderer.isValid())
            CPreparedPictures::Instance().Put(path, side, DrawSvgPicture(renderer, side));
    }
}

QIcon CommandIcon(const QString& name)
{
    if (!HasCommandIcon(name))
        return {};
    return QIcon(new CCommandIconEngine(IconPath(name)));
}
