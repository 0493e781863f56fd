#pragma once
// The pictures of the tape windows' own buttons and rows, drawn as SVG in the
// program's resources (":/tape/<name>.svg").
#include <QIcon>

QIcon TapeIcon(const char* name);
