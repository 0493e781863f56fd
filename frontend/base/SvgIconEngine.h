#pragma once
// An icon drawn from an SVG file at the sizes it offers, each when it is first
// asked for (DrawSvgPicture): making the icon reads nothing, and no icon
// plugin of the toolkit's is loaded for it.
#include <QIconEngine>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <map>
#include <memory>

class QSvgRenderer;

class CSvgIconEngine : public QIconEngine
{
public:
    CSvgIconEngine(const QString& path, QList<int> sides);

    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void paint(QPainter* pPainter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;

private:
    // Shared by the icon's copies: drawn once for all of them.
    struct SHARED
    {
        QString strPath;
        QList<int> sides;
        std::map<int, QPixmap> drawn;
        // Read when the first picture is drawn.
        std::unique_ptr<QSvgRenderer> pRenderer;
    };
    std::shared_ptr<SHARED> m_pShared;
};
