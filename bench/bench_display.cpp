// The EEG display over generated records of 32 traces at 500 and 2000 Hz,
// one hour and 24 hours long (the long ones sparse, with real samples where
// the jumps land): filtered samples per second from a file cache, cold and
// warm, against a plain per-sample filter of the same samples; the first
// paint after a jump to a random place; a full 1920 x 1080 pane at 30 mm/s
// and a 10-pixel strip, against rasterising the same points alone; page
// turns and thumb-drag steps through a day with their repaints; the full
// pane and page turns through a day with 10,000 events against the same
// day without, and the scroll bar's marks rebuilt for them; and the 40 ms
// steps of a live pane, from the recorder's drain to the drawn strip, the
// first one apart.
//
// The records are written once into $VM_BENCH_DATA (default: the temporary
// folder) and kept for later runs.

#include "acquisition/DrvClock.h"
#include "core/drawing/CDibDC.h"
#include "core/drawing/SmoothLines.h"
#include "core/signal/CBiquadCascade.h"
#include "display/CDrawPool.h"
#include "display/CEegDisplay.h"
#include "display/EegStripSources.h"
#include "display/LabelValues.h"
#include "display/LiveStep.h"
#include "display/Navigation.h"
#include "display/SelectionText.h"
#include "display/ViewServices.h"
#include "model/AppServices.h"
#include "model/CSampleRangeList.h"
#include "storage/CVmDoc.h"
#include "storage/Recorder.h"
#include "storage/RecorderView.h"
#include "tests/display/GeneratedRecord.h"
#include "tests/storage/StorageTestSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <string>

namespace {

constexpr int kTraces = 32;
constexpr int kPaneWidth = 1920;
constexpr int kPaneHeight = 1080;
constexpr int kJumps = 16;
// Seconds of real samples around each jump target of a sparse record.
constexpr int kIslandBefore = 10;
constexpr int kIslandAfter = 40;
const COleDateTime kStart(2024, 3, 5, 8, 0, 0);

class BenchServices final : public ViewServices
{
public:
    BenchServices() { SetViewServices(this); }
    ~BenchServices() override { SetViewServices(nullptr); }
    COLORREF GetViewColor(ViewColor color, int trace) const override
    {
        static const COLORREF table[] = {RGB(255, 255, 255), RGB(255, 255, 215), RGB(192, 192, 192),
                                         RGB(128, 0, 0),     RGB(255, 255, 128), RGB(192, 192, 192),
                                         RGB(224, 224, 224), RGB(64, 0, 64)};
        return color == ViewColor::Trace1 ? (trace % 2 ? RGB(0, 64, 128) : RGB(0, 0, 0))
                                          : table[int(color)];
    }
    QFont GetViewFont(ViewFont font) const override
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(font == ViewFont::Banner ? 36 : font == ViewFont::Small ? 9 : 12);
        return f;
    }
    int GetScreenScale() const override { return 100; }
    int GetRestoreCoef() const override { return 2; }
    bool IsAstronomicTime() const override { return true; }
    bool IsScrolling() const override { return false; }
    bool GetDischargeFilters() const override { return true; }
    double GetAnalysisSplit() const override { return 0.6; }
    QString GetMonitorBanner() const override { return {}; }
    void AddCachedSamples(long long) override {}
    CDibDC& GetSharedSurface() override { return m_surface; }
    CDrawPool* GetDrawPool() override { return pool; }

    CDrawPool* pool = nullptr;

private:
    CDibDC m_surface;
};

BenchServices* g_services = nullptr;
// The helpers of the painting thread, or none.
void UseThreads(bool on)
{
    static CDrawPool pool(CDrawPool::DefaultWorkerCount());
    g_services->pool = on ? &pool : nullptr;
}

// EEG-like rows: a second-periodic mix of rhythms per channel plus noise
// of +-13 µV.
class Eeg
{
public:
    explicit Eeg(int rate) : m_rate(rate), m_table(size_t(rate) * kTraces)
    {
        for (int c = 0; c < kTraces; ++c)
            for (int k = 0; k < rate; ++k) {
                const double t = double(k) / rate;
                // Raw units of 0.1 µV: alpha 40 µV, delta 25, beta 12, hum 20.
                m_table[size_t(c * rate + k)] =
                    float(400 * std::sin(2 * M_PI * 10 * t + c) + 250 * std::sin(2 * M_PI * 3 * t + 0.7 * c)
                          + 120 * std::sin(2 * M_PI * 23 * t + 1.3 * c) + 200 * std::sin(2 * M_PI * 50 * t));
            }
    }
    double operator()(int c, std::int64_t k) const
    {
        const std::uint64_t noise = (std::uint64_t(k) * 6364136223846793005ULL + std::uint64_t(c) * 1442695040888963407ULL) >> 56;
        return m_table[size_t(c * m_rate + int(k % m_rate))] + double(noise) - 128.0;
    }

private:
    int m_rate;
    std::vector<float> m_table;
};

