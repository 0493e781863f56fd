/*
 * Paints the emulated picture on a black top-level window and passes its key events on. It holds
 * no picture itself: each paint borrows the CScreenWidget given to the constructor, which must
 * outlive it.
 */
#include "screen/DDrawWindow.h"

#include "screen/ScreenWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

CDDrawWindow::CDDrawWindow(CScreenWidget* pScreen)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_pScreen(pScreen)
{
    setObjectName("QXFullScreen");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
}

void CDDrawWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // With WA_OpaquePaintEvent Qt clears nothing beforehand, so the area around the picture would
    // keep stale pixels without this fill.
    painter.fillRect(rect(), Qt::black);
    const SCREEN_RECT r = CScreen::FullScreenTarget(width(), height());
    m_pScreen->PaintFrame(painter, QRect(r.x, r.y, r.width, r.height));
}

// The main window is hidden in full-screen mode; its keyboard handling still
// gets the keys.
void CDDrawWindow::keyPressEvent(QKeyEvent* event)
{
    if (QWidget* pMain = m_pScreen->window())
        QApplication::sendEvent(pMain, event);
}

void CDDrawWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (QWidget* pMain = m_pScreen->window())
        QApplication::sendEvent(pMain, event);
}
