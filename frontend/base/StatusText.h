#pragma once
// Messages of the status bar that name a file: shortened to the room they
// have, the path first, never the words around it (the full text goes into
// the pane's tooltip).
#include <QString>

class QFontMetrics;

// words holds "%1" where the path goes. Shortened: the folder in its middle,
// then the file name in its middle, down to "…"; the words stay whole even
// when they alone are wider than width.
QString FitPathMessage(const QString& words, const QString& path, const QFontMetrics& metrics, int width);
