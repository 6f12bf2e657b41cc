// Network camera cost: 704x576 JPEG pictures at 25 a second from the
// simulated camera over loopback through the picture receiver into its
// ring (read back as the capture window reads it), as core time of the
// receiver thread per second of video, beside libjpeg-turbo's own decode
// loop on the same pictures in the same run. The ring's first 64 pictures
// touch fresh memory (64 x 1.2 MB); their cost is given apart ("fill ms"),
// and the figures per second are of the pictures after them.

#include "bench/BenchProcess.h"
#include "capture/AxisCamera.h"
#include "simulators/SimNetCamera.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <thread>

#include <jpeglib.h>

namespace {

constexpr int kWidth = 704;
constexpr int kHeight = 576;
constexpr int kFps = 25;
constexpr int kSeconds = 12;

// Core seconds of this process's threads named \a name so far.
double NamedThreadSeconds(const QByteArray& name)
{
    // The scheduler's own count of the thread's time on a processor, in
    // nanoseconds: the clock ticks of the task's stat are too coarse for
    // a thread that runs a few percent of a core.
    double seconds = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        QFile stat(QStringLiteral("/proc/self/task/%1/schedstat").arg(task));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name || !stat.open(QIODevice::ReadOnly))
            continue;
        seconds += stat.readAll().split(' ').value(0).toDouble() * 1e-9;
    }
    return seconds;
}

double DecodeLoop(const std::vector<QByteArray>& pictures)
{
    QByteArray frame(qsizetype(kWidth) * kHeight * 3, '\0');
    const double t0 = ThreadSeconds();
    for (const QByteArray& jpeg : pictures) {
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()), jpeg.size());
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_EXT_BGR;
        info.dct_method = JDCT_IFAST;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(frame.data()) + size_t(info.output_scanline) * kWidth * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(frame.data());
    }
    return ThreadSeconds() - t0;
}

void BM_NetCamera704x576(benchmark::State& state)
{
    std::vector<QByteArray> pictures;
    for (int n = 0; n < kFps * kSeconds; ++n)
        pictures.push_back(SimNetCamera::MakePicture(n, kWidth, kHeight, 0, n % kFps == 0));
    double oursSeconds = 0, loopSeconds = 0, fillSeconds = 0;
    qint64 frames = 0;
    for (auto _ : state) {
        SimNetCamera::Options options;
        options.width = kWidth;
        options.height = kHeight;
        options.fps = kFps;
        options.pictures = pictures;
        options.totalPictures = qint64(pictures.size());
        SimNetCamera server(options);
        if (!server.IsListening()) {
            state.SkipWithError("the camera does not listen");
            return;
        }
        AxisCamera camera;
        camera.Start(nullptr, server.Address(), {}, {}, "0", "10", "704x576", false);
        COleDateTime stamp;
        qint64 taken = 0;
        double spent = 0, filled = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds + 5);
        while (taken < qint64(pictures.size()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (!camera.Get(stamp).isNull())
                ++taken;
            spent = NamedThreadSeconds("AxisCamera");
            if (filled < 0 && taken >= AxisCamera::kFrames)
                filled = spent;
        }
        camera.Stop();
        if (taken < qint64(pictures.size())) {
            state.SkipWithError("pictures were lost");
            return;
        }
        const std::vector<QByteArray> steady(pictures.begin() + AxisCamera::kFrames, pictures.end());
        const double loop = DecodeLoop(steady);
        state.SetIterationTime(spent - filled);
        oursSeconds += spent - filled;
        fillSeconds += filled;
        loopSeconds += loop;
        frames += taken - AxisCamera::kFrames;
    }
    const double video = double(frames) / kFps;
    SetCoreCounters(state, "ours", "libjpeg", oursSeconds, loopSeconds, video);
    state.counters["fill ms"] = 1000.0 * fillSeconds / double(state.iterations());
}
BENCHMARK(BM_NetCamera704x576)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
