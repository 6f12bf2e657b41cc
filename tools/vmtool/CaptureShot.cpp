// vmtool capture shot --device NAME [--frames N] [--size WxH] [--toolbar 0|1]
//   [--record] [--registry FILE] OUT.png
// Opens the capture window of camera 0 offscreen on a device (a local
// camera's name, or a network camera's address) with the rest of its
// section, waits for N pictures (5 s at most) and the camera's sound,
// and saves the window's client area with its controls.
// VELMORA_SIMULATE=camera,netcamera gives the simulated cameras.

#include "tools/vmtool/Commands.h"

#include "capture/CaptureSettings.h"
#include "capture/ui/CWndCapture2.h"
#include "core/messages/AppMessage.h"
#include "core/settings/Profile.h"
#include "model/AppServices.h"
#include "simulators/SimCameraSystem.h"
#include "simulators/SimNetCamera.h"
#include "tools/vmtool/SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

// Takes a picture of a live capture window without a user. Shot parses the options, writes the
// device into camera 0's settings section, then builds the window and pumps events until enough
// pictures and some sound have come or the time is up. It prints the counts, saves the picture and
// shuts the session down. Services, view and simulated cameras are created before the window and
// outlive it, since it runs on top of them. The exit code is 2 for refused arguments or settings
// and 1 when the picture cannot be written.
const char kUsage[] = "usage: vmtool capture shot --device NAME [--frames N] [--size WxH] [--toolbar 0|1] "
                      "[--record] [--registry FILE] OUT.png\n";
constexpr int kMostWaitMs = 5000;

int Fail(const char* message)
{
    std::fprintf(stderr, "vmtool capture: %s\n%s", message, kUsage);
    return 2;
}

// Where a recording window writes its files.
class ShotServices final : public AppServices
{
public:
    // Registers itself for the whole program while it lives, so it has to be created before the
    // window and destroyed after it.
    explicit ShotServices(QString cache) : m_cache(std::move(cache)) { SetAppServices(this); }
    ~ShotServices() override { SetAppServices(nullptr); }
    CPoint GetElectrodePlace(const QString&) const override { return {}; }
    bool IsMasterMode() const override { return false; }
    void UpdateAllDocViews(QObject*, int) override {}
    QString GetRecCachePath() const override { return m_cache; }

private:
    QString m_cache;
};

// Takes the window's notices to its view.
class ShotView final : public CMessageReceiver<QObject>
{
};

int Shot(const QStringList& args)
{
    QString device;
    QString out;
    QString registry;
    int frames = 5;
    QSize size(480, 386);
    // -1 stands for not given and leaves the stored setting alone.
    int toolbar = -1;
    bool record = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (arg == QLatin1String("--record")) {
            record = true;
        } else if (arg.startsWith(QLatin1String("--")) && !hasValue) {
            // Guards each args[++i] below: a last argument starting with "--" stops here, unless
            // it is --record, which takes no value and is tested first. An unknown option in last
            // place gets this message as well.
            return Fail("an option without its value");
        } else if (arg == QLatin1String("--device")) {
            device = args[++i];
        } else if (arg == QLatin1String("--registry")) {
            registry = args[++i];
        } else if (arg == QLatin1String("--frames")) {
            frames = args[++i].toInt(&ok);
            ok = ok && frames >= 0;
        } else if (arg == QLatin1String("--toolbar")) {
            toolbar = args[++i].toInt(&ok);
            ok = ok && (toolbar == 0 || toolbar == 1);
        } else if (arg == QLatin1String("--size")) {
            static const QRegularExpression pattern(QStringLiteral("^(\\d{1,4})x(\\d{1,4})$"));
            const QRegularExpressionMatch match = pattern.match(args[++i]);
            size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
            // Each side runs from 16 to 9999; 15x400 is refused.
            ok = match.hasMatch() && size.width() >= 16 && size.height() >= 16;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return Fail("unknown option");
        } else if (out.isEmpty()) {
            out = arg;
        } else {
            return Fail("one picture file only");
        }
        if (!ok)
            return Fail("bad value");
    }
    if (device.isEmpty() || out.isEmpty())
        return Fail("--device NAME and OUT.png are needed");

    QTemporaryDir folder;
    if (!UseSettingsStore(registry, folder))
        return Fail("no settings store");
    const std::unique_ptr<SimCameraSystem> simulated = SimCameraSystem::FromEnvironment();
    const std::unique_ptr<SimNetCamera> netCamera = SimNetCamera::FromEnvironment();
    if (simulated)
        SetCameraSystem(simulated.get());
    // The window is given only its camera number, 0, so the device has to reach it through this
    // section, written before the window is built.
    const QString section = CaptureSettings::SectionOf(0);
    WriteProfileString(section, QStringLiteral("VideoDeviceName"), device);
    // The camera's own sound, for the meter.
    WriteProfileString(section, QStringLiteral("AudioDeviceName"), device);
    if (toolbar >= 0)
        WriteProfileInt(section, QStringLiteral("ToolBar"), toolbar);
    const ShotServices services(folder.path());
    ShotView view;
    int status = 0;
    {
        CWndCapture2 window(0);
        window.Create(&view);
        window.resize(size);
        window.show();
        if (record)
            window.SetRecord(true);
        QElapsedTimer waited;
        waited.start();
        // Enough pictures must have come, and if there is a sound source its level must have risen
        // above zero. With --frames 0 the picture test passes at once; a silent source holds the
        // wait to its limit.
        auto ready = [&] {
            if (window.GetFramesSinceStart() < frames)
                return false;
            return !window.Session().GetSoundSource() || window.GetCameraLevel() > 0;
        };
        // Running out of time is no failure: the picture is still saved, and the printed frame
        // count shows how far it got. The short sleep keeps the loop from spinning when no events
        // wait.
        while (!ready() && waited.elapsed() < kMostWaitMs) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        // The last picture's paint and the blink's phase.
        QApplication::processEvents();
        std::printf("frames %lld level %d status %s\n", static_cast<long long>(window.GetFramesSinceStart()),
                    window.GetCameraLevel(), qPrintable(window.GetStatusText()));
        if (!window.grab().save(out, "PNG")) {
            std::fprintf(stderr, "vmtool capture: cannot write %s\n", qPrintable(out));
            status = 1;
        }
        if (record)
            window.SetRecord(false);
        // Recording is switched off first, then the session is waited for while window, services
        // and the cache folder still exist.
        window.Session().WaitFinished();
    }
    // The window has been destroyed with its block, so the simulated system can be withdrawn
    // before its owner frees it.
    if (simulated)
        SetCameraSystem(nullptr);
    return status;
}

} // namespace

int CaptureCommand(const QStringList& args)
{
    // value(0) gives an empty string when there are no arguments, so that case ends in the usage
    // text too.
    if (args.value(0) == QLatin1String("shot"))
        return Shot(args.mid(1));
    return Fail("unknown subcommand");
}
