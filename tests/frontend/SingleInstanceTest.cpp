// One emulator per user: the lock and socket in a private folder, the message
// and what a hostile peer can send, the hand-over to a running main frame, and
// a second program that hands its command line over and ends.
#include "shell/SingleInstance.h"
#include "FrontendTestSupport.h"
#include "board/MotherBoard.h"
#include "session/UiMessageBoxHost.h"
#include "shell/LocalSocket.h"
#include "support/OutsideTools.h"
#include "support/Umask.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace qxtest;

namespace
{
TEST(SingleInstance, MessageRoundTripsAndRefusesAnythingElse)
{
    const QStringList args = {"qx", "/t", "Лента 1.wav", ""};
    const QByteArray message = CSingleInstance::EncodeMessage(args, "/home/u");
    QStringList got;
    QString cwd;
    ASSERT_TRUE(CSingleInstance::DecodeMessage(message, got, cwd));
    EXPECT_EQ(got, args);
    EXPECT_EQ(cwd, "/home/u");

    auto withLength = [](QByteArray body, uint32_t n)
    {
        QByteArray m("QXCL");
        m.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
        return m + body;
    };
    const QByteArray bad[] = {
        QByteArray(),
        message.left(message.size() - 1),            // short
        message + "x",                               // longer than it says
        QByteArray("QXCM") + message.mid(4),         // magic
        withLength("", 0),                           // empty body
        withLength(QByteArray("/a\0qx", 5), 5),      // last part not ended
        withLength(QByteArray("rel\0qx\0", 7), 7),   // working folder not absolute
        withLength(QByteArray(":/a\0qx\0", 7), 7),   // nor a folder of the program's resources
        withLength(QByteArray("/a\0\xC3(\0", 6), 6), // not UTF-8
        withLength(QByteArray(70000, '\0'), 70000),  // over the limit
    };
    for (const QByteArray& m : bad)
        EXPECT_FALSE(CSingleInstance::DecodeMessage(m, got, cwd)) << m.left(16).toHex().toStdString();
    EXPECT_EQ(CSingleInstance::MessageLength(withLength("", 0x7FFFFFFF).left(8)), 0);
    EXPECT_EQ(CSingleInstance::MessageLength("QXC"), -1);
    EXPECT_EQ(CSingleInstance::MessageLength("QXX"), 0);
}

// The answer for a command line that failed carries its reason as one line a
// terminal can show: nothing that steers the terminal gets through.
TEST(SingleInstance, FailureAnswerRoundTripsAndRefusesAnythingElse)
{
    const QString reason = QString::fromUtf8("Файл \"/home/u/missing.msf\" не открывается.");
    const QByteArray answer = CSingleInstance::EncodeFailure(reason);
    QString got;
    ASSERT_TRUE(CSingleInstance::DecodeFailure(answer, got));
    EXPECT_EQ(got, reason);
    EXPECT_EQ(CSingleInstance::FailureLength(answer.left(5)), answer.size());

    // Line breaks and escapes become blanks; a long reason is cut whole characters.
    ASSERT_TRUE(CSingleInstance::DecodeFailure(CSingleInstance::EncodeFailure("a\nb\x1b[2Jc\u0085d"), got));
    EXPECT_EQ(got, "a b [2Jc d");
    const QByteArray cut = CSingleInstance::EncodeFailure(QString(3000, QChar(0x0436)));
    ASSERT_TRUE(CSingleInstance::DecodeFailure(cut, got));
    EXPECT_LE(cut.size() - 5, CSingleInstance::kMaxFailureBytes);
    EXPECT_EQ(got, QString(CSingleInstance::kMaxFailureBytes / 2, QChar(0x0436)));

    auto withLength = [](QByteArray text, uint32_t n)
    {
        QByteArray a("F");
        a.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
        return a + text;
    };
    const QByteArray bad[] = {
        QByteArray(),
        answer.left(answer.size() - 1),          // short
        answer + "x",                            // longer than it says
        QByteArray("G") + answer.mid(1),         // not a failure
        withLength("a\nb", 3),                   // a line break
        withLength("\x1b[2J", 4),                // a terminal's escape
        withLength("\xC3(", 2),                  // not UTF-8
        withLength(QByteArray(5000, 'a'), 5000), // over the limit
    };
    for (const QByteArray& a : bad)
        EXPECT_FALSE(CSingleInstance::DecodeFailure(a, got)) << a.left(16).toHex().toStdString();
    EXPECT_EQ(CSingleInstance::FailureLength("F"), -1);
    EXPECT_EQ(CSingleInstance::FailureLength(withLength("", 0x7FFFFFFF)), 0);
    EXPECT_EQ(CSingleInstance::FailureLength("1"), 0);
}

// The sender hears how the command line went as soon as the owner says it, a
// failure with its reason; an owner that takes it and never says stops being
// waited for after the answer's time.
TEST(SingleInstance, SenderHearsTheOutcomeOrStopsWaitingForIt)
{
    PrivateDir dir;
    CSingleInstance owner(dir.Path());
    std::vector<CSingleInstance::Reply> unanswered;
    owner.SetDeferredHandler(
        [&](const QStringList& args, const QString&, CSingleInstance::Reply reply, CSingleInstance::Hold)
        {
            if (args.value(2) == "bad.msf")
                reply(true, QString::fromUtf8("Файл \"bad.msf\" повреждён."));
            else if (args.value(2) == "good.msf")
                reply(true, QString());
            else
                unanswered.push_back(reply); // as if a box asked the user and nobody answers
        });
    ASSERT_TRUE(owner.TryOwn());
    struct CASE
    {
        const char* file;
        int answerMs;
        CSingleInstance::HAND_OVER expected;
        const char* failure;
    };
    const CASE cases[] = {
        {"bad.msf", kHangLimitMs, CSingleInstance::HAND_OVER_FAILED, "Файл \"bad.msf\" повреждён."},
        {"good.msf", kHangLimitMs, CSingleInstance::HAND_OVER_STARTED, ""},
        {"asks.msf", 50, CSingleInstance::HAND_OVER_UNKNOWN, ""},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.file);
        CSingleInstance sender(dir.Path());
        std::atomic<int> result{-1};
        std::atomic<bool> taken{false};
        QString failure = "-";
        std::thread peer(
            [&]
            {
                result = sender.SendToOwner(
                    {"qx", "/m", c.file}, "/w", kHangLimitMs, &failure, [&] { taken = true; }, c.answerMs);
            });
        EXPECT_TRUE(WaitUntil([&] { return result.load() >= 0; }));
        peer.join();
        EXPECT_EQ(result.load(), c.expected);
        EXPECT_TRUE(taken.load());
        EXPECT_EQ(failure, QString::fromUtf8(c.failure));
    }
    ASSERT_EQ(unanswered.size(), 1u);
    unanswered[0](false, "late"); // reaches nobody
    QApplication::processEvents();
}

