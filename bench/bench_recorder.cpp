// Live recording cost: 64 channels at 2000 Hz from a driver whose frames
// arrive in 10 ms passes, drained by the recorder's poll into the chunk
// file. One iteration is one second of signal; its time is the core time
// the polls took (user and system, this thread). Beside it, in the same
// iterations, a plain write of the same bytes in the same pieces. The
// recorder makes its files durable a few times a second on a thread of its
// own; the wall time of both shows what those syncs still hold the
// user-interface thread up, and the polls' core time with that of the
// process's other threads (the syncs) what the recording costs in all.

#include "acquisition/CVmDrv.h"
#include "acquisition/DrvClock.h"
#include "core/messages/AppMessage.h"
#include "model/AppServices.h"
#include "platform/CFile.h"
#include "storage/CSyncFile.h"
#include "storage/Recorder.h"
#include "storage/RecorderView.h"
#include "tests/storage/StorageTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

namespace {

constexpr int kChannels = 64;
constexpr double kRate = 2000.0;
constexpr int kPassFrames = 20;             // one 10 ms pass of the driver
constexpr int kPasses = int(kRate) / kPassFrames; // per second of signal

double WallSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double CpuSeconds(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double ThreadSeconds()
{
    return CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

class BenchApp final : public AppServices
{
public:
    explicit BenchApp(QString cache) : m_cache(std::move(cache)) { SetAppServices(this); }
    ~BenchApp() override { SetAppServices(nullptr); }
    CPoint GetElectrodePlace(const QString&) const override { return {}; }
    bool IsMasterMode() const override { return false; }
    void UpdateAllDocViews(QObject*, int) override {}
    CVmDrv* GetDriver() const override { return driver; }
    bool IsDeviceReady() const override { return true; }
    QString GetRecCachePath() const override { return m_cache; }
    bool CheckFreeDiskSpace(const QString&) const override { return true; }

    CVmDrv* driver = nullptr;

private:
    QString m_cache;
};

class BenchView final : public RecorderView
{
public:
    QObject* GetViewWindow() override { return &m_window; }

private:
    QObject m_window;
};

void BM_RecordLive(benchmark::State& state)
{
    const bool int32 = state.range(0) != 0;
    QTemporaryDir folder;
    const QString cache = folder.filePath(QStringLiteral("cache"));
    QDir().mkpath(cache);
    BenchApp app(cache);
    auto* driver = new storagetest::FakeDriver(SteadyDrvClock(), kChannels, kRate, 65536, int32);
    app.driver = driver;
    BenchView view;
    Recorder recorder;
    driver->PushFrames(150);
    if (!recorder.StartRecorder(&view) || !CRefPtr<CChunk>(recorder.StartRecord())) {
        state.SkipWithError("the recorder did not start");
        driver->Release();
        return;
    }

    // The baseline writes the bytes of each pass with one write.
    const qint64 passBytes = qint64(kPassFrames) * kChannels * (int32 ? 4 : 2);
    const QByteArray bytes(passBytes, '\x11');
    CFile plain;
    plain.Open(folder.filePath(QStringLiteral("plain.bin")),
               CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite);

    double recorderSeconds = 0, plainSeconds = 0, recorderWall = 0, plainWall = 0;
    const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double thread0 = ThreadSeconds();
    std::int64_t seconds = 0;
    for (auto _ : state) {
        double polls = 0, writes = 0;
        for (int p = 0; p < kPasses; ++p) {
            driver->PushFrames(kPassFrames);
            const double w0 = WallSeconds();
            const double t0 = ThreadSeconds();
            recorder.Poll();
            const double t1 = ThreadSeconds();
            const double w1 = WallSeconds();
            plain.Write(bytes.constData(), bytes.size());
            const double t2 = ThreadSeconds();
            const double w2 = WallSeconds();
            polls += t1 - t0;
            writes += t2 - t1;
            recorderWall += w1 - w0;
            plainWall += w2 - w1;
        }
        state.SetIterationTime(polls);
        recorderSeconds += polls;
        plainSeconds += writes;
        // The views' messages are handled elsewhere; drop them here.
        QCoreApplication::removePostedEvents(view.GetViewWindow());
        // A minute of signal per file keeps the folder small.
        if (++seconds % 60 == 0) {
            const QString old = recorder.GetChunkFilePath();
            recorder.StopRecord();
            QFile::remove(old);
            QFile::remove(CSyncFile::PathForChunk(old));
            CRefPtr<CChunk> next(recorder.StartRecord());
            plain.SetLength(0);
            plain.SeekToBegin();
        }
    }
    recorder.StopRecord();
    const double others = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0 - (ThreadSeconds() - thread0);
    recorder.StopRecorder(&view);
    driver->Release();

    const double signal = double(seconds);
    state.counters["core % rec"] = 100.0 * recorderSeconds / signal;
    state.counters["core % plain"] = 100.0 * plainSeconds / signal;
    state.counters["rec/plain"] = plainSeconds > 0 ? recorderSeconds / plainSeconds : 0.0;
    state.counters["core % rec all"] = 100.0 * (recorderSeconds + others) / signal;
    state.counters["wall ms/s rec"] = 1000.0 * recorderWall / signal;
    state.counters["wall ms/s plain"] = 1000.0 * plainWall / signal;
    state.counters["MB/s signal"] = double(passBytes) * kPasses / 1e6;
}
BENCHMARK(BM_RecordLive)
    ->ArgName("int32")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(600)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
