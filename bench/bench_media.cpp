// Video cost.
//
// Encode: 640x480 pictures at 25 frames a second through the media writer,
// as core time per second of video (this thread), beside the ffmpeg
// command-line encoder on the same pictures and settings with one thread,
// in the same run (its core time from the child's resource usage).
//
// Writer: the same pictures through WM_Writer (ring, thread, capture
// profile) beside the media writer alone, as core time of the whole
// process per second of video; the ratio is the writer's own cost.
//
// Random frame: the decoded frame shown at a random time of a one-hour
// file (SetRange, then the first picture), beside a bare libavformat loop
// (seek back to a key frame, decode up to the time, convert the picture),
// both on the same file and times; median and worst case of the core time
// (this thread), and the median on the clock.
//
// Cut: ten minutes from 25 min on cut out of the one-hour file without
// re-encoding, beside the ffmpeg command-line stream copy of the same
// range, as core time (ours: this thread; ffmpeg: the child's usage).
//
// The one-hour file is written once into $VM_BENCH_DATA (default: the
// temporary folder; about 200 MB).

#include "bench/BenchMediaFiles.h"
#include "bench/BenchProcess.h"
#include "capture/WM_Writer.h"
#include "model/CVideoSegment.h"
#include "platform/media/MediaReader.h"
#include "platform/media/MediaWriter.h"
#include "platform/media/synth/TestMediaMaker.h"
#include "platform/media/synth/TestPictures.h"
#include "playback/MediaClipCutter.h"
#include "storage/CFileRangeStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <spawn.h>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kEncodeSeconds = 10;
constexpr int kQuality = 80; // the writer's constant quantiser 7
constexpr int kRandomTimes = 60;

std::vector<QByteArray> MakePictures(int count)
{
    std::vector<QByteArray> pictures;
    TestPictures source;
    if (!source.Open(kWidth, kHeight, kFps))
        return pictures;
    for (int i = 0; i < count; ++i)
        pictures.push_back(source.Next());
    return pictures;
}

