/*
 * Advances a group of biquad cascades frame by frame, one vector lane per channel. RunCascadeLanes
 * resolves the requested instruction set to one the processor has and calls the matching wrapper,
 * which instantiates the shared kernel Run at that vector width. History stays in the CascadeLanes
 * ring between calls, so consecutive blocks of a stream must be passed in order with the same
 * structure.
 */
#include "core/signal/CascadeLanes.h"

#include <cstring>

// One source, compiled once per instruction set with vectors of that set's
// native width (2, 4 or 8 doubles).
#pragma GCC diagnostic ignored "-Wpsabi"
// No fused multiply-add in the variants that could use one: every lane must
// round exactly as CBiquadCascade::Process does.
#ifdef __clang__
#pragma clang fp contract(off)
#else
#pragma GCC optimize("fp-contract=off")
#endif

namespace {

// The three types have the same number of lanes, so a float vector converts to doubles lane by
// lane, and a comparison of doubles yields an L mask of all ones or 0 per lane.
template <int W>
struct Vectors
{
    typedef double D __attribute__((vector_size(8 * W)));
    typedef std::int64_t L __attribute__((vector_size(8 * W)));
    typedef float F __attribute__((vector_size(4 * W)));
};

// Going through memcpy allows any alignment, which the float buffer in Run needs.
template <class V>
__attribute__((always_inline)) inline V Load(const void* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
__attribute__((always_inline)) inline void Store(void* p, const V& v)
{
    std::memcpy(p, &v, sizeof v);
}

// Inlined into one function per instruction set below.
template <int W>
__attribute__((always_inline)) inline void Run(CascadeLanes& c, const float* in, float* out,
                                               std::int64_t frames, std::ptrdiff_t stride, int lanes)
{
    using D = typename Vectors<W>::D;
    using L = typename Vectors<W>::L;
    using F = typename Vectors<W>::F;
    constexpr int kVectors = 4;
    constexpr int kGroup = kVectors * W;
    const int mask = c.mask;
    int p = c.position;
    // Clears only the sign bit, which gives the absolute value of a double when applied to its
    // bits.
    const L absMask = L{} + 0x7fffffffffffffffLL;
    for (std::int64_t t = 0; t < frames; ++t) {
        float buffer[kGroup];
        if (lanes == kGroup) {
            std::memcpy(buffer, in + t * stride, sizeof buffer);
        } else {
            // Lanes without a channel are fed zeros, so the vectors can always be loaded whole.
            std::memset(buffer, 0, sizeof buffer);
            std::memcpy(buffer, in + t * stride, sizeof(float) * lanes);
        }
        D x[kVectors];
        D y[kVectors];
        for (int v = 0; v < kVectors; ++v) {
            x[v] = __builtin_convertvector(Load<F>(buffer + W * v), D);
            y[v] = x[v];
        }
        for (int i = 0; i < c.sections; ++i) {
            // For section i, r0 and r1 hold its previous two inputs, r2 and r3 its previous two
            // outputs. Neighbours share rows: r2 and r3 of section 0 are r0 and r1 of section 1,
            // because the output of one is the input of the next.
            double* r0 = c.ring[(p + 2 * i) & mask];
            double* r1 = c.ring[(p + 2 * i + 1) & mask];
            double* r2 = c.ring[(p + 2 * i + 2) & mask];
            double* r3 = c.ring[(p + 2 * i + 3) & mask];
            const double (*k)[kCascadeLanes] = c.coef[i];
            const bool guard = c.anyLimit[i];
            const bool all = c.allActive[i];
            for (int v = 0; v < kVectors; ++v) {
                const int o = W * v;
                const D h2 = Load<D>(r2 + o);
                // k[0] weighs the current input, k[1] and k[2] the older inputs, k[3] and k[4] the
                // older outputs, which are added, so the feedback signs are already in the
                // coefficients. Keep the grouping: floating-point sums depend on their order, and
                // another one would change the output bits.
                D yn = ((Load<D>(k[1] + o) * Load<D>(r0 + o) + Load<D>(k[2] + o) * Load<D>(r1 + o))
                        + (Load<D>(k[3] + o) * h2 + Load<D>(k[4] + o) * Load<D>(r3 + o)))
                       + Load<D>(k[0] + o) * y[v];
                if (guard) {
                    // A limit of 0 switches the guard off for that lane. Otherwise an output
                    // beyond the limit is damped, not clamped, together with the previous output:
                    // with limit 1.0, an output of 1.2 becomes 1.08.
                    const D lim = Load<D>(c.limit[i] + o);
                    const D absY = (D)((L)yn & absMask);
                    const L over = (lim != 0.0) & (absY > lim);
                    yn = over ? yn * 0.9 : yn;
                    Store(r2 + o, over ? h2 * 0.9 : h2);
                }
                if (all) {
                    // The sum has already used the oldest input in r1, so its row can take the new
                    // output. After the position steps back by one, that row is r2 of the next
                    // frame.
                    Store(r1 + o, yn);
                    y[v] = yn;
                } else {
                    // A lane without this section keeps its history row and hands its value on
                    // unchanged, so cascades of different lengths can share a group.
                    const L on = Load<L>(c.active[i] + o);
                    Store(r1 + o, on ? yn : Load<D>(r1 + o));
                    y[v] = on ? yn : y[v];
                }
            }
        }
        // Stepping back ages every row by one frame without copying; the mask wraps position 0 to
        // the last row. The unfiltered input then goes into the new first row, where section 0
        // finds it as its previous input.
        p = (p - 1) & mask;
        for (int v = 0; v < kVectors; ++v) {
            Store(c.ring[p] + W * v, x[v]);
            Store(buffer + W * v, __builtin_convertvector(y[v], F));
        }
        // Only the real lanes are written, leaving the other channels of the frame alone. The
        // input was copied to buffer beforehand, so out may be the same memory as in.
        if (lanes == kGroup)
            std::memcpy(out + t * stride, buffer, sizeof buffer);
        else
            std::memcpy(out + t * stride, buffer, sizeof(float) * lanes);
    }
    c.position = p;
}

#if defined(__x86_64__) || defined(__i386__)
#define VM_X86_KERNELS 1
// The target attribute lets the compiler use these instructions in this function only, so it may
// be called only after the processor check.
__attribute__((target("avx512f"))) void RunAvx512(CascadeLanes& c, const float* in, float* out,
                                                  std::int64_t frames, std::ptrdiff_t stride, int lanes)
{
    Run<8>(c, in, out, frames, stride, lanes);
}

__attribute__((target("avx2"))) void RunAvx2(CascadeLanes& c, const float* in, float* out,
                                             std::int64_t frames, std::ptrdiff_t stride, int lanes)
{
    Run<4>(c, in, out, frames, stride, lanes);
}
#else
// Other processors run the portable kernel under every name.
void RunAvx512(CascadeLanes& c, const float* in, float* out, std::int64_t frames,
               std::ptrdiff_t stride, int lanes)
{
    Run<2>(c, in, out, frames, stride, lanes);
}
void RunAvx2(CascadeLanes& c, const float* in, float* out, std::int64_t frames,
             std::ptrdiff_t stride, int lanes)
{
    Run<2>(c, in, out, frames, stride, lanes);
}
#endif

void RunBaseline(CascadeLanes& c, const float* in, float* out, std::int64_t frames,
                 std::ptrdiff_t stride, int lanes)
{
    Run<2>(c, in, out, frames, stride, lanes);
}

} // namespace

bool CascadeLanesSupported(CascadeLanesIsa isa)
{
    switch (isa) {
#ifdef VM_X86_KERNELS
    case CascadeLanesIsa::Avx512: return __builtin_cpu_supports("avx512f");
    case CascadeLanesIsa::Avx2: return __builtin_cpu_supports("avx2");
#else
    case CascadeLanesIsa::Avx512: return false;
    case CascadeLanesIsa::Avx2: return false;
#endif
    case CascadeLanesIsa::Baseline: return true;
    case CascadeLanesIsa::Best: return true;
    }
    return false;
}

CascadeLanesIsa ResolveCascadeLanesIsa(CascadeLanesIsa isa)
{
    // CascadeLanesSupported also returns true for Best, so Best has to be excluded by name.
    if (isa != CascadeLanesIsa::Best && CascadeLanesSupported(isa))
        return isa;
    // The processor is probed once, on first use; initialization of a local static is thread-safe.
    static const CascadeLanesIsa best = CascadeLanesSupported(CascadeLanesIsa::Avx512)
        ? CascadeLanesIsa::Avx512
        : CascadeLanesSupported(CascadeLanesIsa::Avx2) ? CascadeLanesIsa::Avx2
                                                        : CascadeLanesIsa::Baseline;
    return best;
}

// Size the groups with the same isa that goes to RunCascadeLanes: the baseline kernel has room for
// 8 lanes, not the 32 of Avx512.
int CascadeLanesPerGroup(CascadeLanesIsa isa)
{
    switch (ResolveCascadeLanesIsa(isa)) {
    case CascadeLanesIsa::Avx512: return 32;
    case CascadeLanesIsa::Avx2: return 16;
    default: return 8;
    }
}

void RunCascadeLanes(CascadeLanes& c, const float* in, float* out, std::int64_t frames,
                     std::ptrdiff_t stride, int lanes, CascadeLanesIsa isa)
{
    switch (ResolveCascadeLanesIsa(isa)) {
    case CascadeLanesIsa::Avx512: RunAvx512(c, in, out, frames, stride, lanes); break;
    case CascadeLanesIsa::Avx2: RunAvx2(c, in, out, frames, stride, lanes); break;
    default: RunBaseline(c, in, out, frames, stride, lanes); break;
    }
}
