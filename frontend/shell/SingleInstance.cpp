#include "shell/SingleInstance.h"

#include "shell/LocalServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr char kMagic[4] = {'Q', 'X', 'C', 'L'};
constexpr int kHeaderBytes = 8;
// A peer that has not sent its whole message by then is dropped.
constexpr int kReceiveTimeoutMs = 5000;
constexpr char kAnswerReceived = 'R';
constexpr char kAnswerStarted = '1';
constexpr char kAnswerNotStarted = '0';
constexpr char kAnswerHeld = 'H';

QString BaseName()
{
    return QString("qx-emulator-%1").arg(::getuid());
}

// A folder the user owns and no one else may enter or write.
bool IsPrivateFolder(const QString& folder)
{
    struct stat st = {};
    const QByteArray path = QFile::encodeName(folder);
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return st.st_uid == ::getuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}
} // namespace

CSingleInstance::CSingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), m_strFolder(folder.isEmpty() ? DefaultFolder() : folder)
{
}

CSingleInstance::~CSingleInstance()
{
    Release();
}

QString CSingleInstance::DefaultFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
    {
        const QString folder = QFile::decodeName(runtime);
        if (QDir::isAbsolutePath(folder) && IsPrivateFolder(folder))
            return folder;
    }
    const QString folder = QDir::tempPath() + "/qx-" + QString::number(::getuid());
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700); // fails harmlessly when it exists; checked next
    return IsPrivateFolder(folder) ? folder : QString();
}

QString CSingleInstance::SocketPath() const
{
    return m_strFolder.isEmpty() ? QString() : m_strFolder + "/" + BaseName() + ".socket";
}

