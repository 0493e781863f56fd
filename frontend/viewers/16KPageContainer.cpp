/*
 * Stacks one view for each page of the tab, in the tab's order; the views are Qt children of the
 * container, so m_Pages does not own them.
 */
#include "viewers/16KPageContainer.h"

#include "viewers/16KPageView.h"

#include <QVBoxLayout>

C16KPageContainer::C16KPageContainer(const MEMORY_MAP_TAB& tab, QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::fromStdString("tab" + tab.strText));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(4, 4, 4, 4);
    pLayout->setSpacing(4);
    for (const MEMORY_MAP_PAGE& page : tab.pages)
    {
        auto* pView = new C16KPageView(page, this);
        pLayout->addWidget(pView);
        m_Pages.push_back(pView);
    }
    // Takes the spare height, so the pages stay together at the top.
    pLayout->addStretch(1);
}
