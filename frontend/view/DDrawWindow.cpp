#include "view/DDrawWindow.h"

#include "view/ScreenWidget.h"

#include <QApplication>
#include <QCloseEvent>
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

// The window manager's close (Alt+F4, a close button) means the program: the
// picture's window alone must not go and leave nothing on the screen.
void CDDrawWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (QWidget* pMain = m_pScreen->window(); pMain && pMain != this)
        pMain->close();
}
