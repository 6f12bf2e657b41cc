// Local camera cost: 640x480 MJPEG packets at 25 frames a second, as a
// webcam sends them, decoded into top-down BGR and stored in the capture
// sink (and read back), as core time per second of video (this thread),
// beside the ffmpeg command-line decoder on the same packets with one
// thread, converting to the same BGR pictures, in the same run (its core
// time from the child's resource usage, start-up included).

#include "bench/BenchProcess.h"
#include "bench/CameraPackets.h"
#include "capture/DsFilter.h"
#include "platform/media/CameraInput.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFps = 25;
constexpr int kSeconds = 20;

void BM_CameraMjpeg640x480(benchmark::State& state)
{
    QTemporaryDir folder;
    const std::vector<QByteArray> packets = MakeMjpegPackets(kWidth, kHeight, kFps, kSeconds * kFps);
    const QString stream = folder.filePath(QStringLiteral("camera.mjpeg"));
    {
        QFile file(stream);
        if (packets.size() != size_t(kSeconds * kFps) || !file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("no test packets");
            return;
        }
        for (const QByteArray& packet : packets)
            file.write(packet);
    }
    double oursSeconds = 0, ffmpegSeconds = 0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        CameraDecoder decoder;
        DsFilter sink(nullptr, 0, false);
        bool ok = decoder.OpenVideo(QStringLiteral("mjpeg"), kWidth, kHeight);
        COleDateTime stamp;
        for (const QByteArray& packet : packets) {
            CameraPicture picture;
            ok = ok && decoder.DecodeVideo(packet.constData(), int(packet.size()), picture);
            if (!ok)
                break;
            sink.ReceiveVideo(std::move(picture.bgr), picture.width, picture.height);
            benchmark::DoNotOptimize(sink.Get(stamp));
        }
        const double spent = ThreadSeconds() - t0;
        const double child = RunForCoreTime({"ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-filter_threads",
                                             "1", "-f", "mjpeg", "-r", "25", "-i", stream.toStdString(), "-pix_fmt",
                                             "bgr24", "-c:v", "rawvideo", "-f", "null", "-"});
        if (!ok || child < 0) {
            state.SkipWithError(ok ? "ffmpeg failed" : "decoding failed");
            return;
        }
        state.SetIterationTime(spent);
        oursSeconds += spent;
        ffmpegSeconds += child;
    }
    const double video = double(kSeconds) * double(state.iterations());
    SetCoreCounters(state, "ours", "ffmpeg", oursSeconds, ffmpegSeconds, video);
}
BENCHMARK(BM_CameraMjpeg640x480)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
