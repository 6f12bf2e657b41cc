// vmtool netcam video: a network camera's pictures as the capture window
// takes them.
//
//   video --address HOST[:PORT] [--kind 1|2] [--section NAME] [--seconds S]
//       starts the picture receiver with the login and picture settings of
//       the camera's section of the settings store ("VideoCapture"), and
//       prints "frame WxH HH:MM:SS.mmm first B,G,R last B,G,R" per picture
//       taken (the first pixel of the top and of the bottom row), "status
//       TEXT" when the status changes, "input" when the camera's input
//       becomes active and "denied" when the camera refuses the login; after
//       S seconds "frames N, connections C" and "stopped in T ms", the time
//       the receiver took to stop.
// VELMORA_SIMULATE=netcamera[:PORT] starts the simulated camera beside it.

#include "tools/vmtool/Commands.h"

#include "capture/AxisCamera.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "capture/CaptureSettings.h"
#include "core/settings/CRegistryKey.h"
#include "platform/net/HttpConnection.h"
#include "tools/vmtool/NetCamTalk.h"
#include "simulators/SimNetCamera.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

const char kUsage[] =
    "usage: vmtool netcam video --address HOST[:PORT] [--kind 1|2] [--section NAME] [--seconds S]\n"
    "       vmtool netcam listen --address HOST[:PORT] [--kind 1|2] [--seconds S] OUT.raw\n"
    "       vmtool netcam talk --address HOST[:PORT] IN.raw\n"
    "       vmtool netcam ptz --address HOST[:PORT] [--kind 1|2] COMMAND...\n"
    "       vmtool netcam probe --address HOST[:PORT]\n";

int Fail(const char* message)
{
    std::fprintf(stderr, "vmtool netcam: %s\n%s", message, kUsage);
    return 2;
}

// Takes what the camera announces, as the capture window does.
class Watcher : public CMessageReceiver<QObject>
{
public:
    explicit Watcher(AxisCamera& camera) : m_camera(camera)
    {
        m_messages.On(WM_CAMERA_FRAME, [this](const AppMessageEvent&) {
            TakeFrames();
            return 0;
        });
        m_messages.On(WM_CAMERA_IO, [](const AppMessageEvent&) {
            std::printf("input\n");
            return 0;
        });
        m_messages.On(WM_CAMERA_DENIED, [this](const AppMessageEvent&) {
            CheckStatus();
            std::printf("denied\n");
            return 0;
        });
    }

    void TakeFrames()
    {
        CheckStatus();
        COleDateTime stamp;
        FrameFormat format;
        for (QByteArray frame = m_camera.Get(stamp, &format); !frame.isNull(); frame = m_camera.Get(stamp, &format)) {
            const auto* first = reinterpret_cast<const uchar*>(frame.constData());
            const uchar* last = first + qsizetype(format.height - 1) * format.width * 3;
            std::printf("frame %dx%d %02d:%02d:%02d.%03d first %d,%d,%d last %d,%d,%d\n", format.width,
                        format.height, stamp.GetHour(), stamp.GetMinute(), stamp.GetSecond(),
                        stamp.GetMillisecond(), first[0], first[1], first[2], last[0], last[1], last[2]);
            ++frames;
        }
    }

    void CheckStatus()
    {
        const QString status = m_camera.GetStatus();
        if (status != m_status) {
            m_status = status;
            std::printf("status %s\n", status.toUtf8().constData());
        }
    }

    int frames = 0;

private:
    AxisCamera& m_camera;
    QString m_status;
};

int Video(const QList<QPair<QString, QString>>& options)
{
    QString address;
    QString section = QStringLiteral("VideoCapture");
    bool secondKind = false;
    double seconds = 5.0;
    for (const auto& [name, value] : options) {
        bool ok = true;
        if (name == QLatin1String("--address")) {
            address = value;
        } else if (name == QLatin1String("--kind")) {
            ok = value == QLatin1String("1") || value == QLatin1String("2");
            secondKind = value == QLatin1String("2");
        } else if (name == QLatin1String("--section")) {
            section = value;
            ok = !value.isEmpty();
        } else if (name == QLatin1String("--seconds")) {
            seconds = value.toDouble(&ok);
            ok = ok && seconds > 0 && seconds <= 86400;
        } else {
            return Fail("unknown option");
        }
        if (!ok)
            return Fail("bad value");
    }
    if (address.isEmpty())
        return Fail("--address HOST[:PORT] is needed");
    const std::unique_ptr<SimNetCamera> simulated = SimNetCamera::FromEnvironment();

    const CRegistryKey key(section);
    const QString user = key.GetString(QStringLiteral("user_name"));
    const QString password = CaptureSettings::ScramblePassword(key.GetString(QStringLiteral("password")));
    const QString rotation = key.GetString(QStringLiteral("ImageRotation"), QStringLiteral("0"));
    const QString compression = key.GetString(QStringLiteral("ImageCompression"), QStringLiteral("10"));
    const QString resolution = key.GetString(QStringLiteral("ImageResolution"), QStringLiteral("704x576"));

    auto camera = std::make_unique<AxisCamera>();
    Watcher watcher(*camera);
    camera->Start(&watcher, address, user, password, rotation, compression, resolution, secondKind);
    QTimer status;
    QObject::connect(&status, &QTimer::timeout, [&watcher] { watcher.CheckStatus(); });
    status.start(20);
    QTimer::singleShot(int(seconds * 1000), [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    status.stop();
    watcher.TakeFrames();
    const long connections = camera->GetConnections();
    QElapsedTimer timer;
    timer.start();
    camera->Stop();
    const qint64 ms = timer.elapsed();
    // What the last moments posted is taken before the receiver goes.
    watcher.TakeFrames();
    std::printf("frames %d, connections %ld\n", watcher.frames, std::max(connections, camera->GetConnections()));
    timer.restart();
    camera.reset();
    std::printf("stopped in %lld ms\n", (long long)(ms + timer.elapsed()));
    std::fflush(stdout);
    return 0;
}

} // namespace

int NetCamCommand(const QStringList& args)
{
    QStringList plain;
    QList<QPair<QString, QString>> options;
    if (!SplitOptions(args, {}, plain, options) || plain.isEmpty())
        return Fail("a subcommand, and a value to every option");
    // As a camera's window has it open by then: the seconds asked for are
    // the camera's, not the dynamic loader's.
    HttpConnection::OpenLibrary();
    if (plain[0] == QLatin1String("video"))
        return plain.size() == 1 ? Video(options) : Fail("video takes no more arguments");
    return NetCamSoundCommand(plain[0], plain.mid(1), options);
}
