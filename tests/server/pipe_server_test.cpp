// The local live-data socket: what a reader gets with and without a
// device, several readers, readers that stall or are too many, the socket
// file's mode and a socket left behind.

#include "server/Pipe.h"
#include "server/PipeServer.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/TempLogFile.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

using namespace servertest;

namespace {

// Each channel has its own gain (0.5 to 4.0) and offset (0 to 7), so a swapped column or a
// calibration taken from the wrong channel changes the line. A raw value of 1.0 in channel 2 gives
// 1.0 x 1.5 + 2 = 3.5.
std::vector<Electrode> EightChannels()
{
    static const char* const names[] = {"Fp1", "Fp2", "F3", "F4", "C3", "C4", "O1", "O2"};
    std::vector<Electrode> e;
    for (int i = 0; i < 8; ++i)
        e.push_back({names[i], i, 0, 0.5 * (i + 1), double(i)});
    return e;
}

// The line of frame \a k: raw x gain + offset in single precision.
QByteArray LineOf(std::int64_t k, const std::vector<Electrode>& electrodes)
{
    QByteArray line;
    for (int c = 0; c < int(electrodes.size()); ++c) {
        // The sum stays in float, because the same sum in double could fall on the other side of a
        // tenth and print a different digit.
        const float v = Sample(k, c) * float(electrodes[size_t(c)].gain) + float(electrodes[size_t(c)].offset);
        char text[64];
        // A tab follows every value, the last one included, just as in the line of names in the
        // header.
        std::snprintf(text, sizeof text, "%.1f\t", double(v));
        line += text;
    }
    return line + '\n';
}

// Runs a PipeServer on a socket in a temporary folder. A test pushes frames into the fake driver,
// the server fetches that driver through the callback, and the lines come back through a Client.
// Tests wait for the header before pushing, since frames from before a stream's start are not
// sent.
class PipeServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("velmora_data"));
        // The driver is counted by reference. The fixture keeps one reference of its own until
        // TearDown, so a reader that lets go does not delete it under the test.
        m_driver = new FakeDriver(EightChannels(), 250.0);
        // The callback is asked again while streams run, so clearing m_present takes the device
        // away from open streams as well as from new ones.
        m_server = std::make_unique<PipeServer>([this] { return CDrvPtr(m_present ? m_driver : nullptr); });
        ASSERT_TRUE(m_server->Start(m_path));
    }
    void TearDown() override
    {
        // The server goes first: its readers may still hold or ask for the driver, which the
        // fixture gives up only afterwards.
        m_server.reset();
        m_driver->Release();
    }
    Client Connect()
    {
        Client c;
        // EXPECT, not ASSERT: the fatal form returns without a value and does not compile in a
        // function that returns a Client.
        EXPECT_TRUE(c.ConnectUnix(m_path));
        return c;
    }
    // The header is three lines: the rate, the channel count and the names.
    static bool HasHeader(const QByteArray& b) { return b.count('\n') >= 3; }

    // The folder is short on purpose of length: a Unix socket address holds only about a hundred
    // bytes of path.
    QTemporaryDir m_dir{QStringLiteral("/tmp/vmpipe-XXXXXX")};
    QString m_path;
    FakeDriver* m_driver = nullptr;
    // Atomic because the test changes it while the server may be reading it through the callback.
    std::atomic<bool> m_present{true};
    std::unique_ptr<PipeServer> m_server;
};

TEST_F(PipeServerTest, SaysNoHardwareWithoutADevice)
{
    m_present = false;
    Client c = Connect();
    ASSERT_TRUE(c.ReadToEnd());
    EXPECT_EQ(c.Buffer(), "No hardware\n");
    m_present = true;
    // A driver that is there but not ready must give the same answer as no driver at all.
    m_driver->SetReady(false);
    Client again = Connect();
    ASSERT_TRUE(again.ReadToEnd());
    EXPECT_EQ(again.Buffer(), "No hardware\n");
}

