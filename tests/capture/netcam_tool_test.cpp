// vmtool netcam video against the simulated network camera: a hostile
// camera gives exactly its well-formed pictures, a silent one lets the
// receiver stop at once, a refused login is told, and the password from
// the settings appears nowhere.

#include "capture/CaptureSettings.h"
#include "core/settings/CRegistryKey.h"
#include "core/settings/RegistryStore.h"
#include "simulators/SimNetCamera.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Fault = SimNetCamera::Fault;

// The tests look for this text in what the tool prints, so it is one that ordinary output would
// not hold by chance.
const QString kSecret = QStringLiteral("pw-Zq81x");

// Puts the login where the tool, a process of its own, finds it. The ASSERT_TRUE at the end leaves
// only this helper: the calling test goes on, with the failure recorded.
void StoreLogin(const QString& password)
{
    CRegistryKey key(QStringLiteral("VideoCapture"));
    key.SetString(QStringLiteral("user_name"), QStringLiteral("root"));
    // Stored scrambled, as the capture window stores it.
    key.SetString(QStringLiteral("password"), CaptureSettings::ScramblePassword(password));
    // The hostile camera's test sets its camera to 320x240 and still expects frames of this size.
    key.SetString(QStringLiteral("ImageResolution"), QStringLiteral("160x120"));
    // The tool can see only what has left this process, so the store is written out before any run
    // starts.
    ASSERT_TRUE(RegistryStore::Instance().Flush());
}

// What one run of the tool left behind. The arguments are kept so that a test can search the
// command line too.
struct ToolRun
{
    QByteArray out;
    QByteArray err;
    QStringList arguments;
};

// Runs the tool to its end and collects its output. The checks are EXPECTs, so a run that fails or
// lasts too long still returns what it printed.
ToolRun RunTool(const QString& address, double seconds, const QString& simulate = {})
{
    ToolRun run;
    QProcess tool;
    // A process environment replaces the inherited one as a whole, so it starts as a copy with one
    // entry added. Without simulate the tool inherits the test's own.
    if (!simulate.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELMORA_SIMULATE"), simulate);
        tool.setProcessEnvironment(environment);
    }
    run.arguments = {QStringLiteral("netcam"), QStringLiteral("video"), QStringLiteral("--address"), address,
                     QStringLiteral("--seconds"), QString::number(seconds)};
    tool.start(QStringLiteral(VMTOOL_PATH), run.arguments);
    EXPECT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0);
    run.out = tool.readAllStandardOutput();
    run.err = tool.readAllStandardError();
    return run;
}

