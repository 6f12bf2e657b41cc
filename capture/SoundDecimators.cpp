/*
 * Provides four low-pass filters for lowering a sound's sample rate, each a record of tap count,
 * factor and coefficients. Two use written-out tables; the 64-tap ones are computed once, while
 * the records are initialised.
 */
#include "capture/SoundDecimators.h"

#include "core/signal/WindowFunctions.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double k21Div3[21] = {
    -0.003030, 0.000371,  0.005405,  0.015922, -0.000776, -0.027701, -0.054234,
    0.001195,  0.120641,  0.276542,  0.331975, 0.276542,  0.120641,  0.001195,
    -0.054234, -0.027701, -0.000776, 0.015922, 0.005405,  0.000371,  -0.003030,
};

constexpr double k15Div2[15] = {
    -0.003736, 0, 0.020566, 0, -0.072318, 0, 0.305368, 0.5,
    0.305368,  0, -0.072318, 0, 0.020566, 0, -0.003736,
};

constexpr int kLongTaps = 64;

std::array<double, kLongTaps> MakeWindowedSinc(int factor)
{
    std::array<double, kLongTaps> taps{};
    // For factor 3 this is 0.133 cycles an input sample: at 48000 Hz that is 6400 Hz, below the
    // 8000 Hz limit of the 16000 Hz output.
    const double cutoff = 0.4 / factor; // cycles a sample
    MakeWindow(taps.data(), kLongTaps, WindowHamming, false);
    double sum = 0.0;
    for (int i = 0; i < kLongTaps; ++i) {
        // With 64 taps t runs from -31.5 to 31.5 and skips 0; the test for x == 0 matters for an
        // odd length.
        const double t = i - (kLongTaps - 1) / 2.0;
        const double x = 2.0 * std::numbers::pi * cutoff * t;
        taps[i] *= x == 0.0 ? 1.0 : std::sin(x) / x;
        sum += taps[i];
    }
    for (double& tap : taps)
        tap /= sum;
    return taps;
}

// A low-pass for decimation by Factor, made once.
template <int Factor>
const double* WindowedSinc()
{
    // The records keep the bare pointer, so the array has to be static.
    static const std::array<double, kLongTaps> taps = MakeWindowedSinc(Factor);
    return taps.data();
}

} // namespace

const CFirRecord g_firSound21Div3 = {21, 3, "", "", k21Div3};
const CFirRecord g_firSound15Div2 = {15, 2, "", "", k15Div2};
const CFirRecord g_firSound64Div3 = {kLongTaps, 3, "", "", WindowedSinc<3>()};
const CFirRecord g_firSound64Div2 = {kLongTaps, 2, "", "", WindowedSinc<2>()};
