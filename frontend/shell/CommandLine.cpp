#include "shell/CommandLine.h"

#include "base/FrontendStrings.h"
#include "common/PathHelpers.h"

#include <QDir>

namespace
{
// The option letter of an argument, 0 when it is not an option, '-' for an
// option with a letter this program does not know.
char OptionLetter(const QString& arg)
{
    if (arg.compare("--help", Qt::CaseInsensitive) == 0)
        return 'H';
    if (arg.size() != 2 || (arg[0] != '/' && arg[0] != '-'))
        return 0;
    switch (arg[1].toUpper().unicode())
    {
    case 'H':
    case '?':
        return 'H';
    case 'B':
        return 'B';
    case 'M':
        return 'M';
    case 'S':
        return 'S';
    case 'T':
        return 'T';
    default:
        return '-';
    }
}
} // namespace

void CCommandLine::SplitPath(const QString& path, const QString& cwd, QString& name, QString& folder)
{
    const std::string text = path.trimmed().toStdString();
    name = QString::fromStdString(GetFileName(text));
    folder = QString::fromStdString(GetFileDir(text));
    if (folder.isEmpty())
        return;
    // Made absolute here: the running instance that may get this command line
    // works in another folder. Joined by hand: QDir takes a folder that starts
    // with ":" for one of the program's own resources.
    const QString joined = folder.startsWith('/') ? folder : cwd + '/' + folder;
    std::string absolute = QDir::cleanPath(joined).toStdString();
    EnsureTrailingBackslash(absolute);
    folder = QString::fromStdString(absolute);
}

std::vector<COMMAND_LINE_ITEM> CCommandLine::Parse(const QStringList& args, const QString& cwd)
{
    std::vector<COMMAND_LINE_ITEM> items;
    for (qsizetype i = 1; i < args.size(); i++)
    {
        const char letter = OptionLetter(args[i]);
        if (letter == '-')
            continue;
        COMMAND_LINE_ITEM item;
        item.cOption = letter;
        if (letter == 'H')
        {
            items.push_back(item);
            continue;
        }
        QString path = args[i];
        if (letter != 0)
        {
            if (i + 1 >= args.size() || OptionLetter(args[i + 1]) != 0)
                continue; // no path follows
            path = args[++i];
        }
        SplitPath(path, cwd, item.strName, item.strFolder);
        if (item.strName.isEmpty())
            continue;
        items.push_back(item);
    }
    return items;
}

QString CCommandLine::HelpText()
{
    return QxText(IDS_ABOUT_TITLE) + QxText(IDS_COMMAND_LINE_HELP);
}
