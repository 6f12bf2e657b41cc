// vmtool video write: a recording as a capture window makes it, checked.
//
//   write --cache DIR [--seconds S] [--jitter MS] [--gap MS] [--sound RATE]
//       test pictures at 25 frames per second in real time, stamped by the
//       application clock (plus up to MS of jitter; --gap pauses that long
//       halfway), through the video writer into a segment file of DIR;
//       prints "file PATH", then "push N" as each frame is pushed. Then the
//       segment goes through the archive, its file into a padded copy, and
//       each frame read back prints "frame N stamp T date T picture P";
//       last "frames N, largest difference D ms".

#include "tools/vmtool/Commands.h"
#include "tools/vmtool/RecordVideo.h"

#include "capture/synth/TestRecording.h"
#include "core/text/TextFormat.h"
#include "model/AppServices.h"
#include "platform/CFile.h"


#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: vmtool video write --cache DIR [--seconds S] [--jitter MS] "
                         "[--gap MS] [--sound RATE]\n"
                         "       vmtool video cut IN OUT --start MS [--length MS] [--offset B --size B]\n"
                         "       vmtool video play FILE [--camera 0|1] [--from S] [--speed X] [--seconds S] [--step] [--filter 0|1]\n"
                         "       vmtool video flashes FILE.tarvik_eeg\n"
                         "       vmtool video export RECORD OUT.wmv --from S --to S [--fps F] [--size WxH] [--quality Q] [--cancel-after N]\n");
    return 2;
}

int BadValue(const QString& option, const QString& value)
{
    std::fprintf(stderr, "vmtool video: bad value \"%s\" for %s\n", qPrintable(value),
                 qPrintable(option));
    return 2;
}

QByteArray Text(const COleDateTime& time)
{
    return (time.Format(QStringLiteral("%Y-%m-%d ")) + FormatTimeHMS(time, 3)).toUtf8();
}

int Write(const QStringList& args)
{
    QStringList plain;
    QList<QPair<QString, QString>> options;
    if (!SplitOptions(args, {}, plain, options) || !plain.isEmpty())
        return Usage();
    TestRecordingPlan plan;
    RecordVideoPlan picked;
    QString cache;
    for (const auto& [option, value] : options) {
        bool ok = true;
        if (option == QLatin1String("--cache")) {
            cache = value;
        } else if (option == QLatin1String("--seconds")) {
            plan.seconds = value.toDouble(&ok);
            ok = ok && plan.seconds > 0 && plan.seconds <= 24 * 3600;
        } else if (option == QLatin1String("--jitter")) {
            plan.jitterMs = value.toInt(&ok);
            ok = ok && plan.jitterMs >= 0 && plan.jitterMs <= 15;
        } else if (option != QLatin1String("--video") && option != QLatin1String("--stall")
                   && TakeRecordVideoOption(option, value, picked, ok)) {
            // --gap and --sound, read as the record command reads them.
            plan.gapMs = picked.gapMs;
            plan.soundRate = picked.soundRate;
        } else {
            return Usage();
        }
        if (!ok)
            return BadValue(option, value);
    }
    if (cache.isEmpty())
        return Usage();
    if (!CFile::MakeFolders(cache)) {
        std::fprintf(stderr, "vmtool video write: cannot make %s\n", qPrintable(cache));
        return 1;
    }
    if (plan.gapMs > 0)
        plan.gapAtMs = qint64(plan.seconds * 500.0);

    // Due times count from the first frame, once the writer is ready.
    std::optional<std::chrono::steady_clock::time_point> start;
    TestRecording recording;
    bool named = false;
    const bool recorded = recording.Record(
        cache, plan, [] { return AppGetTime(); },
        [&](qint64 dueMs) {
            if (!start)
                start = std::chrono::steady_clock::now();
            std::this_thread::sleep_until(*start + std::chrono::milliseconds(dueMs));
        },
        [&](qint64 frame) {
            if (!named) {
                std::printf("file %s\n", qPrintable(recording.Segment().m_avi));
                named = true;
            }
            std::printf("push %lld\n", qlonglong(frame));
            std::fflush(stdout);
        });
    if (!recorded) {
        std::fprintf(stderr, "vmtool video write: %s\n", qPrintable(recording.GetErrorText()));
        return 1;
    }

    const CRefPtr<CVideoSegment> stored = ArchiveRoundTrip(recording.Segment());
    const QString padded = stored->m_avi + QStringLiteral(".padded");
    if (!MoveIntoPaddedFile(*stored, padded, 4099)) {
        std::fprintf(stderr, "vmtool video write: cannot write %s\n", qPrintable(padded));
        return 1;
    }
    CVideoSegment::SetFrameTimeFilter(false);
    const std::vector<FrameCheck> checks = CheckFrames(*stored, recording.Stamps());
    double largest = 0;
    for (size_t i = 0; i < checks.size(); ++i) {
        const FrameCheck& check = checks[i];
        std::printf("frame %zu stamp %s date %s picture %lld\n", i,
                    Text(check.stamp).constData(), Text(check.date).constData(),
                    qlonglong(check.number));
        largest = std::max(largest, check.number < 0 ? 1e9 : check.differenceMs);
    }
    std::printf("frames %zu, largest difference %.3f ms\n", checks.size(), largest);
    return checks.empty() ? 1 : 0;
}

} // namespace

int VideoCommand(const QStringList& args)
{
    if (args.value(0) == QLatin1String("write"))
        return Write(args.mid(1));
    if (args.value(0) == QLatin1String("cut"))
        return VideoCutCommand(args.mid(1));
    if (args.value(0) == QLatin1String("play"))
        return VideoPlayCommand(args.mid(1));
    if (args.value(0) == QLatin1String("export"))
        return VideoExportCommand(args.mid(1));
    if (args.value(0) == QLatin1String("flashes"))
        return VideoFlashesCommand(args.mid(1));
    return Usage();
}
