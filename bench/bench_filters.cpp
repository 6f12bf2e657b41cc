// Throughput of the filters on the paths of live display, recording and
// analysis: the cascade over many channels against a textbook loop, the
// stage chain with decimators, and real FFTs.

#include "core/signal/CBiquadCascade.h"
#include "core/signal/CFft.h"
#include "core/signal/CFirDecimatorStage.h"
#include "core/signal/CFirRecord.h"
#include "core/signal/CIirFilterStage.h"
#include "core/signal/CStreamStage.h"
#include "core/signal/WindowFunctions.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Each filter benchmark handles one block of kFrames by kChannels samples per iteration, 4096 * 32
// = 131072, stored frame by frame with the channels of a frame side by side. BM_TextbookTdf2 reads
// kSections sections from each cascade, so the constant has to follow the filters added in
// DisplayCascade.
constexpr int kChannels = 32;
constexpr int kFrames = 4096;
constexpr int kSections = 4;
constexpr double kRate = 500.0;

std::vector<float> Signal(std::size_t n)
{
    // The fixed seed gives each benchmark the same input, so their rates can be compared.
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 50.0f);
    std::vector<float> v(n);
    // The integer division turns the sample index into a frame index, so the 32 channels of a
    // frame share one sine value and differ only in noise: samples 32 to 63 all use sin(0.6). At
    // 500 frames a second, 0.6 radians a frame is about 47.7 Hz, close to the notches.
    for (std::size_t i = 0; i < n; ++i)
        v[i] = noise(random) + 100.0f * float(std::sin(0.6 * double(i / kChannels)));
    return v;
}

// The display's cascade of a trace: high-pass, low-pass, two notches; each
// channel its own cut-offs.
std::unique_ptr<CBiquadCascade> DisplayCascade(int channel)
{
    auto c = std::make_unique<CBiquadCascade>(8);
    // Channel 0 gets cut-offs of 0.5 and 70 Hz, channel 31 gets 0.81 and 66.9 Hz, so one set of
    // coefficients can't serve all channels.
    c->AddHighPass(kRate, 0.5 + 0.01 * channel, 1.3617, 0.618, 0.0);
    c->AddLowPass(kRate, 70.0 - 0.1 * channel, 1.3617, 0.618);
    c->AddNotch(kRate, 49.8, 0.1);
    c->AddNotch(kRate, 50.2, 0.1);
    return c;
}

