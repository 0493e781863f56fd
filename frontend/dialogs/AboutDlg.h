#pragma once
// The About box: the version line and links to the folders the program uses.
#include <QDialog>

class QLabel;

class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // string 40021, " v" and the four version parts joined by dots, a blank and
    // the processor architecture the program was built for; empty without a
    // version.
    static QString VersionLine(const QString& version);
};
