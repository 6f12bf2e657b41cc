// The local socket that keeps one workstation per user.

#include "shell/CSingleInstance.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalSocket>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct Received {
    int activations = 0;
    QStringList opened;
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
    QObject::connect(&first, &CSingleInstance::activateRequested, [&] { ++got.activations; });
    QObject::connect(&first, &CSingleInstance::openRequested, [&](const QString& p) { got.opened << p; });

    CSingleInstance second;
    EXPECT_EQ(second.Claim({QStringLiteral("/r/a.tarvik_eeg"), QStringLiteral("/r/ö b.eeg")}, path),
              CSingleInstance::HandedOver);
    EXPECT_FALSE(second.IsListening());
    ASSERT_TRUE(spinUntil([&] { return got.opened.size() == 2; }));
    EXPECT_EQ(got.activations, 1);
    EXPECT_EQ(got.opened, (QStringList{QStringLiteral("/r/a.tarvik_eeg"), QStringLiteral("/r/ö b.eeg")}));

    // A plain second start only asks to be brought to the front.
    CSingleInstance third;
    EXPECT_EQ(third.Claim({}, path), CSingleInstance::HandedOver);
    ASSERT_TRUE(spinUntil([&] { return got.activations == 2; }));
    EXPECT_EQ(got.opened.size(), 2);
}

TEST(SingleInstance, SocketLeftByADeadProcessIsTakenOver)
{
    const QString path = serverPath();
    // A bound socket whose owner is gone: connecting is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray native = path.toLocal8Bit();
    ASSERT_LT(size_t(native.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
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
    QObject::connect(&first, &CSingleInstance::activateRequested, [&] { ++got.activations; });
    QObject::connect(&first, &CSingleInstance::openRequested, [&](const QString& p) { got.opened << p; });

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
              QByteArray("ACTIVATE\nOPEN /c.eeg\n"))
        << "a path with a line break cannot be sent";
}
