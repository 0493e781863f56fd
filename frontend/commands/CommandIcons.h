#pragma once
// The pictures of the commands: SVG drawings in the program's resources
// (":/icons/<name>.svg"), rendered for the toolbar and menu sizes with a
// greyed picture for a disabled command and the picture on a lit tile for a
// checked one, so that a toggle shows its state on the toolbar as well. Each
// size and look is drawn when it is first shown, not when the icon is made.
#include <QIcon>
#include <QString>
#include <QStringList>

// The command's icon; a null icon when the resources have no such picture.
QIcon CommandIcon(const QString& name);
// Whether the resources hold the picture.
bool HasCommandIcon(const QString& name);
// Draws the pictures of the named commands side pixels wide ahead, on the
// calling thread (any thread): an icon first shown at that size takes its
// picture from there instead of drawing it then.
void PrepareCommandIcons(const QStringList& names, int side);