TEST(SingleInstance, OneOwnerPerFolderAndADeadOwnersLockIsTakenOver)
{
    PrivateDir dir;
    {
        CSingleInstance first(dir.Path());
        CSingleInstance second(dir.Path());
        ASSERT_TRUE(first.TryOwn());
        EXPECT_FALSE(second.TryOwn());
        first.Release();
        EXPECT_TRUE(second.TryOwn());
    }
    // A lock and a socket file left by a process that has ended.
    QProcess gone;
    gone.start("true");
    ASSERT_TRUE(gone.waitForFinished());
    const qint64 pid = gone.processId() ? gone.processId() : 999999;
    CSingleInstance probe(dir.Path());
    const QString lockPath = QFileInfo(probe.SocketPath()).path() + "/" +
                             QFileInfo(probe.SocketPath()).completeBaseName() + ".lock";
    QFile lock(lockPath);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(pid) + "\nqx\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    QFile stale(probe.SocketPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    EXPECT_TRUE(probe.TryOwn());

    // A runtime folder others may enter is not used; the private one under the
    // temporary folder is.
    PrivateDir open;
    ::chmod(open.dir.Path().c_str(), 0777);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", open.Path().toUtf8());
    const QString chosen = CSingleInstance::DefaultFolder();
    qputenv("XDG_RUNTIME_DIR", dir.Path().toUtf8());
    EXPECT_EQ(CSingleInstance::DefaultFolder(), dir.Path());
    if (saved.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
    EXPECT_NE(chosen, open.Path());
    if (!chosen.isEmpty())
    {
        EXPECT_EQ(QFileInfo(chosen).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther |
                                                     QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup),
                  QFileDevice::Permissions());
    }
}

