// The command line: any arguments (zero bytes split the input into them) give
// items whose names hold no folder and whose folders are absolute.
#include "FuzzTarget.h"

#include "shell/CommandLine.h"

#include <string>

// Cuts the input into arguments behind a fixed program name, parses them against two current
// folders and checks each item returned. The seeds use the same zero-separated form.
QX_FUZZ_TARGET(CommandLine)
{
    QStringList args = {"qx"};
    const char* p = reinterpret_cast<const char*>(data);
    size_t start = 0;
    // Runs one step past the last byte, since the final argument has no zero after it: "a\0b"
    // gives "a" and "b", empty input one empty argument. Testing i == size first keeps data[size]
    // unread.
    for (size_t i = 0; i <= size; i++)
    {
        if (i == size || data[i] == 0)
        {
            args.push_back(QString::fromUtf8(p + start, static_cast<qsizetype>(i - start)));
            start = i + 1;
        }
    }
    for (const QString& cwd : {QString("/home/user/"), QString("/")})
    {
        for (const COMMAND_LINE_ITEM& item : CCommandLine::Parse(args, cwd))
        {
            QX_FUZZ_CHECK(item.cOption == 0 || QString("HBMST").contains(QChar(item.cOption)));
            QX_FUZZ_CHECK(!item.strName.contains('/'));
            QX_FUZZ_CHECK(item.strFolder.isEmpty() ||
                          (item.strFolder.startsWith('/') && item.strFolder.endsWith('/')));
        }
    }
}

QX_FUZZ_SEEDS(CommandLine)
{
    using namespace std::string_literals;
    std::vector<std::vector<uint8_t>> seeds;
    // The s suffix keeps the zeros inside; built from a plain literal, the first string would end
    // at "/t".
    for (const std::string& line : {"/t\0Лента 1.wav\0/m\0../st/a.msf"s, "-b\0/x/y/game.bin\0--help"s,
                                    "/S\0script.txt\0/h\0/q"s, "plain.wav\0/T"s})
        seeds.emplace_back(line.begin(), line.end());
    return seeds;
}
