// vmtool camera list|grab: the local cameras through the capture code.
//   camera list   prints "video NAME" and "sound NAME" per device;
//   camera grab --device NAME [--seconds S] [--size WxH] [--sound RATE]
//     [--sound-out FILE]   starts the camera as the capture window does,
//     prints "frame WxH HH:MM:SS.mmm" per frame taken and "sound RATE
//     CHANNELS" once sound came, and writes the sound to FILE.
// VELMORA_SIMULATE=camera adds the generated camera.

#include "tools/vmtool/Commands.h"

#include "capture/VideoCamera.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "simulators/SimCameraSystem.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>

namespace {

// Drives a local camera from the command line and reports what it delivers. CameraCommand splits
// the arguments, puts the generated camera system in place if the environment asks for one, and
// hands over to List or Grab. Grab checks its options, settles the picture form, starts the camera
// with a Grabber as its receiver and runs the event loop; a message only says that data waits, and
// the Grabber then pulls it from the camera. The exit code is 2 for whatever Fail refuses and 1
// for a camera that did not start or gave no frame.
const char kUsage[] = "usage: vmtool camera list\n"
                      "       vmtool camera grab --device NAME [--seconds S] [--size WxH] [--sound RATE] "
                      "[--sound-out FILE]\n";

int Fail(const char* message)
{
    std::fprintf(stderr, "vmtool camera: %s\n%s", message, kUsage);
    return 2;
}

// Takes what the camera's messages announce, as the capture window does.
class Grabber : public CMessageReceiver<QObject>
{
public:
    // Camera and file are borrowed and must outlive this object. With a null soundOut the sound is
    // still read and its format printed, but nothing is stored.
    Grabber(VideoCamera& camera, QFile* soundOut) : m_camera(camera), m_soundOut(soundOut)
    {
        m_messages.On(WM_CAMERA_FRAME, [this](const AppMessageEvent&) {
            TakeFrames();
            return 0;
        });
        m_messages.On(WM_AUDIO_BLOCK, [this](const AppMessageEvent&) {
            TakeSound();
            return 0;
        });
        m_messages.On(WM_GRAPH_NOTIFY, [this](const AppMessageEvent&) {
            // Other graph events are passed over; a lost device ends the event loop before its
            // time is up.
            if (m_camera.GetGraphEvent() == VideoCamera::kDeviceLost) {
                std::printf("camera lost\n");
                lost = true;
                QCoreApplication::quit();
            }
            return 0;
        });
    }

    void TakeFrames()
    {
        COleDateTime stamp;
        // Empties the queue on each call, so one message may serve several frames and a later one
        // may find none. A null array ends the loop, not merely an empty one.
        for (QByteArray frame = m_camera.Get(stamp); !frame.isNull(); frame = m_camera.Get(stamp)) {
            const FrameFormat format = m_camera.GetFormat();
            std::printf("frame %dx%d %02d:%02d:%02d.%03d\n", format.width, format.height, stamp.GetHour(),
                        stamp.GetMinute(), stamp.GetSecond(), stamp.GetMillisecond());
            ++frames;
        }
    }

    void TakeSound()
    {
        // There may be no sound source; the closing call in Grab, which no message prompts, relies
        // on this check too.
        WaveIn* sound = m_camera.GetAudioSource();
        if (!sound)
            return;
        COleDateTime stamp;
        for (QByteArray run = sound->Get(stamp); !run.isEmpty(); run = sound->Get(stamp)) {
            // The format is asked for only once a run of sound has arrived, and printed once
            // however many follow.
            if (!m_told) {
                const WAVEFORMATEX format = sound->GetFormat();
                std::printf("sound %u %u\n", unsigned(format.nSamplesPerSec), unsigned(format.nChannels));
                m_told = true;
            }
            if (m_soundOut)
                m_soundOut->write(run);
        }
    }