struct Record {
    int rate = 0;
    int hours = 0;
    QString path;
    std::int64_t frames = 0;
    std::vector<double> jumps; // seconds from the start
    std::unique_ptr<CVmDoc> doc;
};

QString DataFolder()
{
    QString folder = qEnvironmentVariable("VM_BENCH_DATA");
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/velmora-bench-display");
    QDir().mkpath(folder);
    return folder;
}

// Writes the record once: a whole file for an hour, a sparse one with
// islands of samples around the jump targets for a day.
bool WriteRecord(Record& r)
{
    const QString done = r.path + QStringLiteral(".done");
    if (QFile::exists(done) && QFile(r.path).size() == r.frames * kTraces * 2)
        return true;
    std::fprintf(stderr, "writing %s ...\n", qPrintable(r.path));
    const Eeg eeg(r.rate);
    QFile file(r.path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (r.hours <= 1) {
        if (!generated::WriteFrames(file, 0, r.frames, kTraces, false, eeg))
            return false;
    } else {
        if (!file.resize(r.frames * kTraces * 2))
            return false;
        for (double at : r.jumps) {
            const std::int64_t first = std::max<std::int64_t>(0, std::int64_t((at - kIslandBefore) * r.rate));
            const std::int64_t last = std::min(r.frames, std::int64_t((at + kIslandAfter) * r.rate));
            file.seek(first * kTraces * 2);
            if (!generated::WriteFrames(file, first, last - first, kTraces, false, eeg))
                return false;
        }
    }
    file.close();
    QFile marker(done);
    return marker.open(QIODevice::WriteOnly);
}

Record& GetRecord(int rate, int hours)
{
    static std::map<std::pair<int, int>, Record> records;
    Record& r = records[{rate, hours}];
    if (r.doc)
        return r;
    r.rate = rate;
    r.hours = hours;
    r.frames = std::int64_t(rate) * 3600 * hours;
    r.path = DataFolder() + QStringLiteral("/eeg_%1hz_%2h.chunk").arg(rate).arg(hours);
    std::mt19937 random(unsigned(rate * 31 + hours));
    std::uniform_real_distribution<double> place(kIslandBefore, 3600.0 * hours - kIslandAfter);
    for (int i = 0; i < kJumps; ++i)
        r.jumps.push_back(std::floor(place(random)));
    if (!WriteRecord(r))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(r.path));
    r.doc = std::make_unique<CVmDoc>();
    r.doc->m_Chunks.Add(generated::NewChunk(r.path, 0, int(r.frames), kTraces, rate, kStart, false, 0, 0.1));
    return r;
}

// 32 monopolar traces, notch, 35 Hz low-pass, 0.5 Hz high-pass.
// The montage of the record shown (or of the driver's hookup) and the
// settings every benchmark draws with.
void SetUpSettings(CEegDisplay& display)
{
    display.InitRecordMontages();
    display.m_nPaperSpeed = 30;
    display.m_dSensitivity = 7;
    display.m_dLowPass = 35;
    display.m_dHighPass = 0.5;
    display.m_bNotch50 = 1;
    display.SetPaneSize(kPaneWidth, kPaneHeight);
}

void SetUpDisplay(CEegDisplay& display, Record& r)
{
    display.SetDocument(r.doc.get());
    display.RebuildFileCaches();
    SetUpSettings(display);
}

CEegViewParams Params(CEegDisplay& display)
{
    return *display.GetViewParams();
}

constexpr int kReadSeconds = 60;

// Reads frames first .. first + frames - 1 of the cache, a block at a time.
void ReadSpan(CFileSampleCache& cache, const CEegViewParams& params, std::int64_t first,
              std::int64_t frames, std::vector<float>& out)
{
    for (std::int64_t f = 0; f < frames; f += 2000)
        cache.ReadSamples(params, first + f, 2000, out.data());
    benchmark::DoNotOptimize(out.data());
}

// Filtered samples from a file cache: cold (a new cache each time, its
// blocks read and filtered) or warm (blocks held).
void BM_Cache(benchmark::State& state)
{
    Record& r = GetRecord(int(state.range(0)), int(state.range(1)));
    const bool warm = state.range(2) != 0;
    CEegDisplay display;
    SetUpDisplay(display, r);
    const CEegViewParams params = Params(display);
    std::vector<float> out(size_t(2000) * kTraces);
    const std::int64_t first = std::int64_t(r.jumps[0] * r.rate);
    const std::int64_t frames = std::int64_t(kReadSeconds) * r.rate;
    auto cache = std::make_unique<CFileSampleCache>();
    cache->Attach(r.doc.get(), 0);
    if (warm)
        ReadSpan(*cache, params, first, frames, out);
    for (auto _ : state) {
        if (!warm) {
            cache = std::make_unique<CFileSampleCache>();
            cache->Attach(r.doc.get(), 0);
        }
        ReadSpan(*cache, params, first, frames, out);
    }
    state.counters["samples/s"] =
        benchmark::Counter(double(state.iterations()) * double(frames) * kTraces, benchmark::Counter::kIsRate);
}

