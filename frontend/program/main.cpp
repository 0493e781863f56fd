#include "program/QXApp.h"
#include "shell/CommandLine.h"
#include "shell/DesktopFileTypes.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

bool StartedFromTerminal()
{
    return ::isatty(STDIN_FILENO) || ::isatty(STDOUT_FILENO) || ::isatty(STDERR_FILENO);
}

// Help asked for from a terminal, or where no window can open: printed there
// (as a terminal's user expects, and also while another emulator runs: nothing
// is handed over) instead of a box, which only a start from the desktop shows.
bool PrintHelpOnTerminal(int argc, char** argv)
{
    if (HasDisplay() && !StartedFromTerminal())
        return false;
    QStringList args;
    for (int i = 0; i < argc; i++)
        args << QString::fromLocal8Bit(argv[i]);
    const std::vector<COMMAND_LINE_ITEM> items = CCommandLine::Parse(args, QString());
    if (std::none_of(items.begin(), items.end(),
                     [](const COMMAND_LINE_ITEM& item) { return item.cOption == 'H'; }))
        return false;
    std::fputs(CCommandLine::HelpText().toLocal8Bit().constData(), stdout);
    std::fputs("\n", stdout);
    return true;
}

// The long options a Linux program answers on its terminal, with or without a
// display, before anything else runs.
bool PrintVersionOrHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; i++)
    {
        if (std::strcmp(argv[i], "--version") == 0)
        {
            std::printf("qx %s\n", QX_VERSION_STRING);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0)
        {
            const QString text =
                CCommandLine::HelpText() +
                QString::fromUtf8("\n - --help - эта справка.\n - --version - версия программы."
                                  "\n - --install-desktop, --uninstall-desktop - типы файлов "
                                  "и пункт меню эмулятора для этого пользователя.");
            std::printf("%s\n", text.toLocal8Bit().constData());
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
    // The desktop file-type steps run without a window or a running emulator.
    if (const int code = RunDesktopCommand(argc, argv); code >= 0)
        return code;
    if (PrintHelpOnTerminal(argc, argv))
        return 0;
    CQXApp app(argc, argv);
    return app.Run();
}
