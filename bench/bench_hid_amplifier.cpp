// The HID amplifier's road from reports to the output ring: ADC reports of
// 25 and 50 channels at 199.50125 frames a second, assembled, decoded,
// corrected for cross talk, watched for overscale and pushed through the
// decimator into the output ring. Once handed to the driver in memory, once
// through the socket pair and the hidraw code the real device uses, and
// beside them the baseline: the same frames pushed as floats into the same
// chain. "core_%" is the share of one core the road takes in real time.

#include "acquisition/CVmDrv.h"
#include "acquisition/UsbDeviceContext.h"
#include "acquisition/drivers/CDrvHid4.h"
#include "core/signal/CFirDecimatorStage.h"
#include "core/signal/CFirRecord.h"
#include "core/signal/CStreamStage.h"
#include "simulators/SimDeviceSet.h"
#include "simulators/SimHid4Amplifier.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr double kDeviceRate = 199.50125;

// A driver brought up against the simulated amplifier, stepped by hand.
struct Rig {
    SimDeviceSet set;
    std::shared_ptr<SimHid4Amplifier> amplifier;
    UsbDeviceContext context{set.Opener()};
    CDrvHid4* driver = nullptr;
    std::vector<Hid4Report> reports; // whole frames, counters running on
    int frames = 0;

    explicit Rig(int channels) : amplifier(std::make_shared<SimHid4Amplifier>(channels))
    {
        const QString path = set.Plug(amplifier);
        driver = CDrvHid4::Create(path, nullptr, &context, nullptr, false);
        for (int i = 0; i < 4000 && (driver->GetStatus() & 0x0F) != 5; ++i) {
            driver->Pass();
            amplifier->EmitFrames(i > 20 ? 10 : 0);
        }
        // Frames whose reports number a multiple of 256, so that the
        // counter runs on from one round to the next.
        const int parts = channels > 25 ? 3 : 2;
        frames = parts == 2 ? 128 : 256;
        int counter = 0;
        const int samples = parts * 20 > 50 ? 50 : 25;
        for (int f = 0; f < frames; ++f) {
            for (int part = 0; part < parts; ++part) {
                Hid4Report report{};
                report[0] = std::uint8_t(16 + part);
                report[1] = std::uint8_t(counter++);
                report[2] = std::uint8_t(f & 0xFF);
                report[3] = std::uint8_t((f >> 8) & 0x07);
                for (int i = 0; i < 20 && part * 20 + i < samples; ++i) {
                    const auto v = std::uint32_t(std::int32_t(2000.0 * std::sin(0.3 * f + i)));
                    report[size_t(4 + 3 * i)] = std::uint8_t(v);
                    report[size_t(5 + 3 * i)] = std::uint8_t(v >> 8);
                    report[size_t(6 + 3 * i)] = std::uint8_t(v >> 16);
                }
                reports.push_back(report);
            }
        }
    }
    ~Rig() { driver->Release(); }
};

Rig& RigFor(int channels)
{
    static QTemporaryDir folder;
    static bool once = [] {
        qputenv("VELMORA_REGISTRY", folder.filePath(QStringLiteral("registry.reg")).toLocal8Bit());
        return true;
    }();
    (void)once;
    static std::map<int, std::unique_ptr<Rig>> rigs;
    auto& rig = rigs[channels];
    if (!rig)
        rig = std::make_unique<Rig>(channels);
    return *rig;
}

void Report(benchmark::State& state, std::int64_t frames)
{
    state.SetItemsProcessed(frames);
    // Inverted rates: seconds per unit, so the units are chosen to give
    // microseconds per frame and the percentage of a core in real time.
    state.counters["us_per_frame"] =
        benchmark::Counter(double(frames) / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core_%"] = benchmark::Counter(double(frames) / (kDeviceRate * 100.0),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_InMemory(benchmark::State& state)
{
    Rig& rig = RigFor(int(state.range(0)));
    std::int64_t frames = 0;
    for (auto _ : state) {
        for (const Hid4Report& report : rig.reports)
            rig.driver->OnReport(report.data());
        frames += rig.frames;
    }
    Report(state, frames);
    state.counters["active"] = rig.driver->GetActiveCount();
}

void BM_SocketPair(benchmark::State& state)
{
    Rig& rig = RigFor(int(state.range(0)));
    std::int64_t frames = 0;
    constexpr int kPassFrames = 32; // about a pass of the worker, and room in the socket
    const int parts = int(rig.reports.size()) / rig.frames;
    for (auto _ : state) {
        for (int f = 0; f < rig.frames; f += kPassFrames) {
            state.PauseTiming();
            for (int r = f * parts; r < (f + kPassFrames) * parts && r < int(rig.reports.size()); ++r)
                rig.amplifier->Send(QByteArrayView(reinterpret_cast<const char*>(rig.reports[size_t(r)].data()), 64));
            state.ResumeTiming();
            rig.driver->Pass();
        }
        frames += rig.frames;
    }
    Report(state, frames);
}

// The same frames as floats into the same chain, as a driver without
// reports would push them.
void BM_FloatsBaseline(benchmark::State& state)
{
    Rig& rig = RigFor(int(state.range(0)));
    const int active = rig.driver->GetActiveCount();
    CFirDecimatorStage decimator;
    decimator.Init(g_firDec2Final32, CVmDrv::kRingSamples);
    CStreamStage output;
    output.AllocRing(CVmDrv::FortySecondRing(kDeviceRate / 2.0, active));
    double rate = kDeviceRate;
    int channels = active;
    decimator.Configure(rate, channels);
    output.Configure(rate, channels);
    std::vector<float> values(size_t(rig.frames) * size_t(active));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(2000.0 * std::sin(0.3 * double(i)));
    std::int64_t frames = 0;
    for (auto _ : state) {
        for (int f = 0; f < rig.frames; ++f) {
            const float* frame = values.data() + size_t(f) * size_t(active);
            for (int c = 0; c < active; ++c)
                decimator.Push(frame[c]);
            if (decimator.HasBlock())
                decimator.Process(&output);
            output.SetReadPos(output.GetWritePos());
        }
        frames += rig.frames;
    }
    Report(state, frames);
}

} // namespace

BENCHMARK(BM_InMemory)->Arg(25)->Arg(50);
BENCHMARK(BM_SocketPair)->Arg(25)->Arg(50);
BENCHMARK(BM_FloatsBaseline)->Arg(25)->Arg(50);

BENCHMARK_MAIN();
