#include "shell/LocalServer.h"

#include "shell/LocalSocket.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
constexpr int kBacklog = 50;
// After a failed accept (no descriptor free), before the next try.
constexpr int kAcceptRetryMs = 100;
} // namespace

CLocalServer::CLocalServer(QObject* parent) : QObject(parent) {}

CLocalServer::~CLocalServer()
{
    close();
}

bool CLocalServer::listen(const QString& path)
{
    close();
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || static_cast<size_t>(name.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // bind makes the file by the umask; it is closed to others before the
    // server listens, and the folder it is in keeps them out meanwhile.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        ::close(fd);
        return false;
    }
    if (::chmod(name.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, kBacklog) != 0)
    {
        ::close(fd);
        ::unlink(name.constData());
        return false;
    }
    m_nFd = fd;
    m_strPath = path;
    m_pNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, [this] { OnActivated(); });
    return true;
}

void CLocalServer::close()
{
    for (CLocalSocket* pSocket : m_Pending)
        delete pSocket;
    m_Pending.clear();
    if (m_nFd < 0)
        return;
    // Later, as this may run from the notifier's own signal.
    m_pNotifier->setEnabled(false);
    m_pNotifier->deleteLater();
    m_pNotifier = nullptr;
    ::close(m_nFd);
    m_nFd = -1;
    removeServer(m_strPath);
    m_strPath.clear();
}

CLocalSocket* CLocalServer::nextPendingConnection()
{
    if (m_Pending.empty())
        return nullptr;
    CLocalSocket* pSocket = m_Pending.front();
    m_Pending.pop_front();
    if (m_pNotifier)
        m_pNotifier->setEnabled(true);
    return pSocket;
}

bool CLocalServer::removeServer(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    return !name.isEmpty() && (::unlink(name.constData()) == 0 || errno == ENOENT);
}

void CLocalServer::OnActivated()
{
    const size_t before = m_Pending.size();
    bool bFailed = false;
    while (m_Pending.size() < kMaxPendingConnections)
    {
        const int fd = ::accept4(m_nFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
        {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            bFailed = errno != EAGAIN && errno != EWOULDBLOCK;
            break;
        }
        auto* pSocket = new CLocalSocket(this);
        pSocket->Adopt(fd);
        m_Pending.push_back(pSocket);
    }
    // Full: the rest wait in the system's queue until some are taken. Failed
    // (no descriptor free): the connection still waiting would wake the
    // notifier again at once, so it rests a moment.
    m_pNotifier->setEnabled(m_Pending.size() < kMaxPendingConnections && !bFailed);
    if (bFailed)
        QTimer::singleShot(kAcceptRetryMs, m_pNotifier,
                           [this]
                           {
                               if (m_pNotifier && m_Pending.size() < kMaxPendingConnections)
                                   m_pNotifier->setEnabled(true);
                           });
    if (m_Pending.size() > before)
        emit newConnection();
}
