#include "app/DesktopFileTypes.h"
#include "app/QXApp.h"

int main(int argc, char** argv)
{
    // The desktop file-type steps run without a window or a running emulator.
    if (const int code = RunDesktopCommand(argc, argv); code >= 0)
        return code;
    CQXApp app(argc, argv);
    return app.Run();
}
