#pragma once
// One page of the memory-map viewer: its picture and three buttons beside it:
// colour or black and white, 512 dots or 256 grey dots (black and white only),
// and the sprite viewer on the page.
#include "viewers/MemoryMapTabs.h"

#include <QWidget>

class C16KPageScr;
class QToolButton;

class C16KPageView : public QWidget
{
    Q_OBJECT
public:
    C16KPageView(const MEMORY_MAP_PAGE& page, QWidget* parent = nullptr);

    const MEMORY_MAP_PAGE& Page() const { return m_Page; }
    C16KPageScr* Screen() const { return m_pScreen; }
    QToolButton* ColourButton() const { return m_pColour; }
    QToolButton* GreyButton() const { return m_pGrey; }
    QToolButton* SpriteButton() const { return m_pSprite; }

    // The feed's source of the page while its tab is shown (0: none), and
    // the number of the copy the picture shows.
    int m_nSource = 0;
    uint64_t m_nSerial = 0;

    void OnColourMode();
    void OnGreyMode();

signals:
    void SpriteViewRequested(C16KPageView* pView);

private:
    void UpdateButtons();

    MEMORY_MAP_PAGE m_Page;
    C16KPageScr* m_pScreen = nullptr;
    QToolButton* m_pColour = nullptr;
    QToolButton* m_pGrey = nullptr;
    QToolButton* m_pSprite = nullptr;
};