bool CSingleInstance::TryOwn()
{
    if (m_bOwner)
        return true;
    if (m_strFolder.isEmpty())
        return false;
    m_pLock = std::make_unique<QLockFile>(m_strFolder + "/" + BaseName() + ".lock");
    // Only a dead owner's lock counts as stale, never an old but living one.
    m_pLock->setStaleLockTime(0);
    if (!m_pLock->tryLock(0))
    {
        m_pLock.reset();
        return false;
    }
    // The lock is ours, so a socket file left there is a dead owner's.
    CLocalServer::removeServer(SocketPath());
    m_pServer = new CLocalServer(this);
    if (!m_pServer->listen(SocketPath()))
    {
        // Still the only instance; it cannot be reached, but it runs.
        delete m_pServer;
        m_pServer = nullptr;
    }
    else
        connect(m_pServer, &CLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    m_bOwner = true;
    return true;
}

void CSingleInstance::Release()
{
    if (m_pServer)
    {
        m_pServer->close();
        delete m_pServer;
        m_pServer = nullptr;
    }
    if (m_pLock)
    {
        m_pLock->unlock();
        m_pLock.reset();
    }
    m_bOwner = false;
}

bool CSingleInstance::IsSameUser(CLocalSocket* pSocket)
{
    struct ucred cred = {};
    socklen_t size = sizeof(cred);
    const int fd = static_cast<int>(pSocket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof(cred))
        return false;
    return cred.uid == ::getuid();
}

void CSingleInstance::OnNewConnection()
{
    while (CLocalSocket* pSocket = m_pServer->nextPendingConnection())
    {
        connect(pSocket, &CLocalSocket::disconnected, pSocket, &QObject::deleteLater);
        if (!IsSameUser(pSocket))
        {
            pSocket->abort();
            pSocket->deleteLater();
            continue;
        }
        QPointer<CLocalSocket> guard(pSocket);
        QTimer::singleShot(kReceiveTimeoutMs, pSocket,
                           [guard]
                           {
                               if (guard && !guard->property("qxDone").toBool())
                                   guard->abort();
                           });
        connect(pSocket, &CLocalSocket::readyRead, this, [this, pSocket] { OnReadyRead(pSocket); });
        if (pSocket->bytesAvailable() > 0)
            OnReadyRead(pSocket);
    }
}

void CSingleInstance::OnReadyRead(CLocalSocket* pSocket)
{
    if (pSocket->property("qxDone").toBool())
    {
        pSocket->readAll(); // nothing more is expected
        return;
    }
    QByteArray buffer = pSocket->property("qxBuffer").toByteArray();
    // Never more than one message: what the header promises, or the header.
    const qint64 expected = MessageLength(buffer);
    const qint64 want = expected > 0 ? expected - buffer.size() : kHeaderBytes - buffer.size();
    if (expected == 0)
    {
        pSocket->abort();
        return;
    }
    buffer += pSocket->read(want);
    const qint64 length = MessageLength(buffer);
    if (length == 0)
    {
        pSocket->abort();
        return;
    }
    if (length < 0 || buffer.size() < length)
    {
        pSocket->setProperty("qxBuffer", buffer);
        if (pSocket->bytesAvailable() > 0)
            QTimer::singleShot(0, pSocket, [this, pSocket] { OnReadyRead(pSocket); });
        return;
    }
    pSocket->setProperty("qxDone", true);
    pSocket->setProperty("qxBuffer", QByteArray());
    QStringList args;
    QString cwd;
    if (!DecodeMessage(buffer, args, cwd))
    {
        Answer(pSocket, kAnswerNotStarted);
        return;
    }
    // Taken: from now on the sender waits for as long as the command line
    // takes (a box it opens may stay open for a while), not for a deadline.
    pSocket->write(QByteArray(1, kAnswerReceived));
    pSocket->flush();
    m_Received.push_back({QPointer<CLocalSocket>(pSocket), args, cwd});
    DeliverReceived();
}

void CSingleInstance::Answer(CLocalSocket* pSocket, char answer)
{
    if (pSocket && pSocket->state() == CLocalSocket::ConnectedState)
    {
        pSocket->write(QByteArray(1, answer));
        pSocket->flush();
        pSocket->disconnectFromServer();
    }
}

void CSingleInstance::DeliverReceived()
{
    // Without a handler (the window is not there yet) the command lines wait.
    while (!m_Received.empty() && (m_Deferred || m_Handler))
    {
        // A start routine run here can open a box, whose event loop may bring
        // the next command line: a plain handler gets it once this one is done.
        if (!m_Deferred && m_bHandling)
        {
            QTimer::singleShot(50, this, [this] { DeliverReceived(); });
            return;
        }
        RECEIVED item = std::move(m_Received.front());
        m_Received.pop_front();
        QPointer<CLocalSocket> socket = item.socket;
        auto reply = [socket](bool started)
        { Answer(socket.data(), started ? kAnswerStarted : kAnswerNotStarted); };
        auto hold = [socket] { Answer(socket.data(), kAnswerHeld); };
        m_bHandling = true;
        if (m_Deferred)
            m_Deferred(item.args, item.cwd, reply, hold);
        else
            reply(m_Handler(item.args, item.cwd));
        m_bHandling = false;
    }
}

void CSingleInstance::SetHandler(std::function<bool(const QStringList& args, const QString& cwd)> handler)
{
    m_Handler = std::move(handler);
    m_Deferred = {};
    if (m_Handler && !m_Received.empty())
        QTimer::singleShot(0, this, [this] { DeliverReceived(); });
}

void CSingleInstance::SetDeferredHandler(DeferredHandler handler)
{
    m_Deferred = std::move(handler);
    m_Handler = {};
    if (m_Deferred && !m_Received.empty())
        QTimer::singleShot(0, this, [this] { DeliverReceived(); });
}

qint64 CSingleInstance::MessageLength(const QByteArray& head)
{
    if (head.size() < kHeaderBytes)
        return memcmp(head.constData(), kMagic, std::min<size_t>(head.size(), 4)) == 0 ? -1 : 0;
    if (memcmp(head.constData(), kMagic, 4) != 0)
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(head.constData()) + 4;
    const uint32_t body = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    if (body == 0 || body > uint32_t(kMaxMessageBytes - kHeaderBytes))
        return 0;
    return qint64{kHeaderBytes} + body;
}

QByteArray CSingleInstance::EncodeMessage(const QStringList& args, const QString& cwd)
{
    QByteArray body = cwd.toUtf8();
    body.append('\0');
    for (const QString& arg : args)
    {
        body += arg.toUtf8();
        body.append('\0');
    }
    const uint32_t n = static_cast<uint32_t>(body.size());
    QByteArray message(kMagic, 4);
    message.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return message + body;
}

bool CSingleInstance::DecodeMessage(const QByteArray& message, QStringList& args, QString& cwd)
{
    args.clear();
    cwd.clear();
    if (MessageLength(message) != message.size())
        return false;
    const QByteArray body = message.mid(kHeaderBytes);
    if (!body.endsWith('\0'))
        return false;
    QStringList parts;
    qsizetype start = 0;
    while (start < body.size())
    {
        const qsizetype end = body.indexOf('\0', start);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString part = decoder(QByteArrayView(body).sliced(start, end - start));
        if (decoder.hasError())
            return false;
        parts.push_back(std::move(part));
        start = end + 1;
    }
    // At least the working folder and the program's own path.
    // Absolute in the file system: Qt would also take ":..." (its resources).
    if (parts.size() < 2 || !parts.front().startsWith('/'))
        return false;
    cwd = parts.takeFirst();
    args = std::move(parts);
    return true;
}

CSingleInstance::HAND_OVER CSingleInstance::SendToOwner(const QStringList& args, const QString& cwd,
                                                        int timeoutMs) const
{
    const QByteArray message = EncodeMessage(args, cwd);
    if (message.size() > kMaxMessageBytes)
        return HAND_OVER_TOO_LONG;
    if (m_strFolder.isEmpty())
        return HAND_OVER_NO_INSTANCE;
    QDeadlineTimer deadline(timeoutMs);
    CLocalSocket socket;
    // The owner may hold the lock a moment before it listens.
    for (;;)
    {
        socket.connectToServer(SocketPath());
        if (socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 0))))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return HAND_OVER_NO_INSTANCE;
        QThread::msleep(50);
    }
    socket.write(message);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1))))
            return HAND_OVER_NO_INSTANCE;
    // First the owner says it has the command line, within the deadline; then
    // it starts it, which may take as long as a box it opens stays open.
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
            return HAND_OVER_NO_INSTANCE;
    char answer = 0;
    socket.read(&answer, 1);
    if (answer == kAnswerReceived)
    {
        while (socket.bytesAvailable() < 1)
        {
            // Gone before it started the command line (it was closed): this
            // instance may run in its place.
            if (socket.state() != CLocalSocket::ConnectedState)
                return HAND_OVER_NO_INSTANCE;
            socket.waitForReadyRead(500);
        }
        socket.read(&answer, 1);
    }
    if (answer == kAnswerHeld)
        return HAND_OVER_HELD;
    return answer == kAnswerStarted ? HAND_OVER_STARTED : HAND_OVER_NOT_STARTED;
}
