#pragma once
// The emulator's file types for the desktop: program, state, packed-tape and
// script files opened with the emulator, by a desktop entry that runs this
// program with the file and drawings of our own for the program and its types.
// Written into the user's data folder only when asked: by the menu command, or
// by "qx --install-desktop" ("--uninstall-desktop" takes it back), which is what
// make install-desktop and make uninstall-desktop run.
#include "platform/DesktopIntegration.h"

#include <QIcon>
#include <QImage>
#include <QString>

#include <vector>

// The name of the program's desktop entry and icon.
constexpr const char* kDesktopId = "qx-emulator";
// The program's icon, as the desktop gets it, offered at kWindowIconSides and
// drawn at each when it is first asked for.
QIcon EmulatorIcon();
// The window sizes the window system is given the program's icon at.
inline constexpr int kWindowIconSides[] = {16, 32, 48, 64, 128};
// The program's icon drawn at each of kWindowIconSides, on any thread (a
// window's icon is otherwise drawn from the SVG when the window is first
// shown); EmulatorIconFrom makes the window icon of them, on the UI thread.
std::vector<QImage> DrawEmulatorIcon();
QIcon EmulatorIconFrom(const std::vector<QImage>& pictures);

// The types, the entry running the program at programPath, and the icons.
DESKTOP_FILE_TYPES EmulatorDesktopFileTypes(const QString& programPath);

// The step a command line asks for, run without a window: the exit code, or -1
// when the command line asks for neither step.
[[nodiscard]] int RunDesktopCommand(int argc, char** argv);

// What the report says, for the user.
QString DesktopReportText(const DESKTOP_REPORT& report, bool bInstall, const QString& dataHome);
