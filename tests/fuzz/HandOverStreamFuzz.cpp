// The second start's hand-over as the running emulator receives it: any bytes,
// arriving over the socket in any pieces. A stream that begins with a whole,
// well-formed message gives its command line to the handler exactly once (what
// follows it is ignored); any other stream gives nothing.
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "shell/LocalSocket.h"
#include "shell/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <set>
#include <sys/stat.h>

using namespace qxfuzz;

namespace
{
struct OWNER
{
    CSingleInstance instance;
    int nCalls = 0;
    QStringList args;
    QString cwd;

    explicit OWNER(const QString& folder) : instance(folder)
    {
        instance.SetHandler(
            [this](const QStringList& a, const QString& c)
            {
                nCalls++;
                args = a;
                cwd = c;
                return false; // nothing is started here
            });
    }
};

OWNER& Owner()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    static OWNER* owner = []
    {
        // Its own folder, private as the instance wants it, beside the scratch files.
        const std::string folder = ScratchFolder().substr(0, ScratchFolder().size() - 1) + "-instance";
        ::mkdir(folder.c_str(), 0700);
        auto* made = new OWNER(QString::fromStdString(folder));
        QX_FUZZ_CHECK(made->instance.TryOwn());
        return made;
    }();
    return *owner;
}
} // namespace

QX_FUZZ_TARGET(HandOverStream)
{
    OWNER& owner = Owner();
    CFuzzInput input(data, size);
    const int pieces = 1 + input.Byte() % 6;
    std::vector<uint16_t> cuts;
    for (int i = 1; i < pieces; i++)
        cuts.push_back(input.Word());
    const QByteArray stream(reinterpret_cast<const char*>(input.Rest()), qsizetype(input.RestSize()));
    std::set<qsizetype> at;
    for (const uint16_t cut : cuts)
        if (!stream.isEmpty())
            at.insert(cut % stream.size());
    at.insert(stream.size());

    // What the stream should give.
    const qint64 length = CSingleInstance::MessageLength(stream);
    QStringList expectedArgs;
    QString expectedCwd;
    const bool whole = length > 0 && length <= stream.size() &&
                       CSingleInstance::DecodeMessage(stream.first(length), expectedArgs, expectedCwd);

    owner.nCalls = 0;
    CLocalSocket socket;
    socket.connectToServer(owner.instance.SocketPath());
    QX_FUZZ_CHECK(socket.waitForConnected(30000));
    qsizetype from = 0;
    for (const qsizetype to : at)
    {
        if (to > from)
        {
            socket.write(stream.sliced(from, to - from));
            socket.flush();
        }
        from = to;
        for (int i = 0; i < 3; i++)
            QCoreApplication::processEvents();
    }
    // The owner answers and hangs up once it has taken a message, and drops a
    // stream it refuses; one that is still incomplete it only keeps waiting on.
    for (int round = 0; round < 2000 && socket.state() == CLocalSocket::ConnectedState; round++)
    {
        if (!whole && length != 0 && round >= 20)
            break;
        QCoreApplication::processEvents();
        socket.waitForReadyRead(1);
    }
    if (whole)
    {
        QX_FUZZ_CHECK(owner.nCalls == 1);
        QX_FUZZ_CHECK(owner.args == expectedArgs && owner.cwd == expectedCwd);
    }
    else
        QX_FUZZ_CHECK(owner.nCalls == 0);
    socket.abort();
    QCoreApplication::processEvents();
}

QX_FUZZ_SEEDS(HandOverStream)
{
    std::vector<std::vector<uint8_t>> seeds;
    uint8_t pieces = 0;
    for (const QStringList& args :
         {QStringList{"qx"}, QStringList{"/usr/bin/qx", "/t", "Лента 1.wav", "/m", "a.msf"},
          QStringList{"qx", "/b", "../bin/game.bin", "-S", "/tmp/x.qxscript", ""}})
    {
        const QByteArray message = CSingleInstance::EncodeMessage(args, "/home/user/games");
        std::vector<uint8_t> seed = {pieces};
        for (int i = 0; i < pieces % 6; i++)
            PutLE16(seed, static_cast<uint16_t>(3 + 7 * i));
        seed.insert(seed.end(), message.begin(), message.end());
        seeds.push_back(seed);
        pieces += 2;
    }
    return seeds;
}