// The baseline: the same sections, sample by sample, on samples in memory.
void BM_FilterBaseline(benchmark::State& state)
{
    const int rate = int(state.range(0));
    const std::int64_t frames = std::int64_t(kReadSeconds) * rate;
    const Eeg eeg(rate);
    std::vector<float> in(size_t(frames) * kTraces), out(in.size());
    for (std::int64_t k = 0; k < frames; ++k)
        for (int c = 0; c < kTraces; ++c)
            in[size_t(k * kTraces + c)] = float(eeg(c, k));
    std::vector<std::unique_ptr<CBiquadCascade>> cascades;
    for (int c = 0; c < kTraces; ++c) {
        auto cascade = std::make_unique<CBiquadCascade>(8);
        cascade->AddNotch(rate, 49.8, 0.1);
        cascade->AddNotch(rate, 50.2, 0.1);
        cascade->AddLowPass(rate, 35, 1.3617, 0.6180);
        cascade->AddHighPass(rate, 0.5, 1.3617, 0.6180, 2021);
        cascades.push_back(std::move(cascade));
    }
    for (auto _ : state) {
        for (int c = 0; c < kTraces; ++c)
            for (std::int64_t k = 0; k < frames; ++k)
                out[size_t(k * kTraces + c)] = float(cascades[size_t(c)]->Process(in[size_t(k * kTraces + c)]));
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["samples/s"] =
        benchmark::Counter(double(state.iterations()) * double(frames) * kTraces, benchmark::Counter::kIsRate);
}

void BM_JumpFirstPaint(benchmark::State& state)
{
    UseThreads(true);
    Record& r = GetRecord(int(state.range(0)), int(state.range(1)));
    CEegDisplay display;
    SetUpDisplay(display, r);
    CDibDC dc;
    dc.EnsureSize(kPaneWidth, kPaneHeight);
    size_t jump = 0;
    for (auto _ : state) {
        // A jump: the caches start empty at a new place.
        display.RebuildFileCaches();
        display.m_nScrollX = std::int64_t(r.jumps[jump++ % r.jumps.size()] * display.GetPixelsPerSecond());
        display.DrawTraces(dc, CRect(0, 0, kPaneWidth, kPaneHeight));
        benchmark::DoNotOptimize(dc.GetImage().constBits());
    }
}

void BM_FullPane(benchmark::State& state)
{
    UseThreads(state.range(1) != 0);
    Record& r = GetRecord(int(state.range(0)), 1);
    CEegDisplay display;
    SetUpDisplay(display, r);
    display.m_nScrollX = std::int64_t(r.jumps[0] * display.GetPixelsPerSecond());
    CDibDC dc;
    dc.EnsureSize(kPaneWidth, kPaneHeight);
    display.DrawTraces(dc, CRect(0, 0, kPaneWidth, kPaneHeight));
    for (auto _ : state) {
        display.DrawTraces(dc, CRect(0, 0, kPaneWidth, kPaneHeight));
        benchmark::DoNotOptimize(dc.GetImage().constBits());
    }
}

void BM_Strip10(benchmark::State& state)
{
    UseThreads(true);
    Record& r = GetRecord(int(state.range(0)), 1);
    CEegDisplay display;
    SetUpDisplay(display, r);
    display.m_nScrollX = std::int64_t(r.jumps[0] * display.GetPixelsPerSecond());
    CDibDC dc;
    dc.EnsureSize(kPaneWidth + 4, kPaneHeight);
    dc.SetViewportOrg(2, 0);
    display.DrawTraces(dc, CRect(0, 0, kPaneWidth, kPaneHeight));
    // As the pane paints a strip: two spare columns on each side.
    const CRect strip(900 - 2, 0, 910 + 2, kPaneHeight);
    for (auto _ : state) {
        display.DrawTraces(dc, strip);
        benchmark::DoNotOptimize(dc.GetImage().constBits());
    }
}

// The EEG strip of a video clip's frame, 640 x 300, beside the pane's own
// drawing of a 640 x 300 pane at the same pixels per second, both on the
// painting thread alone.
constexpr int kStripWidth = 640;
constexpr int kStripHeight = 300;

void BM_EegStrip(benchmark::State& state)
{
    UseThreads(false);
    Record& r = GetRecord(int(state.range(0)), 1);
    CEegDisplay display;
    SetUpDisplay(display, r);
    const CEegViewParams params = Params(display);
    EegStripSources sources(r.doc.get());
    const COleDateTime time = kStart + COleDateTimeSpan((r.jumps[0] + 3.2) / 86400.0);
    CDibDC dc;
    dc.CreateSurface(kStripWidth, kStripHeight);
    const CRect rect(0, 0, kStripWidth, kStripHeight);
    CEegDisplay::DrawEegVideo(dc, rect, time, params, kStripWidth / 2, sources);
    for (auto _ : state) {
        dc.FillAlpha(0, 0, kStripWidth, kStripHeight, RGB(255, 255, 255), 255);
        CEegDisplay::DrawEegVideo(dc, rect, time, params, kStripWidth / 2, sources);
        benchmark::DoNotOptimize(dc.GetImage().constBits());
    }
}

void BM_StripPane(benchmark::State& state)
{
    UseThreads(false);
    Record& r = GetRecord(int(state.range(0)), 1);
    CEegDisplay display;
    SetUpDisplay(display, r);
    display.SetPaneSize(kStripWidth, kStripHeight);
    display.m_nScrollX = std::int64_t(r.jumps[0] * display.GetPixelsPerSecond());
    CDibDC dc;
    dc.EnsureSize(kStripWidth, kStripHeight);
    const CRect rect(0, 0, kStripWidth, kStripHeight);
    display.DrawTraces(dc, rect);
    for (auto _ : state) {
        display.DrawTraces(dc, rect);
        benchmark::DoNotOptimize(dc.GetImage().constBits());
    }
}

// Live: the tests' driver of pushed frames, 32 channels of EEG-like rows
// in raw units of 0.1 µV, and the application that hands it to the
// recorder.
storagetest::FakeDriver* NewLiveDriver(double rate)
{
    auto* driver = new storagetest::FakeDriver(SteadyDrvClock(), kTraces, rate);
    CHookup& hookup = *driver->GetHookup();
    for (int c = 0; c < kTraces; ++c) {
        hookup.GetAt(c)->m_dGain = 0.1;
        hookup.GetAt(c)->m_dOffset = 0;
    }
    return driver;
}

// Pushes the driver's next \a count frames of \a eeg.
void PushEeg(storagetest::FakeDriver& driver, const Eeg& eeg, int count, std::vector<float>& values)
{
    values.resize(size_t(count) * kTraces);
    const std::int64_t first = driver.Pushed();
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < kTraces; ++c)
            values[size_t(i) * kTraces + size_t(c)] = float(eeg(c, first + i));
    driver.PushValues(values);
}

