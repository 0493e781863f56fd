/*
 * Lets a user's first process become the owner, through a lock file and a local socket, and lets
 * later processes pass it their command line and learn how it went. On the owner's side TryOwn
 * opens the server, OnNewConnection admits peers, OnReadyRead gathers one message per socket, and
 * DeliverReceived passes queued items to whichever handler is set. SendToOwner is the blocking
 * sender's side, and HandOverAndSay turns its result into terminal lines and an exit code. Both
 * sides share the encode and decode functions, so a change to the byte layout must be made in each
 * pair together.
 */
#include "shell/SingleInstance.h"

#include "shell/LocalServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>
#include <QRegularExpression>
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
// 'R' is an interim answer that says the message was taken; each of the others is final, and the
// owner closes the connection after it.
constexpr char kAnswerReceived = 'R';
constexpr char kAnswerStarted = '1';
constexpr char kAnswerNotStarted = '0';
constexpr char kAnswerHeld = 'H';
constexpr char kAnswerFailed = 'F';
// The 'F' byte plus four length bytes.
constexpr int kFailureHeaderBytes = 5;

// Waits, within the deadline, until the socket has at least n bytes to read;
// false when it has not (the deadline passed or the owner went).
bool WaitForBytes(CLocalSocket& socket, qint64 n, const QDeadlineTimer& deadline)
{
    // Bytes are counted before the state is looked at, so an answer that arrived just before the
    // peer hung up is still accepted.
    while (socket.bytesAvailable() < n)
    {
        if (socket.state() != CLocalSocket::ConnectedState || deadline.hasExpired())
            return false;
        // In short steps: a peer that hangs up is seen soon.
        const qint64 left = deadline.isForever() ? 500 : deadline.remainingTime();
        // The lower bound of 1 matters when the deadline runs out between the check and this call;
        // the upper bound also keeps the value within an int.
        socket.waitForReadyRead(int(std::clamp<qint64>(left, 1, 500)));
    }
    return true;
}

// Covers the C0 controls, DEL and the C1 controls. EncodeFailure blanks them and DecodeFailure
// refuses them, so a reason cannot carry line breaks or escape sequences to a terminal.
bool IsControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

void SayLine(std::FILE* stream, const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    // Flushed at once because the caller may block for seconds right after this line, waiting for
    // the owner.
    std::fflush(stream);
}

QString BaseName()
{
    return QString("qx-emulator-%1").arg(::getuid());
}

// A folder the user owns and no one else may enter or write.
bool IsPrivateFolder(const QString& folder)
{
    struct stat st = {};
    const QByteArray path = QFile::encodeName(folder);
    // lstat looks at the name itself, so a symbolic link is turned down even when it points to a
    // private folder.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // No permission bit for group or others may be set: 0700 passes, while 0750 leaves 0050 after
    // the mask and fails.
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
        // A relative or shared runtime folder is not an error; the temporary folder below is tried
        // instead.
        if (QDir::isAbsolutePath(folder) && IsPrivateFolder(folder))
            return folder;
    }
    const QString folder = QDir::tempPath() + "/qx-" + QString::number(::getuid());
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700); // fails harmlessly when it exists; checked next
    // The check covers a folder just made as well as one found there. An empty result makes TryOwn
    // and SendToOwner give up early.
    return IsPrivateFolder(folder) ? folder : QString();
}

QString CSingleInstance::SocketPath() const
{
    return m_strFolder.isEmpty() ? QString() : m_strFolder + "/" + BaseName() + ".socket";
}

bool CSingleInstance::TryOwn()
{
    // Calling again as the owner is harmless and keeps the running server.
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
    // Ownership follows the lock alone, so it holds even when listening failed and m_pServer is
    // null.
    m_bOwner = true;
    return true;
}

// The server closes before the lock is dropped, so a successor cannot open its own socket on the
// same path while this one is still being taken down. Each part is checked for null, which makes a
// second call, such as the destructor's, do nothing. Received command lines and handlers stay.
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
    // The kernel supplies the peer's user id for a connected local socket, so it does not depend
    // on anything the peer sends. A failed or short query counts as another user.
    struct ucred cred = {};
    socklen_t size = sizeof(cred);
    const int fd = static_cast<int>(pSocket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof(cred))
        return false;
    return cred.uid == ::getuid();
}

