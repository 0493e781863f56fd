#pragma once
// The listing's two markers, drawn from the program's SVG pictures at the
// size and pixel ratio asked for.
#include <QPixmap>

enum DEBUGGER_ICON
{
    ICON_BREAKPOINT,
    ICON_CURRENT_INSTRUCTION,
};

QPixmap DebuggerIcon(DEBUGGER_ICON icon, int size, qreal devicePixelRatio = 1.0);