class LiveApp final : public AppServices
{
public:
    LiveApp() { SetAppServices(this); }
    ~LiveApp() override { SetAppServices(nullptr); }
    CPoint GetElectrodePlace(const QString&) const override { return {}; }
    bool IsMasterMode() const override { return false; }
    void UpdateAllDocViews(QObject*, int) override {}
    CVmDrv* GetDriver() const override { return driver; }
    bool IsDeviceReady() const override { return true; }

    CVmDrv* driver = nullptr;
};

class LiveView final : public RecorderView
{
public:
    QObject* GetViewWindow() override { return &m_window; }

private:
    QObject m_window;
};

double ThreadSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// One step of a live pane every 40 ms: the driver's frames drained by the
// recorder, the pane's step, the newest strip read through the live cache
// and drawn into the shared surface, on the painting thread alone. Its
// time is that thread's core time; the baseline rasterises the strip's
// points alone. The first step, which builds the cache, is reported apart
// ("first ms"); the iterations are the steps after it.
void BM_LiveStep(benchmark::State& state)
{
    UseThreads(false);
    const double rate = double(state.range(0));
    const int stepFrames = int(std::lround(rate * 0.04));
    LiveApp app;
    storagetest::FakeDriver* driver = NewLiveDriver(rate);
    app.driver = driver;
    LiveView view;
    Recorder recorder;
    const Eeg eeg{int(rate)};
    std::vector<float> values;
    PushEeg(*driver, eeg, int(Recorder::kStartFrames), values);
    if (!recorder.StartRecorder(&view)) {
        state.SkipWithError("the recorder did not start");
        driver->Release();
        return;
    }
    CEegDisplay display;
    SetUpSettings(display);
    display.m_pRecorder = &recorder;
    display.GetLiveCache().Attach(&recorder);
    display.m_nStartFrame = recorder.GetFramePosition();
    display.m_dDrawnFrame = double(display.m_nStartFrame);
    display.m_bRecording = 1;
    CDibDC dc;
    dc.EnsureSize(kPaneWidth + 4, kPaneHeight);
    dc.SetViewportOrg(2, 0);
    const LiveStep::Geometry geometry{display.GetPixelsPerSecond(), rate, kPaneWidth, false, 2};

    // The baseline: a point at each half pixel of the same strip, each
    // trace's rasterised alone.
    std::vector<float> points;
    // One step; returns its core time and the strip it drew.
    const auto liveStep = [&](LiveStepResult& step) {
        PushEeg(*driver, eeg, stepFrames, values);
        const double t0 = ThreadSeconds();
        recorder.Poll();
        step = LiveStep::Advance(geometry, recorder.GetFramePosition(), display.m_dDrawnFrame,
                                 display.m_nWriteX);
        if (step.wrapped)
            display.DrawTraces(dc, CRect(step.wrapLeft - 2, 0, kPaneWidth + 2, kPaneHeight));
        if (step.pixels)
            display.DrawTraces(dc, CRect(std::max(step.left, 0) - 2, 0,
                                         std::min(step.right, kPaneWidth) + 2, kPaneHeight));
        const double seconds = ThreadSeconds() - t0;
        QCoreApplication::removePostedEvents(view.GetViewWindow());
        return seconds;
    };
    LiveStepResult step;
    state.counters["first ms"] = liveStep(step) * 1000.0;
    double core = 0, plain = 0;
    for (auto _ : state) {
        const double seconds = liveStep(step);
        const double t1 = ThreadSeconds();
        const int width = std::min(step.right, kPaneWidth) - std::max(step.left, 0) + 4;
        points.resize(size_t(std::max(width, 1) * 2));
        for (int t = 0; t < kTraces; ++t) {
            for (size_t j = 0; j < points.size(); ++j)
                points[j] = float((t + 0.5) * kPaneHeight / kTraces + 20 * std::sin(double(j) + t));
            dc.DrawSamplesAA(points.data(), int(points.size()), 900.0, 0.5, RGB(0, 0, 0));
        }
        const double t2 = ThreadSeconds();
        benchmark::DoNotOptimize(dc.GetImage().constBits());
        state.SetIterationTime(seconds);
        core += seconds;
        plain += t2 - t1;
    }
    display.m_pRecorder = nullptr;
    recorder.StopRecorder(&view);
    driver->Release();
    state.counters["step/plain"] = plain > 0 ? core / plain : 0.0;
}

