// The second start's hand-over message: any bytes are refused or taken apart;
// what is taken apart is encoded again to the same bytes, and its command line
// parses.
#include "FuzzTarget.h"

#include "shell/CommandLine.h"
#include "shell/SingleInstance.h"

QX_FUZZ_TARGET(HandOver)
{
    const QByteArray message(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qint64 length = CSingleInstance::MessageLength(message);
    QStringList args;
    QString cwd;
    if (!CSingleInstance::DecodeMessage(message, args, cwd))
        return;
    QX_FUZZ_CHECK(length == message.size());
    QX_FUZZ_CHECK(CSingleInstance::EncodeMessage(args, cwd) == message);
    CCommandLine::Parse(args, cwd);
}

QX_FUZZ_SEEDS(HandOver)
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const QStringList& args :
         {QStringList{"qx"}, QStringList{"/usr/bin/qx", "/t", "Лента 1.wav", "/m", "a.msf"},
          QStringList{"qx", "/b", "../bin/game.bin", "-S", "/tmp/x.qxscript", ""}})
    {
        const QByteArray message = CSingleInstance::EncodeMessage(args, "/home/user/games");
        seeds.emplace_back(message.begin(), message.end());
    }
    return seeds;
}
