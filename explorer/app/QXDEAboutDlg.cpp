/*
 * Builds the about box from top to bottom: the icon beside the version line, then the manual, then
 * the OK button, which closes the box.
 */
#include "app/QXDEAboutDlg.h"

#include "app/DlgToolBar.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QSysInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

#ifndef QXDE_VERSION_STRING
// Lets the code compile when the build defines no version.
#define QXDE_VERSION_STRING ""
#endif

QString CQXDEAboutDlg::VersionLine(const QString& version)
{
    const QStringList parts = version.split('.');
    if (version.isEmpty() || parts.size() != 4)
        return "QXDE";
    return "QX Disk Explorer v" + parts.join('.') + " " + QSysInfo::buildCpuArchitecture();
}

CQXDEAboutDlg::CQXDEAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("AboutDlg");
    setWindowTitle(QString::fromUtf8("О проекте QXDE"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pTop = new QHBoxLayout;
    auto* pIcon = new QLabel(this);
    pIcon->setObjectName("c1013");
    pIcon->setPixmap(QPixmap::fromImage(CDlgToolBar::RenderPicture(":/qxde/icons/qxde.svg", 32)));
    pTop->addWidget(pIcon);
    auto* pVersion = new QLabel(VersionLine(QXDE_VERSION_STRING), this);
    pVersion->setObjectName("c1011");
    pVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pTop->addWidget(pVersion, 1);
    pLayout->addLayout(pTop);

    m_pManual = new QTextBrowser(this);
    m_pManual->setObjectName("WebAbout");
    m_pManual->setOpenExternalLinks(true);
    // The path works once the main window's constructor has registered the resource. If the page
    // cannot be opened, the box still appears with an empty manual.
    QFile page(":/qxde/manual.html");
    if (page.open(QIODevice::ReadOnly))
        m_pManual->setHtml(QString::fromUtf8(page.readAll()));
    pLayout->addWidget(m_pManual, 1);

    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    pLayout->addWidget(pButtons);
    resize(620, 480);
}
