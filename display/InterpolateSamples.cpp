#include "display/InterpolateSamples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr int kPhases = 16;
constexpr int kTaps = 16;
constexpr double kCutOff = 0.95 / (2.0 * kPhases); // cycles per output point
// The window's half width, wider than the taps so that the outer taps are
// small but not zero.
constexpr double kWindowHalfWidth = 133.0;

std::array<double, 256> MakeTable()
{
    std::array<double, 256> h{};
    for (int i = 1; i <= 253; ++i) {
        const int d = i - 127;
        const double sinc = d == 0 ? 2.0 * kCutOff
                                   : std::sin(2.0 * std::numbers::pi * kCutOff * d)
                                         / (std::numbers::pi * d);
        const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * d / kWindowHalfWidth);
        h[size_t(i)] = sinc * window;
    }
    // Every phase passes a constant unchanged, so flat traces stay flat.
    for (int p = 0; p < kPhases; ++p) {
        double sum = 0;
        for (int k = 0; k < kTaps; ++k)
            sum += h[size_t(p + kPhases * k)];
        for (int k = 0; k < kTaps; ++k)
            h[size_t(p + kPhases * k)] /= kPhases * sum;
    }
    return h;
}

// The phases as floats, each in the order its inputs are met.
struct Phases {
    float taps[kPhases][kTaps];
};

const Phases& FloatPhases()
{
    static const Phases phases = [] {
        Phases out{};
        const auto& h = InterpolationTable();
        for (int p = 0; p < kPhases; ++p)
            for (int k = 0; k < kTaps; ++k)
                out.taps[p][k] = float(kPhases * h[size_t(p + kPhases * k)]);
        return out;
    }();
    return phases;
}

} // namespace

const std::array<double, 256>& InterpolationTable()
{
    static const std::array<double, 256> table = MakeTable();
    return table;
}

int SnapInterpolationFactor(int restoreCoef)
{
    // A stored 3 would make factors 3, 6, 12, 24, which the phase table
    // cannot step through.
    static constexpr int kAllowed[] = {1, 2, 4, 8, 16};
    int best = 1;
    for (int allowed : kAllowed)
        if (std::abs(restoreCoef - allowed) <= std::abs(restoreCoef - best))
            best = allowed;
    return best;
}

int InterpolationFactor(int restoreCoef, double pixelsPerSample)
{
    int factor = SnapInterpolationFactor(restoreCoef);
    double step = pixelsPerSample / factor;
    while (step >= 1.0 && factor < 16) {
        factor *= 2;
        step /= 2;
    }
    return factor;
}

namespace {

using Lanes = float __attribute__((vector_size(16)));
constexpr int kLanes = int(sizeof(Lanes) / sizeof(float));
// Lanes summed side by side in one block: enough to hide the adds' latency.
constexpr int kBlockVectors = 8;
constexpr int kBlock = kBlockVectors * kLanes;

Lanes LoadLanes(const float* p)
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// sums[i] = taps[0] x[i] + .. + taps[15] x[i + 15], added up tap by tap from
// 0 in that order for every i, so that each sum is the same, rounding and
// all, however many are worked out at once.
void PhaseSums(const float* x, const float* taps, float* sums, int count)
{
    Lanes t[kTaps];
    for (int k = 0; k < kTaps; ++k)
        for (int l = 0; l < kLanes; ++l)
            t[k][l] = taps[k];
    int i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        Lanes acc[kBlockVectors] = {};
        for (int k = 0; k < kTaps; ++k) {
            // Unrolled, so that the sums stay in registers.
#pragma GCC unroll 8
            for (int v = 0; v < kBlockVectors; ++v)
                acc[v] += LoadLanes(x + i + v * kLanes + k) * t[k];
        }
        std::memcpy(sums + i, acc, sizeof acc);
    }
    for (; i + kLanes <= count; i += kLanes) {
        Lanes acc = {};
        for (int k = 0; k < kTaps; ++k)
            acc += LoadLanes(x + i + k) * t[k];
        std::memcpy(sums + i, &acc, sizeof acc);
    }
    for (; i < count; ++i) {
        float acc = 0.0f;
        for (int k = 0; k < kTaps; ++k)
            acc += x[i + k] * taps[k];
        sums[i] = acc;
    }
}

} // namespace

void InterpolateSamples(const float* src, int stride, float* dst, int count, int factor,
                        float scale, float offset)
{
    if (count <= 0)
        return;
    if (factor <= 1) {
        for (int j = 0; j < count; ++j)
            dst[j] = src[size_t(j) * size_t(stride)] * scale + offset;
        return;
    }
    // The inputs of the whole run, gathered once: 7 before the first
    // sample to 8 after the last.
    thread_local std::vector<float> column;
    column.resize(size_t(count) + 15);
    const float* in = src - 7 * std::ptrdiff_t(stride);
    for (size_t j = 0; j < column.size(); ++j)
        column[j] = in[std::ptrdiff_t(j) * stride];

    // Output i * factor + q lies at input position i + q / factor: phase
    // 15 - 16 q / factor over inputs i - 7 .. i + 8.
    const Phases& phases = FloatPhases();
    const int phaseStep = kPhases / factor;
    thread_local std::vector<float> sums;
    sums.resize(size_t(count));
    for (int q = 0; q < factor; ++q) {
        PhaseSums(column.data(), phases.taps[15 - q * phaseStep], sums.data(), count);
        float* out = dst + q;
        for (int i = 0; i < count; ++i)
            out[size_t(i) * size_t(factor)] = sums[size_t(i)] * scale + offset;
    }
}
