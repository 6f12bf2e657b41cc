// The network camera's picture receiver against the simulated camera on
// loopback: pictures, input changes, readiness, the ring, the login, and
// every way a camera goes wrong.

#include "capture/AxisCamera.h"
#include "platform/net/HttpConnection.h"
#include "simulators/SimNetCamera.h"
#include "tests/netcam/NetCamTestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using netcamtest::Messages;
using Fault = SimNetCamera::Fault;

// Small pictures of 160 * 120 * 3 = 57600 bytes for nearly all tests; the first one asks for a
// full-size picture itself.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// The plan has one entry for each connection, in order: a fault and the number of pictures sent
// before it. {Stall, 37} sends pictures 0 to 36 and then stalls. Connections after the plan's end
// are served normally.
SimNetCamera::Options Fast(std::vector<SimNetCamera::Request> plan = {}, qint64 total = -1)
{
    SimNetCamera::Options options;
    options.width = kWidth;
    options.height = kHeight;
    options.fps = 0;
    options.plan = std::move(plan);
    options.totalPictures = total;
    return options;
}

// Logs in as root, with an empty password unless the test gives one, and asks for the small
// picture size. Called on a camera already running, it restarts it.
void StartOn(AxisCamera& camera, Messages& owner, const SimNetCamera& server, bool secondKind = false,
             const QString& password = {})
{
    camera.Start(&owner, server.Address(), QStringLiteral("root"), password, QStringLiteral("0"),
                 QStringLiteral("10"), QStringLiteral("%1x%2").arg(kWidth).arg(kHeight), secondKind);
}

// The three lists run in parallel: the same index means the same picture.
struct Taken
{
    QList<qint64> numbers;
    QList<COleDateTime> stamps;
    QList<QByteArray> frames;
};

// Empties the receiver's ring. Get returns a null array once no picture is waiting, which ends the
// loop. New pictures are added behind those already in taken, so a test can call this again and
// again while pictures still arrive.
void TakeAll(AxisCamera& camera, Taken& taken)
{
    COleDateTime stamp;
    FrameFormat format;
    for (QByteArray frame = camera.Get(stamp, &format); !frame.isNull(); frame = camera.Get(stamp, &format)) {
        EXPECT_EQ(frame.size(), format.ImageSize());
        taken.numbers.append(netcamtest::PictureNumber(frame, format.width, format.height));
        taken.stamps.append(stamp);
        taken.frames.append(frame);
    }
}

TEST(AxisCamera, DecodesFullSizePicturesTopDownInBgr)
{
    SimNetCamera::Options options = Fast({}, 4);
    SimNetCamera server(options);
    ASSERT_TRUE(server.IsListening());
    Messages owner;
    AxisCamera camera;
    // The size asked for decides: the server's options say 160 x 120, yet the pictures come as 704
    // x 576.
    camera.Start(&owner, server.Address(), {}, {}, "0", "10", "704x576", false);
    // The receiver posts its messages, so they are counted only while the owner's events are being
    // handled.
    ASSERT_TRUE(owner.PumpUntil([&] { return owner.counts[WM_CAMERA_FRAME] == 4; }));
    EXPECT_EQ(camera.GetFormat(), (FrameFormat{704, 576}));
    // 704 * 576 pixels of three bytes, without padding at the row ends.
    EXPECT_EQ(camera.GetFormat().ImageSize(), 1216512);
    EXPECT_TRUE(camera.GetStatus().isEmpty());
    Taken taken;
    TakeAll(camera, taken);
    ASSERT_EQ(taken.numbers, (QList<qint64>{0, 1, 2, 3}));
    for (const QByteArray& frame : taken.frames)
        ASSERT_EQ(frame.size(), 1216512);
    // The first picture of a second is white; the others red on top and
    // blue at the bottom. A second may begin again within the four.
    EXPECT_TRUE(netcamtest::PixelNear(taken.frames[0], 0, 255, 255, 255));
    // The search begins at the second picture and takes the first that is not white. The assertion
    // after it keeps the end iterator from being read.
    const auto plain = std::find_if(taken.frames.begin() + 1, taken.frames.end(), [](const QByteArray& f) {
        return !netcamtest::PixelNear(f, 0, 255, 255, 255);
    });
    ASSERT_NE(plain, taken.frames.end());
    EXPECT_TRUE(netcamtest::PixelNear(*plain, 0, 0, 0, 255));
    // The offset 575 * 704 * 3 is the first pixel of the last row. Blue is 255, 0, 0 in the order
    // B, G, R. A picture stored bottom-up would have red and blue exchanged here, one in RGB order
    // would too.
    EXPECT_TRUE(netcamtest::PixelNear(*plain, 575 * 704 * 3, 255, 0, 0));
}

