#include "base/KeepOnScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void KeepOnScreen(QWidget* pWindow, const QWidget* pNear)
{
    if (!pWindow || !pWindow->isWindow())
        return;
    QScreen* pScreen = nullptr;
    if (pNear && pNear->isVisible())
        pScreen = pNear->screen();
    if (!pScreen)
        pScreen = pWindow->screen() ? pWindow->screen() : QGuiApplication::primaryScreen();
    if (!pScreen)
        return;
    const QRect area = pScreen->availableGeometry();

    // Until the window manager has framed the window its frame is unknown:
    // the frame of a window it has framed stands for it.
    QMargins frame(0, 0, 0, 0);
    const bool bFramed = pWindow->testAttribute(Qt::WA_WState_Created) && pWindow->isVisible() &&
                         pWindow->frameGeometry() != pWindow->geometry();
    if (bFramed)
    {
        const QRect outer = pWindow->frameGeometry(), inner = pWindow->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    else if (pNear && pNear->isWindow() && pNear->isVisible())
    {
        const QRect outer = pNear->frameGeometry(), inner = pNear->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }

    QRect outer = pWindow->geometry().marginsAdded(frame);
    // A window not yet shown nor placed goes over the window it belongs to.
    if (!pWindow->isVisible() && !pWindow->testAttribute(Qt::WA_Moved) && pNear && pNear->isVisible())
        outer.moveCenter(pNear->frameGeometry().center());
    int x = std::min(outer.left(), area.right() + 1 - outer.width());
    int y = std::min(outer.top(), area.bottom() + 1 - outer.height());
    x = std::max(x, area.left());
    y = std::max(y, area.top());
    if (x != pWindow->geometry().left() - frame.left() || y != pWindow->geometry().top() - frame.top() ||
        !pWindow->testAttribute(Qt::WA_Moved))
        pWindow->move(x, y); // the frame's top-left corner, as move() takes it for a window
}