// Moving through a day-long record as a reviewer does, each step with the
// repaint it causes: PageDown turns a whole pane, so all of it repaints;
// a thumb dragged along the scroll bar's track (4 px a 50 ms tick over a
// 1920 px bar) jumps minutes at a time. The file caches stay from step to
// step as in the view. Wall time per step, its mean and its worst.
void BM_Navigate(benchmark::State& state)
{
    UseThreads(true);
    Record& r = GetRecord(int(state.range(0)), 24);
    const bool drag = state.range(1) != 0;
    CEegDisplay display;
    SetUpDisplay(display, r);
    const double pps = display.GetPixelsPerSecond();
    const std::int64_t total = std::int64_t(double(r.frames) / r.rate * pps);
    // The bar's units a thumb step moves: 4 px of a track of 1920 - 2 arrows.
    constexpr std::int64_t kBarRange = 32000;
    const std::int64_t dragUnits = 4 * kBarRange / (kPaneWidth - 2 * 17);
    CDibDC dc;
    dc.EnsureSize(kPaneWidth + 4, kPaneHeight);
    dc.SetViewportOrg(2, 0);
    std::int64_t x = std::int64_t(r.jumps[0] * pps);
    std::int64_t position = x * kBarRange / total;
    display.m_nScrollX = x;
    display.DrawTraces(dc, CRect(0, 0, kPaneWidth, kPaneHeight));
    double worst = 0;
    for (auto _ : state) {
        if (drag) {
            position = (position + dragUnits) % kBarRange;
            x = std::int64_t(double(position) / kBarRange * double(total));
        } else {
            x = (x + kPaneWidth) % total;
        }
        const auto t0 = std::chrono::steady_clock::now();
        display.m_nScrollX = x;
        display.DrawTraces(dc, CRect(0, 0, kPaneWidth, kPaneHeight));
        benchmark::DoNotOptimize(dc.GetImage().constBits());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst ms"] = worst * 1000.0;
}

constexpr int kEvents = 10000;

// The day at 500 Hz as a second record over the same samples, with
// kEvents labelled events spread evenly over it (every 8.64 s), a comment
// on every tenth.
CVmDoc& EventRecord()
{
    static std::unique_ptr<CVmDoc> doc;
    if (doc)
        return *doc;
    Record& r = GetRecord(500, 24);
    doc = std::make_unique<CVmDoc>();
    doc->m_Chunks.Add(generated::NewChunk(r.path, 0, int(r.frames), kTraces, r.rate, kStart, false, 0, 0.1));
    const double step = 24.0 * 3600.0 / kEvents;
    for (int i = 0; i < kEvents; ++i) {
        auto* e = new CVmEvent;
        e->m_time = kStart + COleDateTimeSpan((i + 0.5) * step / 86400.0);
        e->m_strLabel = QStringLiteral("Event %1").arg(i + 1);
        if (i % 10 == 0)
            e->m_strComment = QStringLiteral("comment");
        doc->m_Events.InsertSorted(e);
    }
    return *doc;
}

// The full pane (range 1: 0) or a page turn with its repaint (1) through
// the day at 500 Hz, without events (range 0: 0) or with kEvents (1).
void BM_EventPane(benchmark::State& state)
{
    UseThreads(true);
    Record& r = GetRecord(500, 24);
    const bool events = state.range(0) != 0;
    const bool turn = state.range(1) != 0;
    CEegDisplay display;
    display.SetDocument(events ? &EventRecord() : r.doc.get());
    display.RebuildFileCaches();
    SetUpSettings(display);
    display.SortEvents();
    const std::int64_t total = display.GetTotalWidth();
    CDibDC dc;
    dc.EnsureSize(kPaneWidth + 4, kPaneHeight);
    dc.SetViewportOrg(2, 0);
    std::int64_t x = std::int64_t(r.jumps[0] * display.GetPixelsPerSecond());
    display.m_nScrollX = x;
    display.DrawTraces(dc, CRect(0, 0, kPaneWidth, kPaneHeight));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (turn) {
            x = (x + kPaneWidth) % total;
            display.m_nScrollX = x;
        }
        display.DrawTraces(dc, CRect(0, 0, kPaneWidth, kPaneHeight));
        benchmark::DoNotOptimize(dc.GetImage().constBits());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}

// The scroll bar's marks for kEvents events: each event's place on the
// bar, as the view rebuilds them after a change of the events.
void BM_EventMarks(benchmark::State& state)
{
    CEegDisplay display;
    CVmDoc& doc = EventRecord();
    display.SetDocument(&doc);
    display.RebuildFileCaches();
    SetUpSettings(display);
    std::vector<std::pair<int, CVmEvent*>> marks;
    for (auto _ : state) {
        marks.clear();
        const std::int64_t total = display.GetTotalWidth();
        for (qsizetype i = 0; i < doc.m_Events.GetSize(); ++i) {
            CVmEvent* e = doc.m_Events[i];
            bool inGap = false;
            const std::int64_t x = display.TimeToPixel(e->m_time, &inGap);
            if (!inGap)
                marks.emplace_back(Navigation::BarPosition(x, total), e);
        }
        benchmark::DoNotOptimize(marks.data());
    }
}

// The baseline of the pane: the same number of points rasterised alone.
void BM_PaneBaseline(benchmark::State& state)
{
    const int rate = int(state.range(0));
    const int points = int(std::lround(kPaneWidth / 100.0 * rate)) * 2; // factor 2 at 30 mm/s
    const double step = double(kPaneWidth) / points;
    std::vector<std::vector<float>> rows(kTraces, std::vector<float>(size_t(points)));
    const Eeg eeg(rate);
    for (int t = 0; t < kTraces; ++t)
        for (int j = 0; j < points; ++j)
            rows[size_t(t)][size_t(j)] = float((t + 0.5) * kPaneHeight / kTraces + eeg(t, j / 2) * 0.1 * 0.476);
    CDibDC dc;
    dc.EnsureSize(kPaneWidth, kPaneHeight);
    std::vector<float> scratch(static_cast<size_t>(points));
    for (auto _ : state) {
        dc.FillAlpha(0, 0, kPaneWidth, kPaneHeight, RGB(255, 255, 255), 255);
        for (int t = 0; t < kTraces; ++t) {
            std::copy(rows[size_t(t)].begin(), rows[size_t(t)].end(), scratch.begin());
            dc.DrawSamplesAA(scratch.data(), points, 0.0, step, RGB(0, 0, 0));
        }
        benchmark::DoNotOptimize(dc.GetImage().constBits());
    }
}

// The console table, then the figures side by side with their baselines.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            m_ms[run.benchmark_name()] =
                run.GetAdjustedRealTime() * 1000.0 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto it = run.counters.find("samples/s");
            if (it != run.counters.end())
                m_rate[run.benchmark_name()] = it->second.value;
            const auto worst = run.counters.find("worst ms");
            if (worst != run.counters.end())
                m_worst[run.benchmark_name()] = worst->second.value;
            const auto first = run.counters.find("first ms");
            if (first != run.counters.end())
                m_first[run.benchmark_name()] = first->second.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n32 traces, 4 sections each (50 Hz notch x2, 35 Hz low-pass, 0.5 Hz high-pass),"
                    " 30 mm/s, 1920 x 1080 pane:\n");
        for (int rate : {500, 2000}) {
            const double baseline = Rate(Name("BM_FilterBaseline", rate));
            for (int hours : {1, 24}) {
                const double cold = Rate(Name("BM_Cache", rate, hours, 0));
                std::printf("  %4d Hz %2d h  cache cold %7.1f M samples/s (%.1f x plain filter), warm %7.1f M/s,"
                            " first paint after a jump %6.2f ms\n",
                            rate, hours, cold / 1e6, baseline > 0 ? cold / baseline : 0.0,
                            Rate(Name("BM_Cache", rate, hours, 1)) / 1e6,
                            Ms(Name("BM_JumpFirstPaint", rate, hours)));
            }
            std::printf("  %4d Hz       plain filter %6.1f M samples/s; full pane %6.2f ms (%d helper threads),"
                        " %.2f ms alone (its points rasterised alone %.2f ms); 10 px strip %.3f ms\n",
                        rate, baseline / 1e6, Ms(Name("BM_FullPane", rate, 1)), CDrawPool::DefaultWorkerCount(),
                        Ms(Name("BM_FullPane", rate, 0)), Ms(Name("BM_PaneBaseline", rate)),
                        Ms(Name("BM_Strip10", rate)));
            std::printf("  %4d Hz 24 h  PageDown step with its repaint %6.2f ms mean, %6.2f ms worst; thumb drag step"
                        " %6.2f ms mean, %6.2f ms worst (full pane %6.2f ms)\n",
                        rate, Ms(Name("BM_Navigate", rate, 0)), Worst(Name("BM_Navigate", rate, 0)),
                        Ms(Name("BM_Navigate", rate, 1)), Worst(Name("BM_Navigate", rate, 1)),
                        Ms(Name("BM_FullPane", rate, 1)));
        }
        const double plain = Ms("BM_EventPane/0/0"), marked = Ms("BM_EventPane/1/0");
        const double plainTurn = Ms("BM_EventPane/0/1"), markedTurn = Ms("BM_EventPane/1/1");
        std::printf("   500 Hz 24 h  with %d events: full pane %6.2f ms against %6.2f ms without (%.2f x);"
                    " page turn with its repaint %6.2f ms against %6.2f ms (%.2f x); their scroll-bar marks"
                    " rebuilt in %.3f ms\n",
                    kEvents, marked, plain, plain > 0 ? marked / plain : 0.0, markedTurn, plainTurn,
                    plainTurn > 0 ? markedTurn / plainTurn : 0.0, Ms("BM_EventMarks"));
        const double read = Ms(Name("BM_SelectionRead", 500)), values = Ms(Name("BM_SelectionValues", 500));
        std::printf("  hover measurement per mouse move over 32 traces at 500 Hz: %.3f ms;"
                    " values of a 1-hour selection at 500 Hz %.0f ms against reading and filtering it %.0f ms"
                    " (%.2f x)\n",
                    Ms(Name("BM_HoverMeasure", 500)), values, read, read > 0 ? values / read : 0.0);
        const double strip = Ms(Name("BM_EegStrip", 500)), stripPane = Ms(Name("BM_StripPane", 500));
        std::printf("  video frame's EEG strip %dx%d at 500 Hz: %.3f ms against the pane's drawing of the same"
                    " rectangle %.3f ms (%.2f x)\n",
                    kStripWidth, kStripHeight, strip, stripPane, stripPane > 0 ? strip / stripPane : 0.0);
        std::printf("  live step every 40 ms (recorder drain, strip through the live cache, painting thread"
                    " alone): the first %.3f ms, the others %.3f ms at 200 Hz; the first %.3f ms, the others"
                    " %.3f ms at 2000 Hz\n",
                    First(Name("BM_LiveStep", 200)), Ms(Name("BM_LiveStep", 200)),
                    First(Name("BM_LiveStep", 2000)), Ms(Name("BM_LiveStep", 2000)));
    }

