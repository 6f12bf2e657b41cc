// The spectral analysis over a generated hour of 32 traces at 500 Hz: the
// spectra of a visible pane (1920 pixels at 30 mm/s) and of the whole hour,
// beside reading and filtering the same samples through a file cache in the
// same run; the transform (window and real FFT, 256 to 8192 points) beside
// FFTW's real transform with estimated plans; and the maps: one 400 x 400
// map of 32 electrodes drawn by each method beside a plain fill of the same
// surface, and the making of their raster.
//
// The record is written once into $VM_BENCH_DATA (default: the temporary
// folder) and kept for later runs.

#include "core/drawing/CDibDC.h"
#include "core/signal/CFft.h"
#include "core/signal/WindowFunctions.h"
#include "display/CFileSampleCache.h"
#include "display/CMapInterpolation.h"
#include "display/HeadPicture.h"
#include "display/SpectralAnalysis.h"
#include "model/CElectrodePlaces.h"
#include "storage/CVmDoc.h"
#include "tests/display/GeneratedRecord.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <map>
#include <random>
#include <string>
#include <utility>

namespace {

constexpr int kTraces = 32;
constexpr int kRate = 500;
constexpr std::int64_t kFrames = std::int64_t(kRate) * 3600;
constexpr double kPixelsPerSecond = 100; // 30 mm/s at the default scale
constexpr int kPaneWidth = 1920;

CVmDoc& Record()
{
    static std::unique_ptr<CVmDoc> doc;
    if (doc)
        return *doc;
    QString folder = qEnvironmentVariable("VM_BENCH_DATA");
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/velmora-bench-analysis");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/analysis_500hz_1h.chunk");
    if (QFile(path).size() != kFrames * kTraces * 2) {
        std::fprintf(stderr, "writing %s ...\n", qPrintable(path));
        // Rhythms of 3, 10 and 23 Hz and hum, in raw units of 0.1 µV.
        generated::WriteChunkFile(path, kFrames, kTraces, false, [](int c, std::int64_t k) {
            const double t = double(k) / kRate;
            return 400 * std::sin(2 * std::numbers::pi * 10 * t + c) + 250 * std::sin(2 * std::numbers::pi * 3 * t)
                   + 120 * std::sin(2 * std::numbers::pi * 23 * t + 1.3 * c)
                   + 200 * std::sin(2 * std::numbers::pi * 50 * t) + double((k * 7919 + c * 31) % 255) - 127;
        });
    }
    doc = std::make_unique<CVmDoc>();
    doc->m_Chunks.Add(generated::NewChunk(path, 0, int(kFrames), kTraces, kRate,
                                          COleDateTime(2024, 3, 5, 8, 0, 0), false, 0, 0.1));
    return *doc;
}

// 32 monopolar traces, notch, 35 Hz low-pass, 0.5 Hz high-pass.
SpectralRequest Request(std::int64_t firstPixel, std::int64_t pixels)
{
    SpectralRequest request;
    generated::FillMonopolar(request.params.m_Montage, kTraces);
    request.params.m_PixelsPerSecond = kPixelsPerSecond;
    request.params.m_LowPass = 35;
    request.params.m_HighPass = 0.5;
    request.params.m_Notch = 1;
    request.ranges = {{firstPixel, firstPixel + pixels}};
    return request;
}

std::unique_ptr<CFileSampleCache> NewCache()
{
    auto cache = std::make_unique<CFileSampleCache>();
    cache->SetStreaming();
    cache->FixDischargeFilters(true);
    cache->Attach(&Record(), 0);
    return cache;
}

// The spectra of a span of pixels, from a new cache each time (the
// samples read and filtered included).
void BM_Spectra(benchmark::State& state)
{
    const std::int64_t pixels = state.range(0) ? kFrames * std::int64_t(kPixelsPerSecond) / kRate : kPaneWidth;
    const SpectralRequest request = Request(state.range(0) ? 0 : 180000, pixels);
    Record(); // written before the clock runs
    int epochs = 0;
    for (auto _ : state) {
        auto cache = NewCache();
        CSpectralComputer computer(request, std::vector<CPoint>(kTraces));
        computer.AddRanges({cache.get()});
        epochs = computer.Finish().epochs;
    }
    state.counters["epochs"] = epochs;
    state.counters["epochs/s"] = benchmark::Counter(double(state.iterations()) * epochs, benchmark::Counter::kIsRate);
}