// Takes the time from the last line of the output, so "stopped in 12 ms" gives 12. It returns -1
// when that line is missing or anything follows it.
qint64 StoppedInMs(const QByteArray& out)
{
    // Without the trimming, the final line break would leave an empty last piece. Empty output
    // still gives one piece, so last() has something to return.
    const QList<QByteArray> lines = out.trimmed().split('\n');
    static const QRegularExpression pattern(QStringLiteral("^stopped in (\\d+) ms$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(lines.last()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

TEST(NetCamTool, HostileCameraGivesExactlyItsWellFormedPictures)
{
    StoreLogin(kSecret);
    SimNetCamera::Options options;
    options.width = 320;
    options.height = 240;
    options.fps = 0;
    options.split = 7;
    options.auth = SimNetCamera::Auth::Digest;
    options.password = kSecret;
    options.totalPictures = 25;
    options.plan = {{Fault::OtherSize, 4}, {Fault::Drop, 3},      {Fault::Oversized, 2},
                    {Fault::NotFound, 0},  {Fault::Truncated, 2}, {Fault::Corrupt, 1}};
    SimNetCamera server(options);
    ASSERT_TRUE(server.IsListening());
    const ToolRun run = RunTool(server.Address(), 6);
    const QString out = QString::fromLatin1(run.out);
    // With fewer than 25 sent, the counts below could agree although part of the plan was never
    // played.
    ASSERT_EQ(server.PicturesSent(), 25) << qPrintable(out);

    // Captures 1 to 3 are the first pixel's values, 4 to 6 the last one's.
    static const QRegularExpression frame(QStringLiteral(
        "^frame 160x120 \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d first (\\d+),(\\d+),(\\d+) last (\\d+),(\\d+),(\\d+)$"));
    int frames = 0, redOverBlue = 0;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        // The space matters: it keeps out the summary line, which begins with "frames".
        if (!line.startsWith(QLatin1String("frame ")))
            continue;
        const QRegularExpressionMatch match = frame.match(line);
        ASSERT_TRUE(match.hasMatch()) << qPrintable(line);
        ++frames;
        // The values need not be exact: 40 still passes for 0, and 215 for 255.
        const auto near = [&](int at, int value) { return std::abs(match.captured(at).toInt() - value) <= 40; };
        // In blue, green, red order this is red in the first pixel (0,0,255) and blue in the last
        // (255,0,0). Swapped colours or a picture upside down would not count.
        redOverBlue += near(1, 0) && near(2, 0) && near(3, 255) && near(4, 255) && near(5, 0) && near(6, 0);
    }
    // The camera keeps its own count of good pictures. A broken one let through or a good one lost
    // makes the two differ.
    EXPECT_EQ(frames, server.GoodPictures()) << qPrintable(out);
    EXPECT_GT(redOverBlue, 0);
    EXPECT_TRUE(out.contains(QStringLiteral("frames %1, connections ").arg(server.GoodPictures())));
    EXPECT_TRUE(out.contains(QStringLiteral("status Opening server %1 ...\n").arg(server.Address())));
    EXPECT_TRUE(out.contains(QLatin1String("status No connection\n")));
    EXPECT_GE(StoppedInMs(run.out), 0);
    // The password came from the settings; it is in no output and on no
    // command line.
    EXPECT_FALSE(run.out.contains(kSecret.toUtf8()));
    EXPECT_FALSE(run.err.contains(kSecret.toUtf8()));
    EXPECT_FALSE(run.arguments.join(QLatin1Char(' ')).contains(kSecret));
}

TEST(NetCamTool, SilentCameraStopsAtOnce)
{
    SimNetCamera::Options options;
    options.plan = {{Fault::Silent, 0}};
    SimNetCamera server(options);
    const ToolRun run = RunTool(server.Address(), 1);
    const qint64 ms = StoppedInMs(run.out);
    // This has to come first: the -1 of a missing line would pass the upper limit below.
    ASSERT_GE(ms, 0) << run.out.constData();
    // Far from the 2000 ms receive time-out it would otherwise wait for.
    EXPECT_LT(ms, 1000);
    // No frame came, so the stop was asked for while the receiver was still waiting for the
    // camera.
    EXPECT_TRUE(run.out.contains("frames 0, connections ")) << run.out.constData();
}

// RunTool also expects exit code 0 here, so a refused login does not count as a failure of the
// tool.
TEST(NetCamTool, RefusedLoginIsToldAndTheRunGoesOn)
{
    StoreLogin(QStringLiteral("wrong"));
    SimNetCamera::Options options;
    options.auth = SimNetCamera::Auth::Basic;
    options.password = kSecret;
    SimNetCamera server(options);
    const ToolRun run = RunTool(server.Address(), 1);
    // The count heeds case, so the status line HTTP_STATUS_DENIED does not add to the one "denied"
    // line.
    EXPECT_EQ(run.out.count("denied\n"), 1) << run.out.constData();
    EXPECT_TRUE(run.out.contains("status HTTP_STATUS_DENIED\n"));
    EXPECT_GE(StoppedInMs(run.out), 0);
}

TEST(NetCamTool, SimulatedCameraFromTheEnvironment)
{
    int port = 0;
    {
        // Lives only to learn a free port. It has to be gone before the tool runs, whose own
        // simulated camera takes that number.
        const SimNetCamera probe(SimNetCamera::Options{});
        port = probe.Port();
    }
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    const ToolRun run = RunTool(address, 2, QStringLiteral("netcamera:%1").arg(port));
    EXPECT_GT(run.out.count("frame 704x576 "), 0) << run.out.constData() << run.err.constData();
}

} // namespace

namespace {

// Runs any netcam command against a simulated camera and returns its standard output alone. Each
// call is a new process, so nothing set in the camera by one command is there for the next.
QByteArray RunNetcam(const QStringList& arguments, const QString& simulate)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_SIMULATE"), simulate);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(VMTOOL_PATH), QStringList{QStringLiteral("netcam")} + arguments);
    EXPECT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
    return tool.readAllStandardOutput();
}

TEST(NetCamTool, SoundBothWaysControlAndProbe)
{
    int port = 0;
    {
        const SimNetCamera probe(SimNetCamera::Options{});
        port = probe.Port();
    }
    const QString simulate = QStringLiteral("netcamera:%1").arg(port);
    const QStringList address = {QStringLiteral("--address"), QStringLiteral("127.0.0.1:%1").arg(port)};
    const QString folder = vmtest::MakeTempFolder();

    // A 404 is an answer too: the tool prints it and still exits with 0.
    EXPECT_EQ(RunNetcam(QStringList{"probe"} + address, simulate), QByteArray("status 404\n"));

    // Only the end of the output is compared. The zoom printed is 400 where 300 was asked for, so
    // the line is no mere echo of the arguments.
    const QByteArray ptz = RunNetcam(QStringList{"ptz"} + address + QStringList{"zoom", "300", "goto", "3"}, simulate);
    EXPECT_TRUE(ptz.endsWith("pan 12.5 tilt -3.25 zoom 400 preset 3\n")) << ptz.constData();

    const QString heard = folder + "/heard.raw";
    const QByteArray listen =
        RunNetcam(QStringList{"listen"} + address + QStringList{"--seconds", "1", heard}, simulate);
    EXPECT_TRUE(listen.startsWith("format 8000\nblock ")) << listen.constData();
    // There may be fewer lines than blocks of 30 ms, as one line can stand for a run of several.
    EXPECT_GE(listen.count("block "), 10);
    // 30 ms blocks of 240 samples for a second, whatever runs they came in.
    EXPECT_EQ(QFileInfo(heard).size() % 480, 0);
    // A full second is 16000 bytes, about 33 blocks; 25 of them, 0.75 s, leave room for a slow
    // start.
    EXPECT_GE(QFileInfo(heard).size(), 480 * 25);

    // 0.6 s of sound: every whole piece but the last goes out.
    QFile said(folder + "/said.raw");
    ASSERT_TRUE(said.open(QIODevice::WriteOnly));
    // 9600 bytes are 4800 samples of 16 bits.
    said.write(QByteArray(9600, '\x10'));
    said.close();
    const QByteArray talk = RunNetcam(QStringList{"talk"} + address + QStringList{said.fileName()}, simulate);
    // 4800 samples make 20 pieces of 240. The last is held back, so 19 * 240 = 4560 go out.
    EXPECT_EQ(talk, QByteArray("written 4800 sent 4560 dropped 0\n"));
}

} // namespace
