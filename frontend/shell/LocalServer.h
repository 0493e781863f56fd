#pragma once
// A listening Unix-domain socket on plain POSIX calls, driven by the event
// loop of its thread (QSocketNotifier): the part of QLocalServer the single
// instance uses, under the same names (see LocalSocket.h for why not Qt's).
// The socket file is made for its owner only (mode 0600) and removed again
// when the server closes.
#include <QObject>
#include <QString>

#include <deque>

class QSocketNotifier;
class CLocalSocket;

class CLocalServer : public QObject
{
    Q_OBJECT
public:
    // Connections accepted and not yet taken; the rest wait in the system's queue.
    static constexpr size_t kMaxPendingConnections = 30;

    explicit CLocalServer(QObject* parent = nullptr);
    ~CLocalServer() override;
    CLocalServer(const CLocalServer&) = delete;
    CLocalServer& operator=(const CLocalServer&) = delete;

    // Makes the socket file at path and listens there; false when the path is
    // taken, too long for a socket address or cannot be made.
    bool listen(const QString& path);
    bool isListening() const { return m_nFd >= 0; }
    // Stops listening and removes the socket file; accepted connections not
    // yet taken are closed.
    void close();
    // The next accepted connection, a child of the server, or null.
    CLocalSocket* nextPendingConnection();
    // Removes a socket file left at path (by a server that is gone).
    static bool removeServer(const QString& path);

signals:
    // Connections are waiting for nextPendingConnection.
    void newConnection();

private:
    void OnActivated();

    int m_nFd = -1;
    QString m_strPath;
    QSocketNotifier* m_pNotifier = nullptr;
    std::deque<CLocalSocket*> m_Pending;
};
