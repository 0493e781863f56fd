#pragma once
// One end of a Unix-domain stream socket, on plain POSIX calls: the part of
// QLocalSocket the single instance uses, under the same names, so that the
// program does not link QtNetwork (and the Kerberos and proxy libraries it
// brings to every start) for one socket. An end the server accepted is driven
// by the event loop of its thread (QSocketNotifier); an end that connected
// waits by itself, blocking, and needs no event loop (any thread).
//
// What is received is kept until read, up to kReadBufferLimit: beyond that the
// socket stops reading until its reader takes some, so a peer that sends
// without end costs no more memory than that.
#include <QByteArray>
#include <QObject>
#include <QString>

class QDeadlineTimer;
class QSocketNotifier;

class CLocalSocket : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kReadBufferLimit = 256 * 1024;

    enum LocalSocketState
    {
        UnconnectedState,
        ConnectedState,
    };

    explicit CLocalSocket(QObject* parent = nullptr);
    ~CLocalSocket() override;
    CLocalSocket(const CLocalSocket&) = delete;
    CLocalSocket& operator=(const CLocalSocket&) = delete;

    // Connects to the socket file at path. A local listener takes the
    // connection at once or refuses it, so this does not wait; state() says
    // which (a listener whose queue is full is tried again by waitForConnected).
    void connectToServer(const QString& path);
    // True when connected; msecs < 0 waits as long as it takes.
    bool waitForConnected(int msecs);
    LocalSocketState state() const { return m_nFd >= 0 ? ConnectedState : UnconnectedState; }
    // -1 when not connected.
    qintptr socketDescriptor() const { return m_nFd; }

    // Received and not yet read.
    qint64 bytesAvailable() const { return m_Read.size(); }
    qint64 read(char* data, qint64 maxSize);
    QByteArray read(qint64 maxSize);
    QByteArray readAll();
    // Queues the bytes and sends what the socket takes now; the rest goes when
    // it can (the event loop, flush, waitForBytesWritten). -1 when not connected.
    qint64 write(const QByteArray& data);
    // Queued and not yet sent.
    qint64 bytesToWrite() const { return m_Write.size(); }
    // Sends what the socket takes now; true when something was sent.
    bool flush();

    // Blocking, for an end without an event loop; msecs < 0 waits as long as
    // it takes. True when something new arrived; false on the deadline or
    // when the peer has gone (the socket is then closed).
    bool waitForReadyRead(int msecs);
    // True when something queued was sent.
    bool waitForBytesWritten(int msecs);

    // Closes once what is queued is sent (at once when nothing is, or when the
    // peer takes nothing more now and there is no event loop to wait on).
    void disconnectFromServer();
    // Closes at once; what is queued is dropped.
    void abort();

signals:
    // New bytes have been received (for an accepted end, from the event loop).
    void readyRead();
    // The socket was closed: by either end, or on an error.
    void disconnected();

private:
    friend class CLocalServer;
    // An accepted connection (non-blocking, close-on-exec), watched by the
    // event loop of this object's thread from now on.
    void Adopt(int fd);

    // Takes what the peer sent, while there is room; false when the peer has
    // gone or the socket failed (the socket is then to be closed).
    bool Receive(bool& bGotBytes);
    // Sends what is queued and the socket takes; false on an error.
    bool Send(bool& bSent);
    // Waits until the socket is ready for events; false on the deadline.
    bool Poll(short events, const QDeadlineTimer& deadline);
    void OnReadable();
    void OnWritable();
    void Close();
    void UpdateNotifiers();

    int m_nFd = -1;
    // The connect found the listener's queue full: connectToServer tries again.
    bool m_bRetryConnect = false;
    QString m_strPath;
    bool m_bClosing = false;
    QByteArray m_Read;
    QByteArray m_Write;
    QSocketNotifier* m_pReadNotifier = nullptr;
    QSocketNotifier* m_pWriteNotifier = nullptr;
};
