/*
 * Maps analogue prototype sections to digital ones. Each design converts its frequency to a
 * tangent t, so that the bilinear transform puts the analogue frequency 1 exactly at the requested
 * one, then scales the section by the denominator's constant term.
 */
#include "core/signal/BiquadDesign.h"

#include <cmath>
#include <numbers>

// Within a row a falls from pair to pair, so the most resonant section comes last. Pairs a row
// does not list are zero.
const BiquadPair g_biquadFamilies[kBiquadFamilies][kBiquadOrders][kBiquadOrders] = {
    {   // Bessel, normalised to the -3 dB cut-off
        {{1.3617, 0.618}},
        {{1.3397, 0.4889}, {0.7743, 0.389}},
        {{1.2217, 0.3887}, {0.9686, 0.3505}, {0.5131, 0.2756}},
        {{1.1112, 0.3162}, {0.9754, 0.2979}, {0.7202, 0.2621}, {0.3728, 0.2087}},
    },
    {   // Butterworth
        {{1.4142, 1.0}},
        {{1.8478, 1.0}, {0.7654, 1.0}},
        {{1.9319, 1.0}, {1.4142, 1.0}, {0.5176, 1.0}},
        {{1.9616, 1.0}, {1.6629, 1.0}, {1.1111, 1.0}, {0.3902, 1.0}},
    },
    {   // Chebyshev, 0.5 dB ripple
        {{1.3614, 1.3827}},
        {{2.6282, 3.4341}, {0.3648, 1.1509}},
        {{3.8645, 6.9797}, {0.7528, 1.8573}, {0.1589, 1.0711}},
        {{5.1117, 11.9607}, {1.0639, 2.9365}, {0.3439, 1.4206}, {0.0885, 1.0407}},
    },
};

const char* BiquadFamilyName(int family)
{
    static const char* const names[kBiquadFamilies] = {"Bessel", "Butterworth", "Chebyshev_05"};
    return family >= 0 && family < kBiquadFamilies ? names[family] : nullptr;
}

int BiquadOrderRow(int order)
{
    switch (order) {
    case 2: return 0;
    case 4: return 1;
    case 6: return 2;
    case 8: return 3;
    default: return -1;
    }
}

BiquadCoefficients BiquadIdentity()
{
    return {1.0, 0.0, 0.0, 0.0, 0.0};
}

BiquadCoefficients BiquadDifference()
{
    return {1.0, -1.0, 0.0, 0.0, 0.0};
}

namespace {

// tan(pi * f / fs) when 0 < f < fs/2, else NaN.
double Prewarp(double fs, double f)
{
    // The negated comparisons also catch NaN. An infinite fs would pass them and give t = 0, hence
    // the last test.
    if (!(fs > 0.0) || !(f > 0.0) || !(f < fs / 2.0) || !std::isfinite(fs))
        return std::nan("");
    return std::tan(std::numbers::pi * f / fs);
}

} // namespace

BiquadCoefficients BiquadLowPass(double fs, double fc, double a, double b)
{
    const double t = Prewarp(fs, fc);
    if (std::isnan(t))
        return BiquadIdentity();
    const double k = 1.0 / t;
    const double bk2 = b * k * k;
    // With fs = 4 * fc, k is 1; the pair (1.4142, 1) gives about d = 3.4142, b0 = 0.2929, a1 = 0
    // and a2 = -0.1716.
    const double d = 1.0 + a * k + bk2;
    return {1.0 / d, 2.0 / d, 1.0 / d, -2.0 * (1.0 - bk2) / d, (a * k - 1.0 - bk2) / d};
}

BiquadCoefficients BiquadHighPass(double fs, double fc, double a, double b)
{
    const double t = Prewarp(fs, fc);
    if (std::isnan(t))
        return BiquadIdentity();
    // The high-pass replaces s by 1/s, so t stands where the low-pass has k.
    const double bt2 = b * t * t;
    const double d = 1.0 + a * t + bt2;
    return {1.0 / d, -2.0 / d, 1.0 / d, 2.0 * (1.0 - bt2) / d, (a * t - 1.0 - bt2) / d};
}

BiquadCoefficients BiquadNotch(double fs, double f0, double r)
{
    const double t = Prewarp(fs, f0);
    if (std::isnan(t))
        return BiquadIdentity();
    const double t2 = t * t;
    const double rt = r * t;
    // The gain is 1 at fs/2 and 1 / (1 + r * r) at 0 Hz: 0.99 for r = 0.1. A smaller r narrows the
    // notch.
    const double g = (1.0 + rt) * (1.0 + rt) + t2;
    return {(1.0 + t2) / g, -2.0 * (1.0 - t2) / g, (1.0 + t2) / g,
            2.0 * (1.0 - rt * rt - t2) / g, -((1.0 - rt) * (1.0 - rt) + t2) / g};
}
