#include "program/QXApp.h"
#include "shell/CommandLine.h"
#include "shell/DesktopFileTypes.h"

#include <QStringList>

#include <algorithm>
#include <cctype>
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

// The help of the terminal: the options of the help box and the long ones.
QByteArray UsageText()
{
    const QString text = CCommandLine::HelpText() +
                         QString::fromUtf8("\n - --help - эта справка.\n - --version - версия программы."
                                           "\n - --install-desktop, --uninstall-desktop - типы файлов "
                                           "и пункт меню эмулятора для этого пользователя.");
    return text.toLocal8Bit();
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
            std::printf("%s\n", UsageText().constData());
            return true;
        }
    }
    return false;
}

// The first argument that looks like an option and is none of this program's, or
// null. The argument after a file option is its path, whatever it looks like, unless
// it is an option itself (as the command line reads it).
const char* UnknownOption(int argc, char** argv)
{
    static const char* const kLongOptions[] = {"--help", "--version", "--install-desktop",
                                               "--uninstall-desktop"};
    for (int i = 1; i < argc; i++)
    {
        const char* arg = argv[i];
        const bool dashed = arg[0] == '-';
        const bool shortOption = (arg[0] == '-' || arg[0] == '/') && arg[1] != '\0' && arg[2] == '\0';
        if (!dashed && !shortOption)
            continue; // a file
        if (std::any_of(std::begin(kLongOptions), std::end(kLongOptions),
                        [arg](const char* known) { return std::strcmp(arg, known) == 0; }))
            continue;
        if (!shortOption)
            return arg;
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])));
        if (letter == 'H' || letter == '?')
            continue;
        if (std::strchr("BMST", letter) == nullptr)
            return arg;
        // The path of a file option.
        if (i + 1 < argc && !((argv[i + 1][0] == '-' || argv[i + 1][0] == '/') && argv[i + 1][1] != '\0' &&
                              argv[i + 1][2] == '\0'))
            i++;
    }
    return nullptr;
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
    // Where the help goes to the terminal, so does a mistyped option, as a Linux
    // program says it; started from the desktop the emulator passes over it.
    if (!HasDisplay() || StartedFromTerminal())
    {
        if (const char* option = UnknownOption(argc, argv))
        {
            std::fprintf(stderr, "qx: unknown option '%s'\n%s\n", option, UsageText().constData());
            return 2;
        }
    }
    // Without a display the window cannot open: said here, not by the toolkit's abort.
    if (!HasDisplay())
    {
        std::fprintf(stderr,
                     "qx: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)\n");
        return 1;
    }
    // The menus stay in the window above the bars, where the panes and the
    // full-screen switch expect them; asking the desktop for a menu bar of
    // its own would also cost every start a round trip to the session bus.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    CQXApp app(argc, argv);
    return app.Run();
}
