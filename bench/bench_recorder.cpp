// Live recording cost: 64 channels at 2000 Hz from a driver whose frames
// arrive in 10 ms passes, drained by the recorder's poll into the chunk
// file. One iteration is one second of signal; its time is the core time
// the polls took (user and system, this thread). Beside it, in the same
// passes, a plain write of the same bytes in the same pieces; the two take
// turns at going first after a pass arrives, so that neither always finds
// the caches cold. The views' messages are handled between passes, as the
// user-interface thread would.
//
// Paced (the default figure): the passes arrive in real time, as from an
// amplifier, so the recorder's syncs of its files, on a thread of its own,
// end long before the next is due. Flat out: the signal arrives as fast as
// the polls take it, a second in a few milliseconds, so every due sync
// waits for the one before: the wall time of both shows how far a disk
// slower than the signal holds the user-interface thread up. The polls'
// core time with that of the process's other threads (the syncs) is what
// the recording costs in all.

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

#include <chrono>
#include <ctime>
#include <thread>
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
    const bool paced = state.range(1) != 0;
    const bool record = state.range(2) != 0;
    QTemporaryDir folder;
    const QString cache = folder.filePath(QStringLiteral("cache"));
    QDir().mkpath(cache);
    BenchApp app(cache);
    auto* driver = new storagetest::FakeDriver(SteadyDrvClock(), kChannels, kRate, 65536, int32);
    app.driver = driver;
    BenchView view;
    Recorder recorder;
    driver->PushFrames(150);
    if (!recorder.StartRecorder(&view) || (record && !CRefPtr<CChunk>(recorder.StartRecord()))) {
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
    // What reading the thread's core time itself adds to each measure.
    double clockSeconds = 0;
    const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double thread0 = ThreadSeconds();
    std::int64_t seconds = 0;
    std::int64_t pass = 0;
    const auto paceStart = std::chrono::steady_clock::now();
    for (auto _ : state) {
        double polls = 0, writes = 0;
        for (int p = 0; p < kPasses; ++p, ++pass) {
            if (paced)
                std::this_thread::sleep_until(paceStart + pass * std::chrono::milliseconds(1000 * kPassFrames / int(kRate)));
            driver->PushFrames(kPassFrames);
            const auto poll = [&] {
                const double w0 = WallSeconds();
                const double t0 = ThreadSeconds();
                recorder.Poll();
                const double t1 = ThreadSeconds();
                recorderWall += WallSeconds() - w0;
                polls += t1 - t0;
            };
            const auto write = [&] {
                const double w0 = WallSeconds();
                const double t0 = ThreadSeconds();
                plain.Write(bytes.constData(), bytes.size());
                const double t1 = ThreadSeconds();
                plainWall += WallSeconds() - w0;
                writes += t1 - t0;
            };
            if (pass % 2 == 0) {
                poll();
                write();
            } else {
                write();
                poll();
            }
            // The views' messages, as the user-interface thread takes them.
            QCoreApplication::sendPostedEvents();
            const double c0 = ThreadSeconds();
            clockSeconds += ThreadSeconds() - c0;
        }
        state.SetIterationTime(polls);
        recorderSeconds += polls;
        plainSeconds += writes;
        // A minute of signal per file keeps the folder small.
        if (++seconds % 60 == 0 && record) {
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
    state.counters["rec/plain net"] =
        plainSeconds > clockSeconds ? (recorderSeconds - clockSeconds) / (plainSeconds - clockSeconds) : 0.0;
    state.counters["us clock"] = 1e6 * clockSeconds / double(pass);
    state.counters["core % rec all"] = 100.0 * (recorderSeconds + others) / signal;
    state.counters["wall ms/s rec"] = 1000.0 * recorderWall / signal;
    state.counters["wall ms/s plain"] = 1000.0 * plainWall / signal;
    state.counters["MB/s signal"] = double(passBytes) * kPasses / 1e6;
}
// Paced: 30 s of signal take 30 s. Flat out: 600 s of signal. Without a
// record the poll only tells the views: what monitoring costs alone.
BENCHMARK(BM_RecordLive)
    ->ArgNames({"int32", "paced", "record"})
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
    ->Args({0, 1, 0})
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordLive)
    ->ArgNames({"int32", "paced", "record"})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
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