TEST_F(PipeServerTest, SendsTheHeaderThenCalibratedLines)
{
    m_driver->PushFrames(10); // before the reader came: not sent
    Client c = Connect();
    ASSERT_TRUE(c.ReadUntil(HasHeader));
    EXPECT_EQ(c.Buffer(), "FS=250.000000\nnChnl=8\nFp1\tFp2\tF3\tF4\tC3\tC4\tO1\tO2\t\n");
    // With the header gone, the newline counts below are counts of frames.
    c.Buffer().clear();
    m_driver->PushFrames(25);
    ASSERT_TRUE(c.ReadUntil([](const QByteArray& b) { return b.count('\n') == 25; }));
    QByteArray expected;
    // Ten frames came before the reader, so its 25 lines are frames 10 to 34.
    for (int k = 10; k < 35; ++k)
        expected += LineOf(k, EightChannels());
    EXPECT_EQ(c.Buffer(), expected);
}

TEST_F(PipeServerTest, GivesEachReaderItsOwnStream)
{
    Client first = Connect();
    ASSERT_TRUE(first.ReadUntil(HasHeader));
    m_driver->PushFrames(3);
    // Three header lines and three frames. Waiting for them here ensures that the second reader
    // joins after frame 2.
    ASSERT_TRUE(first.ReadUntil([](const QByteArray& b) { return b.count('\n') == 6; }));
    Client second = Connect();
    ASSERT_TRUE(second.ReadUntil(HasHeader));
    EXPECT_EQ(m_server->GetReaderCount(), 2);
    m_driver->PushFrames(2);
    ASSERT_TRUE(first.ReadUntil([](const QByteArray& b) { return b.count('\n') == 8; }));
    // Three header lines plus frames 3 and 4 make five, so the second reader got none of the
    // frames from before it came, while the first stands at eight.
    ASSERT_TRUE(second.ReadUntil([](const QByteArray& b) { return b.count('\n') == 5; }));
    EXPECT_TRUE(first.Buffer().endsWith(LineOf(3, EightChannels()) + LineOf(4, EightChannels())));
    EXPECT_TRUE(second.Buffer().endsWith(LineOf(3, EightChannels()) + LineOf(4, EightChannels())));
    first.Close();
    // The server learns of the closed socket only in its own time, so the count is polled and not
    // read once.
    EXPECT_TRUE(WaitFor([&] { return m_server->GetReaderCount() == 1; }));
}

TEST_F(PipeServerTest, NeverCutsAWideFrame)
{
    std::vector<Electrode> wide;
    // 600 channels with a gain of 10000 make long numbers, and so a line well beyond 4096 bytes.
    for (int i = 0; i < 600; ++i)
        wide.push_back({"X", 0, 0, 10000.0, 0.0});
    m_driver->Rebuild(wide);
    Client c = Connect();
    ASSERT_TRUE(c.ReadUntil([](const QByteArray& b) { return b.count('\n') >= 3; }));
    c.Buffer().clear();
    m_driver->PushFrames(2);
    ASSERT_TRUE(c.ReadUntil([](const QByteArray& b) { return b.count('\n') == 2; }));
    EXPECT_EQ(c.Buffer(), LineOf(0, wide) + LineOf(1, wide));
    // Guards the case itself: were the line shorter, the comparison above would pass without
    // trying a wide frame.
    EXPECT_GT(c.Buffer().indexOf('\n'), 4096);
}

TEST_F(PipeServerTest, ResumesALaggingReaderAtTheOldestFrameHeld)
{
    Client c = Connect();
    ASSERT_TRUE(c.ReadUntil(HasHeader));
    c.Buffer().clear();
    // More than the ring holds between two passes of the reader.
    {
        // The ring's 65536 samples divided by 8 channels give 8192 frames. Pushing three times
        // that, 24576, at once overwrites frames the reader has not yet taken.
        const int ringFrames = (1 << 16) / 8;
        m_driver->PushFrames(3 * ringFrames);
    }
    const std::int64_t pushed = m_driver->Pushed();
    ASSERT_TRUE(c.ReadUntil([&](const QByteArray& b) { return b.endsWith(LineOf(pushed - 1, EightChannels())); }));
    // Every line is a whole frame of the ring, in order, without a gap
    // after the first.
    const QList<QByteArray> lines = c.Buffer().split('\n');
    // The text ends in a newline, so split() adds an empty last element, which is left out here
    // and in the loop. If 8192 lines arrived of 24576 frames pushed, the first would be frame
    // 16384.
    const std::int64_t first = pushed - (lines.size() - 1);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        ASSERT_EQ(lines[i] + '\n', LineOf(first + i, EightChannels())) << i;
}