TEST(SingleInstance, ServerDropsBadMessagesWithoutCallingTheHandler)
{
    PrivateDir dir;
    CSingleInstance owner(dir.Path());
    int calls = 0;
    owner.SetHandler([&](const QStringList&, const QString&) { return ++calls > 0; });
    ASSERT_TRUE(owner.TryOwn());
    ASSERT_EQ(FileMode(owner.SocketPath().toStdString()), 0600u);

    const QByteArray hostile[] = {
        QByteArray("GET / HTTP/1.0\r\n\r\n"),
        QByteArray("QXCL\x7F\xFF\xFF\xFF", 8) + QByteArray(4096, 'A'), // promises 2 GB
        QByteArray("QXCL\0\0\0\x03/a\0", 11), // a working folder, but not even the program's path
    };
    for (const QByteArray& bytes : hostile)
    {
        std::atomic<bool> closed{false};
        std::thread peer(
            [&]
            {
                CLocalSocket s;
                s.connectToServer(owner.SocketPath());
                if (s.waitForConnected(kHangLimitMs))
                {
                    s.write(bytes);
                    s.waitForBytesWritten(kHangLimitMs);
                    // The server closes on us or answers "not started".
                    while (s.state() == CLocalSocket::ConnectedState && s.waitForReadyRead(kHangLimitMs))
                        if (s.readAll() == "1")
                            break;
                }
                closed = true;
            });
        EXPECT_TRUE(WaitUntil([&] { return closed.load(); }, 2 * kHangLimitMs));
        peer.join();
    }
    EXPECT_EQ(calls, 0);

    // A good message still gets through afterwards.
    CSingleInstance sender(dir.Path());
    std::atomic<int> result{-1};
    std::thread peer([&] { result = sender.SendToOwner({"qx", "/t", "x.tap"}, "/w"); });
    EXPECT_TRUE(WaitUntil([&] { return result.load() >= 0; }));
    peer.join();
    EXPECT_EQ(result.load(), CSingleInstance::HAND_OVER_STARTED);
    EXPECT_EQ(calls, 1);
}

// Behind the private folder the server itself refuses a peer of another user.
// Here the folder and the socket are opened to everyone on purpose, and
// Python's own socket module, run as "nobody", sends a well-formed command
// line: the server hangs up on it without an answer and calls no handler.
TEST(SingleInstance, ServerRefusesAPeerOfAnotherUser)
{
    if (::getuid() != 0 || !HaveTools("setpriv /usr/bin/python3"))
        GTEST_SKIP() << "a peer of another user needs root, setpriv and /usr/bin/python3";
    PrivateDir dir;
    CSingleInstance owner(dir.Path());
    int calls = 0;
    owner.SetHandler([&](const QStringList&, const QString&) { return ++calls > 0; });
    ASSERT_TRUE(owner.TryOwn());
    ASSERT_EQ(::chmod(dir.dir.Path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(owner.SocketPath().toStdString().c_str(), 0666), 0);

    const std::string peer = R"(
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
try:
    s.connect(sys.argv[1])
except OSError as e:
    print("unreachable:", e)
    sys.exit(0)
got = b""
try:
    s.sendall(bytes.fromhex(sys.argv[2]))
    s.settimeout(float(sys.argv[3]))
    while True:
        b = s.recv(16)
        if not b:
            break
        got += b
except (BrokenPipeError, ConnectionResetError):
    pass
except socket.timeout:
    print("still open")
print("answer:" + got.hex())
)";
    const QByteArray message = CSingleInstance::EncodeMessage({"qx", "/t", "x.tap"}, "/w");
    std::atomic<bool> done{false};
    TOOL_RESULT result;
    std::thread run(
        [&]
        {
            result = RunTool("setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 -c " +
                             ShellQuote(peer) + " " + ShellQuote(owner.SocketPath().toStdString()) + " " +
                             message.toHex().toStdString() + " " + std::to_string(kHangLimitMs / 1000));
            done = true;
        });
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 2 * kHangLimitMs));
    run.join();
    if (result.output.find("unreachable") != std::string::npos)
        GTEST_SKIP() << "the temporary folder is closed to other users: " << result.output;
    EXPECT_EQ(result.output, "answer:\n");
    EXPECT_EQ(calls, 0);
}

