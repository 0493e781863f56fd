/*
 * Makes toolbar buttons from command strings and SVG pictures. AddButton only stores the picture's
 * name on the action; LoadImageLists renders it later, so it has to run after the buttons are
 * added. MakeIcon renders a picture once and derives the hover and disabled looks from that image
 * pixel by pixel.
 */
#include "app/DlgToolBar.h"

#include "qxfs/ExplorerStrings.h"

#include <QAction>
#include <QPainter>
#include <QSvgRenderer>

CDlgToolBar::CDlgToolBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName("ToolBar");
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(kButtonSize, kButtonSize));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setContextMenuPolicy(Qt::PreventContextMenu);
}

QString CDlgToolBar::ToolTipText(const std::string& commandString)
{
    QString text = QString::fromStdString(commandString);
    // Only the text before the first line break is kept, and at most 79 characters of it.
    int newLine = text.indexOf('\n');
    if (newLine >= 0)
        text.truncate(newLine);
    return text.left(79);
}

QAction* CDlgToolBar::AddButton(int id, const QString& picture)
{
    QAction* pAction = addAction(ToolTipText(LoadQxdString(id)));
    pAction->setObjectName(QString("c%1").arg(id));
    pAction->setData(id);
    pAction->setProperty("picture", picture);
    pAction->setToolTip(ToolTipText(LoadQxdString(id)));
    return pAction;
}

bool CDlgToolBar::LoadImageLists()
{
    bool all = true;
    for (QAction* pAction : actions())
    {
        const QString picture = pAction->property("picture").toString();
        // An action without a picture, such as a separator, does not count as a failure.
        if (picture.isEmpty())
            continue;
        bool ok = false;
        QIcon icon = MakeIcon(picture, &ok);
        if (!ok)
        {
            // A picture that fails leaves its button as it was, and the rest still load.
            all = false;
            continue;
        }
        pAction->setIcon(icon);
    }
    return all;
}

QImage CDlgToolBar::RenderPicture(const QString& picture, int size)
{
    QSvgRenderer renderer(picture);
    if (!renderer.isValid())
        return QImage();
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before the picture is drawn over it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return image;
}

QImage CDlgToolBar::HotImage(const QImage& normal)
{
    // Under the mouse the picture lights up: brighter colours over a soft glow.
    QImage hot(normal.size(), QImage::Format_ARGB32_Premultiplied);
    hot.fill(Qt::transparent);
    QPainter painter(&hot);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(hot.width() / 2.0, hot.height() / 2.0), hot.width() / 2.0);
    glow.setColorAt(0, QColor(255, 236, 140, 170));
    glow.setColorAt(1, QColor(255, 236, 140, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(hot.rect());
    // Leaves the premultiplied format so that colours can be raised without regard to alpha;
    // premultiplied channels must not exceed it.
    QImage lit = normal.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < lit.height(); y++)
    {
        QRgb* line = reinterpret_cast<QRgb*>(lit.scanLine(y));
        for (int x = 0; x < lit.width(); x++)
        {
            const QRgb p = line[x];
            // Moves a channel a quarter of the way to 255: 100 becomes 138, and 255 stays.
            auto up = [](int c) { return std::min(255, c + (255 - c) / 4); };
            line[x] = qRgba(up(qRed(p)), up(qGreen(p)), up(qBlue(p)), qAlpha(p));
        }
    }
    painter.drawImage(0, 0, lit);
    return hot;
}

QImage CDlgToolBar::DisabledImage(const QImage& normal)
{
    // Grey and faint, so a disabled command reads as such in any theme.
    QImage grey = normal.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); y++)
    {
        QRgb* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); x++)
        {
            const QRgb p = line[x];
            // Squeezes black to white into 96 to 223; the alpha below drops to two fifths, so an
            // opaque pixel ends at 102.
            const int g = 96 + qGray(p) / 2;
            line[x] = qRgba(g, g, g, qAlpha(p) * 2 / 5);
        }
    }
    return grey;
}

QIcon CDlgToolBar::MakeIcon(const QString& picture, bool* pOk)
{
    QIcon icon;
    const QImage normal = RenderPicture(picture, kButtonSize);
    // Set before the early return, so the caller learns of a failure too; the icon is then empty.
    if (pOk)
        *pOk = !normal.isNull();
    if (normal.isNull())
        return icon;
    icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(HotImage(normal)), QIcon::Active);
    icon.addPixmap(QPixmap::fromImage(DisabledImage(normal)), QIcon::Disabled);
    return icon;
}
