#pragma once
// One tab of the memory-map viewer: its one or two pages, one under the other.
#include "viewers/MemoryMapTabs.h"

#include <QWidget>

#include <vector>

class C16KPageView;

class C16KPageContainer : public QWidget
{
    Q_OBJECT
public:
    C16KPageContainer(const MEMORY_MAP_TAB& tab, QWidget* parent = nullptr);
    const std::vector<C16KPageView*>& Pages() const { return m_Pages; }

private:
    std::vector<C16KPageView*> m_Pages;
};
