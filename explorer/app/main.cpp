#include "app/QXDEDlg.h"
#include "location/SettingsLocation.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace
{
const char kUsage[] = "QXDE - проводник образов дисков компьютеров QX.\n"
                      "Использование: qxde [образ]\n"
                      " - образ - файл образа диска, открываемый при запуске.\n"
                      " - --help - эта справка.\n"
                      " - --version - версия программы.\n";

// Qt's own options, which its application object takes off the command line, with the
// number of values each takes.
struct QT_OPTION
{
    const char* name;
    int values;
};
constexpr QT_OPTION kQtOptions[] = {
    {"-platform", 1},
    {"-platformpluginpath", 1},
    {"-platformtheme", 1},
    {"-plugin", 1},
    {"-qwindowgeometry", 1},
    {"-qwindowicon", 1},
    {"-qwindowtitle", 1},
    {"-reverse", 0},
    {"-session", 1},
    {"-style", 1},
    {"-stylesheet", 1},
    {"-widgetcount", 0},
    {"-display", 1},
    {"-geometry", 1},
    {"-name", 1},
    {"-title", 1},
    {"-visual", 1},
    {"-ncols", 1},
    {"-cmap", 0},
    {"-nograb", 0},
    {"-dograb", 0},
    {"-sync", 0},
};

// The long options a Linux program answers on its terminal, before any window, and the
// refusal of an option it does not know (which would otherwise reach Qt, and without a
// display end there). -1: go on; otherwise the exit code.
int HandleOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; i++)
    {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            break; // what follows is an image's name, whatever it begins with
        if (std::strcmp(arg, "--version") == 0)
        {
            std::printf("qxde %s\n", QXDE_VERSION_STRING);
            return 0;
        }
        if (std::strcmp(arg, "--help") == 0)
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg[0] != '-' || arg[1] == '\0')
            continue;
        const QT_OPTION* pQt = nullptr;
        for (const QT_OPTION& option : kQtOptions)
        {
            const size_t n = std::strlen(option.name);
            if (std::strncmp(arg, option.name, n) == 0 &&
                (arg[n] == '\0' || (arg[n] == '=' && option.values)))
                pQt = &option;
        }
        if (pQt)
        {
            if (std::strchr(arg, '=') == nullptr)
                i += pQt->values;
            continue;
        }
        std::fprintf(stderr, "qxde: неизвестный параметр «%s»\n", arg);
        std::fputs(kUsage, stderr);
        return 2;
    }
    return -1;
}
} // namespace

int main(int argc, char** argv)
{
    const int answered = HandleOptions(argc, argv);
    if (answered >= 0)
        return answered;
    QApplication app(argc, argv);
    QApplication::setApplicationName("QXDE");
    QApplication::setOrganizationName("QXDiskExplorer");
    QApplication::setDesktopFileName("qxde");
    // The program speaks Russian; so do Qt's own file and folder dialogs in it.
    // Without the system's translations Qt's own buttons stay in English; nothing is lost.
    (void)CQXDEDlg::InstallQtTranslations(&app);
    // Next to a portable copy, in the user's settings folder for an installed program.
    const CSettingsLocation place =
        CSettingsLocation::Find(QApplication::applicationDirPath().toStdString() + "/", "qxde.ini");
    std::string folderProblem;
    const bool bFolders = place.MakeFolders(&folderProblem);
    CQXDEDlg dialog(QString::fromStdString(place.SettingsFile()));
    dialog.show();
    // The explorer works on; only the folders it remembers are not kept.
    if (!bFolders)
        dialog.ShowMessageText(QString::fromStdString("Не удалось создать папку " + folderProblem +
                                                      "\nПапки, с которыми вы работали, не запомнятся."));
    // Opened once the window stands on the screen, as a user would open it.
    dialog.OpenCommandLineWhenShown(CQXDEDlg::CommandLineOf(QApplication::arguments()));
    return app.exec();
}
