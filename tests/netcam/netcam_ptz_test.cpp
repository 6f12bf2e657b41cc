// A network camera's pan-tilt-zoom control: the request table and its
// coalescing, the replies it reads, the one-shot request, and its thread
// against the simulated camera.

#include "capture/AxisCameraControl.h"
#include "capture/NetworkCameraSource.h"
#include "simulators/SimNetCamera.h"
#include "tests/netcam/NetCamTestSupport.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>

namespace {

using netcamtest::Messages;

const QString kPtz = QStringLiteral("/axis-cgi/com/ptz.cgi?");

// What a start of the first kind sends, the infrared-cut filter off.
QStringList StartRequests()
{
    return {
        kPtz + "ircutfilter=off",
        "/axis-cgi/param.cgi?action=update&ImageSource.I0.DayNight.IrCutFilter=no",
        kPtz + "autofocus=on",
        "/axis-cgi/param.cgi?action=update&AudioSource.A0.AudioEncoding=G711&AudioSource.A0.AudioSupport=yes&"
        "Audio.A0.Enabled=yes",
        kPtz + "query=position",
        "/axis-cgi/param.cgi?action=list&group=ptz.preset.p0",
    };
}

TEST(AxisCameraControl, CommandsAndCoalescing)
{
    struct Case
    {
        const char* name;
        std::function<void(AxisCameraControl&)> commands;
        QStringList queue;
    };
    const Case cases[] = {
        {"zooms", [](AxisCameraControl& c) { c.SetZoom(300); c.SetAutofocus(false); c.SetZoom(500); },
         {kPtz + "zoom=500", kPtz + "autofocus=off"}},
        {"ir cut", [](AxisCameraControl& c) { c.SetIrCutFilter(0); c.SetIrCutFilter(1); },
         {kPtz + "ircutfilter=on", "/axis-cgi/param.cgi?action=update&ImageSource.I0.DayNight.IrCutFilter=yes"}},
        {"move", [](AxisCameraControl& c) { c.Move(150, -150); }, {kPtz + "continuouspantiltmove=-99,-99"}},
        {"stop", [](AxisCameraControl& c) { c.Move(0, 0); },
         {kPtz + "continuouspantiltmove=0,0", kPtz + "query=position"}},
        {"output on", [](AxisCameraControl& c) { c.SetOutput(true); }, {"/axis-cgi/io/output.cgi?action=1:/"}},
        {"output off", [](AxisCameraControl& c) { c.SetOutput(false); }, {"/axis-cgi/io/output.cgi?action=1:\\"}},
        {"relative", [](AxisCameraControl& c) { c.MoveRelative(1.5, -2); },
         {kPtz + "rtilt=-2.000000&rpan=1.500000"}},
        {"presets", [](AxisCameraControl& c) { c.SetPreset(2); c.GotoPreset(4); c.Center(10, 20); },
         {kPtz + "setserverpresetno=2", "/axis-cgi/param.cgi?action=list&group=ptz.preset.p0",
          kPtz + "gotoserverpresetno=4", kPtz + "center=10,20"}},
        {"no equals", [](AxisCameraControl& c) { c.Request("/a"); c.Request("/a"); }, {"/a", "/a"}},
    };
    for (const Case& c : cases) {
        AxisCameraControl control;
        c.commands(control);
        EXPECT_EQ(control.GetQueue(), c.queue) << c.name;
    }
    AxisCameraControl control;
    control.Center(1, 1);
    EXPECT_EQ(control.GetCurrentPreset(), -1);
    control.SetPreset(3);
    EXPECT_EQ(control.GetCurrentPreset(), 3);
}

TEST(AxisCameraControl, RepliesAreReadWhateverTheLocale)
{
    vmtest::ScopedLocale russian("ru_RU.UTF-8", QLocale(QLocale::Russian), LC_ALL);
    AxisCameraControl control;
    control.TakePosition("pan=12,5\r\ntilt=-3.25\r\nzoom=2000\r\n");
    EXPECT_DOUBLE_EQ(control.GetPan(), 12.5);
    EXPECT_DOUBLE_EQ(control.GetTilt(), -3.25);
    EXPECT_EQ(control.GetZoom(), 2000);
    control.TakePosition("tilt=7");
    EXPECT_DOUBLE_EQ(control.GetPan(), 12.5); // missing keys keep their values
    EXPECT_DOUBLE_EQ(control.GetTilt(), 7);
    EXPECT_EQ(control.GetZoom(), 2000);

    control.TakePresets(SimNetCamera::Options().presetReply);
    EXPECT_EQ(control.GetPresetZoom(3), 400);
    for (int n : {1, 2, 4, 8, 12})
        EXPECT_EQ(control.GetPresetZoom(n), 0) << n;
    control.GotoPreset(3);
    EXPECT_EQ(control.GetZoom(), 400);
    control.GotoPreset(5); // no zoom stored: the zoom stays
    EXPECT_EQ(control.GetZoom(), 400);

    EXPECT_DOUBLE_EQ(AtofAnyDecimalPoint(QStringLiteral("  -0,75 deg")), -0.75);
    EXPECT_DOUBLE_EQ(AtofAnyDecimalPoint(QStringLiteral("abc")), 0);
    EXPECT_DOUBLE_EQ(AtofAnyDecimalPoint(QStringLiteral("1") + QString(299, QLatin1Char('0'))), 1e254);
}

TEST(AxisCameraControl, ServesItsQueueOnTheCameraAndGoesOnAfterARefusal)
{
    netcamtest::AxisLogFile log;
    SimNetCamera::Options options;
    options.auth = SimNetCamera::Auth::Digest;
    options.password = QStringLiteral("secret");
    SimNetCamera server(options);
    server.SetHold(true);
    Messages owner;
    AxisCameraControl control;
    control.Start(&owner, server.Address(), QStringLiteral("root"), QStringLiteral("secret"), false);
    const QStringList start = StartRequests();
    ASSERT_TRUE(owner.PumpUntil([&] { return control.GetQueue() == start.mid(1); }));
    control.SetZoom(300);
    control.SetZoom(500);
    server.SetHold(false);
    ASSERT_TRUE(owner.PumpUntil([&] { return control.IsIdle(); }));
    EXPECT_EQ(server.ControlLog(), start.mid(0, 1) + QStringList{kPtz + "zoom=500"} + start.mid(1));
    EXPECT_DOUBLE_EQ(control.GetPan(), 12.5);
    EXPECT_DOUBLE_EQ(control.GetTilt(), -3.25);
    EXPECT_EQ(control.GetPresetZoom(3), 400);

    server.SetDenied({kPtz + "zoom"});
    control.SetZoom(700);
    control.SetOutput(true);
    ASSERT_TRUE(owner.PumpUntil([&] { return control.IsIdle() && owner.counts[WM_CAMERA_DENIED] == 1; }));
    EXPECT_EQ(owner.lastWParam[WM_CAMERA_DENIED], WPARAM(&control));
    EXPECT_EQ(control.GetStatus(), QStringLiteral("HTTP_STATUS_DENIED"));
    EXPECT_EQ(server.ControlLog().last(), QStringLiteral("/axis-cgi/io/output.cgi?action=1:/"));
    EXPECT_TRUE(log.Text().contains("AxisCC request " + kPtz + "zoom=700"));
    EXPECT_FALSE(log.Text().contains("secret"));
}

// A camera that trickles a reply without end holds the queue no longer
// than the request's deadline; the request fails as a broken one does.
TEST(AxisCameraControl, ATrickledReplyEndsAtItsDeadlineAndTheQueueGoesOn)
{
    netcamtest::AxisLogFile log;
    SimNetCamera server{SimNetCamera::Options()};
    server.SetTrickled({kPtz + "query=position"});
    Messages owner;
    AxisCameraControl control;
    control.SetRequestDeadline(300);
    control.Start(&owner, server.Address(), {}, {}, false);
    const QString presets = QString::fromLatin1(AxisCameraControl::kPresetQuery);
    ASSERT_TRUE(owner.PumpUntil([&] { return server.ControlLog().contains(presets) && control.IsIdle(); }))
        << qPrintable(server.ControlLog().join(u' '));
    EXPECT_TRUE(log.Text().contains("Indernet Exception in CC 28")) << qPrintable(log.Text());
    EXPECT_FALSE(log.Text().contains("AxisCC respond 0")) << "a part of a reply is no reply";
    EXPECT_DOUBLE_EQ(control.GetPan(), 0.0);
    EXPECT_EQ(control.GetPresetZoom(3), 400);
    EXPECT_TRUE(control.GetStatus().isEmpty());
    EXPECT_EQ(owner.counts[WM_CAMERA_DENIED], 0);

    control.SetZoom(500);
    ASSERT_TRUE(owner.PumpUntil([&] { return control.IsIdle(); }));
    EXPECT_EQ(server.ControlLog().last(), kPtz + "zoom=500");
}

// A camera that trickles every reply holds each request to its deadline:
// the user's commands, given at once, wait for the request under way only,
// not for all the start's, and keep their order.
TEST(AxisCameraControl, CommandsGoAheadOfTheStartsRequestsOfATricklingCamera)
{
    SimNetCamera server{SimNetCamera::Options()};
    server.SetTrickled({QStringLiteral("/axis-cgi/")});
    Messages owner;
    AxisCameraControl control;
    control.SetRequestDeadline(300);
    control.Start(&owner, server.Address(), {}, {}, false);
    control.Move(20, -5);
    control.SetZoom(500);
    control.GotoPreset(2);
    control.SetOutput(true);
    // What the camera had by then; one more may be on its way.
    const qsizetype had = server.ControlLog().size();
    const QStringList commands = {kPtz + "continuouspantiltmove=-20,-5", kPtz + "zoom=500",
                                  kPtz + "gotoserverpresetno=2", "/axis-cgi/io/output.cgi?action=1:/"};
    ASSERT_TRUE(owner.PumpUntil([&] { return control.IsIdle(); }, 60000));
    const QStringList sent = server.ControlLog();
    EXPECT_LE(sent.indexOf(commands[0]), had + 1) << qPrintable(sent.join(u' '));
    QStringList user, start;
    for (const QString& path : sent)
        (commands.contains(path) ? user : start).append(path);
    EXPECT_EQ(user, commands);
    EXPECT_EQ(start, StartRequests());
}

// A command given while the start's first request is under way goes
// before the start's others; one of the same kind as a start request
// drops that request and keeps its own place among the commands.
TEST(AxisCameraControl, ACommandDropsTheStartsRequestOfItsKind)
{
    SimNetCamera server{SimNetCamera::Options()};
    server.SetHold(true);
    Messages owner;
    AxisCameraControl control;
    control.Start(&owner, server.Address(), {}, {}, false);
    const QStringList start = StartRequests();
    ASSERT_TRUE(owner.PumpUntil([&] { return control.GetQueue() == start.mid(1); }));
    control.SetZoom(300);
    control.SetAutofocus(false);
    control.Move(0, 0);
    control.SetZoom(500);
    const QStringList queue = {kPtz + "zoom=500",      kPtz + "autofocus=off", kPtz + "continuouspantiltmove=0,0",
                               kPtz + "query=position", start[1],               start[3],
                               start[5]};
    EXPECT_EQ(control.GetQueue(), queue);
    server.SetHold(false);
    ASSERT_TRUE(owner.PumpUntil([&] { return control.IsIdle(); }));
    EXPECT_EQ(server.ControlLog(), start.mid(0, 1) + queue) << qPrintable(server.ControlLog().join(u' '));
    EXPECT_FALSE(control.GetAutofocus());
    EXPECT_DOUBLE_EQ(control.GetPan(), 12.5);
    EXPECT_EQ(control.GetPresetZoom(3), 400);
}

// A port nothing listens on.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A listener on loopback that takes connections and never answers: its
// socket (-1 when none could be made), its port in \a port.
int SilentListener(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

TEST(HttpRequest, StatusOrZeroWithinItsTimeOut)
{
    SimNetCamera::Options second;
    second.secondKind = true;
    second.auth = SimNetCamera::Auth::Basic;
    second.password = QStringLiteral("secret");
    SimNetCamera secondKind(second);
    SimNetCamera firstKind{SimNetCamera::Options()};
    const QString probe = QStringLiteral("/config/stream_info.cgi");
    EXPECT_EQ(HttpRequest(secondKind.Address(), probe, QStringLiteral("root"), QStringLiteral("secret")), 200);
    EXPECT_EQ(HttpRequest(secondKind.Address(), probe, QStringLiteral("root"), QStringLiteral("bad")), 401);
    EXPECT_EQ(HttpRequest(firstKind.Address(), probe, {}, {}), 404);

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(HttpRequest(QStringLiteral("127.0.0.1:%1").arg(ClosedPort()), probe, {}, {}), 0);
    EXPECT_LT(timer.elapsed(), 900);

    // A listener that takes the connection and never answers.
    int port = 0;
    const int fd = SilentListener(port);
    ASSERT_GE(fd, 0);
    timer.restart();
    EXPECT_EQ(HttpRequest(QStringLiteral("127.0.0.1:%1").arg(port), probe, {}, {}), 0);
    EXPECT_GE(timer.elapsed(), 900);
    EXPECT_LT(timer.elapsed(), 5000);
    ::close(fd);
}

// The probe of a new capture window must end even when the camera trickles
// its answer a byte at a time, or the window stays on its opening status.
TEST(HttpRequest, ATrickledAnswerEndsAtItsDeadline)
{
    SimNetCamera server{SimNetCamera::Options()};
    const QString probe = QString::fromLatin1(AxisCameraControl::kPositionQuery);
    server.SetTrickled({probe});
    std::stop_source stop;
    auto request = std::async(std::launch::async, [&] {
        return HttpRequest(server.Address(), probe, {}, {}, stop.get_token(), 300);
    });
    const bool ended = request.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!ended)
        stop.request_stop();
    EXPECT_TRUE(ended) << "the probe still waits for the rest of a trickled answer";
    request.get();
}

// Closing a capture window stops its camera's probe on the interface
// thread: a camera that takes the connection and never answers must not
// hold it until the request's time-out, and the stopped probe answers
// nobody.
TEST(NetworkCameraSource, StoppingEndsAProbeUnderWayWithoutItsAnswer)
{
    int port = 0;
    const int fd = SilentListener(port);
    ASSERT_GE(fd, 0);
    CaptureSettings settings;
    settings.videoDeviceName = QStringLiteral("127.0.0.1:%1").arg(port);
    std::atomic<bool> answered{false};
    {
        NetworkCameraSource source(nullptr, settings, false);
        source.Probe({}, {}, [&answered](int) { answered = true; });
        // The probe has connected and waits for an answer that never comes.
        pollfd waiting{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&waiting, 1, 20000), 1);
        const int connection = ::accept(fd, nullptr, nullptr);
        source.Stop();
        EXPECT_FALSE(answered) << "stopped before the request's time-out";
        ::close(connection);
    }
    EXPECT_FALSE(answered);
    ::close(fd);
}

} // namespace
