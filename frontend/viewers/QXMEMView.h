#pragma once
// The memory-map viewer: a tool window showing the board's memory page by page
// as pictures, a tab for each pair of pages (see MemoryMapTabs), live while it
// is open. Only the shown tab's pages are fed: the window asks the memory feed
// for copies of them, and builds their pictures on the UI thread whenever the
// emulation thread reports a changed copy (RefreshPages). The sprite-viewer
// buttons ask the window's owner to open a viewer on a page.
#include "viewers/MemoryMapTabs.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class CMemoryFeed;
class C16KPageContainer;
class C16KPageView;
class QTabWidget;

// Where the pages of a board lie: its main memory array and its controller's
// memory (none: null), and the bytes of each.
struct MEMORY_MAP_BOARD
{
    int nModel = 10;
    int nFDDType = -1;
    const uint8_t* pMain = nullptr;
    size_t nMainSize = 0;
    const uint8_t* pExtra = nullptr;
    size_t nExtraSize = 0;
};

class CQXMEMView : public QWidget
{
    Q_OBJECT
public:
    CQXMEMView(const MEMORY_MAP_BOARD& board, CMemoryFeed& feed, QWidget* parent = nullptr);
    ~CQXMEMView() override;

    const std::vector<MEMORY_MAP_TAB>& Tabs() const { return m_Tabs; }
    QTabWidget* TabControl() const { return m_pTabs; }
    int ShownTab() const { return m_nShownTab; }
    // The shown tab's page views (its content is built when first shown).
    const std::vector<C16KPageView*>& ShownPages() const;
    // Where a page's bytes lie in the board's memory, and how many there are.
    const uint8_t* PageMemory(const MEMORY_MAP_PAGE& page, size_t& size) const;

    // Builds the shown pages' pictures from the feed's newest copies.
    void RefreshPages();
    // Takes the window's pages out of the feed for good (it is closing, and
    // may be deleted after the feed).
    void DetachFeed();

signals:
    void SpriteViewRequested(C16KPageView* pView);

private:
    void OnTabChange(int index);
    C16KPageContainer* Container(int index);

    MEMORY_MAP_BOARD m_Board;
    CMemoryFeed* m_pFeed;
    std::vector<MEMORY_MAP_TAB> m_Tabs;
    QTabWidget* m_pTabs = nullptr;
    std::vector<C16KPageContainer*> m_Containers;
    int m_nShownTab = -1;
};