// A command line the owner keeps for later: the sender hears "held" at once and
// goes; the reply made when it has run reaches nobody and harms nothing.
TEST(SingleInstance, AHeldCommandLineIsAnsweredAtOnceAndRunLater)
{
    PrivateDir dir;
    CSingleInstance owner(dir.Path());
    std::vector<CSingleInstance::Reply> later;
    std::vector<QStringList> received;
    owner.SetDeferredHandler(
        [&](const QStringList& args, const QString&, CSingleInstance::Reply reply, CSingleInstance::Hold hold)
        {
            received.push_back(args);
            hold();
            later.push_back(reply);
        });
    ASSERT_TRUE(owner.TryOwn());
    CSingleInstance sender(dir.Path());
    std::atomic<int> result{-1};
    std::thread peer([&] { result = sender.SendToOwner({"qx", "/t", "x.tap"}, "/w", 60000); });
    ASSERT_TRUE(WaitUntil([&] { return result.load() >= 0; }, 60000));
    peer.join();
    EXPECT_EQ(result.load(), CSingleInstance::HAND_OVER_HELD);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (QStringList{"qx", "/t", "x.tap"}));
    ASSERT_EQ(later.size(), 1u);
    later[0](true, QString());
    QApplication::processEvents();
}

class HandOverTest : public CMainWindowTest<>
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_Files / "tapes");
        g_Config.m_strTapesDir = (m_Files / "tapes").string() + "/";
    }

    PrivateDir m_Run;
    CTempFolder m_Files;
};

TEST_F(HandOverTest, SecondFrameHandsItsTapeToTheRunningMachine)
{
    // A tape in another folder, named relative to the second instance's folder.
    std::filesystem::create_directories(m_Files / "elsewhere");
    CTape wave;
    ASSERT_TRUE(wave.ResizeWaveBuffer(int64_t{CTape::kSampleRate} * 60 * 4));
    ASSERT_TRUE(wave.SaveWaveFile((m_Files / "elsewhere" / "game.wav").string()));

    m_pInstance = std::make_shared<CSingleInstance>(m_Run.Path());
    CMainFrame* running = &Frame();
    ASSERT_TRUE(running->Create({"qx"}));
    ASSERT_TRUE(m_pInstance->IsOwner());
    CMotherBoard* board = running->Board();

    // The second frame's creation hands over and ends; it waits for the answer
    // while the running one (this thread's event loop) starts the tape.
    std::atomic<int> created{-1};
    std::atomic<bool> owned{true};
    std::thread second(
        [&]
        {
            CSingleInstance instance(m_Run.Path());
            owned = instance.TryOwn();
            created = int(instance.SendToOwner({"qx", "/t", "elsewhere/game.wav"}, FolderName(m_Files)));
        });
    EXPECT_TRUE(WaitUntil([&] { return created.load() >= 0; }));
    second.join();
    EXPECT_FALSE(owned.load());
    // No new board: "not started", and the machine goes on with the tape.
    EXPECT_EQ(created.load(), CSingleInstance::HAND_OVER_NOT_STARTED);
    EXPECT_EQ(running->Board(), board);
    EXPECT_EQ(running->Session().Tape().GetSampleCount(), CTape::kSampleRate * 60);
    EXPECT_TRUE(running->Session().Tape().IsPlaying());
    EXPECT_EQ(g_Config.m_strTapesDir, (m_Files / "elsewhere").string() + "/");
    EXPECT_TRUE(running->isVisible());

    // The frame lets go when it ends: the next emulator becomes the owner.
    m_pFrame.reset();
    m_pInstance.reset();
    CSingleInstance next(m_Run.Path());
    EXPECT_TRUE(next.TryOwn());
}

TEST_F(HandOverTest, SecondFrameCreationEndsQuietlyAfterHandingOver)
{
    PrivateDir dir;
    QStringList got;
    QString gotCwd;
    // The frame's own hand-over blocks this thread: the running instance
    // answers from a thread of its own here.
    // finished: the thread's last word, which this one reads after the wait
    // (QThread::wait's own locking is not what ThreadSanitizer sees).
    std::atomic<bool> ready{false}, stop{false}, finished{false};
    std::unique_ptr<QThread> server(QThread::create(
        [&]
        {
            {
                QEventLoop loop; // the thread's event dispatcher, before the server exists
                CSingleInstance owner(dir.Path());
                owner.SetHandler(
                    [&](const QStringList& a, const QString& c)
                    {
                        got = a;
                        gotCwd = c;
                        return true;
                    });
                ready = owner.TryOwn();
                while (!stop.load())
                    loop.processEvents(QEventLoop::AllEvents, 10);
            }
            finished = true;
        }));
    server->start();
    ASSERT_TRUE(WaitUntil([&] { return ready.load(); }));

    m_pInstance = std::make_shared<CSingleInstance>(dir.Path());
    CMainFrame& frame = Frame();
    EXPECT_FALSE(frame.Create({"qx", "/b", "g.bin"}, "/cwd"));
    EXPECT_TRUE(frame.EndsQuietly());
    EXPECT_EQ(frame.Board(), nullptr);
    EXPECT_TRUE(frame.PendingBin().isEmpty()); // the options are the running one's

    stop = true;
    server->wait();
    ASSERT_TRUE(finished.load());
    EXPECT_EQ(got, (QStringList{"qx", "/b", "g.bin"}));
    EXPECT_EQ(gotCwd, "/cwd");
}

