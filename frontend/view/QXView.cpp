/*
 * Surrounds the picture with dark grey and leaves the picture's size and place to the screen
 * widget, which is asked again on each resize.
 */
#include "view/QXView.h"

#include "view/ScreenWidget.h"

#include <QContextMenuEvent>
#include <QMenu>

CQXView::CQXView(QWidget* parent) : QWidget(parent)
{
    setObjectName("QXView");
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
    setPalette(pal);
    setMinimumSize(256, 192);
    m_pScreen = new CScreenWidget(this);
    // Popup menu 119: the three edit items, which nothing enables.
    m_pPopup = new QMenu(this);
    for (const char* text : {"Вырезать", "Копировать", "Вставить"})
        m_pPopup->addAction(QString::fromUtf8(text))->setEnabled(false);
}

CQXView::~CQXView() = default;

void CQXView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The screen widget sits in no layout, so nothing else here moves it when the view's size
    // changes.
    m_pScreen->AdjustLayout();
}

void CQXView::contextMenuEvent(QContextMenuEvent* event)
{
    m_pPopup->popup(event->globalPos());
}

void CQXView::mousePressEvent(QMouseEvent* event)
{
    // The view takes no focus itself, so a click beside the picture gives the keyboard to the
    // top-level window.
    if (window())
        window()->setFocus();
    QWidget::mousePressEvent(event);
}