void CSingleInstance::OnNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is drained.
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
                               // The limit covers only the receiving. Once qxDone is set the
                               // socket may stay open much longer, as the handler's answer can
                               // take its time.
                               if (guard && !guard->property("qxDone").toBool())
                                   guard->abort();
                           });
        connect(pSocket, &CLocalSocket::readyRead, this, [this, pSocket] { OnReadyRead(pSocket); });
        // Bytes that came before readyRead was connected might raise no further signal, so they
        // are handled here.
        if (pSocket->bytesAvailable() > 0)
            OnReadyRead(pSocket);
    }
}

// Gathers a message over as many calls as it takes, keeping the partial bytes in the socket's
// qxBuffer property. It first reads up to the 8 header bytes, then just what the header promises:
// with a body of 20, MessageLength gives 28 and the next read asks for 20.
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
    // MessageLength is -1 until the header is whole, so the missing part of the header is asked
    // for first.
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
        // The read above was limited, so bytes may be left for which no new signal comes; a queued
        // call fetches them and lets the event loop run in between.
        if (pSocket->bytesAvailable() > 0)
            QTimer::singleShot(0, pSocket, [this, pSocket] { OnReadyRead(pSocket); });
        return;
    }
    // Set before anything is delivered: it disarms the receive timeout and makes later calls
    // discard extra bytes.
    pSocket->setProperty("qxDone", true);
    pSocket->setProperty("qxBuffer", QByteArray());
    QStringList args;
    QString cwd;
    if (!DecodeMessage(buffer, args, cwd))
    {
        // Sent without a preceding 'R'; SendToOwner takes any first byte other than 'R' as the
        // final answer.
        Answer(pSocket, QByteArray(1, kAnswerNotStarted));
        return;
    }
    // Taken: the sender now waits for how it went, which the handler says as
    // soon as it knows.
    pSocket->write(QByteArray(1, kAnswerReceived));
    pSocket->flush();
    // The guarded pointer turns null if the sender goes away; its command line is still delivered,
    // only the answer is lost.
    m_Received.push_back({QPointer<CLocalSocket>(pSocket), args, cwd});
    DeliverReceived();
}

// Gives the final answer and closes, so one connection gets one outcome. A null or no longer
// connected socket is skipped, which is how a reply after hold ends up nowhere.
void CSingleInstance::Answer(CLocalSocket* pSocket, const QByteArray& answer)
{
    if (pSocket && pSocket->state() == CLocalSocket::ConnectedState)
    {
        pSocket->write(answer);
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
        // Taken off the queue before the handler runs, because a nested event loop could otherwise
        // deliver the same item again.
        RECEIVED item = std::move(m_Received.front());
        m_Received.pop_front();
        QPointer<CLocalSocket> socket = item.socket;
        // Captures the guarded pointer by value, so a deferred handler may keep the callback after
        // this function has returned. A non-empty failure outweighs started.
        auto reply = [socket](bool started, const QString& failure)
        {
            Answer(socket.data(), !failure.isEmpty()
                                      ? EncodeFailure(failure)
                                      : QByteArray(1, started ? kAnswerStarted : kAnswerNotStarted));
        };
        auto hold = [socket] { Answer(socket.data(), QByteArray(1, kAnswerHeld)); };
        m_bHandling = true;
        if (m_Deferred)
            m_Deferred(item.args, item.cwd, reply, hold);
        else
            reply(m_Handler(item.args, item.cwd), QString());
        m_bHandling = false;
    }
}

// Setting one kind of handler clears the other, so at most one is active. Waiting command lines
// are delivered from the event loop, not inside this call, so the caller can finish its own setup
// first.
void CSingleInstance::SetHandler(std::function<bool(const QStringList& args, const QString& cwd)> handler)
{
    m_Handler = std::move(handler);
    m_Deferred = {};
    if (m_Handler && !m_Received.empty())
        QTimer::singleShot(0, this, [this] { DeliverReceived(); });
}

// Mirrors SetHandler: the plain handler is dropped and waiting items go out on the next turn of
// the event loop.
void CSingleInstance::SetDeferredHandler(DeferredHandler handler)
{
    m_Deferred = std::move(handler);
    m_Handler = {};
    if (m_Deferred && !m_Received.empty())
        QTimer::singleShot(0, this, [this] { DeliverReceived(); });
}

