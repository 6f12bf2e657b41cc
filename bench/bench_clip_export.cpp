// The clip export's cost: 60 s of 640x480 video at 25 frames a second with
// sound, exported at 640x480 and 25 frames a second through the export
// thread (counting pass, decoding, composing, encoding, sound), as core
// milliseconds per output frame, beside a plain loop in the same run that
// decodes the same frames and encodes them without composing.
//
// The composer here is the plain stand-in (the picture stretched over the
// frame); the window's EEG strip and overlays add their own drawing.
//
// VM_BENCH_CLIP_FPS sets the output rate (25); VM_BENCH_CLIP_KEEP names a
// folder where the exported clip is kept, for a look with other tools.

#include "bench/BenchProcess.h"
#include "capture/WM_Profile.h"
#include "platform/media/MediaReader.h"
#include "platform/media/MediaWriter.h"
#include "platform/media/synth/TestMediaMaker.h"
#include "playback/ClipExportThread.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFps = 25;
constexpr double kSeconds = 60;

double ProcessSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

CRefPtr<CVideoSegment> MakeSource(const QString& folder)
{
    TestMediaPlan plan;
    plan.seconds = kSeconds;
    plan.width = kWidth;
    plan.height = kHeight;
    plan.fps = kFps;
    plan.soundRate = 8000;
    const QString path = folder + QStringLiteral("/source.wmv");
    TestMediaMaker maker;
    if (maker.Make(path, plan) != MediaStatus::ok)
        return {};
    CRefPtr<CVideoSegment> s(new CVideoSegment);
    s->m_avi = path;
    s->m_begin = COleDateTime(45000.0);
    s->m_frame_times = maker.GetFrameTimes();
    s->m_end = s->m_begin + COleDateTimeSpan(double(s->m_frame_times.back()) / 8.64e11);
    s->m_ref_length = s->m_recorded_length = s->m_frame_times.back();
    return s;
}

double OutputRate()
{
    bool ok = false;
    const double fps = qEnvironmentVariable("VM_BENCH_CLIP_FPS").toDouble(&ok);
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
            if (writer.WriteVideo(reinterpret_cast<const uint8_t*>(sample.data.constData()), sample.width * 3,
                                  sample.time)
                != MediaStatus::ok)
                return -1;
            ++frames;
            reader.RecyclePicture(sample.stream, std::move(sample.data));
        } else if (sample.kind == MediaKind::audio) {
            writer.WriteAudio(sample.data.constData(), sample.data.size(), sample.time);
        }
    }
    return writer.Close() == MediaStatus::ok ? frames : -1;
}

void BM_ClipExport60s640x480(benchmark::State& state)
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
        CRefPtr<CVideoSegment> copy(new CVideoSegment);
        copy->Copy(*source);
        job.segments = {copy};
        job.width = kWidth;
        job.height = kHeight;
        job.fps = fps;
        job.quality = 80;
        job.description = ClipDescription(QStringLiteral("bench"), 80, 100);
        job.outputPath = folder.path() + QStringLiteral("/clip.wmv");
        ClipExportThread thread(std::move(job), MakeStretchComposer(kWidth, kHeight));
        const double t0 = ProcessSeconds();
        thread.Start();
        thread.Join();
        const double t1 = ProcessSeconds();
        const qint64 plain = RunPlain(source->m_avi, folder.path() + QStringLiteral("/plain.wmv"));
        const double t2 = ProcessSeconds();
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
    state.counters["export/plain"] = plainSeconds > 0 ? (oursSeconds / double(oursFrames)) / (plainSeconds / double(plainFrames)) : 0.0;
    state.counters["x real time"] = oursSeconds > 0 ? kSeconds * double(state.iterations()) / oursSeconds : 0.0;
    const QString keep = qEnvironmentVariable("VM_BENCH_CLIP_KEEP");
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        const QString target = keep + QStringLiteral("/clip-%1fps.wmv").arg(fps);
        QFile::remove(target);
        QFile::copy(folder.path() + QStringLiteral("/clip.wmv"), target);
        std::fprintf(stderr, "kept %s\n", qPrintable(target));
    }
}
BENCHMARK(BM_ClipExport60s640x480)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
