#pragma once
// File-dialog filters of the string table ("text|patterns|text|patterns|") in
// the form Qt's file dialogs take ("text (patterns);;...").
#include <QString>

QString QtFileFilter(const QString& tableFilter);