void BM_Encode640x480(benchmark::State& state)
{
    QTemporaryDir folder;
    const std::vector<QByteArray> pictures = MakePictures(kEncodeSeconds * kFps);
    const QString raw = folder.filePath(QStringLiteral("pictures.bgr"));
    {
        QFile file(raw);
        if (pictures.empty() || pictures.back().isEmpty() || !file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("no test pictures");
            return;
        }
        for (const QByteArray& picture : pictures)
            file.write(picture);
    }
    const QString ours = folder.filePath(QStringLiteral("ours.wmv"));
    const std::string theirs = folder.filePath(QStringLiteral("ffmpeg.wmv")).toStdString();
    MediaWriterSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.quality = kQuality;
    double oursSeconds = 0, ffmpegSeconds = 0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        MediaWriter writer;
        bool ok = writer.Open(ours, settings) == MediaStatus::ok;
        for (size_t i = 0; ok && i < pictures.size(); ++i)
            ok = writer.WriteVideo(reinterpret_cast<const uint8_t*>(pictures[i].constData()), kWidth * 3,
                                   LONGLONG(i) * kMediaUnitsPerSecond / kFps)
                 == MediaStatus::ok;
        ok = ok && writer.Close() == MediaStatus::ok;
        const double spent = ThreadSeconds() - t0;
        // The same pictures, quantiser and key-frame spacing, one thread.
        const double child = RunForCoreTime(
            {"ffmpeg", "-nostdin", "-v", "error", "-y", "-threads", "1", "-filter_threads", "1",
             "-f", "rawvideo", "-pix_fmt", "bgr24", "-s", "640x480", "-r", "25", "-i",
             raw.toStdString(), "-c:v", "wmv2", "-q:v", "7", "-g", "200", "-threads", "1", "-f",
             "asf", theirs});
        if (!ok || child < 0) {
            state.SkipWithError(ok ? "ffmpeg failed" : "the writer failed");
            return;
        }
        state.SetIterationTime(spent);
        oursSeconds += spent;
        ffmpegSeconds += child;
    }
    const double video = double(kEncodeSeconds) * double(state.iterations());
    SetCoreCounters(state, "ours", "ffmpeg", oursSeconds, ffmpegSeconds, video);
}
BENCHMARK(BM_Encode640x480)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_EncodeThroughWriter(benchmark::State& state)
{
    QTemporaryDir folder;
    const std::vector<QByteArray> pictures = MakePictures(kEncodeSeconds * kFps);
    WM_Profile profile;
    if (pictures.empty() || pictures.back().isEmpty() || !LoadWmvCoreLibrary()
        || MakeProfile(kWidth, kHeight, profile, true, kQuality, 0, 0, false) != S_OK) {
        state.SkipWithError("no test pictures or no encoder");
        return;
    }
    const QString direct = folder.filePath(QStringLiteral("direct.wmv"));
    const QString threaded = folder.filePath(QStringLiteral("writer.wmv"));
    double directSeconds = 0, writerSeconds = 0;
    for (auto _ : state) {
        double t0 = ProcessSeconds();
        MediaWriter media;
        bool ok = media.Open(direct, profile.WriterSettings()) == MediaStatus::ok;
        for (size_t i = 0; ok && i < pictures.size(); ++i)
            ok = media.WriteVideo(reinterpret_cast<const uint8_t*>(pictures[i].constData()),
                                  kWidth * 3, LONGLONG(i) * kMediaUnitsPerSecond / kFps)
                 == MediaStatus::ok;
        ok = ok && media.Close() == MediaStatus::ok;
        directSeconds += ProcessSeconds() - t0;

        t0 = ProcessSeconds();
        const auto start = std::chrono::steady_clock::now();
        const CRefPtr<WM_Writer> writer(new WM_Writer(threaded, profile, false));
        while (ok && writer->GetState() == WM_Writer::preparing)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (size_t i = 0; ok && i < pictures.size(); ++i) {
            // Faster than real time, but never into the skip.
            while (writer->GetWaiting() >= WM_Writer::kKeepNewest)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            ok = writer->Push({pictures[i], LONGLONG(i) * kMediaUnitsPerSecond / kFps, 0, kWidth,
                               kHeight, kWidth * 3})
                 == 0;
        }
        ok = ok && writer->TakeFrameTimes().size() == pictures.size();
        writerSeconds += ProcessSeconds() - t0;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!ok) {
            state.SkipWithError("the writer failed");
            return;
        }
    }
    const double video = double(kEncodeSeconds) * double(state.iterations());
    SetCoreCounters(state, "writer", "media", writerSeconds, directSeconds, video);
}
BENCHMARK(BM_EncodeThroughWriter)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_RandomFrameOfAnHour(benchmark::State& state)
{
    const QString path = HourFile();
    MediaReader reader;
    BareLoop loop;
    if (path.isEmpty() || reader.Open(path) != MediaStatus::ok || !loop.Open(path)) {
        state.SkipWithError("no hour-long file");
        return;
    }
    const int video = reader.GetVideoStream();
    for (const MediaStreamInfo& info : reader.GetStreams())
        reader.SetStreamSelected(info.number, info.number == video);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> when(0.0, kHourSeconds - 1);
    // Core time of this thread (the machine's load does not count) and the
    // time on the clock, in ms.
    std::vector<double> ours, bare, oursWall;
    for (auto _ : state) {
        for (int i = 0; i < kRandomTimes; ++i) {
            const double at = when(random);
            const auto wall = std::chrono::steady_clock::now();
            const double t0 = ThreadSeconds();
            MediaSample sample;
            const bool ok = reader.SetRange(LONGLONG(at * kMediaUnitsPerSecond), 0) == MediaStatus::ok
                            && reader.GetNextSample(sample) == MediaStatus::ok && !sample.data.isEmpty();
            const double t1 = ThreadSeconds();
            oursWall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count());
            const bool loopOk = loop.FrameAt(at);
            const double t2 = ThreadSeconds();
            if (!ok || !loopOk) {
                state.SkipWithError("no frame");
                return;
            }
            ours.push_back((t1 - t0) * 1000.0);
            bare.push_back((t2 - t1) * 1000.0);
        }
        state.SetIterationTime(Median(ours) / 1000.0);
    }
    state.counters["median ms"] = Median(ours);
    state.counters["worst ms"] = *std::max_element(ours.begin(), ours.end());
    state.counters["wall median ms"] = Median(oursWall);
    state.counters["loop median ms"] = Median(bare);
    state.counters["loop worst ms"] = *std::max_element(bare.begin(), bare.end());
    state.counters["median/loop"] = Median(bare) > 0 ? Median(ours) / Median(bare) : 0.0;
}
BENCHMARK(BM_RandomFrameOfAnHour)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Ten minutes cut out of the hour without re-encoding, beside the ffmpeg
// command-line stream copy of the same range, as core time.
void BM_CutTenMinutesOfAnHour(benchmark::State& state)
{
    const QString hour = HourFile();
    if (hour.isEmpty()) {
        state.SkipWithError("no one-hour file");
        return;
    }
    QTemporaryDir folder;
    const QString ours = folder.filePath(QStringLiteral("ours.wmv"));
    const std::string theirs = folder.filePath(QStringLiteral("ffmpeg.wmv")).toStdString();
    constexpr LONGLONG kStart = 25 * 60 * kMediaUnitsPerSecond;
    constexpr LONGLONG kLength = 10 * 60 * kMediaUnitsPerSecond;
    double oursSeconds = 0, ffmpegSeconds = 0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        CFileRangeStream stream;
        const CRefPtr<CVideoSegment> segment(new CVideoSegment);
        segment->m_ref_start = kStart;
        segment->m_ref_length = kLength;
        MediaClipCutter cutter;
        if (stream.Open(hour, 0, 0) != 0 || !cutter.ClipCut(stream, ours, *segment)) {
            state.SkipWithError("the cut failed");
            return;
        }
        const double used = ThreadSeconds() - t0;
        oursSeconds += used;
        state.SetIterationTime(used);
        const double theirsSeconds =
            RunForCoreTime({"ffmpeg", "-v", "error", "-y", "-ss", "1500", "-t", "600", "-i",
                            hour.toStdString(), "-map", "0", "-c", "copy", theirs});
        if (theirsSeconds < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        ffmpegSeconds += theirsSeconds;
    }
    const double n = double(state.iterations());
    state.counters["ours s"] = oursSeconds / n;
    state.counters["ffmpeg s"] = ffmpegSeconds / n;
    state.counters["ratio"] = oursSeconds / ffmpegSeconds;
}
BENCHMARK(BM_CutTenMinutesOfAnHour)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunVideoBenchmarks(argc, argv);
}