    int frames = 0;
    bool lost = false;

private:
    VideoCamera& m_camera;
    QFile* m_soundOut;
    bool m_told = false;
};

int List()
{
    QStringList names;
    EnumDeviceNames(DeviceCategory::VideoInput, names);
    for (const QString& name : names)
        std::printf("video %s\n", qPrintable(name));
    EnumDeviceNames(DeviceCategory::AudioInput, names);
    for (const QString& name : names)
        std::printf("sound %s\n", qPrintable(name));
    return 0;
}

int Grab(const QList<QPair<QString, QString>>& options)
{
    QString device;
    QString soundOut;
    double seconds = 2.0;
    DWORD rate = 0;
    CaptureFormat size;
    for (const auto& [name, value] : options) {
        bool ok = true;
        if (name == QLatin1String("--device")) {
            device = value;
        } else if (name == QLatin1String("--seconds")) {
            seconds = value.toDouble(&ok);
            ok = ok && seconds > 0;
        } else if (name == QLatin1String("--sound")) {
            rate = value.toUInt(&ok);
        } else if (name == QLatin1String("--sound-out")) {
            soundOut = value;
        } else if (name == QLatin1String("--size")) {
            // Five digits at most keep toInt from overflowing. Text that does not match gives
            // empty captures, hence zeros, and is refused after the chain. 0x480 does pass, but
            // its zero width leaves the camera without an override below.
            static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
            const QRegularExpressionMatch match = pattern.match(value);
            ok = match.hasMatch();
            size.width = match.captured(1).toInt();
            size.height = match.captured(2).toInt();
        } else {
            return Fail("unknown option");
        }
        if (!ok)
            return Fail("bad value");
    }
    if (device.isEmpty())
        return Fail("--device NAME is needed");

    // Opened after all options have passed, so a mistyped command does not truncate an existing
    // file. Being declared before camera and grabber, it is also destroyed after them.
    QFile out(soundOut);
    if (!soundOut.isEmpty() && !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Fail("cannot write the sound file");
    VideoCamera camera;
    if (size.width > 0) {
        // The camera's own form of that size, else its first form made to it.
        CameraDevicePaths paths;
        CameraDeviceInfo info;
        if (FindDevice(paths, StripDeviceNameSuffix(device), -1, DeviceCategory::VideoInput, &info) == 0) {
            for (const CaptureFormatGroup& group : camera.System().Formats(info)) {
                for (const CaptureFormat& format : group.formats) {
                    // Width and height alone leave size invalid. The first form that matches
                    // replaces it whole and makes it valid, so of two 640x480 forms the one listed
                    // earlier wins.
                    if (!size.IsValid() && format.width == size.width && format.height == size.height)
                        size = format;
                }
            }
            // Also reached when FindDevice found no device.
            if (!size.IsValid())
                size = {QStringLiteral("MJPG"), size.width, size.height, 1, 25};
        }
        camera.SetFormatOverride(size);
    }
    Grabber grabber(camera, soundOut.isEmpty() ? nullptr : &out);
    CameraDevicePaths paths;
    if (!camera.Start(paths, &grabber, device, 0, rate, false, QStringLiteral("VideoCapture"))) {
        QString status;
        camera.GetStatus(status);
        std::fprintf(stderr, "%s\n", qPrintable(status));
        return 1;
    }
    // 2.5 seconds become 2500 ms, counted from after the start.
    QTimer::singleShot(int(seconds * 1000), [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    // The loop may quit with messages still unhandled, so what waits is fetched directly, before
    // the camera is stopped.
    grabber.TakeFrames();
    grabber.TakeSound();
    camera.Stop();
    std::fflush(stdout);
    return grabber.frames > 0 ? 0 : 1;
}

} // namespace

int CameraCommand(const QStringList& args)
{
    QStringList plain;
    QList<QPair<QString, QString>> options;
    if (!SplitOptions(args, {}, plain, options) || plain.size() != 1)
        return Fail("one of list and grab, and a value to every option");
    const std::unique_ptr<SimCameraSystem> simulated = SimCameraSystem::FromEnvironment();
    if (simulated)
        SetCameraSystem(simulated.get());
    int code = 2;
    if (plain[0] == QLatin1String("list"))
        code = List();
    else if (plain[0] == QLatin1String("grab"))
        code = Grab(options);
    else
        code = Fail("unknown subcommand");
    // The registered pointer does not own the system, so it is withdrawn before simulated frees
    // its object on return. Grab's camera is gone by then.
    SetCameraSystem(nullptr);
    return code;
}