// A second start of the real program hands its command line to a running
// main window and ends as soon as that one knows how it went: never later than
// the box the command line made it open, which here stays open until the
// second start has ended. A failure is one line on the standard error and a
// failing exit; what was handed over is said on the standard output.
struct OUTCOME_CASE
{
    const char* name;
    const char* option;
    const char* file;
    bool bAutorun;    // the scripts folder has the program file's autorun script
    bool bFailure;    // the running emulator says it failed
    const char* said; // what the second start says when it went well
};

void PrintTo(const OUTCOME_CASE& c, std::ostream* os)
{
    *os << c.name;
}

class HandOverOutcomeTest : public CMainWindowTest<::testing::TestWithParam<OUTCOME_CASE>>
{
protected:
    // The owner's boxes, each open (its event loop running) until the second
    // start has ended, or a hang would be reached.
    class CBoxesHeldOpen : public CMessageBoxHost
    {
    public:
        explicit CBoxesHeldOpen(QProcess& second) : m_Second(second) { SetMessageBoxHost(this); }
        ~CBoxesHeldOpen() override { SetMessageBoxHost(nullptr); }
        int Show(const std::string& text, unsigned flags) override
        {
            m_Texts.push_back(text);
            m_EndedWhileOpen.push_back(WaitUntil([&] { return m_Second.state() == QProcess::NotRunning; }));
            return DefaultMessageBoxAnswer(flags);
        }
        QProcess& m_Second;
        std::vector<std::string> m_Texts;
        std::vector<bool> m_EndedWhileOpen;
    };

    void SetUp() override
    {
        std::filesystem::create_directories(m_Files / "tapes");
        std::filesystem::create_directories(m_Files / "scripts" / "autorun");
        std::filesystem::create_directories(m_Files / "states");
        g_Config.m_strTapesDir = (m_Files / "tapes").string() + "/";
        g_Config.m_strScriptsDir = (m_Files / "scripts").string() + "/";
        g_Config.m_strMemoryDir = (m_Files / "states").string() + "/";
        g_Config.m_strProgramDir = (m_Files / "programs").string() + "/";
        g_Config.m_bUseSavesDir = false;
        // Beside the second start: found from where it was started.
        WriteFile(m_Files / "damaged.msf", WordsToBytes({0, 1, 12, 0, 1, 0})); // a header, no blocks
        WriteText(m_Files / "garbage.tap", "not a tape at all");
        WriteFile(m_Files / "good.bin", {0x00, 0x06, 3, 0, 1, 2, 3}); // 3 bytes at 03000
        CTape wave;
        ASSERT_TRUE(wave.ResizeWaveBuffer(int64_t{CTape::kSampleRate} * 4));
        ASSERT_TRUE(wave.SaveWaveFile((m_Files / "good.wav").string()));
        if (GetParam().bAutorun)
            WriteText(m_Files / "scripts" / "autorun" / "monitor_load.qxscript", "M\n");
    }

    PrivateDir m_Run;
    CTempFolder m_Files;
};