TEST(AxisCamera, InputBecomingActiveIsToldForTheFirstKindOnly)
{
    for (const bool secondKind : {false, true}) {
        SimNetCamera::Options options = Fast({}, 5);
        // The input becomes active at pictures 1 and 4, which makes two messages. Staying active
        // at picture 2 and going off at picture 3 make none.
        options.io = {0, 1, 1, 0, 1};
        SimNetCamera server(options);
        Messages owner;
        AxisCamera camera;
        StartOn(camera, owner, server, secondKind);
        ASSERT_TRUE(owner.PumpUntil([&] { return owner.counts[WM_CAMERA_FRAME] == 5; })) << secondKind;
        // The condition never holds, so this just handles messages for 50 ms more. A surplus one
        // would otherwise go uncounted.
        owner.PumpUntil([] { return false; }, 50);
        EXPECT_EQ(owner.counts[WM_CAMERA_IO], secondKind ? 0 : 2) << secondKind;
    }
}

TEST(AxisCamera, StreamingAfter38PicturesOfAConnection)
{
    // 37 pictures, then the camera stalls until the receive time-out; then
    // 38; then a third connection.
    SimNetCamera server(Fast({{Fault::Stall, 37}, {Fault::Stall, 38}, {Fault::Stall, 0}}));
    Messages owner;
    AxisCamera camera;
    StartOn(camera, owner, server);
    ASSERT_TRUE(owner.PumpUntil([&] { return owner.counts[WM_CAMERA_FRAME] == 37; }));
    owner.PumpUntil([] { return false; }, 100);
    EXPECT_FALSE(camera.IsStreaming());
    // 75 pictures in all, but the count for streaming begins anew with each connection: the 37 of
    // the first do not help the second, which needs its own 38.
    ASSERT_TRUE(owner.PumpUntil([&] { return owner.counts[WM_CAMERA_FRAME] == 37 + 38; }));
    EXPECT_TRUE(camera.IsStreaming());
    ASSERT_TRUE(owner.PumpUntil([&] { return server.VideoRequests() == 3; }));
    // A new connection takes the readiness back until it has delivered enough pictures itself.
    EXPECT_FALSE(camera.IsStreaming());
}

TEST(AxisCamera, UnderRunGoesOnWithTheOldestPictureHeld)
{
    netcamtest::AxisLogFile log;
    SimNetCamera server(Fast({}, 70));
    Messages owner;
    // On the heap, so the receiver can be destroyed before the pictures taken from it.
    auto camera = std::make_unique<AxisCamera>();
    StartOn(*camera, owner, server);
    ASSERT_TRUE(owner.PumpUntil([&] { return owner.counts[WM_CAMERA_FRAME] == 70; }));
    Taken taken;
    TakeAll(*camera, taken);
    // Nobody reads while the 70 pictures arrive. The six oldest are lost and the last 64, numbers
    // 6 to 69, are still held in order.
    QList<qint64> expected;
    for (qint64 n = 6; n < 70; ++n)
        expected.append(n);
    EXPECT_EQ(taken.numbers, expected);
    // Neighbours may have equal stamps when they arrive quickly; they only must not go back.
    for (int i = 1; i < taken.stamps.size(); ++i)
        EXPECT_GE(DATE(taken.stamps[i]), DATE(taken.stamps[i - 1]));
    EXPECT_EQ(log.Text().count("Axis Camera UnderRun 70 0"), 1);
    // Six pictures were lost but a single line is logged. The count of the bare word also rules
    // out a line with other numbers.
    EXPECT_EQ(log.Text().count("UnderRun"), 1);
    // Pictures handed out outlive the receiver and its ring.
    camera.reset();
    EXPECT_EQ(netcamtest::PictureNumber(taken.frames.front(), kWidth, kHeight), 6);
    EXPECT_EQ(netcamtest::PictureNumber(taken.frames.back(), kWidth, kHeight), 69);
}

