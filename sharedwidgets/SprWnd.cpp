/*
 * Puts a sprite view in a window and changes its modes from the toolbar and the keyboard. Both
 * routes call the same handlers; each changes the picture or the zoom and ends in UpdateToolbar,
 * which sets the controls from the picture's real state. OnZoom also resizes the window, and when
 * the screen is too small it gives the view the whole picture area as its fixed area, from which
 * later zooms are computed.
 */
#include "sharedwidgets/SprWnd.h"

#include "sharedwidgets/SprView.h"
#include "sharedwidgets/WidgetResources.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QToolBar>

#include <algorithm>

CSprWnd::CSprWnd(QWidget* parent) : QMainWindow(parent, Qt::Tool)
{
    InitWidgetResources();
    setObjectName("SpriteView");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QIcon(":/qxwidgets/sprite.svg"));

    QToolBar* pBar = addToolBar(QString::fromUtf8("Вид"));
    pBar->setObjectName("SpriteToolBar");
    pBar->setIconSize(QSize(16, 16));
    pBar->setFloatable(false);

    m_pZoomList = new QComboBox(pBar);
    m_pZoomList->setObjectName("ZoomList");
    for (int z = 1; z <= 4; z++)
        m_pZoomList->addItem(QString("x%1").arg(z));
    m_pZoomList->setToolTip(QString::fromUtf8("Масштаб (Ctrl+1 … Ctrl+4)"));
    m_pZoomList->setFocusPolicy(Qt::NoFocus);
    pBar->addWidget(m_pZoomList);
    pBar->addSeparator();

    m_pColourAction = pBar->addAction(QIcon(":/qxwidgets/colour.svg"), QString::fromUtf8("Цвет"));
    m_pColourAction->setObjectName("ColourMode");
    m_pColourAction->setCheckable(true);
    m_pColourAction->setShortcut(QKeySequence("Ctrl+K"));
    m_pColourAction->setToolTip(QString::fromUtf8("Цветной или чёрно-белый (Ctrl+K)"));
    m_pGreyAction = pBar->addAction(QIcon(":/qxwidgets/grey.svg"), QString::fromUtf8("Оттенки серого"));
    m_pGreyAction->setObjectName("GreyMode");
    m_pGreyAction->setCheckable(true);
    m_pGreyAction->setShortcut(QKeySequence("Ctrl+G"));
    m_pGreyAction->setToolTip(
        QString::fromUtf8("Чёрно-белый: 256 точек оттенками серого или 512 точек (Ctrl+G)"));
    pBar->addSeparator();

    m_pPaletteList = new QComboBox(pBar);
    m_pPaletteList->setObjectName("PaletteList");
    for (int p = 0; p < 16; p++)
        m_pPaletteList->addItem(QString::fromUtf8("Палитра #%1").arg(p, 2, 10, QChar('0')));
    m_pPaletteList->setToolTip(QString::fromUtf8("Палитра (Ctrl+PgUp, Ctrl+PgDown)"));
    m_pPaletteList->setFocusPolicy(Qt::NoFocus);
    pBar->addWidget(m_pPaletteList);

    m_pView = new CSprView(this);
    setCentralWidget(m_pView);

    // triggered and activated fire for the user's actions, not for setChecked or setCurrentIndex,
    // so UpdateToolbar can set the controls without calling the handlers again.
    connect(m_pColourAction, &QAction::triggered, this, &CSprWnd::OnColourMode);
    connect(m_pGreyAction, &QAction::triggered, this, &CSprWnd::OnGreyMode);
    connect(m_pPaletteList, &QComboBox::activated, this, &CSprWnd::OnPalette);
    connect(m_pZoomList, &QComboBox::activated, this, [this](int index) { OnZoom(index + 1); });

    // The keyboard does what the toolbar does.
    for (int z = 1; z <= 4; z++)
    {
        // A shortcut works only once its action belongs to a widget, hence the addAction calls.
        auto* pZoom = new QAction(this);
        pZoom->setShortcut(QKeySequence(QString("Ctrl+%1").arg(z)));
        connect(pZoom, &QAction::triggered, this, [this, z] { OnZoom(z); });
        addAction(pZoom);
    }
    auto* pNext = new QAction(this);
    pNext->setShortcut(QKeySequence("Ctrl+PgDown"));
    connect(pNext, &QAction::triggered, this,
            [this] { OnPalette((m_pView->Picture().GetPalette() + 1) % 16); });
    addAction(pNext);
    // Adding 15 modulo 16 steps back without a negative number: palette 0 goes to 15.
    auto* pPrevious = new QAction(this);
    pPrevious->setShortcut(QKeySequence("Ctrl+PgUp"));
    connect(pPrevious, &QAction::triggered, this,
            [this] { OnPalette((m_pView->Picture().GetPalette() + 15) % 16); });
    addAction(pPrevious);
    auto* pClose = new QAction(this);
    pClose->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(pClose, &QAction::triggered, this, &QWidget::close);
    addAction(pClose);

    UpdateToolbar();
}

void CSprWnd::SetData(std::vector<uint8_t> data)
{
    m_pView->SetData(std::move(data));
}

