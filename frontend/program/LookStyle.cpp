#include "program/LookStyle.h"

#include "commands/CommandIcons.h"

#include <QStyleFactory>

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
