/*
 * Lays out the About box from top to bottom: the version line, a line on the emulated machines,
 * four links and the OK button. The links' paths are read from g_Config once, in the constructor,
 * so an open box keeps the paths it was opened with.
 */
#include "dialogs/AboutDlg.h"

#include "base/FrontendStrings.h"
#include "settings/Config.h"
#include "sharedwidgets/StaticLink.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

#ifndef QX_VERSION_STRING
// Used only where the build defines no version of its own.
#define QX_VERSION_STRING ""
#endif

namespace
{
QLabel* LinkLabel(QWidget* parent, const char* objectName, const QString& text, const QString& path)
{
    // The parent owns the label, so the caller only has to place it in a layout.
    auto* pLabel = new CStaticLink(text, path, parent);
    pLabel->setObjectName(objectName);
    return pLabel;
}
} // namespace

QString CAboutDlg::VersionLine(const QString& version)
{
    const QStringList parts = version.split('.');
    if (version.isEmpty() || parts.size() != 4)
        return QString();
    return QxText(IDS_ABOUT_TITLE) + " v" + parts.join('.') + " " + QSysInfo::buildCpuArchitecture();
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("AboutDlg");
    setWindowTitle(QString::fromUtf8("О программе"));
    // Made with the dialog as its parent, the layout becomes the dialog's own and places what is
    // added in the order of the calls.
    auto* pLayout = new QVBoxLayout(this);
    auto* pVersion = new QLabel(VersionLine(QX_VERSION_STRING), this);
    pVersion->setObjectName("c1012");
    pLayout->addWidget(pVersion);
    pLayout->addWidget(
        new QLabel(QString::fromUtf8("Эмулятор компьютеров QX-0010, QX-0010-01, QX-0011 и QX-0011М."), this));
    const QString programDir = QString::fromStdString(g_Config.GetProgramDir());
    pLayout->addWidget(LinkLabel(this, "c1007", QString::fromUtf8("Папка программы"), programDir));
    pLayout->addWidget(LinkLabel(this, "c1006", QString::fromUtf8("Папка образов ПЗУ"),
                                 QString::fromStdString(g_Config.m_strRomDir)));
    pLayout->addWidget(LinkLabel(this, "c1008", QString::fromUtf8("Файл настроек"),
                                 QString::fromStdString(g_Config.m_strIniPath)));
    pLayout->addWidget(LinkLabel(this, "c1074", QString::fromUtf8("Папка скриншотов"),
                                 QString::fromStdString(g_Config.m_strScreenshotsDir)));
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    pLayout->addWidget(pButtons);
    // The box opens with the keyboard on its button: otherwise the first link
    // takes it (links come first in the tab order) and Return, which should
    // close the box, opens that folder. A link the user tabs to still opens
    // with its own keys.
    QPushButton* pOk = pButtons->button(QDialogButtonBox::Ok);
    pOk->setDefault(true);
    pOk->setFocus();
}
