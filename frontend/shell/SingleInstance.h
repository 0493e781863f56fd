#pragma once
// One emulator per user: the first instance owns a lock file and listens on a
// local socket beside it; a later one sends its command line there, waits a
// bounded time for the answer (how the command line went) and ends. Both live in a folder only the user can
// reach (the user's runtime folder, else a private folder under the temporary one), the server refuses peers
// of another user, and a message is bounded and checked like any other untrusted input.
#include "shell/LocalSocket.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>

class CLocalServer;
class QLockFile;

class CSingleInstance : public QObject
{
    Q_OBJECT
public:
    // Larger messages are refused: a command line of a few files is far below.
    static constexpr int kMaxMessageBytes = 64 * 1024;
    static constexpr int kDefaultTimeoutMs = 10000;
    // How long a second start waits for the outcome once the owner has the
    // command line. The owner answers as soon as it knows (the boxes that only
    // tell come after the answer); only a box that asks the user, or a hang,
    // keeps it waiting so long.
    static constexpr int kAnswerTimeoutMs = 30000;
    // A failure's reason in the answer: one line, cut to this.
    static constexpr int kMaxFailureBytes = 4096;
    // What a second start says on its terminal for HAND_OVER_HELD.
    static constexpr const char* kHeldNotice = "qx: the running emulator is showing a dialog; it will act on "
                                               "this command line when that dialog closes";

    enum HAND_OVER : int
    {
        HAND_OVER_STARTED,     // the running instance took the command line and started it
        HAND_OVER_NOT_STARTED, // it took it, but its start routine built nothing new
        HAND_OVER_NO_INSTANCE, // nobody answered (the owner is starting or gone)
        HAND_OVER_TOO_LONG,    // the command line does not fit in a message
        HAND_OVER_HELD,        // it took it and starts it once what it is in the middle of (a dialog) is over
        HAND_OVER_FAILED,      // it took it and could not do what it names (it says why)
        HAND_OVER_UNKNOWN,     // it took it and has not said in time how it went
    };

    // folder: where the lock and the socket go; empty: the user's default
    // (DefaultFolder). An unsafe folder leaves the object without an owner
    // and every hand-over fails: the emulator then simply runs alone.
    explicit CSingleInstance(const QString& folder = {}, QObject* parent = nullptr);
    ~CSingleInstance() override;

    // The user's runtime folder when it is private to the user, else
    // "<temp>/qx-<uid>", made with mode 0700 and checked to be the user's own
    // and closed to others; empty when neither is safe.
    static QString DefaultFolder();

    QString Folder() const { return m_strFolder; }
    QString SocketPath() const;

    // Takes the lock without waiting (a lock left by a dead process is taken
    // over) and starts listening. True when this instance is (now) the owner.
    [[nodiscard]] bool TryOwn();
    bool IsOwner() const { return m_bOwner; }
    // Drops the lock and the socket (also done by the destructor).
    void Release();

    // The owner calls this with each command line it receives (arguments as a
    // program gets them, program path first, and the sender's working folder);
    // its result is the answer to the sender. Command lines that arrive while
    // there is no handler are kept and given to the next one set.
    void SetHandler(std::function<bool(const QStringList& args, const QString& cwd)> handler);
    // The same for a handler that may start the command line later: it calls
    // reply (once) with the start routine's result as soon as that is known
    // (failure: why the command line could not be done, one line; empty: it
    // was); the sender waits until then, kAnswerTimeoutMs at most. A handler
    // that keeps the command line for later (the emulator shows a dialog) calls
    // hold first: the sender is then told so at once and goes, and the later
    // reply reaches nobody.
    using Reply = std::function<void(bool started, const QString& failure)>;
    using Hold = std::function<void()>;
    using DeferredHandler =
        std::function<void(const QStringList& args, const QString& cwd, Reply reply, Hold hold)>;
    void SetDeferredHandler(DeferredHandler handler);
    // Command lines received and not yet given to a handler.
    int ReceivedCount() const { return static_cast<int>(m_Received.size()); }

    // Hands the command line to the owner and waits for its answer: timeoutMs
    // for the owner to take it, then answerTimeoutMs for how it went. taken
    // runs once the owner has it; *pFailure gets a failure's reason.
    // Blocking; usable on any thread.
    HAND_OVER SendToOwner(const QStringList& args, const QString& cwd, int timeoutMs = kDefaultTimeoutMs,
                          QString* pFailure = nullptr, const std::function<void()>& taken = {},
                          int answerTimeoutMs = kAnswerTimeoutMs) const;
    // The second start's whole part, as a program run from a terminal says it:
    // hands the command line over, says on out what it handed over once the
    // owner has it, and how it went: on out when it went well, as one line on
    // err when not. The exit code that answer means, or -1 when nobody answered
    // and nothing was said (the caller may run in the owner's place).
    int HandOverAndSay(const QStringList& args, const QString& cwd, std::FILE* out, std::FILE* err,
                       int timeoutMs = kDefaultTimeoutMs, int answerTimeoutMs = kAnswerTimeoutMs) const;
    // What a second start says when nobody answered; its exit code.
    static int SayNoAnswer(std::FILE* err);
    // The command line as a shell would take it back, without the program's path.
    static QString CommandLineText(const QStringList& args);

    // The message: "QXCL", a 32-bit big-endian length, then the working folder
    // and the arguments in UTF-8, each ended by a zero byte (no argument can
    // hold one).
    static QByteArray EncodeMessage(const QStringList& args, const QString& cwd);
    // Whole message (with its header) -> the parts; false for anything not
    // exactly of that form: wrong magic or length, bad UTF-8, no absolute working
    // folder, no program path.
    [[nodiscard]] static bool DecodeMessage(const QByteArray& message, QStringList& args, QString& cwd);
    // Bytes of a message whose header has arrived; -1 while incomplete, 0 when
    // the header is not acceptable.
    static qint64 MessageLength(const QByteArray& head);

    // The owner's answer for a command line that failed: 'F', a 32-bit
    // big-endian length, then the reason in UTF-8 (control characters made
    // blanks, cut on a character to kMaxFailureBytes).
    static QByteArray EncodeFailure(const QString& failure);
    // Bytes of a failure answer whose head has arrived; -1 while incomplete, 0
    // when the head is not acceptable.
    static qint64 FailureLength(const QByteArray& head);
    // Whole answer -> the reason; false for anything not exactly of that form
    // (a reason with a control character or bad UTF-8 among them): a terminal
    // shows it.
    static bool DecodeFailure(const QByteArray& answer, QString& failure);

private:
    void OnNewConnection();
    void OnReadyRead(CLocalSocket* pSocket);
    static bool IsSameUser(CLocalSocket* pSocket);
    static void Answer(CLocalSocket* pSocket, const QByteArray& answer);
    void DeliverReceived();

    struct RECEIVED
    {
        QPointer<CLocalSocket> socket;
        QStringList args;
        QString cwd;
    };

    QString m_strFolder;
    std::unique_ptr<QLockFile> m_pLock;
    CLocalServer* m_pServer = nullptr;
    bool m_bOwner = false;
    bool m_bHandling = false;
    std::function<bool(const QStringList&, const QString&)> m_Handler;
    DeferredHandler m_Deferred;
    std::deque<RECEIVED> m_Received;
};
