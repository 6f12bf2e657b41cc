#include "tools/vmtool/RecordVideo.h"

#include "capture/synth/TestRecording.h"
#include "model/AppServices.h"
#include "storage/CVmDoc.h"
#include "storage/Recorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>

namespace {

// Lets the record run until \a ms have passed on \a elapsed.
void RunUntil(const QElapsedTimer& elapsed, qint64 ms)
{
    while (elapsed.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents,
                                        int(std::clamp<qint64>(ms - elapsed.elapsed(), 1, 5)));
}

} // namespace

bool TakeRecordVideoOption(const QString& option, const QString& value, RecordVideoPlan& plan,
                           bool& ok)
{
    if (option == QLatin1String("--video")) {
        plan.on = true;
    } else if (option == QLatin1String("--gap")) {
        plan.gapMs = value.toLongLong(&ok);
        ok = ok && plan.gapMs >= 0 && plan.gapMs <= 60000;
    } else if (option == QLatin1String("--stall")) {
        plan.stallMs = value.toLongLong(&ok);
        ok = ok && plan.stallMs >= 0 && plan.stallMs <= 60000;
    } else if (option == QLatin1String("--sound")) {
        plan.soundRate = value.toInt(&ok);
        ok = ok && plan.soundRate >= 1000 && plan.soundRate <= 192000;
    } else if (option == QLatin1String("--jitter")) {
        plan.jitterMs = value.toInt(&ok);
        ok = ok && plan.jitterMs >= 0 && plan.jitterMs <= 1000;
    } else {
        return false;
    }
    return true;
}

bool RunRecordVideo(const RecordVideoPlan& plan, double seconds, const QString& cache,
                    Recorder& recorder, CVmDoc* doc, const COleDateTime& recordStart)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 totalMs = qint64(seconds * 1000.0);
    // Pictures for the record's length less the pause and the stall, in two
    // halves around the pause when there is one.
    const double videoSeconds =
        std::max(0.04, (double(totalMs) - double(plan.gapMs) - double(plan.stallMs)) / 1000.0);
    const int parts = plan.gapMs > 0 ? 2 : 1;
    qint64 number = 0;
    bool ok = true;
    for (int part = 0; part < parts && ok; ++part) {
        if (part > 0)
            RunUntil(elapsed, elapsed.elapsed() + plan.gapMs);
        TestRecordingPlan p;
        p.seconds = videoSeconds / parts;
        p.soundRate = plan.soundRate;
        p.jitterMs = plan.jitterMs;
        p.firstNumber = number;
        if (part == 0 && plan.stallMs > 0) {
            // The camera stalls in the middle of the segment, which goes on.
            p.gapAtMs = qint64(p.seconds * 500.0);
            p.gapMs = plan.stallMs;
        }
        TestRecording recording;
        QElapsedTimer partClock;
        ok = recording.Record(
            cache, p, [] { return AppGetTime(); },
            [&](qint64 dueMs) {
                if (!partClock.isValid())
                    partClock.start();
                RunUntil(partClock, dueMs);
            },
            [&](qint64 frame) {
                CVideoSegment& segment = recording.Segment();
                if (frame == 0) {
                    // As a capture window's first frame announces its file.
                    recorder.WriteVideoSegment(&segment);
                    if (doc) {
                        // Into the record's journal too, as a capture window's
                        // start is: a killed record is rebuilt with it.
                        segment.m_index = int(doc->m_Videos.GetSize());
                        doc->OnVideoRecStart(&segment);
                    }
                }
                const double ms = (recording.Stamps().back() - recordStart).GetTotalDays() * 86400000.0;
                std::printf("frame %lld %lld\n", static_cast<long long>(number + frame),
                            static_cast<long long>(std::llround(ms)));
                std::fflush(stdout);
            });
        if (!ok) {
            std::fprintf(stderr, "vmtool record: %s\n", qPrintable(recording.GetErrorText()));
            break;
        }
        // The finished segment, with its length and frame times.
        recorder.WriteVideoSegment(&recording.Segment());
        if (doc)
            doc->OnVideoRecStop();
        number += qint64(recording.Stamps().size());
    }
    RunUntil(elapsed, totalMs);
    return ok;
}
