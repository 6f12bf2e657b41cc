// The real program on the demo amplifier with its HTTP server on: what a
// browser and a local reader get, and an orderly end on SIGTERM while both
// stream.

#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "shell/CAppSettings.h"
#include "tests/server/ServerTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

using namespace servertest;

namespace {

// Binding to port 0 on the loopback address lets the kernel pick an unused port, and getsockname
// tells which one it picked. The socket is closed again before the return, so that the program
// under test can bind the same number.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Makes a connection of its own for each request and returns the reply whole, status line and
// headers included. A failed connect or send gives an empty array, which fails the callers' checks
// of the first line.
QByteArray Get(int port, const QByteArray& request)
{
    Client c;
    if (!c.ConnectTcp(port) || !c.Send(request))
        return {};
    c.ReadToEnd(10000);
    return c.Buffer();
}

} // namespace

TEST(VelmoraServers, ServeTheDemoAmplifierAndEndInOrderOnSigterm)
{
    // The folder name is short on purpose of the socket in it: the address of a Unix socket holds
    // a path of only about a hundred bytes.
    QTemporaryDir runtime(QStringLiteral("/tmp/vmrt-XXXXXX"));
    const QString socketPath = runtime.filePath(QStringLiteral("velmora_data"));
    const int port = FreePort();
    WriteProfileInt(kProductSection, QStringLiteral("DriverNumber"), 140);
    WriteProfileInt(QStringLiteral("HTTP_Server"), QStringLiteral("Run"), 1);
    WriteProfileInt(QStringLiteral("HTTP_Server"), QStringLiteral("Port"), port);
    // The program is another process and reads the settings from their file, so they must be
    // written out before it starts.
    RegistryStore::Instance().Flush();

    QProcess velmora;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    velmora.setProcessEnvironment(env);
    velmora.setProcessChannelMode(QProcess::MergedChannels);
    velmora.start(QStringLiteral(VELMORA_PATH), {});
    ASSERT_TRUE(velmora.waitForStarted(10000));

    // A local reader: the header, then about 100 lines a second.
    Client reader;
    // The program needs time until it listens, so connecting is tried again and again. Each try
    // closes the reader and empties its buffer, or bytes of a broken try would be counted as the
    // header.
    ASSERT_TRUE(WaitFor(
        [&] {
            reader.Close();
            reader.Buffer().clear();
            return reader.ConnectUnix(socketPath)
                   && reader.ReadUntil([](const QByteArray& b) { return b.count('\n') >= 3; }, 1000)
                   && reader.Buffer().startsWith("FS=");
        },
        30000))
        << reader.Buffer().constData();
    EXPECT_TRUE(reader.Buffer().startsWith("FS=100.000000\nnChnl=")) << reader.Buffer().left(200).constData();
    const qsizetype headerLines = 3;
    QElapsedTimer timer;
    timer.start();
    // The condition looks at the clock and not at the bytes: the reader gathers for 2000 ms. At
    // 100 lines a second that makes about 200, and the bounds of 120 and 320 leave room for a busy
    // machine.
    ASSERT_TRUE(reader.ReadUntil([&](const QByteArray&) { return timer.elapsed() >= 2000; }, 2500));
    const qsizetype lines = reader.Buffer().count('\n') - headerLines;
    EXPECT_GT(lines, 120) << "about 100 lines a second";
    EXPECT_LT(lines, 320);

    // A browser: the page, and what the server does not serve.
    const QByteArray page = Get(port, "GET / HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(page.startsWith("HTTP/1.0 200 OK\r\n")) << page.left(200).constData();
    EXPECT_TRUE(page.contains("set_cell(")) << "the demo amplifier's electrodes";
    EXPECT_TRUE(Get(port, "POST / HTTP/1.0\r\n\r\n").startsWith("HTTP/1.0 501 Not Implemented\r\n"));
    EXPECT_TRUE(Get(port, "GET /missing HTTP/1.0\r\n\r\n").startsWith("HTTP/1.0 404 Not Found\r\n"));

    Client stream;
    ASSERT_TRUE(stream.ConnectTcp(port));
    ASSERT_TRUE(stream.Send("GET /adc HTTP/1.0\r\n\r\n"));
    // Once the body has begun, the stream is known to be running when the signal comes.
    ASSERT_TRUE(stream.ReadUntilContains("<BODY>"));

    ::kill(pid_t(velmora.processId()), SIGTERM);
    ASSERT_TRUE(velmora.waitForFinished(20000)) << "no orderly end with both streams open";
    EXPECT_EQ(velmora.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(velmora.exitCode(), 0);
    EXPECT_TRUE(reader.ReadToEnd(5000));
    EXPECT_TRUE(stream.ReadToEnd(5000));
    EXPECT_FALSE(QFile::exists(socketPath)) << "the socket goes with the program";
    QFile log(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/velmora/Log/vm.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().endsWith(" ---- Program end ------\r\n"));
}
