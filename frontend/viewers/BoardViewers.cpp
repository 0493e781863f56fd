#include "viewers/BoardViewers.h"

#include "base/KeepOnScreen.h"
#include "base/QueuedCall.h"
#include "board/MotherBoard.h"
#include "sharedwidgets/SprWnd.h"
#include "viewers/16KPageScr.h"
#include "viewers/16KPageView.h"
#include "viewers/QXMEMView.h"
#include "viewers/QXOSCDlg.h"

#include <QEvent>
#include <QSettings>

namespace
{
constexpr const char* kMapGeometryKey = "MemoryMap/Geometry";

MEMORY_MAP_BOARD MapBoard(CMotherBoard& board)
{
    MEMORY_MAP_BOARD b;
    b.nModel = board.GetModel();
    b.nFDDType = board.GetFDDType();
    b.pMain = board.GetMainMemory();
    b.nMainSize = board.GetMemorySize();
    b.pExtra = board.GetAddMemory();
    // The controller's memory lies in the board's array, after the machine's.
    if (b.pExtra && b.pExtra >= b.pMain && b.pExtra < b.pMain + b.nMainSize)
        b.nExtraSize = static_cast<size_t>(b.pMain + b.nMainSize - b.pExtra);
    else
        b.pExtra = nullptr;
    return b;
}
} // namespace

CBoardViewers::CBoardViewers(QWidget* pMainWindow, const QString& stateFile)
    : m_pMainWindow(pMainWindow), m_strStateFile(stateFile)
{
    if (!m_strStateFile.isEmpty())
        m_MapGeometry = QSettings(m_strStateFile, QSettings::IniFormat).value(kMapGeometryKey).toByteArray();
    // At most one repaint waits in the UI thread's queue.
    m_Feed.SetNotify(
        [this]
        {
            if (!m_bFeedPosted.exchange(true))
                QueueCall(this, [this] { OnFeedChanged(); });
        });
}

CBoardViewers::~CBoardViewers()
{
    CloseAll();
}

CQXMEMView* CBoardViewers::MemoryMap() const
{
    return m_pMemoryMap;
}

void CBoardViewers::OpenMemoryMap(CMotherBoard& board)
{
    CloseMemoryMap();
    auto* pMap = new CQXMEMView(MapBoard(board), m_Feed, m_pMainWindow);
    connect(pMap, &CQXMEMView::SpriteViewRequested, this,
            [this](C16KPageView* pPage) { OpenSpriteView(*pPage); });
    // The user's close: the place is kept for the next opening.
    pMap->installEventFilter(this);
    if (!m_MapGeometry.isEmpty())
        pMap->restoreGeometry(m_MapGeometry);
    // The window does not resize: placed whole on the screen, and once more
    // when the window manager has framed it.
    KeepOnScreen(pMap, m_pMainWindow);
    m_pMemoryMap = pMap;
    pMap->show();
    m_bMapPlaced = false;
    pMap->RefreshPages();
}

void CBoardViewers::RememberMapPlace()
{
    if (!m_pMemoryMap)
        return;
    m_MapGeometry = m_pMemoryMap->saveGeometry();
    if (!m_strStateFile.isEmpty())
        QSettings(m_strStateFile, QSettings::IniFormat).setValue(kMapGeometryKey, m_MapGeometry);
}

bool CBoardViewers::eventFilter(QObject* pObject, QEvent* pEvent)
{
    // The window deletes itself after its close; it is forgotten at once, so
    // that a board change does not take it for open.
    // Painted, so mapped and framed: the frame's real size is known now.
    if (pEvent->type() == QEvent::Paint && pObject == m_pMemoryMap && !m_bMapPlaced)
    {
        m_bMapPlaced = true;
        KeepOnScreen(m_pMemoryMap, m_pMainWindow);
    }
    if (pEvent->type() == QEvent::Close && pObject == m_pMemoryMap)
    {
        RememberMapPlace();
        m_pMemoryMap->DetachFeed();
        m_pMemoryMap = nullptr;
    }
    return QObject::eventFilter(pObject, pEvent);
}

void CBoardViewers::CloseMemoryMap()
{
    if (!m_pMemoryMap)
        return;
    RememberMapPlace();
    // Deleted now, not later: its sources leave the feed before the board goes.
    delete m_pMemoryMap.data();
    m_pMemoryMap = nullptr;
}

CSprWnd* CBoardViewers::OpenSpriteView(C16KPageView& page)
{
    auto* pWnd = new CSprWnd(m_pMainWindow);
    pWnd->setWindowTitle(QString::fromStdString("SpriteView: " + page.Page().strName));
    pWnd->SetData(page.Screen()->Bytes());
    size_t size = 0;
    const uint8_t* pMemory = m_pMemoryMap ? m_pMemoryMap->PageMemory(page.Page(), size) : nullptr;
    const int id = m_Feed.AddSource(pMemory, size, MEMORY_MAP_PAGE_SIZE);
    pWnd->SetRefresh(
        [this, id](std::vector<uint8_t>& data)
        {
            // Nothing copied yet: the viewer keeps the bytes it has.
            uint64_t serial = 0;
            static_cast<void>(m_Feed.Read(id, data, serial));
        });
    connect(pWnd, &QObject::destroyed, this, [this, id] { m_Feed.RemoveSource(id); });
    m_SpriteViews.emplace_back(pWnd);
    pWnd->ShowCentred();
    return pWnd;
}

std::vector<CSprWnd*> CBoardViewers::SpriteViews() const
{
    std::vector<CSprWnd*> open;
    for (const QPointer<CSprWnd>& p : m_SpriteViews)
        if (p)
            open.push_back(p);
    return open;
}

void CBoardViewers::BeginBoardChange()
{
    if (m_nBoardChangeDepth++ == 0)
        m_bReopenMap = m_pMemoryMap != nullptr;
    CloseMemoryMap();
    CloseSpriteViews();
    m_Feed.Clear();
}

void CBoardViewers::CloseSpriteViews()
{
    // Closed, then deleted at once: their pictures read
    // the feed through this object.
    for (CSprWnd* pWnd : SpriteViews())
    {
        pWnd->close();
        delete pWnd;
    }
    m_SpriteViews.clear();
}

void CBoardViewers::EndBoardChange(CMotherBoard* pBoard)
{
    if (m_nBoardChangeDepth == 0 || --m_nBoardChangeDepth > 0)
        return;
    if (m_bReopenMap && pBoard)
        OpenMemoryMap(*pBoard);
    m_bReopenMap = false;
}

void CBoardViewers::CloseAll()
{
    CloseMemoryMap();
    CloseSpriteViews();
    m_Feed.Clear();
}

void CBoardViewers::OnFeedChanged()
{
    m_bFeedPosted = false;
    if (m_pMemoryMap)
    {
        m_pMemoryMap->RefreshPages();
        m_nMapRefreshes++;
    }
}

void CBoardViewers::DrawWave(const int16_t* pFrame, int nSamples)
{
    if (m_pScope)
        m_pScope->DrawWave(static_cast<size_t>(nSamples) * 4, pFrame);
}
