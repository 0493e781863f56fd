/*
 * Ties the tabs to the memory feed. Choosing a tab takes the old tab's sources out, builds the new
 * tab's content if it has none yet and registers a source for each of its pages; RefreshPages then
 * pulls the copies that are new. A page's m_nSource of 0 means it is not fed. After DetachFeed,
 * tab changes and refreshes do nothing.
 */
#include "viewers/QXMEMView.h"

#include "sharedwidgets/WidgetResources.h"
#include "viewers/16KPageContainer.h"
#include "viewers/16KPageScr.h"
#include "viewers/16KPageView.h"
#include "viewers/MemoryFeed.h"

#include <QAction>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

CQXMEMView::CQXMEMView(const MEMORY_MAP_BOARD& board, CMemoryFeed& feed, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_Board(board), m_pFeed(&feed),
      m_Tabs(MemoryMapTabs(board.nModel, board.nFDDType))
{
    InitWidgetResources();
    setObjectName("MemoryMap");
    setWindowTitle("Memory Map ");
    setWindowIcon(QIcon(":/qxwidgets/sprite.svg"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_pTabs = new QTabWidget(this);
    m_pTabs->setObjectName("1073");
    m_pTabs->setUsesScrollButtons(true);
    m_Containers.assign(m_Tabs.size(), nullptr);
    // The tabs' contents are made when first shown: twenty of them with two
    // pictures each would be built for nothing.
    for (const MEMORY_MAP_TAB& tab : m_Tabs)
        m_pTabs->addTab(new QWidget(m_pTabs), QString::fromStdString(tab.strText));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(4, 4, 4, 4);
    pLayout->addWidget(m_pTabs);

    auto* pClose = new QAction(this);
    pClose->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(pClose, &QAction::triggered, this, &QWidget::close);
    addAction(pClose);

    // The first tab became current before the signal was connected, so it is fed by a direct call.
    // It also has to be built before sizeHint is asked below, which would otherwise measure empty
    // placeholders.
    OnTabChange(0);
    connect(m_pTabs, &QTabWidget::currentChanged, this, &CQXMEMView::OnTabChange);
    // The size of two pages and their buttons; the window does not resize.
    setFixedSize(sizeHint());
}

CQXMEMView::~CQXMEMView()
{
    DetachFeed();
}

void CQXMEMView::DetachFeed()
{
    if (!m_pFeed)
        return;
    for (C16KPageContainer* pContainer : m_Containers)
        if (pContainer)
            for (C16KPageView* pPage : pContainer->Pages())
                if (pPage->m_nSource)
                {
                    m_pFeed->RemoveSource(pPage->m_nSource);
                    pPage->m_nSource = 0;
                }
    // The null pointer makes a second call return at once, such as the destructor's after an
    // earlier detach.
    m_pFeed = nullptr;
}

const uint8_t* CQXMEMView::PageMemory(const MEMORY_MAP_PAGE& page, size_t& size) const
{
    const uint8_t* base = page.bExtra ? m_Board.pExtra : m_Board.pMain;
    const size_t total = page.bExtra ? m_Board.nExtraSize : m_Board.nMainSize;
    size = 0;
    if (base == nullptr || page.nOffset >= total)
        return nullptr;
    // A page can be cut short by the end of the memory: with 40960 bytes in all, the page at 32768
    // gets 8192.
    size = std::min(MEMORY_MAP_PAGE_SIZE, total - page.nOffset);
    return base + page.nOffset;
}

C16KPageContainer* CQXMEMView::Container(int index)
{
    if (index < 0 || index >= static_cast<int>(m_Containers.size()))
        return nullptr;
    if (!m_Containers[index])
    {
        auto* pContainer = new C16KPageContainer(m_Tabs[index]);
        for (C16KPageView* pPage : pContainer->Pages())
            connect(pPage, &C16KPageView::SpriteViewRequested, this, &CQXMEMView::SpriteViewRequested);
        // Taking out the current tab makes the control choose another one, which would call
        // OnTabChange again in the middle of the swap. The index is set back before signals are
        // let through.
        const bool bBlocked = m_pTabs->blockSignals(true);
        QWidget* pPlaceholder = m_pTabs->widget(index);
        m_pTabs->removeTab(index);
        m_pTabs->insertTab(index, pContainer, QString::fromStdString(m_Tabs[index].strText));
        m_pTabs->setCurrentIndex(index);
        m_pTabs->blockSignals(bBlocked);
        // removeTab does not delete the widget, so the placeholder is deleted here.
        delete pPlaceholder;
        m_Containers[index] = pContainer;
    }
    return m_Containers[index];
}

const std::vector<C16KPageView*>& CQXMEMView::ShownPages() const
{
    static const std::vector<C16KPageView*> none;
    if (m_nShownTab < 0 || !m_Containers[m_nShownTab])
        return none;
    return m_Containers[m_nShownTab]->Pages();
}

void CQXMEMView::OnTabChange(int index)
{
    if (!m_pFeed)
        return;
    // Only the shown tab is fed.
    for (C16KPageView* pPage : ShownPages())
        if (pPage->m_nSource)
        {
            m_pFeed->RemoveSource(pPage->m_nSource);
            pPage->m_nSource = 0;
        }
    C16KPageContainer* pContainer = Container(index);
    if (!pContainer)
        return;
    // Set after the old pages were released above, because ShownPages goes by this index.
    m_nShownTab = index;
    for (C16KPageView* pPage : pContainer->Pages())
    {
        size_t size = 0;
        const uint8_t* pMemory = PageMemory(pPage->Page(), size);
        pPage->m_nSource = m_pFeed->AddSource(pMemory, size, MEMORY_MAP_PAGE_SIZE);
        // A new source counts from 0 again, so a serial kept from an earlier showing could match
        // it and hide a fresh copy.
        pPage->m_nSerial = 0;
    }
}

void CQXMEMView::RefreshPages()
{
    if (!m_pFeed)
        return;
    std::vector<uint8_t> bytes;
    for (C16KPageView* pPage : ShownPages())
        if (m_pFeed->Read(pPage->m_nSource, bytes, pPage->m_nSerial))
            pPage->Screen()->SetBytes(bytes);
}
