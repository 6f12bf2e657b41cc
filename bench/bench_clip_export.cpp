// The clip export's cost: 60 s of 640x480 video at 25 frames a second with
// sound, exported at 640x480 and 25 frames a second through the export
// thread (counting pass, decoding, composing, encoding, sound), as core
// milliseconds per output frame, beside a plain loop in the same run that
// decodes the same frames and encodes them without composing.
//
// BM_ClipExport60s640x480 composes with the plain stand-in (the picture
// stretched over the frame); BM_ClipExportComposed with the window's own
// composition over a record of 32 traces at 500 Hz: the EEG strip, trace
// names, scale bar, picture, time, titles, end card and softening.
//
// VM_BENCH_CLIP_FPS sets the output rate (25); VM_BENCH_CLIP_KEEP names a
// folder where the exported clip is kept, for a look with other tools.

#include "bench/BenchMediaFiles.h"
#include "bench/BenchProcess.h"
#include "capture/WM_Profile.h"
#include "platform/media/MediaReader.h"
#include "platform/media/MediaWriter.h"
#include "display/CEegDisplay.h"
#include "display/EegStripSources.h"
#include "playback/ClipExportModel.h"
#include "playback/ClipExportThread.h"
#include "storage/CVmDoc.h"
#include "tests/display/GeneratedRecord.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr double kSeconds = 60;

// Encodes the benchmark video into folder and wraps it as a segment that begins at a fixed date
// and carries the maker's own frame times. A failed encode gives a null pointer, which RunExport
// must test before using the result.
CRefPtr<CVideoSegment> MakeSource(const QString& folder)
{
    const QString path = folder + QStringLiteral("/source.wmv");
    TestMediaMaker maker;
    if (maker.Make(path, BenchMediaPlan(kSeconds)) != MediaStatus::ok)
        return {};
    CRefPtr<CVideoSegment> s(new CVideoSegment);
    s->m_avi = path;
    s->m_begin = COleDateTime(45000.0);
    s->m_frame_times = maker.GetFrameTimes();
    // Frame times count units of 100 ns while a COleDateTimeSpan counts days, and a day holds
    // 86400 x 10^7 = 8.64e11 such units. A last frame at 600000000 (60 s) thus gives 0.000694
    // days.
    s->m_end = s->m_begin + COleDateTimeSpan(double(s->m_frame_times.back()) / 8.64e11);
    s->m_ref_length = s->m_recorded_length = s->m_frame_times.back();
    return s;
}

double OutputRate()
{
    bool ok = false;
    const double fps = qEnvironmentVariable("VM_BENCH_CLIP_FPS").toDouble(&ok);
    // An unset variable or text that is no number leaves ok false, so it falls back to kFps just
    // as zero and negative rates do.
    return ok && fps > 0 ? fps : double(kFps);
}

// Decodes every picture and encodes it as it is; the frames written.
qint64 RunPlain(const QString& source, const QString& out)
{
    WM_Profile profile;
    if (!LoadWmvCoreLibrary() || FAILED(MakeProfile(kWidth, kHeight, profile, true, 80, 0, 8000, false)))
        return -1;
    MediaReader reader;
    MediaWriter writer;
    if (reader.Open(source) != MediaStatus::ok || writer.Open(out, profile.WriterSettings()) != MediaStatus::ok)
        return -1;
    reader.SetRange(0, 0);
    MediaSample sample;
    qint64 frames = 0;
    while (reader.GetNextSample(sample) == MediaStatus::ok) {
        if (sample.kind == MediaKind::video) {
            // The stride is three bytes a pixel without row padding, 1920 bytes for a 640 pixel
            // row.
            if (writer.WriteVideo(reinterpret_cast<const uint8_t*>(sample.data.constData()), sample.width * 3,
                                  sample.time)
                != MediaStatus::ok)
                return -1;
            ++frames;
            // The buffer goes back to the reader only after the write, because the move leaves
            // sample.data without the picture.
            reader.RecyclePicture(sample.stream, std::move(sample.data));
        } else if (sample.kind == MediaKind::audio) {
            writer.WriteAudio(sample.data.constData(), sample.data.size(), sample.time);
        }
    }
    // The count is returned only once Close has succeeded. The caller treats both -1 and a count
    // of zero as failure.
    return writer.Close() == MediaStatus::ok ? frames : -1;
}