qint64 CSingleInstance::MessageLength(const QByteArray& head)
{
    // A short head is compared as far as it goes: "QX" may still become a header and gives -1,
    // while "QY" gives 0 and the peer is dropped without waiting for more. An empty head gives -1.
    if (head.size() < kHeaderBytes)
        return memcmp(head.constData(), kMagic, std::min<size_t>(head.size(), 4)) == 0 ? -1 : 0;
    if (memcmp(head.constData(), kMagic, 4) != 0)
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(head.constData()) + 4;
    // Big-endian, built from unsigned bytes to avoid sign extension: 00 00 01 02 is 258, which
    // makes a whole message of 266 bytes.
    const uint32_t body = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    // An empty body is refused because even an empty working folder takes its zero byte. The upper
    // limit is 65536 - 8 = 65528, which bounds what OnReadyRead will buffer.
    if (body == 0 || body > uint32_t(kMaxMessageBytes - kHeaderBytes))
        return 0;
    return qint64{kHeaderBytes} + body;
}

QByteArray CSingleInstance::EncodeFailure(const QString& failure)
{
    QString line = failure;
    // Works on UTF-16 units; surrogates lie outside the control ranges, so characters made of two
    // units stay whole.
    for (QChar& c : line)
        if (IsControl(c.unicode()))
            c = u' ';
    QByteArray text = line.toUtf8();
    if (text.size() > kMaxFailureBytes)
    {
        // Cut before the character that would not fit whole.
        qsizetype end = kMaxFailureBytes;
        // Steps back while the first byte to be dropped is a UTF-8 continuation byte. If a
        // three-byte character starts at 4095, byte 4096 is a continuation, so end becomes 4095
        // and the whole character goes.
        while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80)
            end--;
        text.truncate(end);
    }
    const uint32_t n = static_cast<uint32_t>(text.size());
    QByteArray answer(1, kAnswerFailed);
    answer.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return answer + text;
}

// Unlike a message, a zero length is accepted here: an empty reason is a whole answer of 5 bytes.
qint64 CSingleInstance::FailureLength(const QByteArray& head)
{
    if (head.isEmpty())
        return -1;
    if (head[0] != kAnswerFailed)
        return 0;
    if (head.size() < kFailureHeaderBytes)
        return -1;
    const auto* p = reinterpret_cast<const uint8_t*>(head.constData()) + 1;
    const uint32_t n = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    if (n > uint32_t(kMaxFailureBytes))
        return 0;
    return qint64{kFailureHeaderBytes} + n;
}

bool CSingleInstance::DecodeFailure(const QByteArray& answer, QString& failure)
{
    failure.clear();
    // The size must match exactly, so trailing bytes are refused as well as missing ones. An empty
    // answer gives -1 and fails too.
    if (FailureLength(answer) != answer.size())
        return false;
    // Stateless makes a sequence cut off at the end an error instead of something kept for a next
    // call; the other flag keeps a leading byte order mark in the text.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The decoding runs as the result becomes a QString, so hasError means something only after
    // this line.
    QString text = decoder(QByteArrayView(answer).sliced(kFailureHeaderBytes));
    if (decoder.hasError())
        return false;
    for (const char32_t c : text.toUcs4())
        if (IsControl(c))
            return false;
    // Assigned only when every check has passed; on failure the caller's string stays empty.
    failure = std::move(text);
    return true;
}

// Sets no limit itself; SendToOwner compares the size. For the folder "/a" and the arguments "qx"
// and "f" the body is 3 + 3 + 2 = 8 bytes and the message 16.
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
    // With a zero byte at the end, the search in the loop below finds one for every part, so end
    // is never -1.
    if (!body.endsWith('\0'))
        return false;
    QStringList parts;
    qsizetype start = 0;
    // Each zero byte closes one part, so two in a row give an empty argument, which is kept.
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
    // The outputs are filled only here, so a refused message leaves both empty.
    cwd = parts.takeFirst();
    args = std::move(parts);
    return true;
}

