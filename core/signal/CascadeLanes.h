#pragma once
// Several cascades laid out side by side (one lane per channel) so that one
// vector instruction advances many channels. Used by
// CBiquadCascade::ProcessFrames; every lane keeps its own coefficients,
// limits and history.

#include <cstddef>
#include <cstdint>

constexpr int kCascadeLanes = 32;  // the most lanes a group holds
constexpr int kCascadeLanesMaxRing = 32;
constexpr int kCascadeLanesMaxSections = (kCascadeLanesMaxRing - 3) / 2;

struct CascadeLanes
{
    int sections = 0;  // the most sections any lane has
    int mask = 0;      // ring size - 1, the same for every lane
    int position = 0;
    bool anyLimit[kCascadeLanesMaxSections];   // some lane guards this section
    bool allActive[kCascadeLanesMaxSections];  // every lane has this section
    // Lane l of row k holds what the cascade of lane l keeps at its own
    // ring slot (its position + k): the same history, rotated.
    alignas(64) double ring[kCascadeLanesMaxRing][kCascadeLanes];
    alignas(64) double coef[kCascadeLanesMaxSections][5][kCascadeLanes];
    alignas(64) double limit[kCascadeLanesMaxSections][kCascadeLanes];
    alignas(64) std::int64_t active[kCascadeLanesMaxSections][kCascadeLanes];  // all ones or 0
};

// The instruction sets the lanes are compiled for (the build itself targets
// the baseline only); Best picks the widest the processor has.
enum class CascadeLanesIsa { Best, Baseline, Avx2, Avx512 };
bool CascadeLanesSupported(CascadeLanesIsa isa);
// Best, or a set the processor lacks, becomes the widest supported set.
CascadeLanesIsa ResolveCascadeLanesIsa(CascadeLanesIsa isa);
// Lanes that one group advances together: four vectors of the set (8, 16
// or 32), enough independent work to hide the latency of the recursion.
int CascadeLanesPerGroup(CascadeLanesIsa isa);

// Filters `frames` frames; lane l < lanes (at most the group's) reads
// in[t * stride + l] and writes out[t * stride + l]. Every instruction set
// gives the same bits.
void RunCascadeLanes(CascadeLanes& c, const float* in, float* out, std::int64_t frames,
                     std::ptrdiff_t stride, int lanes, CascadeLanesIsa isa);