using MakeComposer = std::function<ClipFrameComposer(const CVideoSegment& source, const QString& folder)>;

// Runs the export and then the plain loop on the same source in each iteration, and sums core time
// and frames for both so that the counters compare them per frame. makeComposer is called anew for
// each export.
void RunExport(benchmark::State& state, const MakeComposer& makeComposer)
{
    QTemporaryDir folder;
    const CRefPtr<CVideoSegment> source = MakeSource(folder.path());
    if (!source) {
        state.SkipWithError("no source video");
        return;
    }
    const double fps = OutputRate();
    double oursSeconds = 0, plainSeconds = 0;
    qint64 oursFrames = 0, plainFrames = 0;
    for (auto _ : state) {
        ClipExportJob job;
        // Each job gets its own copy of the segment, so source stays with this function for the
        // composer and the plain loop.
        CRefPtr<CVideoSegment> copy(new CVideoSegment);
        copy->Copy(*source);
        job.segments = {copy};
        job.width = kWidth;
        job.height = kHeight;
        job.fps = fps;
        job.quality = 80;
        job.description = ClipDescription(QStringLiteral("bench"), 80, 100);
        job.outputPath = folder.path() + QStringLiteral("/clip.wmv");
        // The composer is built here, before t0 is taken, so writing the EEG record and setting up
        // its display do not count as export time.
        ClipExportThread thread(std::move(job), makeComposer(*source, folder.path()));
        const double t0 = ProcessSeconds();
        thread.Start();
        // ProcessSeconds covers the whole process, so the export must have ended before t1 is
        // read, or its remaining work would be charged to the plain loop.
        thread.Join();
        const double t1 = ProcessSeconds();
        const qint64 plain = RunPlain(source->m_avi, folder.path() + QStringLiteral("/plain.wmv"));
        const double t2 = ProcessSeconds();
        // An export that finishes but leaves a notice also counts as failed. Refusing plain <= 0
        // keeps plainFrames above zero for the divisions below.
        if (thread.GetState() != ClipExportThread::done || !thread.GetNotice().isEmpty() || plain <= 0) {
            state.SkipWithError(plain <= 0 ? "the plain loop failed" : "the export failed");
            return;
        }
        state.SetIterationTime(t1 - t0);
        oursSeconds += t1 - t0;
        plainSeconds += t2 - t1;
        oursFrames += thread.GetFramesWritten();
        plainFrames += plain;
    }
    state.counters["frames"] = double(oursFrames) / double(state.iterations());
    state.counters["ms/frame export"] = 1000.0 * oursSeconds / double(oursFrames);
    state.counters["ms/frame plain"] = 1000.0 * plainSeconds / double(plainFrames);
    // Both sides are divided by their own frame counts, since the output rate changes the export's
    // frames but not the plain loop's. With 12 s for 3000 frames against 3 s for 1500, the ratio
    // is 4 ms / 2 ms = 2.
    state.counters["export/plain"] = plainSeconds > 0 ? (oursSeconds / double(oursFrames)) / (plainSeconds / double(plainFrames)) : 0.0;
    // Seconds of video exported per core second: one iteration that takes 12 s gives 60 / 12 = 5.
    state.counters["x real time"] = oursSeconds > 0 ? kSeconds * double(state.iterations()) / oursSeconds : 0.0;
    const QString keep = qEnvironmentVariable("VM_BENCH_CLIP_KEEP");
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        const QString target = keep + QStringLiteral("/clip-%1fps.wmv").arg(fps);
        // QFile::copy does not overwrite, so a clip kept earlier at the same rate has to go first.
        QFile::remove(target);
        QFile::copy(folder.path() + QStringLiteral("/clip.wmv"), target);
        std::fprintf(stderr, "kept %s\n", qPrintable(target));
    }
}
void BM_ClipExport60s640x480(benchmark::State& state)
{
    RunExport(state, [](const CVideoSegment&, const QString&) { return MakeStretchComposer(kWidth, kHeight); });
}
BENCHMARK(BM_ClipExport60s640x480)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int kTraces = 32;
constexpr int kEegRate = 500;

