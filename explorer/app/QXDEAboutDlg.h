#pragma once
// The explorer's about box: the program's icon and version line above its user
// manual, an HTML page from the program's resources.
#include <QDialog>

class QTextBrowser;

class CQXDEAboutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CQXDEAboutDlg(QWidget* parent = nullptr);

    // "QX Disk Explorer v" and the four version parts joined by dots, a blank and the
    // processor architecture the program was built for; "QXDE" without a version.
    static QString VersionLine(const QString& version);
    QTextBrowser* Manual() const { return m_pManual; }

private:
    QTextBrowser* m_pManual = nullptr;
};
