// Both servers under what a network or a program may send, while a
// well-behaved sample-stream client and a socket reader run: neither may
// lose a frame, and threads and descriptors come back to where they were.

#include "server/CWebServer.h"
#include "server/PipeServer.h"
#include "tests/server/ServerTestSupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>
#include <thread>

using namespace servertest;

namespace {

// Reads a stream on a thread of its own and checks that the first value of
// its lines counts up by one from the first line on.
class StreamChecker
{
public:
    StreamChecker(Client client, QByteArray lineEnd)
        : m_client(std::move(client)), m_lineEnd(std::move(lineEnd)), m_thread([this] { Run(); })
    {
    }
    ~StreamChecker()
    {
        // Run looks at the flag after each read of at most 20 ms, so the join is short. A thread
        // that was not joined would end the program when it is destroyed.
        m_stop = true;
        m_thread.join();
    }
    std::int64_t Lines() const { return m_lines.load(); }
    std::int64_t Last() const { return m_last.load(); }
    std::int64_t Gaps() const { return m_gaps.load(); }
    bool Ended() const { return m_ended.load(); }

private:
    void Run()
    {
        QByteArray& b = m_client.Buffer();
        while (!m_stop) {
            // A read that times out also returns true; false means that the server ended the
            // stream or the read failed.
            if (!m_client.ReadSome(20)) {
                m_ended = true;
                return;
            }
            // Skip what precedes the first line (headers).
            if (!m_started) {
                // The line end tells the two formats apart. The socket's header ends with a tab
                // and a newline, the web page's with "<BODY>"; the 2 and 6 below are the lengths
                // of these marks.
                const qsizetype at = m_lineEnd == "\n" ? b.indexOf("\t\n") : b.indexOf("<BODY>");
                if (at < 0)
                    continue;
                b.remove(0, at + (m_lineEnd == "\n" ? 2 : 6));
                m_started = true;
            }
            qsizetype end;
            // Only whole lines are taken. An unfinished one stays in the buffer until the next
            // read completes it.
            while ((end = b.indexOf(m_lineEnd)) >= 0) {
                const QByteArray line = b.left(end);
                b.remove(0, end + m_lineEnd.size());
                // The first value is channel 0, which Sample sets to the frame number modulo
                // 100000. It counts up without a break as long as the test pushes fewer than
                // 100,000 frames, about 100 s at this rate.
                const std::int64_t k = std::int64_t(line.left(line.indexOf(m_lineEnd == "\n" ? '\t' : ' ')).toDouble());
                // The first line has no predecessor, so a reader may join at any frame. Several
                // frames lost in a row count as one gap.
                if (m_lines > 0 && k != m_last + 1)
                    ++m_gaps;
                m_last = k;
                ++m_lines;
            }
        }
    }

