// A full pane of EEG traces: 32 traces of 5,000 samples across 1,920
// pixels, drawn with our antialiased rasteriser and, as the baseline, with
// QPainter's antialiased drawPolyline on the same points. Prints both times
// and their ratio.

#include "core/drawing/CDibDC.h"
#include "core/drawing/SmoothLines.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Draws one fixed set of generated traces in two ways and compares the times. Both benchmarks take
// their points and colours from the same two functions and repaint the white background in every
// iteration, so that the line drawing is what differs. The reporter notes each benchmark's time as
// it is reported and prints the ratio at the end, which needs both to have run.
constexpr int kTraces = 32;
constexpr int kSamples = 5000;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// 0.384 pixels between samples, so about 2.6 samples fall in each pixel column.
constexpr double kStep = double(kWidth) / kSamples;

// EEG-like rows at 500 samples per second: alpha, delta and beta rhythms
// and noise band-limited near 70 Hz, about +-15 pixels around each trace's
// centre line (about two pixel rows crossed per segment), all inside the
// pane so that nothing is clamped.
const std::vector<std::vector<float>>& Traces()
{
    // Built once, on the first call, and then shared; the fixed seed makes the noise repeatable
    // from run to run.
    static const std::vector<std::vector<float>> traces = [] {
        std::mt19937 random(12345);
        std::normal_distribution<double> noise(0.0, 1.5);
        std::vector<std::vector<float>> out(kTraces, std::vector<float>(kSamples));
        for (int t = 0; t < kTraces; ++t) {
            // Centres lie 33.75 pixels apart, from 16.875 for the first trace to 1063.125 for the
            // last.
            const double centre = (t + 0.5) * kHeight / kTraces;
            double band = 0.0;
            for (int j = 0; j < kSamples; ++j) {
                const double s = j / 500.0;
                // A one-pole low-pass: each step moves halfway to the new noise value, so from 0 a
                // noise of 2 gives 1, and a following 0 gives 0.5.
                band += 0.5 * (noise(random) - band);
                const double v = 8.0 * std::sin(2 * M_PI * 10.0 * s + t) +
                                 4.0 * std::sin(2 * M_PI * 2.3 * s + 0.5 * t) +
                                 2.0 * std::sin(2 * M_PI * 31.0 * s) + band;
                out[size_t(t)][size_t(j)] = float(centre + v);
            }
        }
        return out;
    }();
    return traces;
}

COLORREF TraceColour(int t)
{
    return t % 2 ? RGB(0, 0, 128) : RGB(0, 0, 0);
}

void BM_PaneRasteriser(benchmark::State& state)
{
    g_nSmoothLines = 2;
    auto traces = Traces();
    CDibDC dc;
    dc.EnsureSize(kWidth, kHeight);
    for (auto _ : state) {
        dc.FillAlpha(0, 0, kWidth, kHeight, RGB(255, 255, 255), 255);
        for (int t = 0; t < kTraces; ++t)
            dc.DrawSamplesAA(traces[size_t(t)].data(), kSamples, 0.0, kStep, TraceColour(t));
        benchmark::DoNotOptimize(dc.GetImage().constBits());
    }
    state.counters["points/s"] = benchmark::Counter(double(state.iterations()) * kTraces * kSamples,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PaneRasteriser)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PanePainterPolyline(benchmark::State& state)
{
    const auto& traces = Traces();
    // The points are converted to QPointF ahead of the timed loop, so the baseline does not pay
    // for it.
    std::vector<std::vector<QPointF>> points(kTraces);
    for (int t = 0; t < kTraces; ++t)
        for (int j = 0; j < kSamples; ++j)
            points[size_t(t)].emplace_back(j * kStep, traces[size_t(t)][size_t(j)]);
    QImage image(kWidth + 4, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (auto _ : state) {
        painter.fillRect(QRect(0, 0, kWidth, kHeight), Qt::white);
        for (int t = 0; t < kTraces; ++t) {
            // COLORREF keeps red in its lowest byte, unlike QRgb, so the parts are passed one by
            // one and RGB(0, 0, 128) stays dark blue.
            const COLORREF c = TraceColour(t);
            painter.setPen(QPen(QColor(GetRValue(c), GetGValue(c), GetBValue(c)), 1.0));
            painter.drawPolyline(points[size_t(t)].data(), kSamples);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["points/s"] = benchmark::Counter(double(state.iterations()) * kTraces * kSamples,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PanePainterPolyline)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The console table, then the ratio of the two pane times.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The key is the bare function name, without suffixes such as the minimum time, so that
        // Finalize can find it. The time comes in the run's own unit, milliseconds as both are
        // registered.
        for (const Run& run : runs)
            m_ms[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // A benchmark left out by a filter reads as 0 here, and then no ratio is printed. Times of
        // 4 ms and 12 ms give 3.0.
        const double ours = m_ms["BM_PaneRasteriser"];
        const double painter = m_ms["BM_PanePainterPolyline"];
        if (ours > 0 && painter > 0) {
            std::printf("\n32 traces x 5000 samples, 1920 x 1080 pane:\n"
                        "  rasteriser        %8.3f ms\n"
                        "  QPainter AA       %8.3f ms\n"
                        "  ratio             %8.1f x faster\n",
                        ours, painter, painter / ours);
        }
    }

private:
    std::map<std::string, double> m_ms;
};

} // namespace

int main(int argc, char** argv)
{
    // Must come before QGuiApplication, which loads its platform plugin on construction; a value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