TEST(AxisCamera, PicturesAReaderHoldsAreNeverDecodedInto)
{
    // The reader keeps every third picture and lets the others go at once:
    // the receiver decodes into the buffers let go, never into a held one.
    SimNetCamera server(Fast({}, 150));
    Messages owner;
    AxisCamera camera;
    StartOn(camera, owner, server);
    Taken held;
    qint64 taken = 0;
    // The reading is done inside the condition, so the reader takes and drops pictures while the
    // receiver is still decoding new ones.
    ASSERT_TRUE(owner.PumpUntil([&] {
        COleDateTime stamp;
        FrameFormat format;
        // Assigning the next picture lets go of the last one. A picture appended to held shares
        // its bytes instead of copying them, so its buffer stays in use.
        for (QByteArray frame = camera.Get(stamp, &format); !frame.isNull(); frame = camera.Get(stamp, &format)) {
            if (taken++ % 3 == 0) {
                held.frames.append(frame);
                // Read at once and compared again after the last picture: a buffer decoded into
                // meanwhile would show a later number.
                held.numbers.append(netcamtest::PictureNumber(frame, format.width, format.height));
            }
        }
        return owner.counts[WM_CAMERA_FRAME] == 150;
    }));
    // At most 50 of 150 are kept, and fewer when the reader falls behind and the ring drops some,
    // so only a lower bound is sure.
    ASSERT_GT(held.frames.size(), 10);
    for (int i = 0; i < held.frames.size(); ++i) {
        EXPECT_EQ(netcamtest::PictureNumber(held.frames[i], kWidth, kHeight), held.numbers[i]) << i;
        if (i > 0) {
            EXPECT_GT(held.numbers[i], held.numbers[i - 1]);
        }
    }
}

TEST(AxisCamera, RefusedLoginIsToldOnceAndEndsTheReceiver)
{
    netcamtest::AxisLogFile log;
    const QString secret = QStringLiteral("pw-Zq81x");
    for (const SimNetCamera::Auth auth : {SimNetCamera::Auth::Basic, SimNetCamera::Auth::Digest}) {
        SimNetCamera::Options options = Fast({}, 3);
        options.auth = auth;
        options.password = secret;
        SimNetCamera server(options);
        Messages owner;
        AxisCamera camera;
        StartOn(camera, owner, server, false, QStringLiteral("wrong"));
        // A refused login ends the receiver by itself. It must not try the same password again,
        // which the single message confirms.
        ASSERT_TRUE(owner.PumpUntil([&] { return !camera.IsRunning(); })) << int(auth);
        owner.PumpUntil([] { return false; }, 50);
        EXPECT_EQ(owner.counts[WM_CAMERA_DENIED], 1) << int(auth);
        // The message carries the camera's address, so an owner of several cameras can tell which
        // one was refused.
        EXPECT_EQ(owner.lastWParam[WM_CAMERA_DENIED], WPARAM(&camera));
        EXPECT_EQ(camera.GetStatus(), "HTTP_STATUS_DENIED");
        // The refused requests do not count as video requests, so none got as far as the pictures.
        EXPECT_EQ(server.VideoRequests(), 0);

        // The right password gets the pictures.
        StartOn(camera, owner, server, false, secret);
        // The same object starts again after it has ended. The owner's counts go on, so the single
        // refusal below is still the one from before.
        ASSERT_TRUE(owner.PumpUntil([&] { return owner.counts[WM_CAMERA_FRAME] == 3; })) << int(auth);
        EXPECT_EQ(owner.counts[WM_CAMERA_DENIED], 1);
        EXPECT_GE(server.Challenges(), 1);
        EXPECT_FALSE(camera.GetStatus().contains(secret));
    }
    // The refusal is logged, but neither the right nor the wrong password may appear in the log,
    // nor the right one in the status.
    EXPECT_TRUE(log.Text().contains("Camera AccessDenied"));
    EXPECT_FALSE(log.Text().contains("pw-Zq81x"));
    EXPECT_FALSE(log.Text().contains("wrong"));
}

