#include "app/QXDEDlg.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("QXDE");
    QApplication::setOrganizationName("QXDiskExplorer");
    // The program speaks Russian; so do Qt's own file and folder dialogs in it.
    CQXDEDlg::InstallQtTranslations(&app);
    CQXDEDlg dialog;
    dialog.show();
    // Opened once the window stands on the screen, as a user would open it.
    dialog.OpenCommandLineWhenShown(CQXDEDlg::CommandLineOf(QApplication::arguments()));
    return app.exec();
}
