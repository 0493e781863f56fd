#include "app/QXDEDlg.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("QXDE");
    QApplication::setOrganizationName("QXDiskExplorer");
    CQXDEDlg dialog;
    dialog.show();
    // Opened once the window stands, as a user would open it.
    const QString commandLine = CQXDEDlg::CommandLineOf(QApplication::arguments());
    QTimer::singleShot(0, &dialog, [&dialog, commandLine] { dialog.OnOpenCommandLine(commandLine); });
    return app.exec();
}
