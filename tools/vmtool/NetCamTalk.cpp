// vmtool netcam listen | talk | ptz | probe: a network camera's sound both
// ways, its pan-tilt-zoom control and its kind, with the login of the
// camera's section of the settings (never from the command line).
//
//   listen --address A [--kind 1|2] [--seconds S] OUT.raw
//       prints "format RATE", then "block LENGTH HH:MM:SS.mmm" per run of
//       samples taken, and writes them to OUT.raw (16-bit mono).
//   talk --address A IN.raw
//       starts the sender, waits 2.5 s, writes IN.raw (16-bit mono at 8000
//       Hz) in 30 ms pieces at real pace and prints "written N sent M
//       dropped D" (mu-law bytes), then "status TEXT" when the sender
//       failed.
//   ptz --address A [--kind 1|2] COMMAND...
//       runs each command once the queue is served: zoom Z, move A B, rel P
//       T, center X Y, preset N, goto N, autofocus 0|1, ircut M, output
//       0|1, query; prints "denied" per refusal and last "pan P tilt T zoom
//       Z preset N".
//   probe --address A
//       prints "status N" of the kind query (0: no answer).

#include "tools/vmtool/NetCamTalk.h"

#include "capture/AxisCameraControl.h"
#include "capture/AxisWaveIn.h"
#include "capture/AxisWaveOut.h"
#include "capture/CaptureSettings.h"
#include "capture/NetworkCameraSource.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/settings/Profile.h"
#include "simulators/SimNetCamera.h"

#include <QCoreApplication>
#include <QMap>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>
#include <deque>
#include <memory>
#include <vector>

