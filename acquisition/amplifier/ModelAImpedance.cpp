/*
 * Turns one block of interleaved samples into kilo-ohm values. Each channel is weighed with two
 * kernels: the first gives its own value, the second is averaged over the valid ordinary channels
 * for the common electrode. That shared result fills the two entries after the channels.
 */
#include "acquisition/amplifier/ModelAImpedance.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double Amplitude(std::complex<double> sum)
{
    return 2.0 * std::abs(sum) / CHid4Impedance::kBlockFrames;
}

// Ordinary display takes the lead offset off first, while service mode keeps it; neither shows
// less than 0.
double Shown(double kOhm, bool serviceMode)
{
    return serviceMode ? std::max(kOhm, 0.0) : std::max(kOhm - CHid4Impedance::kLeadOffset, 0.0);
}

} // namespace

int ModelAReferenceChannel(int type, int active)
{
    if (type != 2)
        return -1;
    switch (active) {
    case 20: return 19;
    case 17: return 16;
    case 15: return 14;
    default: return -1;
    }
}

void ComputeModelAImpedance(const CHid4Impedance& kernels, const float* block, int active, const double* scales,
                            int reference, const ModelAImpedanceScales& extra, bool serviceMode, double* values)
{
    std::complex<double> common;
    int counted = 0;
    for (int c = 0; c < active; ++c) {
        bool valid = true;
        // Stops at the first sample out of range. A NaN fails the comparison too and makes the
        // channel invalid.
        for (int k = 0; k < CHid4Impedance::kBlockFrames && valid; ++k)
            valid = std::fabs(block[size_t(c + k * active)]) <= kModelASampleLimit;
        const std::complex<double> s0 = kernels.KernelSum(block, active, c, 0);
        const std::complex<double> s1 = kernels.KernelSum(block, active, c, 1);
        if (Amplitude(s0) * scales[c] > CHid4Impedance::kInvalid)
            valid = false;
        if (!valid) {
            values[c] = CHid4Impedance::kInvalid;
        } else if (c == reference) {
            values[c] = Shown(std::max(Amplitude(s0), Amplitude(s1)) * extra.reference, serviceMode);
        } else {
            values[c] = Shown(Amplitude(s0) * scales[c], serviceMode);
            // Complex sums are added before the magnitude is taken, so phase counts: 3 and -3
            // average to 0, not to 3.
            common += s1;
            ++counted;
        }
    }
    // Without a counted channel there is nothing to divide by, and both entries become kInvalid.
    const double shared = counted > 0 ? Shown(Amplitude(common / double(counted)) * extra.common, serviceMode)
                                      : CHid4Impedance::kInvalid;
    values[active] = shared;
    values[active + 1] = shared;
}
