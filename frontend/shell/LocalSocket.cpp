/*
 * Moves bytes between a non-blocking descriptor and two buffers, m_Read and m_Write. Receive and
 * Send do the transfers and report failure; their callers then call Close, which drops the
 * descriptor but keeps m_Read. An adopted socket reaches them from its notifiers, a connecting one
 * from the waitFor calls, which block in Poll. After a transfer or a read, UpdateNotifiers sets
 * the notifiers to match the room and the data left.
 */
#include "shell/LocalSocket.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// Between two tries at a listener whose queue was full.
constexpr auto kConnectRetry = std::chrono::milliseconds(10);

QDeadlineTimer DeadlineIn(int msecs)
{
    return msecs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(msecs);
}
} // namespace

CLocalSocket::CLocalSocket(QObject* parent) : QObject(parent) {}

CLocalSocket::~CLocalSocket()
{
    // The notifiers (children, deleted after this) stop watching first.
    for (QSocketNotifier* pNotifier : {m_pReadNotifier, m_pWriteNotifier})
        if (pNotifier)
            pNotifier->setEnabled(false);
    // Closed directly, not through Close, so destruction emits no disconnected signal.
    if (m_nFd >= 0)
        ::close(m_nFd);
}

void CLocalSocket::connectToServer(const QString& path)
{
    abort();
    m_strPath = path;
    m_bRetryConnect = false;
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The >= leaves a byte for the closing zero: where sun_path holds 108 bytes, a 107-byte name
    // fits and a 108-byte one is refused, leaving the socket unconnected.
    if (name.isEmpty() || static_cast<size_t>(name.size()) >= sizeof(address.sun_path))
        return;
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    int rc = 0;
    do
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
    {
        // A full queue is the only refusal worth a second try.
        m_bRetryConnect = errno == EAGAIN;
        ::close(fd);
        return;
    }
    m_nFd = fd;
}

bool CLocalSocket::waitForConnected(int msecs)
{
    const QDeadlineTimer deadline = DeadlineIn(msecs);
    // connectToServer sets m_bRetryConnect afresh on each try, so the loop ends on success, on an
    // error other than a full queue, or at the deadline.
    while (m_nFd < 0 && m_bRetryConnect && !deadline.hasExpired())
    {
        std::this_thread::sleep_for(kConnectRetry);
        connectToServer(m_strPath);
    }
    return m_nFd >= 0;
}

qint64 CLocalSocket::read(char* data, qint64 maxSize)
{
    const qint64 n = std::min<qint64>(std::max<qint64>(maxSize, 0), m_Read.size());
    if (n > 0)
    {
        std::memcpy(data, m_Read.constData(), static_cast<size_t>(n));
        m_Read.remove(0, n);
        // Reading may have made room: at the limit the read notifier is off, and taking one byte
        // turns it on again.
        UpdateNotifiers();
    }
    return n;
}

QByteArray CLocalSocket::read(qint64 maxSize)
{
    QByteArray bytes = m_Read.left(std::max<qint64>(maxSize, 0));
    m_Read.remove(0, bytes.size());
    UpdateNotifiers();
    return bytes;
}

QByteArray CLocalSocket::readAll()
{
    QByteArray bytes;
    bytes.swap(m_Read);
    UpdateNotifiers();
    return bytes;
}

qint64 CLocalSocket::write(const QByteArray& data)
{
    if (m_nFd < 0)
        return -1;
    m_Write += data;
    bool bSent = false;
    if (!Send(bSent))
        Close();
    UpdateNotifiers();
    return data.size();
}

bool CLocalSocket::flush()
{
    if (m_nFd < 0)
        return false;
    bool bSent = false;
    if (!Send(bSent))
        Close();
    UpdateNotifiers();
    return bSent;
}

bool CLocalSocket::waitForReadyRead(int msecs)
{
    const QDeadlineTimer deadline = DeadlineIn(msecs);
    // With a full buffer nothing is awaited and the answer is false at once, though the connection
    // stays open; the caller must read first.
    while (m_nFd >= 0 && m_Read.size() < kReadBufferLimit)
    {
        if (!Poll(POLLIN, deadline))
            return false;
        bool bGotBytes = false;
        const bool bOpen = Receive(bGotBytes);
        if (!bOpen)
            Close(); // what came before the end stays readable
        // Bytes that came together with the end still count as success, though the socket is
        // closed by now; without them the loop stops on m_nFd and the answer is false.
        if (bGotBytes)
        {
            UpdateNotifiers();
            emit readyRead();
            return true;
        }
    }
    return false;
}

bool CLocalSocket::waitForBytesWritten(int msecs)
{
    const QDeadlineTimer deadline = DeadlineIn(msecs);
    while (m_nFd >= 0 && !m_Write.isEmpty())
    {
        if (!Poll(POLLOUT, deadline))
            return false;
        bool bSent = false;
        if (!Send(bSent))
        {
            Close();
            return false;
        }
        if (bSent)
        {
            UpdateNotifiers();
            return true;
        }
    }
    return false;
}

