/*
 * Puts a page's picture beside its buttons and keeps the two in step. The modes live in the
 * picture object, not in the buttons: a click flips the mode there, the pixels are built again if
 * the setter returns true, and the buttons are then set from the picture. The sprite button
 * changes nothing here; it emits a signal carrying this view.
 */
#include "viewers/16KPageView.h"

#include "viewers/16KPageScr.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
QToolButton* PageButton(QWidget* parent, const char* name, const char* icon, const QString& tip)
{
    auto* pButton = new QToolButton(parent);
    pButton->setObjectName(name);
    pButton->setIcon(QIcon(icon));
    pButton->setIconSize(QSize(16, 16));
    pButton->setFixedSize(24, 22);
    pButton->setToolTip(tip);
    pButton->setAutoRaise(false);
    return pButton;
}
} // namespace

C16KPageView::C16KPageView(const MEMORY_MAP_PAGE& page, QWidget* parent) : QWidget(parent), m_Page(page)
{
    setObjectName(QString::fromStdString("QX16KPageView_" + page.strName));
    m_pScreen = new C16KPageScr(this);
    m_pScreen->setObjectName(QString::fromStdString("QXScreen_" + page.strName));
    m_pScreen->setToolTip(QString::fromStdString(page.strName));
    m_pColour = PageButton(this, "ColourMode", ":/qxwidgets/colour.svg",
                           QString::fromUtf8("Цветной или чёрно-белый"));
    m_pColour->setCheckable(true);
    m_pGrey = PageButton(this, "GreyMode", ":/qxwidgets/grey.svg",
                         QString::fromUtf8("Чёрно-белый: 256 точек оттенками серого или 512 точек"));
    m_pGrey->setCheckable(true);
    m_pSprite = PageButton(this, "SpriteView", ":/qxwidgets/sprite.svg",
                           QString::fromUtf8("Открыть страницу в окне спрайтов"));

    auto* pButtons = new QVBoxLayout;
    pButtons->setContentsMargins(0, 0, 0, 0);
    pButtons->setSpacing(6);
    pButtons->addWidget(m_pColour);
    pButtons->addWidget(m_pGrey);
    // The stretch pushes the sprite button to the bottom, apart from the two mode buttons.
    pButtons->addStretch(1);
    pButtons->addWidget(m_pSprite);
    auto* pLayout = new QHBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(2);
    pLayout->addWidget(m_pScreen);
    pLayout->addLayout(pButtons);

    // Connected to clicked and not toggled: setChecked does not emit clicked, so UpdateButtons can
    // set the buttons without running these handlers again.
    connect(m_pColour, &QToolButton::clicked, this, &C16KPageView::OnColourMode);
    connect(m_pGrey, &QToolButton::clicked, this, &C16KPageView::OnGreyMode);
    connect(m_pSprite, &QToolButton::clicked, this, [this] { emit SpriteViewRequested(this); });
    UpdateButtons();
}

void C16KPageView::OnColourMode()
{
    if (m_pScreen->Picture().SetColor(!m_pScreen->Picture().IsColor()))
        m_pScreen->Refresh();
    // Needed also when SetColor returns false: the click has already flipped the checkable button,
    // and this brings it back to the picture's mode.
    UpdateButtons();
}

void C16KPageView::OnGreyMode()
{
    if (m_pScreen->Picture().SetGrey(!m_pScreen->Picture().IsGrey()))
        m_pScreen->Refresh();
    UpdateButtons();
}

void C16KPageView::UpdateButtons()
{
    const CSpritePicture& picture = m_pScreen->Picture();
    m_pColour->setChecked(picture.IsColor());
    m_pGrey->setChecked(picture.IsGrey());
    // The grey choice counts in black and white only, so colour disables its button, while the
    // check mark goes on showing the picture's grey setting.
    m_pGrey->setEnabled(!picture.IsColor());
}
