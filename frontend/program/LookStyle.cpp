#include "program/LookStyle.h"

#include "commands/CommandIcons.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace
{
// The toolkit's painter hands a fill of 96 runs of pixels or more to its
// painting threads and waits for them; a line is drawn one pixel to a run,
// so a strip this long keeps each line's fill on the thread that paints.
constexpr int kToolBarStrip = 64;
} // namespace

CLookStyle::CLookStyle(const QString& baseName)
    : QProxyStyle(QStyleFactory::create(baseName)), m_ExtensionRight(CommandIcon("toolbar-extension")),
      m_ExtensionDown(CommandIcon("toolbar-extension-down"))
{
}

QString CLookStyle::BaseName() const
{
    return baseStyle()->name();
}

QIcon CLookStyle::standardIcon(StandardPixmap pixmap, const QStyleOption* pOption,
                               const QWidget* pWidget) const
{
    // The extension button of a horizontal bar points right, of a vertical one down.
    if (pixmap == SP_ToolBarHorizontalExtensionButton && !m_ExtensionRight.isNull())
        return m_ExtensionRight;
    if (pixmap == SP_ToolBarVerticalExtensionButton && !m_ExtensionDown.isNull())
        return m_ExtensionDown;
    return QProxyStyle::standardIcon(pixmap, pOption, pWidget);
}

void CLookStyle::drawControl(ControlElement element, const QStyleOption* pOption, QPainter* pPainter,
                             const QWidget* pWidget) const
{
    if (element != CE_ToolBar || !pOption || !pPainter)
    {
        QProxyStyle::drawControl(element, pOption, pPainter, pWidget);
        return;
    }
    // The background's gradient and lines are laid out on the whole bar;
    // each strip clips them, so the pixels are the whole drawing's.
    const QRect bar = pOption->rect;
    const bool bAcross = bar.width() >= bar.height();
    const int length = bAcross ? bar.width() : bar.height();
    for (int at = 0; at < length; at += kToolBarStrip)
    {
        pPainter->save();
        pPainter->setClipRect(bAcross ? QRect(bar.left() + at, bar.top(), kToolBarStrip, bar.height())
                                      : QRect(bar.left(), bar.top() + at, bar.width(), kToolBarStrip),
                              Qt::IntersectClip);
        QProxyStyle::drawControl(element, pOption, pPainter, pWidget);
        pPainter->restore();
    }
}