// The baseline: the same samples read and filtered through a new cache, a
// block at a time.
void BM_ReadFilter(benchmark::State& state)
{
    const std::int64_t frames = state.range(0) ? kFrames : std::int64_t(kPaneWidth / kPixelsPerSecond * kRate);
    const std::int64_t first = state.range(0) ? 0 : 180000 * kRate / std::int64_t(kPixelsPerSecond);
    const SpectralRequest request = Request(0, 0);
    std::vector<float> out(size_t(CFileSampleCache::kBlockFrames) * kTraces);
    Record();
    for (auto _ : state) {
        auto cache = NewCache();
        for (std::int64_t f = 0; f < frames; f += CFileSampleCache::kBlockFrames) {
            const int n = int(std::min<std::int64_t>(CFileSampleCache::kBlockFrames, frames - f));
            cache->ReadSamples(request.params, first + f, n, out.data());
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["samples/s"] =
        benchmark::Counter(double(state.iterations()) * double(frames) * kTraces, benchmark::Counter::kIsRate);
}

std::vector<double> Noise(int n)
{
    std::mt19937 random{unsigned(n)};
    std::uniform_real_distribution<double> value(-100, 100);
    std::vector<double> x(static_cast<size_t>(n));
    for (double& v : x)
        v = value(random);
    return x;
}

// The window and the real transform of our own.
void BM_Fft(benchmark::State& state)
{
    const int n = int(state.range(0));
    CFft fft(n, 1);
    const std::vector<double> x = Noise(n);
    for (auto _ : state) {
        fft.Transform(x.data());
        benchmark::DoNotOptimize(fft.Out());
    }
    state.counters["transforms/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The same with FFTW's real transform (estimated plan), the window applied
// the same way.
void BM_Fftw(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<double> window(static_cast<size_t>(n));
    MakeWindow(window.data(), n, 1, true);
    const std::vector<double> x = Noise(n);
    double* in = fftw_alloc_real(size_t(n));
    fftw_complex* out = fftw_alloc_complex(size_t(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i)
            in[i] = x[size_t(i)] * window[size_t(i)];
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
    state.counters["transforms/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Ours and FFTW's side by side at each size, so that a change of the
// machine's load between them weighs less; many short repetitions, of
// which the best counts.
constexpr int kRepetitions = 30;
const bool kTransformsRegistered = [] {
    const auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    for (int n = 256; n <= 8192; n *= 2)
        for (const auto& [name, function] :
             {std::pair<const char*, void (*)(benchmark::State&)>{"BM_Fft", BM_Fft}, {"BM_Fftw", BM_Fftw}})
            benchmark::RegisterBenchmark(name, function)
                ->Arg(n)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.02)
                ->Repetitions(kRepetitions)
                ->ReportAggregatesOnly(true)
                ->ComputeStatistics("best", best);
    return true;
}();

// Prints our speed over FFTW's at each size from the best repetitions, by
// the clock and in processor time (which a machine busy with other work
// changes less).
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.aggregate_name == "best")
                m_best[run.run_name.function_name + "/" + run.run_name.args] = {run.GetAdjustedRealTime(),
                                                                               run.GetAdjustedCPUTime()};
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (m_best.empty())
            return;
        std::printf("\nCFft / FFTW speed (above 1: ours faster), best of %d:\n%8s %12s %12s\n", kRepetitions, "points",
                    "clock", "processor");
        for (int n = 256; n <= 8192; n *= 2) {
            const auto ours = m_best.find("BM_Fft/" + std::to_string(n));
            const auto theirs = m_best.find("BM_Fftw/" + std::to_string(n));
            if (ours != m_best.end() && theirs != m_best.end())
                std::printf("%8d %12.3f %12.3f\n", n, theirs->second.first / ours->second.first,
                            theirs->second.second / ours->second.second);
        }
    }

private:
    std::map<std::string, std::pair<double, double>> m_best; // clock, processor
};

// 32 electrodes of the 10-10 system on the head.
CMapInterpolation::Sites MapSites()
{
    static const char* const names[kTraces] = {
        "Fp1", "Fp2", "AF3", "AF4", "F7", "F3", "Fz", "F4", "F8", "FC5", "FC1", "FC2", "FC6", "T3", "C3", "Cz",
        "C4",  "T4",  "CP5", "CP1", "CP2", "CP6", "T5", "P3", "Pz", "P4", "T6", "PO3", "PO4", "O1", "Oz", "O2"};
    CMapInterpolation::Sites sites;
    for (const char* name : names)
        sites.push_back(CMapInterpolation::GridPoint(CElectrodePlaces::Default().GetPlace(QLatin1String(name))));
    return sites;
}

constexpr int kMapSize = 400;

void BM_BuildMapGrid(benchmark::State& state)
{
    const CMapInterpolation::Sites sites = MapSites();
    for (auto _ : state) {
        CMapInterpolation map(int(state.range(0)), sites);
        benchmark::DoNotOptimize(map.CellValue(128, 128));
    }
}

// One band's map as the window paints it: its background, the head, then
// each cell's colour on the head's inside.
void BM_DrawMap(benchmark::State& state)
{
    CMapInterpolation map(int(state.range(0)), MapSites());
    std::vector<double> values(kTraces);
    for (int t = 0; t < kTraces; ++t)
        values[size_t(t)] = 5 + (t * 37 % 23);
    MapPalette palette;
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = MapColor(int(i), true, kDefaultMapColors);
    CDibDC dc;
    dc.CreateSurface(kMapSize + 1, kMapSize + 1);
    for (auto _ : state) {
        dc.FillAlpha(0, 0, kMapSize, kMapSize, RGB(255, 255, 196), 255);
        map.Draw(dc, CRect(0, 0, kMapSize, kMapSize), values, 28, palette);
        benchmark::DoNotOptimize(dc.GetImage().constBits());
    }
    state.counters["maps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The head alone, as every map draws it first.
void BM_HeadOnly(benchmark::State& state)
{
    CDibDC dc;
    dc.CreateSurface(kMapSize + 1, kMapSize + 1);
    for (auto _ : state) {
        DrawHeadPicture(dc, CRect(0, 0, kMapSize, kMapSize));
        benchmark::DoNotOptimize(dc.GetImage().constBits());
    }
    state.counters["maps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The baseline: the same surface filled with one colour.
void BM_FillMap(benchmark::State& state)
{
    CDibDC dc;
    dc.CreateSurface(kMapSize + 1, kMapSize + 1);
    for (auto _ : state) {
        dc.FillAlpha(0, 0, kMapSize, kMapSize, RGB(0, 127, 255), 255);
        benchmark::DoNotOptimize(dc.GetImage().constBits());
    }
    state.counters["maps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_BuildMapGrid)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawMap)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Spectra)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
