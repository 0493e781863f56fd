#pragma once
// The sprite viewer: a tool window showing a stretch of bytes as a picture, the
// way the machine's screen would draw it, with the row width following the
// window's width. A toolbar chooses the zoom (x1 to x4, which resizes the
// window), colour or black and white, grey (256 dots) or plain (512 dots)
// black and white, and the palette. The window owns a copy of its bytes and
// deletes itself when it is closed; nothing of its modes is kept.
#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <vector>

class CSprView;
class QAction;
class QComboBox;

class CSprWnd : public QMainWindow
{
    Q_OBJECT
public:
    // A top-level tool window over parent (which may be null).
    explicit CSprWnd(QWidget* parent = nullptr);

    void SetData(std::vector<uint8_t> data);
    // Brings the bytes up to date before each rebuild (see CSprView::SetRefresh).
    void SetRefresh(std::function<void(std::vector<uint8_t>&)> fn);
    // Sizes the window to a screen page at zoom 1 (a view of 512 x 256 dots,
    // 64 bytes a row), centres it on its screen, inside the screen's free
    // area, and shows it. Every viewer opens so, whatever an earlier one was.
    void ShowCentred();

    CSprView* View() const { return m_pView; }
    QComboBox* ZoomList() const { return m_pZoomList; }
    QComboBox* PaletteList() const { return m_pPaletteList; }
    QAction* ColourAction() const { return m_pColourAction; }
    QAction* GreyAction() const { return m_pGreyAction; }

    void OnColourMode();
    void OnGreyMode();
    void OnPalette(int palette);
    // Zoom 1 to 4: the window grows or shrinks so that the picture keeps its
    // row width and its visible rows; never beyond the screen's free area, where
    // the picture scrolls inside, its rows as wide as ever.
    void OnZoom(int zoom);

private:
    void UpdateToolbar();

    CSprView* m_pView = nullptr;
    QComboBox* m_pZoomList = nullptr;
    QComboBox* m_pPaletteList = nullptr;
    QAction* m_pColourAction = nullptr;
    QAction* m_pGreyAction = nullptr;
    QSize m_BaseBars; // the scroll bars of the picture area before a zoom capped the window
};