private:
    // "name/a", "name/a/b" or "name/a/b/c", as the library names a run.
    static std::string Name(const char* name, int a, int b = -1, int c = -1)
    {
        char text[128];
        if (b < 0)
            std::snprintf(text, sizeof text, "%s/%d", name, a);
        else if (c < 0)
            std::snprintf(text, sizeof text, "%s/%d/%d", name, a, b);
        else
            std::snprintf(text, sizeof text, "%s/%d/%d/%d", name, a, b, c);
        return text;
    }
    double Ms(const std::string& name) const { return Find(m_ms, name); }
    double Rate(const std::string& name) const { return Find(m_rate, name); }
    double Worst(const std::string& name) const { return Find(m_worst, name); }
    double First(const std::string& name) const { return Find(m_first, name); }
    // The run named \a name, with or without the options the library adds.
    static double Find(const std::map<std::string, double>& values, const std::string& name)
    {
        for (const auto& [key, value] : values)
            if (key.rfind(name, 0) == 0 && (key.size() == name.size() || key[name.size()] == '/'))
                return value;
        return 0;
    }
    std::map<std::string, double> m_ms;
    std::map<std::string, double> m_rate;
    std::map<std::string, double> m_worst;
    std::map<std::string, double> m_first;
};


// Copying a selection of the 1-hour 500 Hz record to a text file, as Copy
// to file streams it, beside a plain write of as many bytes of the same
// text. The process's peak memory is measured from a reset of the
// high-water mark, so each run shows its own.
void ResetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double PeakMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void BM_CopySelectionText(benchmark::State& state)
{
    Record& r = GetRecord(500, 1);
    CEegDisplay display;
    SetUpDisplay(display, r);
    CSampleRangeList selection;
    selection.Add(0, std::int64_t(display.GetPixelsPerSecond() * double(state.range(0))));
    const QString path = DataFolder() + QStringLiteral("/selection.txt");
    std::int64_t bytes = 0;
    double peak = 0;
    for (auto _ : state) {
        display.FreeFileCaches();
        display.RebuildFileCaches();
        ResetPeakMemory();
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        SelectionText::Write(display, SelectionText::Blocks(display, selection), false,
                             [&](const QByteArray& piece, std::int64_t) {
                                 bytes += piece.size();
                                 return file.write(piece) == piece.size();
                             });
        file.close();
        peak = PeakMemoryMb();
    }
    state.SetBytesProcessed(bytes);
    state.counters["peak_MB"] = peak;
    state.counters["text_MB"] = double(bytes) / state.iterations() / 1048576.0;
    QFile::remove(path);
}