TEST(AxisCamera, KeepsItsPicturesAndConnectsAgainWhateverTheCameraDoes)
{
    // Where three pictures come first, numbers 0 to 2 are good. A corrupt picture 3 is skipped and
    // 4 to 7 follow on the same connection, so renews is false there. After a picture of another
    // size the receiver drops the connection and asks anew. The cases with faulty at -1 lose no
    // picture at all.
    const struct {
        const char* name;
        std::vector<SimNetCamera::Request> plan;
        qint64 faulty; // the number of the picture that goes wrong, -1: none
        bool renews = true; // the receiver makes a new request
    } cases[] = {
        {"dropped connection", {{Fault::Drop, 3}}, -1},
        {"stall", {{Fault::Stall, 3}}, -1},
        {"truncated picture", {{Fault::Truncated, 3}}, 3, false},
        {"corrupt picture", {{Fault::Corrupt, 3}}, 3, false},
        {"picture of another size", {{Fault::OtherSize, 3}}, 3},
        {"picture over 4096 x 4096", {{Fault::TooLarge, 3}}, 3},
        {"first picture over 4096 x 4096", {{Fault::TooLarge, 0}}, 0},
        {"part length over 16 MB", {{Fault::Oversized, 3}}, -1},
        {"part length of 30 digits", {{Fault::OverflowDigits, 3}}, -1},
        {"404", {{Fault::NotFound, 0}}, -1},
        {"web page", {{Fault::HtmlPage, 0}}, -1},
        {"wrong content type", {{Fault::WrongType, 0}}, -1},
    };
    for (const auto& c : cases) {
        SimNetCamera::Options options = Fast(c.plan, 8);
        options.split = 7;
        SimNetCamera server(options);
        Messages owner;
        AxisCamera camera;
        StartOn(camera, owner, server);
        // Every good picture, once, in order; the faulty one never.
        QList<qint64> expected;
        // With faulty at 3 this gives 0, 1, 2, 4, 5, 6, 7; with -1 all eight.
        for (qint64 n = 0; n < 8; ++n) {
            if (n != c.faulty)
                expected.append(n);
        }
        Taken taken;
        // Until every good picture came: a busy machine may deliver the last
        // one well after the camera sent it.
        const bool done = owner.PumpUntil([&] {
            TakeAll(camera, taken);
            return server.PicturesSent() == 8 && taken.numbers.size() >= server.GoodPictures()
                   && taken.numbers.size() >= expected.size();
        });
        ASSERT_TRUE(done) << c.name << ": " << taken.numbers.size() << " of " << server.GoodPictures();
        // Waits a little longer, so a picture delivered twice or the faulty one coming late would
        // still be found below.
        owner.PumpUntil([] { return false; }, 100);
        TakeAll(camera, taken);
        EXPECT_EQ(taken.numbers, expected) << c.name;
        // One message for each good picture and none for the faulty one.
        EXPECT_EQ(owner.counts[WM_CAMERA_FRAME], expected.size()) << c.name;
        EXPECT_EQ(server.VideoRequests() >= 2, c.renews) << c.name;
    }
}

TEST(AxisCamera, RequestsWithoutPicturesArePaced)
{
    // Far more refusals than needed, so the camera cannot begin to send pictures before the third
    // request.
    std::vector<SimNetCamera::Request> plan(100, {Fault::NotFound, 0});
    SimNetCamera server(Fast(plan));
    Messages owner;
    AxisCamera camera;
    // Runs from before the first request. A slow machine can only lengthen the time, so the lower
    // bound below holds on any.
    QElapsedTimer timer;
    timer.start();
    StartOn(camera, owner, server);
    ASSERT_TRUE(owner.PumpUntil([&] { return server.VideoRequests() >= 3; }));
    // Two pauses of 500 ms at least between the first and the third.
    EXPECT_GE(timer.elapsed(), 2 * AxisCamera::kRetryPauseMs);
    EXPECT_EQ(owner.counts[WM_CAMERA_FRAME], 0);
}