// The record the strip is drawn from: 32 traces of EEG-like rhythms over
// the video and a little more.
struct Record
{
    // Declared before display so that it is destroyed after it, as display is given a raw pointer
    // to this document.
    std::unique_ptr<CVmDoc> doc;
    CEegDisplay display;
};

void BM_ClipExportComposed(benchmark::State& state)
{
    // Held here as well as in the lambda, so the document outlives the export thread, whose strip
    // painter reaches it through a raw pointer.
    auto record = std::make_shared<Record>();
    RunExport(state, [record](const CVideoSegment& source, const QString& folder) {
        const QString path = folder + QStringLiteral("/eeg.chunk");
        // 70 s x 500 Hz = 35000 frames. The chunk starts 5 s before the video, which leaves
        // another 5 s of traces after its end.
        const int frames = int((kSeconds + 10) * kEegRate);
        generated::WriteChunkFile(path, frames, kTraces, false, [](int c, std::int64_t k) {
            const double t = double(k) / kEegRate;
            return 400 * std::sin(2 * M_PI * 10 * t + c) + 250 * std::sin(2 * M_PI * 3 * t + 0.7 * c)
                   + 120 * std::sin(2 * M_PI * 23 * t + 1.3 * c);
        });
        record->doc = std::make_unique<CVmDoc>();
        record->doc->m_Chunks.Add(generated::NewChunk(path, 0, frames, kTraces, kEegRate,
                                                      source.m_begin - COleDateTimeSpan(5.0 / 86400.0), false, 0, 0.1));
        record->display.SetDocument(record->doc.get());
        record->display.InitRecordMontages();
        record->display.m_dSensitivity = 7;
        record->display.m_dLowPass = 35;
        record->display.m_dHighPass = 0.5;
        ClipExportModel window;
        window.SetFrameWidth(kWidth);
        window.SetFrameHeight(kHeight);
        // Copied after the montages, sensitivity and filters are set, since later changes to the
        // display would not reach this copy.
        window.m_Params = *record->display.GetViewParams();
        CVmDoc* doc = record->doc.get();
        window.m_makeEegPainter = [doc]() -> ClipExportModel::EegStripPainter {
            // Each painter made gets its own sources, shared by the copies of that painter and
            // kept from one frame to the next.
            auto sources = std::make_shared<EegStripSources>(doc);
            return [sources](CDibDC& s, const CRect& r, COleDateTime t, const CEegViewParams& p, int x) {
                CEegDisplay::DrawEegVideo(s, r, t, p, x, *sources);
            };
        };
        // Offsets are in days, so 20 / 86400 puts the event 20 s into the video. The interval
        // below runs from 30 s to 40 s, also inside the 60 s clip.
        window.m_EventMarks = {{source.m_begin + COleDateTimeSpan(20.0 / 86400.0), QStringLiteral("eyes open")}};
        window.m_IntervalMarks = {{QStringLiteral("rest"), source.m_begin + COleDateTimeSpan(30.0 / 86400.0),
                                   source.m_begin + COleDateTimeSpan(40.0 / 86400.0)}};
        return MakeClipComposer(window.MakeCompositionCopy(), nullptr);
    });
}
BENCHMARK(BM_ClipExportComposed)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Composing draws text, and Qt's fonts need a QGuiApplication.
    return RunVideoBenchmarks<QGuiApplication>(argc, argv);
}