    Client m_client;
    const QByteArray m_lineEnd;
    bool m_started = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    std::atomic<std::int64_t> m_lines{0};
    std::atomic<std::int64_t> m_last{-1};
    std::atomic<std::int64_t> m_gaps{0};
    // Declared last, so that all the members Run uses are set up before the thread starts.
    std::thread m_thread;
};

// Picks one of six kinds of bad request by \a i. The random parts come from the caller's seeded
// generator, so each run sends the same bytes.
QByteArray Malformed(QRandomGenerator& random, int i)
{
    switch (i % 6) {
    case 0: {
        // 1 to 2999 random bytes. Every second request of this kind gets no blank line and so
        // stays unfinished.
        QByteArray b(int(random.bounded(1, 3000)), Qt::Uninitialized);
        for (char& c : b)
            c = char(random.bounded(256));
        return b + (i % 12 == 0 ? "\r\n\r\n" : "");
    }
    case 1:
        return QByteArray(int(random.bounded(1, 500)), 'A') + "\r\n\r\n";
    case 2:
        // The length is given because the text contains zero bytes, at which a plain C string
        // would end. The 25 bytes include the literal's closing zero.
        return QByteArray("GET /\0\0\0 HTTP/1.0\r\n\0\r\n\r\n", 25);
    case 3:
        return "GET / HTTP/1.0\r\nX: " + QByteArray(20 * 1024, 'x') + "\r\n\r\n";
    case 4:
        // At least 20 nines, more than a 64-bit number can hold.
        return "GET /impedance_values" + QByteArray(int(random.bounded(20, 400)), '9') + " HTTP/1.0\r\n\r\n";
    default:
        // A negative number, and a second request sent along with the first.
        return "GET /impedance_values-99999999999999 HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"
               "GET /adc HTTP/1.0\r\n\r\n";
    }
}

TEST(ServersHardening, SurviveHostileClientsWithoutLosingAFrame)
{
    // The driver takes a reference to itself in its constructor. It is given back by Release at
    // the end, so the pointers handed to the servers never drop the last one.
    FakeDriver* driver = new FakeDriver({{"A", 0, 0}, {"B", 1, 0}, {"C", 2, 0}, {"D", 3, 0}}, 1000.0, 1 << 20);
    CWebServer web([driver] { return CDrvPtr(driver); });
    web.SetListenAddress(INADDR_LOOPBACK);
    web.SetLongPollLimit(500);
    // Port 0 leaves the choice to the system; the clients ask GetPort for the result.
    ASSERT_TRUE(web.Run(0, 2000));
    QTemporaryDir dir(QStringLiteral("/tmp/vmhard-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("velmora_data"));
    PipeServer pipe([driver] { return CDrvPtr(driver); });
    ASSERT_TRUE(pipe.Start(path));

    // The acquisition and the recorder: ten frames every 10 ms.
    std::atomic<bool> producing{true};
    std::thread producer([&] {
        while (producing) {
            driver->PushFrames(10);
            driver->Drain();
            QThread::msleep(10);
        }
    });
    Client adc;
    ASSERT_TRUE(adc.ConnectTcp(web.GetPort()));
    ASSERT_TRUE(adc.Send("GET /adc HTTP/1.0\r\n\r\n"));
    StreamChecker stream(std::move(adc), "<br>");
    Client socketReader;
    ASSERT_TRUE(socketReader.ConnectUnix(path));
    StreamChecker reader(std::move(socketReader), "\n");
    // Both streams must be running before the counts are taken, so that their threads and
    // descriptors belong to the level the test later returns to.
    ASSERT_TRUE(WaitFor([&] { return stream.Lines() > 20 && reader.Lines() > 20; }));
    const int threads = ThreadCount();
    const int descriptors = DescriptorCount();

    // 1,000 malformed requests.
    QRandomGenerator random(46);
    for (int i = 0; i < 1000; ++i) {
        Client c;
        ASSERT_TRUE(c.ConnectTcp(web.GetPort())) << i;
        // The result is ignored, since the server may already have closed the connection.
        c.Send(Malformed(random, i));
        // Every fiftieth client waits up to 200 ms for an answer; the others take only what is
        // already there.
        c.ReadSome(i % 50 == 0 ? 200 : 0);
        // Odd clients leave with a reset, even ones close normally in their destructor.
        if (i % 2)
            c.Abort();
    }
    // 100 clients sending a byte a second, and 200 connections at once.
    {
        std::vector<Client> drips(100);
        for (Client& c : drips)
            ASSERT_TRUE(c.ConnectTcp(web.GetPort()));
        std::vector<Client> flood(200);
        for (Client& c : flood)
            ASSERT_TRUE(c.ConnectTcp(web.GetPort()));
        for (int second = 0; second < 3; ++second) {
            for (Client& c : drips)
                c.Send("G");
            // Replaced connections end: the threads stay near the cap.
            EXPECT_LE(ThreadCount() - threads, CSocketServer::kMaxConnections + 16);
            Client page;
            ASSERT_TRUE(page.ConnectTcp(web.GetPort()));
            ASSERT_TRUE(page.Send("GET / HTTP/1.0\r\n\r\n"));
            QByteArray header, body;
            EXPECT_TRUE(page.ReadAnswer(header, body, 5000)) << "the server still answers";
            QThread::msleep(1000);
        }
        // All 300 clients still hold their sockets here, so the count can only fall because the
        // server ends connections itself.
        ASSERT_TRUE(WaitFor([&] { return web.GetConnectionCount() <= CSocketServer::kMaxConnections; }));
    }
    // Clients that vanish mid-stream and in a long poll.
    {
        std::vector<Client> vanishing(20);
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(vanishing[size_t(i)].ConnectTcp(web.GetPort()));
            // Odd clients ask for the sample stream, even ones for a long poll.
            vanishing[size_t(i)].Send(i % 2 ? "GET /adc HTTP/1.0\r\n\r\n" : "GET /impedance_values1 HTTP/1.0\r\n\r\n");
        }
        std::vector<Client> readers(10);
        for (Client& c : readers)
            ASSERT_TRUE(c.ConnectUnix(path));
        // Gives the servers time to take up the requests, so that the resets hit running streams
        // and waiting polls.
        QThread::msleep(300);
        for (Client& c : vanishing)
            c.Abort();
        for (Client& c : readers)
            c.Abort();
    }
    // What remains is the one checked stream on each server.
    EXPECT_TRUE(WaitFor([&] { return web.GetConnectionCount() == 1 && pipe.GetReaderCount() == 1; }, 15000))
        << web.GetConnectionCount() << " connections, " << pipe.GetReaderCount() << " readers";
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() == threads && DescriptorCount() == descriptors; }, 15000))
        << ThreadCount() << " threads of " << threads << ", " << DescriptorCount() << " descriptors of " << descriptors;

    // The two well-behaved readers got every frame up to the newest.
    producing = false;
    // After the join no more frames are pushed, so the newest frame is final. Pushed gives the
    // number of the next frame, hence the 1 taken off.
    producer.join();
    const std::int64_t newest = driver->Pushed() - 1;
    EXPECT_TRUE(WaitFor([&] { return stream.Last() == newest && reader.Last() == newest; }))
        << stream.Last() << " / " << reader.Last() << " of " << newest;
    EXPECT_EQ(stream.Gaps(), 0);
    EXPECT_EQ(reader.Gaps(), 0);
    // Neither checked stream was dropped to make room for the flood.
    EXPECT_FALSE(stream.Ended());
    EXPECT_FALSE(reader.Ended());

    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(web.Shutdown());
    pipe.Stop();
    EXPECT_LT(timer.elapsed(), 2000);
    // Stopping the servers must also end the streams at the clients' side.
    EXPECT_TRUE(WaitFor([&] { return stream.Ended() && reader.Ended(); }));
    // Comes after both servers have stopped, because their callbacks hand out this driver.
    driver->Release();
}

} // namespace
