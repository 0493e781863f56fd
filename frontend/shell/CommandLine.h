#pragma once
// The emulator's command line, taken apart: options "/h" or "/?" (help), and
// "/b", "/m", "/s", "/t", each followed by a path (a program, machine-state,
// script or tape file). An option is a whole argument "/x" or "-x" (letters
// in either case), or "--help"; a path is the next argument, so paths keep
// their case and their slashes. Any other argument is a plain file.
#include <QString>
#include <QStringList>

#include <vector>

struct COMMAND_LINE_ITEM
{
    // 'H', 'B', 'M', 'S' or 'T'; 0 for a plain file.
    char cOption = 0;
    // The argument's file name without its folder.
    QString strName;
    // The argument's folder, absolute and ending in "/"; empty when the
    // argument is a bare name (the configured folder then holds).
    QString strFolder;
};

class CCommandLine
{
public:
    // args: as a program gets them, its own path first (it is skipped). cwd:
    // the folder a relative path is taken from (the sender's, for a command
    // line handed over). Options with an unknown letter, and a file option
    // with no path after it, are ignored. The items come in command-line order.
    static std::vector<COMMAND_LINE_ITEM> Parse(const QStringList& args, const QString& cwd);

    // Splits a path into an item's name and folder.
    static void SplitPath(const QString& path, const QString& cwd, QString& name, QString& folder);

    // The text of the help box.
    static QString HelpText();
};