TEST(AxisCamera, StampIsTakenWhenThePicturesLastByteCame)
{
    netcamtest::ClockApp clock;
    const double base = clock.now.load();
    // The clock stands still except for the hook below, which moves it to n + 1 seconds for
    // picture n. A stamp taken when the picture began would still show the second before.
    SimNetCamera::Options options = Fast({}, 5);
    // The clock moves to picture n's second just before its last byte goes.
    options.beforeLastByte = [&clock, base](qint64 number) { clock.now.store(base + double(number + 1) / 86400.0); };
    SimNetCamera server(options);
    Messages owner;
    AxisCamera camera;
    StartOn(camera, owner, server);
    ASSERT_TRUE(owner.PumpUntil([&] { return owner.counts[WM_CAMERA_FRAME] == 5; }));
    Taken taken;
    TakeAll(camera, taken);
    ASSERT_EQ(taken.stamps.size(), 5);
    // A DATE counts days, so one second is 1 / 86400. The tolerance of 1e-9 days is about 0.09 ms,
    // far below the steps of a second.
    for (int n = 0; n < 5; ++n)
        EXPECT_NEAR(DATE(taken.stamps[n]), base + double(n + 1) / 86400.0, 1e-9) << n;
}

TEST(AxisCamera, StopsAtOnceWhileTheCameraSaysNothing)
{
    // Two silent connections, one for the first start and one for the restart.
    SimNetCamera server(Fast({{Fault::Silent, 0}, {Fault::Silent, 0}}));
    Messages owner;
    auto camera = std::make_unique<AxisCamera>();
    StartOn(*camera, owner, server);
    // Waits for the request, so the receiver is really at the point of waiting for an answer when
    // it is stopped.
    ASSERT_TRUE(owner.PumpUntil([&] { return server.VideoRequests() == 1; }));
    QElapsedTimer timer;
    timer.start();
    StartOn(*camera, owner, server); // a restart stops the blocked receiver first
    const qint64 restart = timer.elapsed();
    ASSERT_TRUE(owner.PumpUntil([&] { return server.VideoRequests() == 2; }));
    timer.restart();
    // The destructor has to stop the second receiver, which waits just like the first.
    camera.reset();
    const qint64 destroy = timer.elapsed();
    // Far below the 2000 ms receive time-out they would otherwise wait for.
    EXPECT_LT(restart, 1000);
    EXPECT_LT(destroy, 1000);
}

TEST(AxisCamera, UnreachableCameraShowsLibcurlsError)
{
    // A server opened and closed again leaves a port that was free a moment ago and has no
    // listener, so the connection is refused.
    int port = 0;
    {
        SimNetCamera closed(Fast());
        port = closed.Port();
    }
    Messages owner;
    AxisCamera camera;
    camera.Start(&owner, QStringLiteral("127.0.0.1:%1").arg(port), {}, {}, "0", "10", "160x120", false);
    // 7 is libcurl's code for a connection that could not be made.
    EXPECT_TRUE(owner.PumpUntil([&] { return camera.GetStatus().startsWith("Error: ( 7 ) "); }))
        << qPrintable(camera.GetStatus());
    // This address is no valid host name, so no libcurl error is shown. The receiver still keeps
    // running, unlike after a refused login.
    camera.Start(&owner, QStringLiteral("bad host!"), {}, {}, "0", "10", "160x120", false);
    EXPECT_TRUE(owner.PumpUntil([&] { return camera.GetStatus() == "No connection"; }));
    EXPECT_TRUE(camera.IsRunning());
}

// Port 80 is used when the text names none, and 1 to 65535 are the limits. A login, a path or a
// scheme in the text is refused as a whole, not cut off. For refused texts the table's host and
// port are not compared.
TEST(HttpAddress, HostNamesAndPorts)
{
    const struct {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"192.168.0.90", true, "192.168.0.90", 80},
        {"192.168.0.90:8080", true, "192.168.0.90", 8080},
        {"cam-ward3.local", true, "cam-ward3.local", 80},
        {"camera:65535", true, "camera", 65535},
        {"camera:0", false, "", 0},
        {"camera:65536", false, "", 0},
        {"", false, "", 0},
        {"user:pw@camera", false, "", 0},
        {"camera/path", false, "", 0},
        {"http://camera", false, "", 0},
    };
    for (const auto& c : cases) {
        HttpAddress address;
        ASSERT_EQ(HttpAddress::Parse(QString::fromLatin1(c.text), address), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(address.host, c.host);
            EXPECT_EQ(address.port, c.port);
        }
    }
}

} // namespace