// Takes the work of a single iteration; the counter flag multiplies it by the iteration count and
// divides by the time. With 131072 samples, 100 iterations in 0.1 s give about 131 million a
// second.
void SetRates(benchmark::State& state, double channelSamples)
{
    state.counters["channel_samples/s"] =
        benchmark::Counter(channelSamples, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["section_samples/s"] =
        benchmark::Counter(channelSamples * kSections, benchmark::Counter::kIsIterationInvariantRate);
}

// Argument: the instruction set (0 the best the processor has).
void BM_Cascade(benchmark::State& state)
{
    // The argument is both the enum value and the index into names, so the two orders must agree,
    // and the range registered below must stay within the four names.
    const auto isa = CascadeLanesIsa(state.range(0));
    static const char* const names[] = {"best", "baseline", "avx2", "avx512"};
    state.SetLabel(names[state.range(0)]);
    if (!CascadeLanesSupported(isa)) {
        state.SkipWithError("not supported by this processor");
        // SkipWithError only marks the run; the return keeps the unsupported instructions from
        // being reached.
        return;
    }
    std::vector<std::unique_ptr<CBiquadCascade>> cascades;
    std::vector<CBiquadCascade*> pointers;
    for (int c = 0; c < kChannels; ++c) {
        cascades.push_back(DisplayCascade(c));
        // The raw pointers stay valid while cascades grows, because reallocation moves the
        // unique_ptrs and not the objects they own.
        pointers.push_back(cascades.back().get());
    }
    const std::vector<float> in = Signal(std::size_t(kFrames) * kChannels);
    std::vector<float> out(in.size());
    for (auto _ : state) {
        CBiquadCascade::ProcessFrames(pointers.data(), kChannels, in.data(), out.data(), kFrames, isa);
        // Together with ClobberMemory this makes the compiler treat the output as read, so the
        // filtering can't be dropped as dead work.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetRates(state, double(kFrames) * kChannels);
}
BENCHMARK(BM_Cascade)->DenseRange(0, 3);

// The same filters, one channel at a time through Process.
void BM_CascadePerChannel(benchmark::State& state)
{
    std::vector<std::unique_ptr<CBiquadCascade>> cascades;
    for (int c = 0; c < kChannels; ++c)
        cascades.push_back(DisplayCascade(c));
    const std::vector<float> in = Signal(std::size_t(kFrames) * kChannels);
    std::vector<float> out(in.size());
    for (auto _ : state) {
        for (int t = 0; t < kFrames; ++t)
            for (int c = 0; c < kChannels; ++c)
                out[std::size_t(t) * kChannels + c] =
                    float(cascades[c]->Process(in[std::size_t(t) * kChannels + c]));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetRates(state, double(kFrames) * kChannels);
}
BENCHMARK(BM_CascadePerChannel);

// Plain transposed direct form II, the way a textbook writes it.
void BM_TextbookTdf2(benchmark::State& state)
{
    struct Section {
        double b0, b1, b2, a1, a2;  // y = b0 x + s1; s1 = b1 x - a1 y + s2; s2 = b2 x - a2 y
        double s1 = 0.0, s2 = 0.0;
    };
    std::vector<Section> sections;
    for (int c = 0; c < kChannels; ++c) {
        auto cascade = DisplayCascade(c);
        for (int i = 0; i < kSections; ++i) {
            const BiquadCoefficients& k = cascade->GetSection(i);
            // The feedback signs are flipped because the loop below subtracts those terms: a k.a1
            // of 1.8 is stored as -1.8 and again adds 1.8 y. The values are copied, so the cascade
            // may go at the end of each pass; s1 and s2 start at zero.
            sections.push_back({k.b0, k.b1, k.b2, -k.a1, -k.a2});
        }
    }
    const std::vector<float> in = Signal(std::size_t(kFrames) * kChannels);
    std::vector<float> out(in.size());
    for (auto _ : state) {
        for (int t = 0; t < kFrames; ++t)
            for (int c = 0; c < kChannels; ++c) {
                double x = in[std::size_t(t) * kChannels + c];
                for (int i = 0; i < kSections; ++i) {
                    // Sections lie flat, channel by channel: section 1 of channel 2 is at 2 * 4 +
                    // 1 = 9.
                    Section& s = sections[std::size_t(c) * kSections + i];
                    const double y = s.b0 * x + s.s1;
                    // This must run before s2 is overwritten, since it needs the s2 of the
                    // previous sample.
                    s.s1 = s.b1 * x - s.a1 * y + s.s2;
                    s.s2 = s.b2 * x - s.a2 * y;
                    x = y;
                }
                out[std::size_t(t) * kChannels + c] = float(x);
            }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetRates(state, double(kFrames) * kChannels);
}
BENCHMARK(BM_TextbookTdf2);

// The acquisition chain: two decimators by 2 and a high-pass, as a driver
// runs it, one frame pushed and the chain flushed at a time.
void BM_StageChain(benchmark::State& state)
{
    CStreamStage input, output;
    CFirDecimatorStage first, second;
    input.AllocRing(65536);
    output.AllocRing(65536);
    first.Init(g_firDec2NotFinal, 65536);
    second.Init(g_firDec2Final32, 65536);
    CIirStageParams params;
    params.m_nHiPass = 1;
    params.m_dCutoff = 0.5;
    auto highPass = params.CreateStage();
    // The array order is the signal path, each stage writing into the next.
    CStreamStage* chain[] = {&input, &first, &second, highPass.get(), &output};
    double rate = 2000.0;
    int channels = kChannels;
    for (CStreamStage* stage : chain)
        stage->Configure(rate, channels);

    const std::vector<float> in = Signal(std::size_t(kFrames) * kChannels);
    for (auto _ : state) {
        for (int t = 0; t < kFrames; ++t) {
            for (int c = 0; c < kChannels; ++c)
                input.Push(in[std::size_t(t) * kChannels + c]);
            // Stops at the first stage without a block, as when a decimator still waits for its
            // second frame. The bound ends at s = 3, because output only receives.
            for (int s = 0; s + 1 < 5 && chain[s]->HasBlock(); ++s)
                chain[s]->Process(chain[s + 1]);
        }
        // Discards the results, roughly 4096 / 4 = 1024 frames per iteration, so that unread
        // samples don't pile up in the ring.
        output.SetReadPos(output.GetWritePos());
    }
    // Counts samples going in, before decimation.
    state.counters["channel_samples/s"] =
        benchmark::Counter(double(kFrames) * kChannels, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StageChain);

void BM_RealFft(benchmark::State& state)
{
    const int n = int(state.range(0));
    CFft fft(n, WindowHann);
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = std::sin(0.1 * i) + 0.01 * (i % 7);
    for (auto _ : state) {
        fft.Transform(x.data());
        benchmark::DoNotOptimize(fft.Out());
        benchmark::ClobberMemory();
    }
    state.counters["ffts/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
// Runs the six sizes 256, 512, 1024, 2048, 4096 and 8192.
BENCHMARK(BM_RealFft)->RangeMultiplier(2)->Range(256, 8192);

// Prints the runs as usual and remembers the rates for the ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : benchmark::ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // BM_RealFft sets no such counter, so its runs are passed over. A later run of the
            // same name replaces the earlier rate.
            const auto it = run.counters.find("channel_samples/s");
            if (it != run.counters.end())
                rates[run.benchmark_name()] = it->second.value;
        }
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The key includes the argument, here 0 for the best instruction set. A benchmark left out by
    // a filter yields 0.0 from operator[], and the check below then prints no ratio and avoids
    // dividing by zero.
    const double cascade = reporter.rates["BM_Cascade/0"];
    const double textbook = reporter.rates["BM_TextbookTdf2"];
    if (cascade > 0.0 && textbook > 0.0)
        std::printf("cascade side by side / textbook TDF-II: %.2f (%.3g vs %.3g section-samples/s)\n",
                    cascade / textbook, cascade * kSections, textbook * kSections);
    benchmark::Shutdown();
    return 0;
}
