#include "app/CommandLine.h"
#include "app/DesktopFileTypes.h"
#include "app/QXApp.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

// Help asked for where no window can open (a terminal without a display):
// printed there instead of a box that cannot be shown.
bool PrintHelpWithoutDisplay(int argc, char** argv)
{
    if (HasDisplay())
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
} // namespace

int main(int argc, char** argv)
{
    // The desktop file-type steps run without a window or a running emulator.
    if (const int code = RunDesktopCommand(argc, argv); code >= 0)
        return code;
    if (PrintHelpWithoutDisplay(argc, argv))
        return 0;
    CQXApp app(argc, argv);
    return app.Run();
}