void CLocalSocket::disconnectFromServer()
{
    if (m_nFd < 0)
        return;
    bool bSent = false;
    if (!Send(bSent) || m_Write.isEmpty() || !m_pWriteNotifier)
    {
        Close();
        return;
    }
    // The rest goes from the event loop, then the socket closes.
    m_bClosing = true;
    // m_bClosing turns reading off while writing goes on; OnWritable closes the socket when
    // m_Write runs empty.
    UpdateNotifiers();
}

void CLocalSocket::abort()
{
    // Close keeps received bytes, so they are dropped here; connectToServer relies on this to
    // start without leftovers of an earlier connection.
    m_Read.clear();
    m_Write.clear();
    m_bRetryConnect = false;
    Close();
}

void CLocalSocket::Adopt(int fd)
{
    m_nFd = fd;
    m_pReadNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    m_pWriteNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(m_pReadNotifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
    connect(m_pWriteNotifier, &QSocketNotifier::activated, this, [this] { OnWritable(); });
    UpdateNotifiers();
}

bool CLocalSocket::Receive(bool& bGotBytes)
{
    bGotBytes = false;
    char chunk[16 * 1024];
    while (m_Read.size() < kReadBufferLimit)
    {
        // Asks for no more than fits under the limit: with 260000 bytes held, 262144 - 260000
        // leaves 2144, less than the 16384-byte chunk.
        const size_t room =
            static_cast<size_t>(std::min<qint64>(sizeof(chunk), kReadBufferLimit - m_Read.size()));
        const ssize_t n = ::recv(m_nFd, chunk, room, MSG_DONTWAIT);
        if (n > 0)
        {
            m_Read.append(chunk, static_cast<qsizetype>(n));
            bGotBytes = true;
            continue;
        }
        if (n == 0)
            return false; // the peer has closed its end
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    // Full is not a failure: the unread rest, and an end of stream behind it, wait in the system
    // until there is room.
    return true;
}

bool CLocalSocket::Send(bool& bSent)
{
    bSent = false;
    while (!m_Write.isEmpty())
    {
        // No SIGPIPE when the peer has gone: the error says so instead.
        const ssize_t n = ::send(m_nFd, m_Write.constData(), static_cast<size_t>(m_Write.size()),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            m_Write.remove(0, static_cast<qsizetype>(n));
            bSent = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

bool CLocalSocket::Poll(short events, const QDeadlineTimer& deadline)
{
    for (;;)
    {
        pollfd entry = {m_nFd, events, 0};
        // Asked again on each round, so that an interrupted wait doesn't start its full time over;
        // -1 passes through the min and makes poll wait without limit.
        const qint64 left = deadline.remainingTime(); // -1: forever
        const int rc = ::poll(&entry, 1, static_cast<int>(std::min<qint64>(left, 1 << 30)));
        if (rc > 0)
            return true; // ready, or hung up or failed: the next call tells
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

void CLocalSocket::OnReadable()
{
    bool bGotBytes = false;
    const bool bOpen = Receive(bGotBytes);
    // Announced before Close, so a slot on readyRead still finds the descriptor open;
    // waitForReadyRead does it the other way round.
    if (bGotBytes)
        emit readyRead();
    if (!bOpen)
        Close();
    UpdateNotifiers();
}

void CLocalSocket::OnWritable()
{
    bool bSent = false;
    if (!Send(bSent) || (m_bClosing && m_Write.isEmpty()))
        Close();
    UpdateNotifiers();
}

void CLocalSocket::Close()
{
    if (m_nFd < 0)
        return;
    // The notifiers go before the descriptor they watch; later, as this may
    // run from one of their own signals.
    for (QSocketNotifier* pNotifier : {m_pReadNotifier, m_pWriteNotifier})
        if (pNotifier)
        {
            pNotifier->setEnabled(false);
            pNotifier->deleteLater();
        }
    m_pReadNotifier = m_pWriteNotifier = nullptr;
    ::close(m_nFd);
    m_nFd = -1;
    m_bClosing = false;
    m_Write.clear();
    // Sent last, when the object already reads as unconnected and m_Write is empty, so a slot sees
    // a settled state; m_Read may still hold bytes.
    emit disconnected();
}

void CLocalSocket::UpdateNotifiers()
{
    // A notifier left on while its condition holds would fire again and again: reading goes off
    // when the buffer is full, writing when nothing is queued, as an idle socket is nearly always
    // writable.
    if (m_pReadNotifier)
        m_pReadNotifier->setEnabled(m_nFd >= 0 && !m_bClosing && m_Read.size() < kReadBufferLimit);
    if (m_pWriteNotifier)
        m_pWriteNotifier->setEnabled(m_nFd >= 0 && !m_Write.isEmpty());
}