namespace {

int Fail(const char* message)
{
    std::fprintf(stderr, "vmtool netcam: %s\n", message);
    return 2;
}

struct Common
{
    QString address;
    QString section = QStringLiteral("VideoCapture");
    bool secondKind = false;
    double seconds = 5.0;
    QString user, password;
};

// Takes the options all four share; false with a message on a bad one.
bool TakeCommon(const QList<QPair<QString, QString>>& options, Common& common)
{
    for (const auto& [name, value] : options) {
        bool ok = true;
        if (name == QLatin1String("--address")) {
            common.address = value;
        } else if (name == QLatin1String("--kind")) {
            ok = value == QLatin1String("1") || value == QLatin1String("2");
            common.secondKind = value == QLatin1String("2");
        } else if (name == QLatin1String("--section")) {
            common.section = value;
            ok = !value.isEmpty();
        } else if (name == QLatin1String("--seconds")) {
            common.seconds = value.toDouble(&ok);
            ok = ok && common.seconds > 0 && common.seconds <= 86400;
        } else {
            Fail("unknown option");
            return false;
        }
        if (!ok) {
            Fail("bad value");
            return false;
        }
    }
    if (common.address.isEmpty()) {
        Fail("--address HOST[:PORT] is needed");
        return false;
    }
    common.user = GetProfileString(common.section, QStringLiteral("user_name"));
    common.password =
        CaptureSettings::ScramblePassword(GetProfileString(common.section, QStringLiteral("password")));
    return true;
}

// Runs the event loop until \a done holds or \a ms pass.
void RunUntil(const std::function<bool()>& done, qint64 ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class Receiver : public CMessageReceiver<QObject>
{
public:
    std::function<void()> onBlock;
    int denied = 0;

    Receiver()
    {
        m_messages.On(WM_AUDIO_BLOCK, [this](const AppMessageEvent&) {
            if (onBlock)
                onBlock();
            return 0;
        });
        m_messages.On(WM_CAMERA_DENIED, [this](const AppMessageEvent&) {
            ++denied;
            std::printf("denied\n");
            std::fflush(stdout);
            return 0;
        });
    }
};

int Listen(const Common& common, const QString& outPath)
{
    QFile out(outPath);
    if (!out.open(QIODevice::WriteOnly))
        return Fail("cannot write the output file");
    Receiver receiver;
    AxisWaveIn in;
    receiver.onBlock = [&] {
        COleDateTime time;
        for (QByteArray run = in.Get(time); !run.isNull(); run = in.Get(time)) {
            out.write(run);
            std::printf("block %lld %02d:%02d:%02d.%03d\n", (long long)run.size(), time.GetHour(), time.GetMinute(),
                        time.GetSecond(), time.GetMillisecond());
        }
        std::fflush(stdout);
    };
    in.Start(&receiver, common.address, common.user, common.password, common.secondKind);
    std::printf("format %u\n", unsigned(in.GetFormat().nSamplesPerSec));
    RunUntil([] { return false; }, qint64(common.seconds * 1000));
    in.Stop();
    receiver.onBlock();
    if (!in.GetStatus().isEmpty())
        std::printf("status %s\n", qPrintable(in.GetStatus()));
    return 0;
}

int Talk(const Common& common, const QString& inPath)
{
    QFile in(inPath);
    if (!in.open(QIODevice::ReadOnly))
        return Fail("cannot read the input file");
    const QByteArray bytes = in.readAll();
    std::vector<std::int16_t> samples(size_t(bytes.size() / 2));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    AxisWaveOut out;
    out.Start(nullptr, common.address, common.user, common.password, common.secondKind);
    RunUntil([] { return false; }, 2500);
    // 30 ms of 8000 Hz a piece, each when its time has come.
    constexpr size_t kPiece = 240;
    QElapsedTimer clock;
    clock.start();
    for (size_t at = 0, piece = 0; at < samples.size(); at += kPiece, ++piece) {
        RunUntil([&] { return clock.elapsed() >= qint64(piece) * 30; }, 1000);
        out.Write(samples.data() + at, qsizetype(std::min(kPiece, samples.size() - at) * 2));
    }
    RunUntil([&] { return out.GetSent() + AxisWaveOut::kPieceBytes >= out.GetWritten(); }, 3000);
    std::printf("written %lld sent %lld dropped %lld\n", (long long)out.GetWritten(), (long long)out.GetSent(),
                (long long)out.GetDropped());
    if (!out.GetStatus().isEmpty())
        std::printf("status %s\n", qPrintable(out.GetStatus()));
    out.Stop();
    return 0;
}

int Ptz(const Common& common, QStringList words)
{
    struct Step
    {
        QString name;
        QList<double> values;
    };
    static const QMap<QString, int> arity = {{"zoom", 1},   {"move", 2},      {"rel", 2},   {"center", 2},
                                             {"preset", 1}, {"goto", 1},      {"autofocus", 1},
                                             {"ircut", 1},  {"output", 1},    {"query", 0}};
    std::deque<Step> steps;
    while (!words.isEmpty()) {
        Step step{words.takeFirst(), {}};
        if (!arity.contains(step.name))
            return Fail("unknown ptz command");
        for (int i = 0; i < arity[step.name]; ++i) {
            bool ok = false;
            step.values.append(words.isEmpty() ? 0 : words.takeFirst().toDouble(&ok));
            if (!ok)
                return Fail("a ptz command lacks its number");
        }
        steps.push_back(step);
    }
    Receiver receiver;
    AxisCameraControl control;
    control.Start(&receiver, common.address, common.user, common.password, common.secondKind);
    const auto served = [&] { RunUntil([&] { return control.IsIdle(); }, 30000); };
    served();
    for (const Step& step : steps) {
        const auto v = [&](int i) { return int(step.values.value(i)); };
        if (step.name == QLatin1String("zoom"))
            control.SetZoom(v(0));
        else if (step.name == QLatin1String("move"))
            control.Move(v(0), v(1));
        else if (step.name == QLatin1String("rel"))
            control.MoveRelative(step.values[0], step.values[1]);
        else if (step.name == QLatin1String("center"))
            control.Center(v(0), v(1));
        else if (step.name == QLatin1String("preset"))
            control.SetPreset(v(0));
        else if (step.name == QLatin1String("goto"))
            control.GotoPreset(v(0));
        else if (step.name == QLatin1String("autofocus"))
            control.SetAutofocus(v(0) != 0);
        else if (step.name == QLatin1String("ircut"))
            control.SetIrCutFilter(v(0));
        else if (step.name == QLatin1String("output"))
            control.SetOutput(v(0) != 0);
        else
            control.Request(QString::fromLatin1(AxisCameraControl::kPositionQuery));
        served();
    }
    // The last refusals are told before the summary.
    RunUntil([] { return false; }, 50);
    std::printf("pan %g tilt %g zoom %d preset %d\n", control.GetPan(), control.GetTilt(), control.GetZoom(),
                control.GetCurrentPreset());
    return 0;
}

} // namespace

int NetCamSoundCommand(const QString& verb, const QStringList& plain, const QList<QPair<QString, QString>>& options)
{
    Common common;
    if (!TakeCommon(options, common))
        return 2;
    const std::unique_ptr<SimNetCamera> simulated = SimNetCamera::FromEnvironment();
    if (verb == QLatin1String("listen") || verb == QLatin1String("talk")) {
        if (plain.size() != 1)
            return Fail(verb == QLatin1String("listen") ? "listen needs OUT.raw" : "talk needs IN.raw");
        return verb == QLatin1String("listen") ? Listen(common, plain[0]) : Talk(common, plain[0]);
    }
    if (verb == QLatin1String("ptz"))
        return Ptz(common, plain);
    if (verb == QLatin1String("probe")) {
        std::printf("status %d\n", HttpRequest(common.address, QString::fromLatin1(NetworkCameraSource::kProbePath),
                                               common.user, common.password));
        return 0;
    }
    return Fail("unknown subcommand");
}
