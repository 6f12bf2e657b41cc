// The local socket that keeps one workstation per user.

#include "shell/CSingleInstance.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Received {
    int activations = 0;
    QStringList opened;

    // Counts what \a instance is handed.
    void From(CSingleInstance& instance)
    {
        QObject::connect(&instance, &CSingleInstance::activateRequested, [this] { ++activations; });
        QObject::connect(&instance, &CSingleInstance::openRequested, [this](const QString& p) { opened << p; });
    }
};

// Runs the event loop until \a done holds or 5 s pass.
template <class F>
bool spinUntil(F done)
{
    const QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QString serverPath()
{
    return vmtest::MakeTempFolder() + QStringLiteral("/TarvikVelmora6Main-test");
}

// What a start in a process of its own ended with.
struct Start {
    CSingleInstance::Result result = CSingleInstance::Alone;
    bool listening = false;
};

// A start in a process of its own: its claim runs on a thread of its own
// while this one runs the event loop, as the program that answers it does,
// and \a meanwhile after each turn of it.
Start StartAside(const QStringList& files, const QString& path, const std::function<void()>& meanwhile = {})
{
    Start start;
    std::atomic<bool> done = false;
    std::thread thread([&] {
        CSingleInstance instance;
        start.result = instance.Claim(files, path);
        start.listening = instance.IsListening();
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (meanwhile)
            meanwhile();
    }
    thread.join();
    return start;
}

// A stand-in program at \a server: \a whole runs with each start's socket
// and all it sent once its "END" came.
void OnWholeStart(QLocalServer& server, const std::function<void(QLocalSocket*, const QByteArray&)>& whole)
{
    QObject::connect(&server, &QLocalServer::newConnection, [&server, whole] {
        QLocalSocket* socket = server.nextPendingConnection();
        auto read = std::make_shared<QByteArray>();
        QObject::connect(socket, &QLocalSocket::readyRead, [socket, read, whole] {
            *read += socket->readAll();
            if (read->endsWith("END\n"))
                whole(socket, *read);
        });
    });
}

bool MakeAddress(const QString& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    if (size_t(native.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    return true;
}

// A program of user nobody's listening at a path: a child process that
// drops to that user before it listens (so that is who its peers see) and
// reports each connection that ended as the count of bytes it received.
// Only root can make one.
class StrangerListener
{
public:
    static constexpr uid_t kNobody = 65534;

    explicit StrangerListener(const QString& path)
    {
        int report[2];
        sockaddr_un address;
        if (!MakeAddress(path, address) || ::pipe2(report, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only system calls from here on: the parent has threads.
            ::close(report[0]);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                ::_exit(1);
            if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, kNobody, kNobody, kNobody) != 0
                || ::syscall(SYS_setresuid, kNobody, kNobody, kNobody) != 0) {
                const char cannot = 'U';
                ::_exit(::write(report[1], &cannot, 1) == 1 ? 1 : 2);
            }
            const char ready = 'R';
            if (::listen(fd, 4) != 0 || ::write(report[1], &ready, 1) != 1)
                ::_exit(1);
            for (;;) {
                const int peer = ::accept(fd, nullptr, nullptr);
                if (peer < 0)
                    ::_exit(1);
                long long total = 0;
                char buffer[4096];
                for (ssize_t n; (n = ::read(peer, buffer, sizeof buffer)) > 0;)
                    total += n;
                ::close(peer);
                if (::write(report[1], &total, sizeof total) != sizeof total)
                    ::_exit(1);
            }
        }
        ::close(report[1]);
        m_report = report[0];
        if (m_pid > 0)
            Read(&m_state, 1, 10000);
    }
    ~StrangerListener()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_report >= 0)
            ::close(m_report);
    }
    StrangerListener(const StrangerListener&) = delete;
    StrangerListener& operator=(const StrangerListener&) = delete;

    bool IsListening() const { return m_state == 'R'; }
    bool CannotChangeUser() const { return m_state == 'U'; }
    /// The bytes of the next connection that ended within \a ms; none
    /// when no connection ended.
    std::optional<long long> NextConnection(int ms)
    {
        long long total = 0;
        return Read(&total, sizeof total, ms) ? std::optional(total) : std::nullopt;
    }

private:
    bool Read(void* data, size_t size, int ms)
    {
        pollfd p{m_report, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1 && ::read(m_report, data, size) == ssize_t(size);
    }

    pid_t m_pid = -1;
    int m_report = -1;
    char m_state = 0; // 'R' listening, 'U' the user could not be changed
};

} // namespace

TEST(SingleInstance, NameFollowsTheUserInTheRuntimeFolder)
{
    const QString path = CSingleInstance::ServerPath();
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/')) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/TarvikVelmora6Main-") + QString::number(::getuid())));
}

TEST(SingleInstance, SecondStartHandsItsFilesOver)
{
    const QString path = serverPath();
    CSingleInstance first;
    ASSERT_EQ(first.Claim({}, path), CSingleInstance::First);
    EXPECT_TRUE(first.IsListening());
    Received got;
    got.From(first);

    // The start leaves once the program took its files.
    const Start second = StartAside({QStringLiteral("/r/a.tarvik_eeg"), QStringLiteral("/r/ö b.eeg")}, path);
    EXPECT_EQ(second.result, CSingleInstance::HandedOver);
    EXPECT_FALSE(second.listening);
    EXPECT_EQ(got.activations, 1);
    EXPECT_EQ(got.opened, (QStringList{QStringLiteral("/r/a.tarvik_eeg"), QStringLiteral("/r/ö b.eeg")}));

    // A plain second start only asks to be brought to the front.
    EXPECT_EQ(StartAside({}, path).result, CSingleInstance::HandedOver);
    EXPECT_EQ(got.activations, 2);
    EXPECT_EQ(got.opened.size(), 2);
}

// A start that reaches a program as it ends is not lost: told so, or left
// without a word as the program goes, it claims the name again once the
// program let go, and so runs on its own.
TEST(SingleInstance, AStartWhileTheProgramEndsRunsOnItsOwn)
{
    {
        const QString path = serverPath();
        CSingleInstance ending;
        ASSERT_EQ(ending.Claim({}, path), CSingleInstance::First);
        Received got;
        got.From(ending);
        int refused = 0;
        QObject::connect(&ending, &CSingleInstance::startRefused, [&] {
            ++refused;
            ending.LetGo();
        });
        ending.Refuse();
        const Start start = StartAside({QStringLiteral("/r/a.eeg")}, path);
        EXPECT_EQ(start.result, CSingleInstance::First);
        EXPECT_TRUE(start.listening);
        EXPECT_EQ(refused, 1);
        EXPECT_EQ(got.activations, 0) << "an ending program takes nothing";
        EXPECT_TRUE(got.opened.isEmpty());
        EXPECT_FALSE(ending.IsListening());
    }
    {
        // A program that goes away after it read the start, before it
        // answered.
        const QString path = serverPath();
        QLocalServer going;
        ASSERT_TRUE(going.listen(path));
        QByteArray read;
        OnWholeStart(going, [&](QLocalSocket* socket, const QByteArray& sent) {
            read = sent;
            going.close();
            socket->abort();
        });
        const Start start = StartAside({QStringLiteral("/r/a.eeg")}, path);
        EXPECT_EQ(read, QByteArray("ACTIVATE\nOPEN /r/a.eeg\nEND\n"));
        EXPECT_EQ(start.result, CSingleInstance::First);
        EXPECT_TRUE(start.listening);
    }
}

// A start that comes while the program asks whether to save its records
// waits: taken when the user keeps the program, its own program when the
// program ends.
TEST(SingleInstance, AStartWhileTheProgramMayEndWaitsForTheAnswer)
{
    for (const bool ends : {false, true}) {
        SCOPED_TRACE(ends ? "ends" : "goes on");
        const QString path = serverPath();
        CSingleInstance running;
        ASSERT_EQ(running.Claim({}, path), CSingleInstance::First);
        Received got;
        got.From(running);
        QObject::connect(&running, &CSingleInstance::startRefused, [&] { running.LetGo(); });
        running.Hold();
        bool answered = false;
        const Start start = StartAside({QStringLiteral("/r/a.eeg")}, path, [&] {
            if (answered || !running.HasHeldStart())
                return;
            EXPECT_EQ(got.activations, 0) << "nothing taken before the answer";
            answered = true;
            if (ends)
                running.Refuse();
            else
                running.Release();
        });
        EXPECT_TRUE(answered);
        EXPECT_EQ(start.result, ends ? CSingleInstance::First : CSingleInstance::HandedOver);
        EXPECT_EQ(got.activations, ends ? 0 : 1);
        EXPECT_EQ(got.opened, ends ? QStringList() : QStringList{QStringLiteral("/r/a.eeg")});
    }
}

// A start held while the program asks whether it ends is told to wait, and
// waits for the answer however long the question lasts: taken on "OK", its
// own program on "ENDING" once that program went.
TEST(SingleInstance, AHeldStartIsToldToWaitAndWaitsForTheAnswer)
{
    {
        const QString path = serverPath();
        CSingleInstance running;
        ASSERT_EQ(running.Claim({}, path), CSingleInstance::First);
        running.Hold();
        QLocalSocket start;
        start.connectToServer(path);
        ASSERT_TRUE(start.waitForConnected(5000));
        start.write(CSingleInstance::HandOverText({}));
        QByteArray answer;
        const auto read = [&](const QByteArray& line) {
            return vmtest::PumpEventsUntil([&] {
                answer += start.readAll();
                return answer.contains('\n');
            }) && std::exchange(answer, {}) == line;
        };
        EXPECT_TRUE(read("WAIT\n"));
        running.Release();
        EXPECT_TRUE(read("OK\n"));
    }
    for (const bool ends : {false, true}) {
        SCOPED_TRACE(ends ? "ends" : "goes on");
        const QString path = serverPath();
        QLocalServer asking;
        ASSERT_TRUE(asking.listen(path));
        QPointer<QLocalSocket> held;
        OnWholeStart(asking, [&](QLocalSocket* socket, const QByteArray&) {
            socket->write("WAIT\n");
            socket->flush();
            held = socket;
        });
        // The answer comes on a later turn of the loop than the word to wait.
        int turns = 0;
        const Start start = StartAside({QStringLiteral("/r/a.eeg")}, path, [&] {
            if (!held || ++turns != 3)
                return;
            held->write(ends ? "ENDING\n" : "OK\n");
            held->flush();
            if (ends) {
                asking.close();
                held->disconnectFromServer();
            }
        });
        EXPECT_EQ(start.result, ends ? CSingleInstance::First : CSingleInstance::HandedOver);
    }
}

// Without a runtime folder the socket lies in the folder of the temporary
// folder that only this user can enter, the live-data socket's; when that
// folder cannot be had there is no socket, and the report says why.
TEST(SingleInstance, WithoutARuntimeFolderItListensInAFolderOnlyThisUserEnters)
{
    vmtest::ScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
    const QString tmp = vmtest::MakeTempFolder();
    vmtest::ScopedEnv tmpdir("TMPDIR", QFile::encodeName(tmp));
    const QString folder = tmp + QStringLiteral("/velmora-") + QString::number(::getuid());
    const QString path = folder + QStringLiteral("/TarvikVelmora6Main-") + QString::number(::getuid());
    EXPECT_EQ(CSingleInstance::ServerPath().toStdString(), path.toStdString());
    {
        CSingleInstance first;
        ASSERT_EQ(first.Claim({}), CSingleInstance::First);
        EXPECT_TRUE(first.GetReport().isEmpty()) << first.GetReport().toStdString();
        EXPECT_TRUE(QFileInfo(path).exists());
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(StartAside({QStringLiteral("/r/a.eeg")}, path).result, CSingleInstance::HandedOver);
    }

    // A file where the folder belongs.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    vmtest::WriteFile(folder, "x");
    QString why;
    EXPECT_TRUE(CSingleInstance::ServerPath(&why).isEmpty());
    EXPECT_TRUE(why.startsWith(folder)) << why.toStdString();
    CSingleInstance alone;
    EXPECT_EQ(alone.Claim({}), CSingleInstance::Alone);
    EXPECT_FALSE(alone.IsListening());
    EXPECT_EQ(alone.GetReport().toStdString(),
              QStringLiteral("No single-instance socket: %1; later starts will run beside this one").arg(why).toStdString());
}

// A start is handed only to a program of the same user: the socket of any
// other's is told nothing and gives way to this start's.
TEST(SingleInstance, AStartIsHandedOnlyToAProgramOfTheSameUser)
{
    const QString path = serverPath();
    CSingleInstance first;
    ASSERT_EQ(first.Claim({}, path), CSingleInstance::First);
    Received toFirst;
    toFirst.From(first);

    // The first one's user seen as a stranger.
    CSingleInstance second;
    second.SetOwnerUid(::getuid() + 1);
    EXPECT_EQ(second.Claim({QStringLiteral("/r/patient.eeg")}, path), CSingleInstance::First);
    EXPECT_TRUE(second.IsListening());
    EXPECT_EQ(second.GetReport().toStdString(),
              QStringLiteral("Another user's program answers at %1: it was handed nothing").arg(path).toStdString());
    Received toSecond;
    toSecond.From(second);

    EXPECT_EQ(StartAside({}, path).result, CSingleInstance::HandedOver);
    EXPECT_EQ(toSecond.activations, 1);
    EXPECT_EQ(toFirst.activations, 0);
    EXPECT_TRUE(toFirst.opened.isEmpty());
}

// Another user listening where this one's socket belongs, as a real
// process of that user: at the name in the shared temporary folder that
// was used without a runtime folder (Qt's runtime folder taken by that user
// first), and in this user's own folder.
TEST(SingleInstance, AnotherUsersListenerIsHandedNothing)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can run a listener of another user's";
    vmtest::ScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
    const QString tmp = vmtest::MakeTempFolder();
    vmtest::ScopedEnv tmpdir("TMPDIR", QFile::encodeName(tmp));
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    const QByteArray qtRuntime = QFile::encodeName(tmp) + "/runtime-" + me->pw_name;
    ASSERT_EQ(::mkdir(qtRuntime.constData(), 0700), 0);
    ASSERT_EQ(::chown(qtRuntime.constData(), StrangerListener::kNobody, StrangerListener::kNobody), 0);
    const QStringList files{QStringLiteral("/records/real.tarvik_eeg")};
    {
        StrangerListener stranger(tmp + QStringLiteral("/TarvikVelmora6Main-") + QString::number(::getuid()));
        if (stranger.CannotChangeUser())
            GTEST_SKIP() << "no process can change its user here";
        ASSERT_TRUE(stranger.IsListening());
        CSingleInstance start;
        EXPECT_EQ(start.Claim(files), CSingleInstance::First);
        EXPECT_EQ(stranger.NextConnection(0), std::nullopt);
    }
    const QString path = CSingleInstance::ServerPath();
    ASSERT_FALSE(QFileInfo::exists(path)) << "the start above has ended";
    StrangerListener stranger(path);
    ASSERT_TRUE(stranger.IsListening());
    CSingleInstance start;
    EXPECT_EQ(start.Claim(files), CSingleInstance::First);
    EXPECT_TRUE(start.IsListening());
    EXPECT_EQ(stranger.NextConnection(10000), 0LL) << "connected, and told nothing";
}

