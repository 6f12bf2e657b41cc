// The HTTP server over loopback: the impedance page and values, the sample
// stream, the answers to what it does not serve, and its start and stop.

#include "core/log/CLogFile.h"
#include "core/settings/Profile.h"
#include "server/CWebServer.h"
#include "tests/server/ServerTestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <memory>

using namespace servertest;

namespace {

// The numbers are column, then row: O2 lies in column 2 of row 1. The highest ones give a page of
// 3 columns and 2 rows.
const std::vector<Electrode> kGrid = {{"Fp1", 0, 0}, {"Cz", 1, 1}, {"O2", 2, 1}};

// Runs a CWebServer on the loopback address over a fake driver of three electrodes. Clients send
// raw requests to m_port; sample data goes from PushFrames and Drain in the driver to the open
// streams, and impedance values come from a source that single tests install. Tests that restart
// the server must read the port again.
class WebServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_driver = new FakeDriver(kGrid, 250.0);
        // As the callback is asked while streams are open, a test can take the device away and
        // give it back by setting m_present.
        m_server = std::make_unique<CWebServer>([this] { return CDrvPtr(m_present ? m_driver : nullptr); });
        m_server->SetListenAddress(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free one, so parallel runs do not collide. The second
        // argument is the request time-out in milliseconds.
        ASSERT_TRUE(m_server->Run(0, 10000));
        m_port = m_server->GetPort();
        ASSERT_GT(m_port, 0);
    }
    void TearDown() override
    {
        // The server is destroyed before the fixture drops its reference, so no connection is left
        // that could use the driver.
        m_server.reset();
        m_driver->Release();
    }
    Client Connect()
    {
        Client c;
        EXPECT_TRUE(c.ConnectTcp(m_port));
        return c;
    }

    FakeDriver* m_driver = nullptr;
    // Set by the test while connections may read it through the callback, hence atomic.
    std::atomic<bool> m_present{true};
    std::unique_ptr<CWebServer> m_server;
    int m_port = 0;
};

TEST_F(WebServerTest, ServesTheImpedancePageForTheGrid)
{
    // The limits must be in the profile before the request, as the page is expected to carry them
    // as rl and yl.
    WriteProfileInt(QStringLiteral("ImpedanceSettings"), QStringLiteral("Red"), 30);
    WriteProfileInt(QStringLiteral("ImpedanceSettings"), QStringLiteral("Yellow"), 15);
    Client c = Connect();
    ASSERT_TRUE(c.Send("GET / HTTP/1.0\r\n\r\n"));
    QByteArray header, body;
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_TRUE(header.startsWith("HTTP/1.0 200 OK\r\nDate: ")) << header.constData();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\r\nDate: [A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} \\d{4} "
                                                  "\\d\\d:\\d\\d:\\d\\d GMT\r\n"))
                    .match(QString::fromLatin1(header))
                    .hasMatch());
    // The length is compared with the body really received, and the whole tail of the header is
    // matched at once, which fixes the order of its lines too.
    EXPECT_TRUE(header.contains("\r\nServer: QuilletWebServer/0.1b\r\nAccept-Ranges: bytes\r\nContent-Length: "
                                + QByteArray::number(body.size()) + "\r\nConnection: close\r\n"
                                "Content-Type: text/html\r\n\r\n"));
    EXPECT_TRUE(body.contains("var ncols = 3;"));
    EXPECT_TRUE(body.contains("var nrows = 2;"));
    EXPECT_TRUE(body.contains("var rl = 30;"));
    EXPECT_TRUE(body.contains("var yl = 15;"));
    EXPECT_TRUE(body.contains("var data = [0,0,0];"));
    // The calls take the row first, the reverse of the order in kGrid: O2, given as 2, 1, becomes
    // set_cell(1, 2).
    EXPECT_TRUE(body.contains("set_cell(0, 0, \"Fp1\", data[i++]);\r\n"
                              "set_cell(1, 1, \"Cz\", data[i++]);\r\n"
                              "set_cell(1, 2, \"O2\", data[i++]);\r\n"));
    // The page's markers are written as script comments, so one left over would mean a placeholder
    // that was not filled in.
    EXPECT_FALSE(body.contains("/*"));
    EXPECT_TRUE(c.ReadToEnd()) << "without keep-alive the connection closes";
}

