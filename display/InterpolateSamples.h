#pragma once
// The polyphase interpolator of the trace drawing: a 16-phase, 16-tap
// low-pass FIR (a windowed sinc cut at 0.95 of the input Nyquist frequency)
// that puts L - 1 points between neighbouring samples, L = 1, 2, 4, 8 or 16.
// Shared by everything that draws or measures traces, so that what is
// measured, selected and copied is what is drawn.

#include <array>

/// Samples the interpolator reads on each side of a stretch.
constexpr int kInterpolationGuard = 8;

/// The 256 taps h[0..255], symmetric about h[127], h[0], h[254] and h[255]
/// zero; taps p, p + 16, .. p + 240 form phase p, which sums to 1/16.
const std::array<double, 256>& InterpolationTable();

/// The allowed factor for a stored "RestoreCoef": the nearest of 1, 2, 4,
/// 8 and 16 (the larger one between two).
int SnapInterpolationFactor(int restoreCoef);

/// The factor for \a pixelsPerSample: \a restoreCoef (snapped), doubled
/// while the points would lie a pixel or more apart and it is below 16.
int InterpolationFactor(int restoreCoef, double pixelsPerSample);

/// Writes count x factor points to \a dst from \a src (sample j at
/// src[j * stride]): point j lies at sample position j / factor, so every
/// sample is drawn at its own time. For factors above 1, src must have 8
/// samples before its first and 8 after its last. Each point is
/// scale x value + offset.
void InterpolateSamples(const float* src, int stride, float* dst, int count, int factor,
                        float scale = 1.0f, float offset = 0.0f);