TEST(SingleInstance, SocketLeftByADeadProcessIsTakenOver)
{
    const QString path = serverPath();
    // A bound socket whose owner is gone: connecting is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr;
    ASSERT_TRUE(MakeAddress(path, addr));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));

    CSingleInstance first;
    EXPECT_EQ(first.Claim({}, path), CSingleInstance::First);
}

TEST(SingleInstance, BadInputIsDropped)
{
    const QString path = serverPath();
    CSingleInstance first;
    ASSERT_EQ(first.Claim({}, path), CSingleInstance::First);
    Received got;
    got.From(first);

    QLocalSocket client;
    client.connectToServer(path);
    ASSERT_TRUE(client.waitForConnected(2000));
    // Unknown lines and relative paths are ignored; then a line that never
    // ends ends the connection.
    client.write("HELLO\nOPEN relative/x.eeg\nOPEN /ok.eeg\n");
    client.write(QByteArray(CSingleInstance::kMaxLine + 10, 'x'));
    client.flush();
    ASSERT_TRUE(spinUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(got.opened, QStringList{QStringLiteral("/ok.eeg")});
    EXPECT_EQ(got.activations, 0);

    EXPECT_EQ(CSingleInstance::HandOverText({QStringLiteral("/a\nb.eeg"), QStringLiteral("/c.eeg")}),
              QByteArray("ACTIVATE\nOPEN /c.eeg\nEND\n"))
        << "a path with a line break cannot be sent";
}