TEST_F(WebServerTest, LongPollAnswersWhenTheCounterPassesAndKeepsTheConnection)
{
    auto impedance = std::make_shared<FakeImpedance>();
    // The client will name the same count, 7, so the request has nothing new to fetch and must
    // wait.
    impedance->count = 7;
    impedance->SetValues({12.7, -1.0});
    m_server->SetImpedanceSource(impedance);
    Client c = Connect();
    ASSERT_TRUE(c.Send("GET /impedance_values7 HTTP/1.0\r\nHost: x\r\nConnection: keep-alive\r\n\r\n"));
    // Listens for up to 300 ms; silence is the expected result.
    c.ReadSome(300);
    EXPECT_TRUE(c.Buffer().isEmpty()) << "no answer while the counter is 7";
    impedance->count = 8;
    QByteArray header, body;
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_TRUE(header.contains("\r\nConnection: Keep-Alive\r\nContent-Type: text/plain\r\n"));
    // The third electrode has no value; the counter closes the array.
    EXPECT_EQ(body, "[12,-1,-1,8]");
    // Count 0 is already below 8, so the answer comes without a new measurement. This request does
    // not ask for keep-alive, so the connection ends after it.
    ASSERT_TRUE(c.Send("GET /impedance_values0 HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_EQ(body, "[12,-1,-1,8]");
    EXPECT_TRUE(c.ReadToEnd());
}

TEST_F(WebServerTest, LongPollEndsAfterItsBoundWithoutValues)
{
    // Shortens the wait to 200 ms; it has to be set before the request that it should bound.
    m_server->SetLongPollLimit(200);
    Client c = Connect();
    // No impedance window: nothing counts, no electrode has a value; a
    // count far beyond an int is held within it.
    ASSERT_TRUE(c.Send("GET /impedance_values99999999999999999999 HTTP/1.0\r\n\r\n"));
    QByteArray header, body;
    ASSERT_TRUE(c.ReadAnswer(header, body, 5000));
    // The counter stays 0 and cannot pass the count asked for, so only the limit ends the wait.
    // The answer is still a full array.
    EXPECT_EQ(body, "[-1,-1,-1,0]");
}

// Long polls of one address hold at most its share of the connections:
// the rest of that address's end at once, and another address is served.
TEST_F(WebServerTest, OneAddressHoldsItsShareOfTheConnectionsAndOthersAreServed)
{
    // As many polls as the server takes connections in all, every one from the same address. With
    // no impedance source the counter stays 0, so a poll for count 0 stays open.
    std::vector<Client> polls(CSocketServer::kMaxConnections);
    for (Client& poll : polls) {
        ASSERT_TRUE(poll.ConnectTcp(m_port));
        ASSERT_TRUE(poll.Send("GET /impedance_values0 HTTP/1.0\r\n\r\n"));
    }
    // ReadSome gives false once the server has closed the connection, so this counts the polls
    // that were ended.
    const auto ended = [&] {
        int count = 0;
        for (Client& poll : polls)
            count += poll.ReadSome(0) ? 0 : 1;
        return count;
    };
    EXPECT_TRUE(WaitFor([&] {
        return ended() == CSocketServer::kMaxConnections - CSocketServer::kMaxHeldPerPeer;
    })) << ended();
    // A replaced connection counts until its thread has ended.
    EXPECT_TRUE(WaitFor([&] { return m_server->GetConnectionCount() == CSocketServer::kMaxHeldPerPeer; }))
        << m_server->GetConnectionCount();

    Client other;
    // Connects from 127.0.0.2. It is loopback too, but a different peer address to the server.
    ASSERT_TRUE(other.ConnectTcp(m_port, INADDR_LOOPBACK + 1));
    ASSERT_TRUE(other.Send("GET / HTTP/1.0\r\n\r\n"));
    QByteArray header, body;
    ASSERT_TRUE(other.ReadAnswer(header, body)) << "another address is shut out";
    EXPECT_TRUE(header.startsWith("HTTP/1.0 200 OK\r\n"));
}

// Four addresses that each send as many long polls and streams as one
// address may keep, and a fifth that sends its share, leave room for short
// requests, from anyone: what goes beyond the held shares is told so at
// once.
TEST_F(WebServerTest, LongPollsOfManyAddressesLeaveRoomForShortRequests)
{
    std::vector<Client> held;
    const auto hold = [&](std::uint32_t from, int count) {
        for (int i = 0; i < count; ++i) {
            held.emplace_back();
            ASSERT_TRUE(held.back().ConnectTcp(m_port, from));
            // The new client is already in the vector, so the size starts at 1 and every fifth
            // request is a stream, the other four long polls.
            ASSERT_TRUE(held.back().Send(held.size() % 5 ? "GET /impedance_values0 HTTP/1.0\r\n\r\n"
                                                         : "GET /adc HTTP/1.0\r\n\r\n"));
        }
    };
    // Waits until exactly the given number of connections is kept and every other client was told
    // 503. The count starts from zero in each pass, since closed clients stay in the vector and
    // are seen again.
    const auto settled = [&](int holding) {
        int refused = 0;
        const bool done = WaitFor([&] {
            refused = 0;
            for (Client& c : held)
                if (!c.ReadSome(0))
                    refused += c.Buffer().startsWith("HTTP/1.0 503 Service Unavailable\r\n") ? 1 : 0;
            return refused == int(held.size()) - holding && m_server->GetConnectionCount() == holding;
        });
        EXPECT_TRUE(done) << refused << " refused, " << m_server->GetConnectionCount() << " connections";
    };
    for (std::uint32_t address = 1; address <= 4; ++address)
        hold(INADDR_LOOPBACK + address, CSocketServer::kMaxConnectionsPerPeer);
    // Each of the four addresses opened its full number of connections but may keep only the held
    // share of them.
    settled(4 * CSocketServer::kMaxHeldPerPeer);
    hold(INADDR_LOOPBACK + 5, CSocketServer::kMaxHeldPerPeer);
    // The fifth address asks for no more than its own share; what stays open now is bounded by the
    // total for all addresses.
    settled(CSocketServer::kMaxHeld);

    // One address that is new, one that has used up its held share, and one that met the total:
    // none of them may be refused a short request.
    for (std::uint32_t from : {INADDR_LOOPBACK + 6, INADDR_LOOPBACK + 1, INADDR_LOOPBACK + 5}) {
        Client page;
        ASSERT_TRUE(page.ConnectTcp(m_port, from));
        ASSERT_TRUE(page.Send("GET / HTTP/1.0\r\n\r\n"));
        QByteArray header, body;
        ASSERT_TRUE(page.ReadAnswer(header, body)) << "a short request from " << from << " is shut out";
        EXPECT_TRUE(header.startsWith("HTTP/1.0 200 OK\r\n"));
    }
}

TEST_F(WebServerTest, AnswersWhatItDoesNotServeAndClosesAfterIt)
{
    struct Case {
        QByteArray request;
        QByteArray status; // empty: closed unanswered
    };
    // Paths must match exactly, so a query behind /adc is not found. Requests with a broken first
    // line get no answer, as there is nothing valid to reply to.
    const Case cases[] = {
        {"POST / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "HTTP/1.0 501 Not Implemented\r\n"},
        {"HEAD /adc HTTP/1.0\r\n\r\n", "HTTP/1.0 501 Not Implemented\r\n"},
        {"GET /index.html HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "HTTP/1.0 404 Not Found\r\n"},
        {"GET /../../etc/passwd HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found\r\n"},
        {"GET /adc?x HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found\r\n"},
        {"GARBAGE\r\n\r\n", ""},
        {"GET /\r\n\r\n", ""},
    };
    for (const Case& k : cases) {
        Client c = Connect();
        ASSERT_TRUE(c.Send(k.request));
        // Holds for the rows that ask for keep-alive as well: after an error the connection is
        // closed regardless.
        EXPECT_TRUE(c.ReadToEnd()) << k.request.constData();
        if (k.status.isEmpty()) {
            EXPECT_TRUE(c.Buffer().isEmpty()) << k.request.constData();
            continue;
        }
        EXPECT_TRUE(c.Buffer().startsWith(k.status)) << c.Buffer().constData();
        EXPECT_TRUE(c.Buffer().contains("\r\nContent-Length: 0\r\nConnection: close\r\n")) << c.Buffer().constData();
    }
}

TEST_F(WebServerTest, KeepsARequestPipelinedBehindAnother)
{
    auto impedance = std::make_shared<FakeImpedance>();
    // 3 is above both counts asked for below, so neither request has to wait.
    impedance->count = 3;
    m_server->SetImpedanceSource(impedance);
    Client c = Connect();
    // Both requests go out in one send, so the server may read them together. It has to keep the
    // bytes behind the first empty line for the next round, or the second answer would not come.
    ASSERT_TRUE(c.Send("GET /impedance_values1 HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"
                       "GET /impedance_values2 HTTP/1.0\r\n\r\n"));
    QByteArray header, body;
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_TRUE(header.contains("Connection: Keep-Alive"));
    ASSERT_TRUE(c.ReadAnswer(header, body));
    // Only the second request leaves out keep-alive, so this header shows that the second one was
    // answered and not the first again.
    EXPECT_TRUE(header.contains("Connection: close"));
    EXPECT_EQ(body, "[-1,-1,-1,3]");
}

TEST_F(WebServerTest, WaitsForTheEmptyLineAndDropsARequestThatNeverEnds)
{
    ASSERT_TRUE(m_server->Shutdown());
    // Restarts with a time-out of 600 ms to keep the test short. The system may choose another
    // port, so m_port is read again before connecting.
    ASSERT_TRUE(m_server->Run(0, 600));
    m_port = m_server->GetPort();
    Client dripping = Connect();
    // The cuts fall inside the request line and inside the closing empty line, so the end has to
    // be found in the collected bytes and not in a single read.
    for (const char* piece : {"GET / HT", "TP/1.0\r\n", "\r", "\n"})
        ASSERT_TRUE(dripping.Send(piece));
    QByteArray header, body;
    ASSERT_TRUE(dripping.ReadAnswer(header, body));
    EXPECT_TRUE(header.startsWith("HTTP/1.0 200 OK"));

    // Bytes that keep coming do not keep a request alive past the time-out.
    Client unfinished = Connect();
    QElapsedTimer timer;
    timer.start();
    bool open = true;
    while (open && timer.elapsed() < 5000) {
        // One byte about every 100 ms. A time-out that started again with each byte would not end
        // this; one for the whole request does. The result of Send is ignored because the server
        // may have closed already.
        unfinished.Send("X");
        open = unfinished.ReadSome(100);
    }
    EXPECT_FALSE(open);
    EXPECT_TRUE(unfinished.Buffer().isEmpty());
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST_F(WebServerTest, StreamsOneLinePerDrainedFrame)
{
    Client c = Connect();
    ASSERT_TRUE(c.Send("GET /adc HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(c.ReadUntilContains("<BODY>"));
    // The length of an endless stream is unknown, so the header carries a fixed large number.
    EXPECT_TRUE(c.Buffer().contains("\r\nContent-Length: 999999999\r\n"));
    EXPECT_TRUE(c.Buffer().contains("<TITLE>Velomra adc data</TITLE>"));
    c.Buffer().clear();
    // Give the stream time to take its start; frames written but not yet
    // drained by the recorder are not shown.
    c.ReadSome(400);
    m_driver->PushFrames(5);
    c.ReadSome(400);
    // The frames are in the driver but not drained, so nothing may appear yet; Drain then releases
    // all five.
    EXPECT_TRUE(c.Buffer().isEmpty());
    m_driver->Drain();
    ASSERT_TRUE(c.ReadUntil([](const QByteArray& b) { return b.count("<br>") == 5; }));
    // Splitting at ">" takes that sign off, so each piece ends in "<br". Five lines make pieces 0
    // to 4.
    const QList<QByteArray> lines = c.Buffer().split('>');
    EXPECT_EQ(lines[0], "0.0 0.2 0.5 <br");
    EXPECT_EQ(lines[4], "4.0 4.2 4.5 <br");
}

TEST_F(WebServerTest, TellsAboutAMissingDeviceAndFollowsItsReturn)
{
    m_present = false;
    Client c = Connect();
    ASSERT_TRUE(c.Send("GET /adc HTTP/1.0\r\n\r\n"));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(c.ReadUntil([](const QByteArray& b) { return b.count("No device connected<br>") >= 3; }));
    // Three messages have two pauses of 300 ms between them, about 600 ms; 500 leaves some slack
    // for timing.
    EXPECT_GE(timer.elapsed(), 500) << "a pass every 300 ms";
    m_present = true;
    // More than two passes, so the stream has found the driver and taken its start before the
    // frames are pushed.
    c.ReadSome(700);
    m_driver->PushFrames(2);
    m_driver->Drain();
    // Sample lines have a blank before the tag and the device message has none, so " <br>" counts
    // the two frames alone.
    ASSERT_TRUE(c.ReadUntil([](const QByteArray& b) { return b.endsWith("<br>") && b.count(" <br>") == 2; }));
}

TEST_F(WebServerTest, EndsAStreamWhenTheChannelsChange)
{
    Client c = Connect();
    ASSERT_TRUE(c.Send("GET /adc HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(c.ReadUntilContains("<BODY>"));
    // Lets the stream take its start with three columns; otherwise it could begin with the new
    // layout and have no change to notice.
    c.ReadSome(400);
    m_driver->Rebuild({{"Fp1", 0, 0}, {"Cz", 1, 1}});
    m_driver->PushFrames(3);
    m_driver->Drain();
    EXPECT_TRUE(c.ReadToEnd());
    EXPECT_FALSE(c.Buffer().contains("<br>")) << "no line of the new columns";
}

TEST_F(WebServerTest, RefusesASecondRunAndAPortInUseAtOnce)
{
    // One timer covers both refusals: neither may wait for the port or retry until it is free.
    QElapsedTimer timer;
    timer.start();
    // The server is already running, so Run fails with an error text and leaves the port and the
    // open listener as they were.
    EXPECT_FALSE(m_server->Run(0, 10000));
    EXPECT_FALSE(m_server->GetLastError().isEmpty());
    EXPECT_EQ(m_server->GetPort(), m_port) << "the first server keeps running";

    CWebServer other({});
    other.SetListenAddress(INADDR_LOOPBACK);
    // A different object on the same port: here binding fails, and the message must name the port
    // for the user.
    EXPECT_FALSE(other.Run(m_port, 10000));
    EXPECT_TRUE(other.GetLastError().contains(QString::number(m_port))) << qPrintable(other.GetLastError());
    EXPECT_FALSE(other.IsRunning());
    EXPECT_LT(timer.elapsed(), 1000);

    // Shows that the first server still accepts and answers after both refusals.
    Client c = Connect();
    ASSERT_TRUE(c.Send("GET /nothing HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(c.ReadToEnd());
    EXPECT_TRUE(c.Buffer().startsWith("HTTP/1.0 404"));
}

TEST_F(WebServerTest, ShutsDownWithinItsBoundWhatTheClientsDo)
{
    Client stream = Connect();
    ASSERT_TRUE(stream.Send("GET /adc HTTP/1.0\r\n\r\n"));
    Client poll = Connect();
    ASSERT_TRUE(poll.Send("GET /impedance_values5 HTTP/1.0\r\n\r\n"));
    // Sends nothing, so its connection is still waiting for a request at shutdown.
    Client idle = Connect();
    // A stream nobody reads: its socket fills up.
    Client stalled = Connect();
    // With a small receive buffer and no reads, this stream's writes soon stall, the hardest case
    // for a bounded stop.
    const int small = 4096;
    ::setsockopt(stalled.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_TRUE(stalled.Send("GET /adc HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(stream.ReadUntilContains("<BODY>"));
    m_driver->PushFrames(20000);
    m_driver->Drain();
    // All four must be accepted before the stop, or it would be tried with fewer kinds of waiting
    // than intended.
    ASSERT_TRUE(WaitFor([&] { return m_server->GetConnectionCount() == 4; }));
    // Gives the streams time for a pass over the 20000 frames, so the unread one can fill its
    // socket.
    QThread::msleep(400);

    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(m_server->Shutdown());
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(m_server->Shutdown()) << "not running any more";
    // Each client must see its connection end, whether it was streaming, waiting for values or had
    // sent nothing.
    EXPECT_TRUE(stream.ReadToEnd());
    EXPECT_TRUE(poll.ReadToEnd());
    EXPECT_TRUE(idle.ReadToEnd());
    // It starts again on the same object.
    ASSERT_TRUE(m_server->Run(0, 10000));
}

} // namespace