void BM_PlainTextWrite(benchmark::State& state)
{
    // The text of two seconds of the record, written over and over.
    Record& r = GetRecord(500, 1);
    CEegDisplay display;
    SetUpDisplay(display, r);
    CSampleRangeList selection;
    selection.Add(0, std::int64_t(display.GetPixelsPerSecond() * 2));
    const QByteArray text = SelectionText::ToText(display, selection);
    const std::int64_t total = std::int64_t(text.size()) * 1800 * state.range(0) / 3600;
    const QString path = DataFolder() + QStringLiteral("/plain.txt");
    std::int64_t bytes = 0;
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (std::int64_t done = 0; done < total; done += text.size())
            bytes += file.write(text);
        file.close();
    }
    state.SetBytesProcessed(bytes);
    QFile::remove(path);
}

// The hover measurement on a mouse move over 32 traces (hit test, wave and
// its text), warm caches, the mouse walking across the pane and its rows.
void BM_HoverMeasure(benchmark::State& state)
{
    Record& r = GetRecord(int(state.range(0)), 1);
    CEegDisplay display;
    SetUpDisplay(display, r);
    display.m_nScrollX = std::int64_t(r.jumps[0] * display.GetPixelsPerSecond());
    CDibDC dc;
    dc.EnsureSize(kPaneWidth, kPaneHeight);
    display.DrawTraces(dc, CRect(0, 0, kPaneWidth, kPaneHeight));
    const CRect area = display.GetTraceArea();
    int move = 0, hits = 0;
    for (auto _ : state) {
        const int x = 60 + (move * 37) % (kPaneWidth - 120);
        const int row = move % kTraces;
        const int y = area.top + area.Height() * row / kTraces + area.Height() / kTraces / 2 + (move % 7) - 3;
        ++move;
        if (display.MeasureWaveAt(x, y, 3))
            ++hits;
        benchmark::DoNotOptimize(display.GetMeasureText());
    }
    state.counters["hit %"] = 100.0 * hits / std::max(move, 1);
}

