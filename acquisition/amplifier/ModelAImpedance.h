#pragma once
// The model A amplifier's impedance block: every channel is driven at the
// first test frequency; what the channels show at the second one is the
// common electrode, stored twice after the channels. The ECG input, when
// it is the last active channel, measures the reference electrode.

#include "acquisition/amplifier/CHid4Impedance.h"

struct ModelAImpedanceScales {
    double reference = 0.0; // kilo-ohms per count of the reference channel
    double common = 0.0;    // adc_to_kohm, for the common electrode
};

/// Counts beyond this make a model A block invalid for the channel.
constexpr double kModelASampleLimit = 30000.0;

/// Fills \a values (\a active + 2 entries) from \a block, 266 frames of
/// \a active samples weighed with \a kernels' two frequencies; \a scales
/// holds each channel's kilo-ohms per count, \a reference the index of the
/// reference channel (-1: none).
void ComputeModelAImpedance(const CHid4Impedance& kernels, const float* block, int active, const double* scales,
                            int reference, const ModelAImpedanceScales& extra, bool serviceMode, double* values);

/// The reference channel of a record of \a type with \a active channels:
/// the ECG input's sample (19, 16 or 14) for a model A2, else -1.
int ModelAReferenceChannel(int type, int active);