TEST_P(HandOverOutcomeTest, SecondStartEndsWithTheOutcomeWhileTheBoxIsOpen)
{
    const OUTCOME_CASE& c = GetParam();
    m_pInstance = std::make_shared<CSingleInstance>(m_Run.Path());
    CMainFrame& running = Frame();
    ASSERT_TRUE(running.Create({"qx"}));
    ASSERT_TRUE(m_pInstance->IsOwner());

    QProcess second;
    m_Boxes.reset();
    CBoxesHeldOpen boxes(second);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", m_Run.Path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("LSAN_OPTIONS", QString("suppressions=%1/tests/frontend/lsan-system.supp").arg(QX_SOURCE_DIR));
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(FolderName(m_Files));
    second.start(QX_PROGRAM_PATH, {c.option, c.file});
    ASSERT_TRUE(second.waitForStarted());
    ASSERT_TRUE(WaitUntil([&] { return second.state() == QProcess::NotRunning; }));
    // The boxes come once the answer is given: let them all have been shown.
    ASSERT_TRUE(WaitUntil([&] { return !running.Session().Guard().IsBusy(); }));
    const QString out = QString::fromLocal8Bit(second.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(out.startsWith(
        QString("qx: handed to the running emulator: %1 %2; waiting for its answer\n").arg(c.option, c.file)))
        << out.toStdString();
    if (!c.bFailure)
    {
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(out.endsWith(QString("qx: the running emulator %1\n").arg(c.said))) << out.toStdString();
        EXPECT_EQ(err, QString());
        EXPECT_TRUE(boxes.m_Texts.empty()) << boxes.m_Texts.front();
        return;
    }
    EXPECT_EQ(second.exitCode(), 1);
    // One line, which is what the box says (and names the file).
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.endsWith('\n'));
    EXPECT_TRUE(err.startsWith("qx: the running emulator could not do it: ")) << err.toStdString();
    EXPECT_TRUE(err.contains(c.file)) << err.toStdString();
    ASSERT_EQ(boxes.m_Texts.size(), 1u);
    EXPECT_TRUE(err.contains(QString::fromStdString(boxes.m_Texts[0]).simplified())) << boxes.m_Texts[0];
    EXPECT_TRUE(boxes.m_EndedWhileOpen[0]) << "the second start waited for the box";
    // The running emulator goes on.
    EXPECT_NE(running.Board(), nullptr);
    EXPECT_TRUE(running.Session().EmulationThread().IsRunning());
}

INSTANTIATE_TEST_SUITE_P(
    EveryOutcome, HandOverOutcomeTest,
    ::testing::Values(OUTCOME_CASE{"MissingState", "/m", "missing.msf", true, true, ""},
                      OUTCOME_CASE{"DamagedState", "/m", "damaged.msf", true, true, ""},
                      OUTCOME_CASE{"GarbageTape", "/t", "garbage.tap", true, true, ""},
                      OUTCOME_CASE{"ProgramWithoutAutorun", "/b", "good.bin", false, true, ""},
                      OUTCOME_CASE{"GoodTape", "/t", "good.wav", true, false,
                                   "has done it; its machine goes on"},
                      OUTCOME_CASE{"GoodProgram", "/b", "good.bin", true, false, "has started it"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SingleInstanceProgram, SecondProgramHandsOverAndEndsWithoutTouchingSettings)
{
    PrivateDir run;
    CSingleInstance owner(run.Path());
    QStringList got;
    QString gotCwd;
    owner.SetHandler(
        [&](const QStringList& a, const QString& c)
        {
            got = a;
            gotCwd = c;
            return false;
        });
    ASSERT_TRUE(owner.TryOwn());

    CTempFolder programDir;
    const std::filesystem::path program = programDir / "qx";
    std::filesystem::copy_file(QX_PROGRAM_PATH, program);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", run.Path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((programDir / "config").string()));
    env.insert("LSAN_OPTIONS", QString("suppressions=%1/tests/frontend/lsan-system.supp").arg(QX_SOURCE_DIR));
    QProcess qx;
    qx.setProcessEnvironment(env);
    qx.setWorkingDirectory(FolderName(programDir));
    qx.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    qx.start(QString::fromStdString(program.string()), {"/t", "tapes/a b.tap", "/h"});
    ASSERT_TRUE(qx.waitForStarted());
    EXPECT_TRUE(WaitUntil([&] { return qx.state() == QProcess::NotRunning; }));
    EXPECT_EQ(qx.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(qx.exitCode(), 0);
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got.mid(1), (QStringList{"/t", "tapes/a b.tap", "/h"}));
    EXPECT_EQ(std::filesystem::path(gotCwd.toStdString()) / "", programDir.Path());
    // The second program neither read nor wrote the settings next to it.
    EXPECT_FALSE(std::filesystem::exists(programDir / "qx.ini"));

    // A command line past the message limit is refused whole, never cut.
    got.clear();
    qx.start(QString::fromStdString(program.string()),
             {"/t", QString(CSingleInstance::kMaxMessageBytes, 'a')});
    ASSERT_TRUE(qx.waitForStarted());
    EXPECT_TRUE(WaitUntil([&] { return qx.state() == QProcess::NotRunning; }));
    EXPECT_EQ(qx.exitCode(), 1);
    EXPECT_TRUE(got.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(programDir / "qx.ini"));
}
} // namespace
