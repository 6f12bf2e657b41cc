#pragma once
// Helpers over the float rows of trace points that the drawing routines
// take.

#include <cstring>

/// Clamps values[0 .. n - 1] to [low, high] (low <= high) in place, as
/// std::clamp does, so a value that is not a number stays one. Four at a
/// time: a strip clamps tens of thousands of points per frame.
inline void ClampValues(float* values, int n, float low, float high)
{
    using Lanes = float __attribute__((vector_size(16)));
    constexpr int kLanes = int(sizeof(Lanes) / sizeof(float));
    Lanes lo, hi;
    for (int l = 0; l < kLanes; ++l) {
        lo[l] = low;
        hi[l] = high;
    }
    int j = 0;
    for (; j + kLanes <= n; j += kLanes) {
        Lanes v;
        std::memcpy(&v, values + j, sizeof v);
        v = v < lo ? lo : v;
        v = hi < v ? hi : v;
        std::memcpy(values + j, &v, sizeof v);
    }
    for (; j < n; ++j)
        values[j] = values[j] < low ? low : high < values[j] ? high : values[j];
}