// The label values of a whole hour's selection, piece by piece as the idle
// passes take them, beside reading and filtering the same frames in the
// same pieces through a streaming cache.
void BM_SelectionValues(benchmark::State& state)
{
    Record& r = GetRecord(int(state.range(0)), 1);
    CEegDisplay display;
    SetUpDisplay(display, r);
    CSampleRangeList selection;
    selection.Add(0, display.GetTotalWidth());
    CLabelValues values;
    for (auto _ : state) {
        values.Start(display, selection, CLabelValues::kPeakToPeak);
        while (!values.Step(display)) {
        }
        benchmark::DoNotOptimize(values.GetTexts().data());
    }
    state.counters["samples/s"] =
        benchmark::Counter(double(state.iterations()) * double(r.frames) * kTraces, benchmark::Counter::kIsRate);
}

void BM_SelectionRead(benchmark::State& state)
{
    Record& r = GetRecord(int(state.range(0)), 1);
    CEegDisplay display;
    SetUpDisplay(display, r);
    const CEegViewParams params = Params(display);
    std::vector<float> out(size_t(CLabelValues::kPieceFrames) * kTraces);
    for (auto _ : state) {
        CFileSampleCache stream;
        stream.Attach(r.doc.get(), 0);
        stream.SetStreaming();
        for (std::int64_t f = 0; f < r.frames; f += CLabelValues::kPieceFrames) {
            const int n = int(std::min<std::int64_t>(CLabelValues::kPieceFrames, r.frames - f));
            stream.ReadSamples(params, f, n, out.data());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["samples/s"] =
        benchmark::Counter(double(state.iterations()) * double(r.frames) * kTraces, benchmark::Counter::kIsRate);
}

void CacheRecords(benchmark::internal::Benchmark* b)
{
    for (int rate : {500, 2000})
        for (int hours : {1, 24})
            for (int warm : {0, 1})
                b->Args({rate, hours, warm});
}

void Records(benchmark::internal::Benchmark* b)
{
    for (int rate : {500, 2000})
        for (int hours : {1, 24})
            b->Args({rate, hours});
}

BENCHMARK(BM_FilterBaseline)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverMeasure)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectionRead)->Arg(500)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectionValues)->Arg(500)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cache)->Apply(CacheRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JumpFirstPaint)->Apply(Records)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullPane)->Args({500, 0})->Args({500, 1})->Args({2000, 0})->Args({2000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaneBaseline)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Navigate)
    ->Args({500, 0})->Args({500, 1})->Args({2000, 0})->Args({2000, 1})
    ->Iterations(64)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventPane)
    ->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})
    ->Iterations(64)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventMarks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Strip10)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EegStrip)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StripPane)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopySelectionText)->Arg(60)->Arg(3600)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTextWrite)->Arg(60)->Arg(3600)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveStep)->Arg(200)->Arg(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    g_nSmoothLines = 2;
    BenchServices services;
    g_services = &services;
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
