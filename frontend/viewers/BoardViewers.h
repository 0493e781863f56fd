#pragma once
// The windows that show what the board makes: the memory-map viewer, the
// sprite viewers opened from it on the board's memory, and the oscilloscope.
// The main frame owns one for its whole run. It keeps the memory feed the
// emulation thread fills once a pass (OnEmulationPass), and the rule that no
// window reads a board that is going: BeginBoardChange closes the memory map
// (remembering that it was open, and where) and every sprite viewer on board
// memory, and empties the feed; EndBoardChange opens the map again on the
// board that is there then. The two may nest (a state load builds its board
// through the board change); only the outermost end reopens.
#include "viewers/MemoryFeed.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

class CMotherBoard;
class CQXMEMView;
class CQXOSCDlg;
class C16KPageView;
class CSprWnd;
class QWidget;

class CBoardViewers : public QObject
{
    Q_OBJECT
public:
    // pMainWindow: the windows' parent. stateFile: the ini file their places
    // are remembered in (empty: nowhere).
    CBoardViewers(QWidget* pMainWindow, const QString& stateFile);
    ~CBoardViewers() override;

    // --- The memory map ---

    // Opens the map on the board, replacing an open one; at its last place
    // when it has been open before.
    void OpenMemoryMap(CMotherBoard& board);
    CQXMEMView* MemoryMap() const;
    bool IsMemoryMapOpen() const { return MemoryMap() != nullptr; }

    // --- Sprite viewers on the board's memory ---

    // A viewer on a page of the map, showing the page's bytes now; it takes
    // the page's newest copy whenever it builds its picture again.
    CSprWnd* OpenSpriteView(C16KPageView& page);
    // The viewers still open.
    std::vector<CSprWnd*> SpriteViews() const;

    // --- Board changes ---

    void BeginBoardChange();
    // pBoard: the board attached now (null: none, nothing reopens).
    void EndBoardChange(CMotherBoard* pBoard);
    // Closes every window and empties the feed (the frame is closing).
    void CloseAll();

    // --- The oscilloscope ---

    void SetOscilloscope(CQXOSCDlg* pScope) { m_pScope = pScope; }
    CQXOSCDlg* Oscilloscope() const { return m_pScope; }

    // --- Emulation thread ---

    // Once a pass: the feed's copies; a changed copy repaints the map soon.
    void OnEmulationPass() { m_Feed.CopyAll(); }
    // Once a frame: the frame's sound for the oscilloscope.
    void DrawWave(const int16_t* pFrame, int nSamples);

    CMemoryFeed& Feed() { return m_Feed; }
    // Memory-map pictures built since the start.
    uint64_t MapRefreshCount() const { return m_nMapRefreshes; }

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
    void CloseMemoryMap();
    void CloseSpriteViews();
    void RememberMapPlace();
    void OnFeedChanged();

    QWidget* m_pMainWindow;
    // The open map has been placed on the screen with its frame.
    bool m_bMapPlaced = false;
    QString m_strStateFile;
    CMemoryFeed m_Feed;
    std::atomic<bool> m_bFeedPosted{false};
    QPointer<CQXMEMView> m_pMemoryMap;
    std::vector<QPointer<CSprWnd>> m_SpriteViews;
    QByteArray m_MapGeometry;
    int m_nBoardChangeDepth = 0;
    bool m_bReopenMap = false;
    CQXOSCDlg* m_pScope = nullptr; // set before the emulation thread first runs
    uint64_t m_nMapRefreshes = 0;
};
