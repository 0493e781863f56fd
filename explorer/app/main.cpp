#include "app/QXDEDlg.h"
#include "location/SettingsLocation.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace
{
// The long options a Linux program answers on its terminal, before any window.
bool PrintVersionOrHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; i++)
    {
        if (std::strcmp(argv[i], "--version") == 0)
        {
            std::printf("qxde %s\n", QXDE_VERSION_STRING);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0)
        {
            std::printf("QXDE - проводник образов дисков компьютеров QX.\n"
                        "Использование: qxde [образ]\n"
                        " - образ - файл образа диска, открываемый при запуске.\n"
                        " - --help - эта справка.\n"
                        " - --version - версия программы.\n");
            return true;
        }
    }
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    if (PrintVersionOrHelp(argc, argv))
        return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName("QXDE");
    QApplication::setOrganizationName("QXDiskExplorer");
    QApplication::setDesktopFileName("qxde");
    // The program speaks Russian; so do Qt's own file and folder dialogs in it.
    CQXDEDlg::InstallQtTranslations(&app);
    // Next to a portable copy, in the user's settings folder for an installed program.
    const CSettingsLocation place =
        CSettingsLocation::Find(QApplication::applicationDirPath().toStdString() + "/", "qxde.ini");
    place.MakeFolders();
    CQXDEDlg dialog(QString::fromStdString(place.SettingsFile()));
    dialog.show();
    // Opened once the window stands on the screen, as a user would open it.
    dialog.OpenCommandLineWhenShown(CQXDEDlg::CommandLineOf(QApplication::arguments()));
    return app.exec();
}
