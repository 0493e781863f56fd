#pragma once
// File-dialog filters of the string table ("text|patterns|text|patterns|") in
// the form Qt's file dialogs take ("text (patterns);;..."). A dialog shows the
// text as written with QFileDialog::HideNameFilterDetails; without it the
// patterns would show twice where the text names them already.
#include <QString>

QString QtFileFilter(const QString& tableFilter);
