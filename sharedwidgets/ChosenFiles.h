#pragma once
// The files an open dialog of several files was given. The dialog itself answers the
// files selected in its list when there are any, and a name typed into its file-name
// field that the list does not show (a missing file, one its filter hides) is then left
// out without a word: "missing.txt" "one.bin" gave only one.bin. So every name of the
// file-name field counts, in the order typed, then whatever else was selected; the
// caller adds each or says why not.
#include <QStringList>

class QFileDialog;

QStringList ChosenFiles(const QFileDialog& dialog);