void CSprWnd::SetRefresh(std::function<void(std::vector<uint8_t>&)> fn)
{
    m_pView->SetRefresh(std::move(fn));
}

void CSprWnd::ShowCentred()
{
    m_pView->SetFixedArea(QSize());
    // adjustSize limits a top-level window to two thirds of the screen, so resize then applies the
    // full hint.
    adjustSize();
    resize(sizeHint());
    if (QScreen* pScreen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
    {
        // Centred; larger than the screen, its title bar and toolbar stay on it.
        const QRect area = pScreen->availableGeometry();
        move(std::max(area.x(), area.x() + (area.width() - width()) / 2),
             std::max(area.y(), area.y() + (area.height() - height()) / 2));
    }
    show();
}

void CSprWnd::OnColourMode()
{
    // The click has already flipped the action's check mark, so UpdateToolbar runs even when
    // SetColor returns false, to keep the mark in step with the picture.
    if (m_pView->Picture().SetColor(!m_pView->Picture().IsColor()))
        m_pView->Rebuild();
    UpdateToolbar();
}

void CSprWnd::OnGreyMode()
{
    if (m_pView->Picture().SetGrey(!m_pView->Picture().IsGrey()))
        m_pView->Rebuild();
    UpdateToolbar();
}

void CSprWnd::OnPalette(int palette)
{
    if (m_pView->Picture().SetPalette(palette))
        m_pView->Rebuild();
    UpdateToolbar();
}

void CSprWnd::OnZoom(int zoom)
{
    zoom = std::clamp(zoom, 1, 4);
    const int old = m_pView->Zoom();
    if (zoom != old)
    {
        // The view keeps the picture's size at zoom 1, so the row width stays.
        const QSize viewport = m_pView->viewport()->size();
        const bool bWasCapped = !m_pView->FixedArea().isEmpty();
        // A capped viewport shows just part of the picture, so the saved area is used instead. A
        // 512 x 256 viewport at zoom 1 gives a wanted size of 1536 x 768 at zoom 3; capped there,
        // the next zoom still starts from 512 x 256.
        const QSize base = bWasCapped ? m_pView->FixedArea() : viewport / old;
        const QSize wanted = base * zoom;
        // A window that cannot change its size lays the rows out for the new
        // zoom at once; any other does when its new size arrives.
        const bool bFixed = isMaximized() || isFullScreen() || wanted == viewport;
        // The scroll bars the whole picture area has (the same at every zoom); a capped
        // window's own ones do not count.
        const QSize bars = bWasCapped ? m_BaseBars : m_pView->size() - viewport;
        // Window less view is the toolbar and other surroundings: a 520 x 300 window around a 512
        // x 256 view without bars becomes 1544 x 812 at zoom 3.
        QSize size = this->size() - m_pView->size() + wanted + bars;
        // Never larger than the screen's free area, its frame included: the picture
        // scrolls inside instead, its rows as wide as ever.
        QRect area;
        if (QScreen* pScreen = screen())
            area = pScreen->availableGeometry();
        const QSize frame = frameGeometry().size() - this->size();
        // With no screen known, room equals size and nothing is capped.
        const QSize room = area.isEmpty() ? size : (area.size() - frame).expandedTo(minimumSizeHint());
        const bool bCapped = !bFixed && (size.width() > room.width() || size.height() > room.height());
        // Saved only on entering the capped state, while the bars are still those of the whole
        // area.
        if (bCapped && !bWasCapped)
            m_BaseBars = bars;
        // The zoom must be set before the fixed area: SetFixedArea lays out at once and drops an
        // area the view can hold at the current zoom. With the zoom still 1, a 512 x 256 view
        // would drop 512 x 256 right away.
        m_pView->SetZoom(zoom, !bFixed);
        m_pView->SetFixedArea(bCapped ? base : QSize());
        if (!bFixed)
        {
            size = size.boundedTo(room);
            resize(size);
            if (bCapped)
            {
                // Moved back onto the screen where the larger size would leave it.
                QPoint corner = frameGeometry().topLeft();
                // Example: a window 1000 wide with a frame of 2, on an area 1366 wide from 0, may
                // start at 364 at most. The outer max wins when the window is wider than the area,
                // so its left edge stays visible.
                corner.setX(std::max(area.left(), std::min(corner.x(), area.left() + area.width() -
                                                                           frame.width() - size.width())));
                corner.setY(std::max(area.top(), std::min(corner.y(), area.top() + area.height() -
                                                                          frame.height() - size.height())));
                move(corner);
            }
        }
    }
    UpdateToolbar();
}

// Colour mode disables the grey action, and Ctrl+G with it, while its check mark still follows the
// picture.
void CSprWnd::UpdateToolbar()
{
    const CSpritePicture& picture = m_pView->Picture();
    m_pColourAction->setChecked(picture.IsColor());
    m_pGreyAction->setEnabled(!picture.IsColor());
    m_pGreyAction->setChecked(picture.IsGrey());
    m_pPaletteList->setCurrentIndex(picture.GetPalette());
    m_pZoomList->setCurrentIndex(m_pView->Zoom() - 1);
}