TEST_F(PipeServerTest, EndsAStreamWhoseChannelsChange)
{
    Client c = Connect();
    ASSERT_TRUE(c.ReadUntil(HasHeader));
    // One channel in place of eight: the names already sent no longer describe the columns, so the
    // stream has to end before any line of the new layout.
    m_driver->Rebuild({{"Cz", 0, 0}});
    m_driver->PushFrames(2);
    ASSERT_TRUE(c.ReadToEnd());
    EXPECT_EQ(c.Buffer().count('\n'), 3) << "the header alone";
}

TEST_F(PipeServerTest, EndsAStreamWhenTheProgramLetsGoOfItsDriver)
{
    Client c = Connect();
    ASSERT_TRUE(c.ReadUntil(HasHeader));
    m_present = false;
    EXPECT_TRUE(c.ReadToEnd());
    // The one reference left is the fixture's. Ending the connection is not enough; the reader
    // must also give its reference back, which may come slightly later.
    EXPECT_TRUE(WaitFor([&] { return m_driver->GetRefCount() == 1; })) << "the reader holds it no longer";
}

TEST_F(PipeServerTest, ClosesReadersOverTheCapAndListensOn)
{
    std::vector<Client> readers;
    for (int i = 0; i < PipeServer::kMaxReaders; ++i) {
        readers.push_back(Connect());
        // Having the header proves that this reader was accepted, so the cap is exactly reached
        // when the loop ends.
        ASSERT_TRUE(readers.back().ReadUntil(HasHeader));
    }
    Client over = Connect();
    ASSERT_TRUE(over.ReadToEnd());
    // Nothing at all is sent, not even "No hardware", so a client can tell a full server from a
    // missing device.
    EXPECT_TRUE(over.Buffer().isEmpty());
    readers.front().Close();
    // The place is free only once the server has noticed the close; connecting earlier could be
    // refused as well.
    ASSERT_TRUE(WaitFor([&] { return m_server->GetReaderCount() < PipeServer::kMaxReaders; }));
    Client next = Connect();
    EXPECT_TRUE(next.ReadUntil(HasHeader));
}

