#pragma once
// Places a top-level window on the screen: the whole of it, its frame and
// title bar included, inside the screen's free area (without the desktop's
// panels). A window larger than that area keeps its top-left corner (and so
// its title bar) on the screen.
class QWidget;

// pNear: where a window without a place of its own goes (centred over it), and
// whose frame stands for the window's own before the window manager has framed
// it; null: the window's own screen.
void KeepOnScreen(QWidget* pWindow, const QWidget* pNear = nullptr);