// Uses the socket's blocking waits and needs no event loop. One deadline covers connecting,
// writing and the owner's 'R'; a separate one starts for the outcome, so a slow connection does
// not shorten that wait.
CSingleInstance::HAND_OVER CSingleInstance::SendToOwner(const QStringList& args, const QString& cwd,
                                                        int timeoutMs, QString* pFailure,
                                                        const std::function<void()>& taken,
                                                        int answerTimeoutMs) const
{
    if (pFailure)
        pFailure->clear();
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
        // The deadline is tested after the attempt, so even a timeout of 0 tries to connect once.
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
    // First the owner says it has the command line, within the deadline.
    if (!WaitForBytes(socket, 1, deadline))
        return HAND_OVER_NO_INSTANCE;
    char answer = 0;
    socket.read(&answer, 1);
    if (answer == kAnswerReceived)
    {
        if (taken)
            taken();
        // Then how it went, which it says as soon as it knows. Gone before it
        // said (it was closed): this instance may run in its place.
        const QDeadlineTimer outcome(answerTimeoutMs);
        // While the connection is up, the owner still has the command line and may act on it, so
        // this must not be reported as nobody being there: the caller could then run it a second
        // time.
        if (!WaitForBytes(socket, 1, outcome))
            return socket.state() == CLocalSocket::ConnectedState ? HAND_OVER_UNKNOWN : HAND_OVER_NO_INSTANCE;
        socket.read(&answer, 1);
        if (answer == kAnswerFailed)
        {
            // Why: a failure with a reason that cannot be read is a failure still.
            QByteArray head(1, kAnswerFailed);
            if (WaitForBytes(socket, kFailureHeaderBytes - 1, outcome))
            {
                head += socket.read(kFailureHeaderBytes - 1);
                const qint64 length = FailureLength(head);
                QString failure;
                // With a 20-byte reason, length is 25 and head holds 5, so 20 more bytes are
                // awaited. For an empty reason the wait is for 0 bytes and succeeds at once.
                if (length > 0 && WaitForBytes(socket, length - head.size(), outcome) &&
                    DecodeFailure(head + socket.read(length - head.size()), failure) && pFailure)
                    *pFailure = failure;
            }
            return HAND_OVER_FAILED;
        }
    }
    if (answer == kAnswerHeld)
        return HAND_OVER_HELD;
    // An answer byte this side does not know counts as not started.
    return answer == kAnswerStarted ? HAND_OVER_STARTED : HAND_OVER_NOT_STARTED;
}

QString CSingleInstance::CommandLineText(const QStringList& args)
{
    QStringList words;
    for (const QString& arg : args.mid(1))
    {
        // Built once and reused. Unicode properties let \w match letters of any script, so a
        // Cyrillic file name needs no quotes.
        static const QRegularExpression plain(QStringLiteral("^[\\w@%+=:,./-]+$"),
                                              QRegularExpression::UseUnicodePropertiesOption);
        if (plain.match(arg).hasMatch())
            words << arg;
        else
            words << "'" + QString(arg).replace("'", "'\\''") + "'";
    }
    return words.join(' ');
}

int CSingleInstance::SayNoAnswer(std::FILE* err)
{
    SayLine(err, QStringLiteral("qx: the running emulator did not answer; the command line is dropped"));
    return 1;
}

int CSingleInstance::HandOverAndSay(const QStringList& args, const QString& cwd, std::FILE* out,
                                    std::FILE* err, int timeoutMs, int answerTimeoutMs) const
{
    const QString what = CommandLineText(args);
    QString failure;
    // The callback runs inside this call, on the same thread, so capturing by reference holds, and
    // its line appears before the long wait begins.
    const HAND_OVER result = SendToOwner(
        args, cwd, timeoutMs, &failure,
        [&]
        {
            SayLine(out, QStringLiteral("qx: handed to the running emulator: %1; waiting for its answer")
                             .arg(what.isEmpty() ? QStringLiteral("(no arguments)") : what));
        },
        answerTimeoutMs);
    // The exit code is 1 only for a known failure or a command line that is too long; held and
    // unknown outcomes go to err but still end with 0.
    switch (result)
    {
    case HAND_OVER_STARTED:
        SayLine(out, QStringLiteral("qx: the running emulator has started it"));
        return 0;
    case HAND_OVER_NOT_STARTED:
        SayLine(out, QStringLiteral("qx: the running emulator has done it; its machine goes on"));
        return 0;
    case HAND_OVER_HELD:
        SayLine(err, QString::fromLatin1(kHeldNotice));
        return 0;
    case HAND_OVER_FAILED:
        SayLine(err,
                failure.isEmpty()
                    ? QStringLiteral("qx: the running emulator could not do it (its reason was unreadable)")
                    : QStringLiteral("qx: the running emulator could not do it: %1").arg(failure));
        return 1;
    case HAND_OVER_UNKNOWN:
        // Not a failure that is known: the emulator has the command line and
        // goes on with it (it may be asking the user something).
        SayLine(err,
                QStringLiteral("qx: the running emulator has not said within %1 s how it went; it goes on "
                               "with the command line")
                    .arg(answerTimeoutMs / 1000));
        return 0;
    case HAND_OVER_TOO_LONG:
        SayLine(err, QStringLiteral("qx: the command line is too long to hand to the running emulator"));
        return 1;
    case HAND_OVER_NO_INSTANCE:
        break;
    }
    return -1;
}