TEST_F(PipeServerTest, StopsWithinItsBoundWithAReaderThatNeverReads)
{
    Client stalled = Connect();
    // A small receive buffer fills soon, so the server's writes to this client stall.
    const int small = 4096;
    ::setsockopt(stalled.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    Client reading = Connect();
    ASSERT_TRUE(reading.ReadUntil(HasHeader));
    // 40 rounds of 4000 frames with pauses give the readers at least a second of passes in which
    // to write. Neither client reads meanwhile.
    for (int i = 0; i < 40; ++i) {
        m_driver->PushFrames(4000);
        QThread::msleep(25);
    }
    QElapsedTimer timer;
    timer.start();
    m_server->Stop();
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(QFileInfo::exists(m_path)) << "the socket file goes with the server";
    EXPECT_TRUE(reading.ReadToEnd());
}

TEST(PipeSocketFile, IsPrivateReplacesAStaleOneAndLeavesALiveOne)
{
    QTemporaryDir dir(QStringLiteral("/tmp/vmpipe-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("velmora_data"));
    {
        // A socket nobody listens on any more, as a killed run leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, path.toLocal8Bit().constData());
        // Binding creates the socket file, and closing the descriptor does not remove it. Without
        // listen() a connection to it is refused.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::close(fd);
    }
    // With an empty callback the server still runs and answers that there is no hardware.
    PipeServer live({});
    ASSERT_TRUE(live.Start(path));
    struct stat st {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
    // Read and write for the owner only, so other users cannot connect.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));

    PipeServer second({});
    // The same path as before, but now with a server behind it: Start has to tell this file from
    // the abandoned one and leave it alone.
    EXPECT_FALSE(second.Start(path));
    Client c;
    ASSERT_TRUE(c.ConnectUnix(path)) << "the live one still answers";
    ASSERT_TRUE(c.ReadToEnd());
    EXPECT_EQ(c.Buffer(), "No hardware\n");
    // Stop must remove only a file that this object's own Start made, or it would cut off the live
    // server.
    second.Stop();
    EXPECT_TRUE(QFileInfo::exists(path)) << "a server that did not start removes nothing";
}

TEST(PipeSocketFile, TheProgramsSocketLiesInTheRuntimeFolder)
{
    QTemporaryDir dir(QStringLiteral("/tmp/vmrun-XXXXXX"));
    vmtest::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    const QString path = dir.filePath(QStringLiteral("velmora_data"));
    EXPECT_EQ(PipeServer::DefaultPath(), path);
    ASSERT_TRUE(StartPipeServer({}));
    EXPECT_FALSE(StartPipeServer({})) << "one at a time";
    Client c;
    ASSERT_TRUE(c.ConnectUnix(path));
    ASSERT_TRUE(c.ReadToEnd());
    EXPECT_EQ(c.Buffer(), "No hardware\n");
    // Stopping also takes the socket file away, which the next check relies on.
    StopPipeServers();
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Without a runtime folder the socket lies in a folder of the temporary
// folder that only this user can enter, checked: not a name in the shared
// folder, which another local user could take first. A folder refused is
// logged, and the reason is given for the user.
TEST(PipeSocketFile, WithoutARuntimeFolderItLiesInAFolderOnlyThisUserEnters)
{
    QTemporaryDir tmp(QStringLiteral("/tmp/vmtmp-XXXXXX"));
    ASSERT_TRUE(tmp.isValid());
    vmtest::ScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
    // The fallback folder is looked for under TMPDIR, so the test works in its own folder and not
    // in the shared one.
    vmtest::ScopedEnv tmpdir("TMPDIR", tmp.path().toLocal8Bit());
    vmtest::TempLogFile log(PipeLog(), QStringLiteral("Pipe.log"));
    // The user id is part of the name, for example velmora-1000, so users of one machine do not
    // meet in the same folder.
    const QString folder = tmp.filePath(QStringLiteral("velmora-%1").arg(::getuid()));
    const QByteArray name = QFile::encodeName(folder);
    // lstat looks at the entry itself and does not follow a link, so a link's target cannot pass
    // for the folder. Nothing there gives -1.
    auto mode = [&] {
        struct stat st {};
        return ::lstat(name.constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    // Refused, with a log line and the reason for the user that name it.
    int logged = 0;
    // Expects an empty path, a failed start, a reason for the user and exactly one more log line.
    // The log keeps earlier lines, so the count expected goes up with each call: 1, 2, 3.
    auto refused = [&](const char* what) {
        QString why;
        EXPECT_TRUE(PipeServer::DefaultPath().isEmpty()) << what;
        EXPECT_FALSE(StartPipeServer({}, &why)) << what;
        EXPECT_TRUE(why.startsWith(QStringLiteral("No live data is served to other programs: ") + folder))
            << what << ": " << why.toStdString();
        EXPECT_EQ(log.Text().count(QStringLiteral("No live data is served: ") + folder), ++logged) << what;
    };

    EXPECT_EQ(PipeServer::DefaultPath(), folder + QStringLiteral("/velmora_data"));
    // No server has started yet: asking for the path already made the folder, with its private
    // mode.
    EXPECT_EQ(mode(), 0700);
    ASSERT_TRUE(StartPipeServer({}));
    Client c;
    ASSERT_TRUE(c.ConnectUnix(folder + QStringLiteral("/velmora_data")));
    ASSERT_TRUE(c.ReadToEnd());
    EXPECT_EQ(c.Buffer(), "No hardware\n");
    StopPipeServers();

    // Left open to others: closed again.
    ASSERT_EQ(::chmod(name.constData(), 0777), 0);
    EXPECT_EQ(PipeServer::DefaultPath(), folder + QStringLiteral("/velmora_data"));
    EXPECT_EQ(mode(), 0700);

    // A link put there, or a file: not used, and no socket is made.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    const QString elsewhere = tmp.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    refused("a link");
    // Nothing was created through the link either.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    ASSERT_TRUE(QFile::remove(folder));
    vmtest::WriteFile(folder, "x");
    refused("a file");

    // Another user's folder (only root can make one here).
    ASSERT_TRUE(QFile::remove(folder));
    // Giving a folder to another user needs root, so other runs leave this step out. The mode is
    // already 0700, which leaves the owner as the only ground for refusal.
    if (::getuid() == 0) {
        ASSERT_EQ(::mkdir(name.constData(), 0700), 0);
        ASSERT_EQ(::chown(name.constData(), 4321, 4321), 0);
        refused("another user's folder");
    }
}

} // namespace
