#include "core/signal/CascadeLanes.h"

#include <cstring>

// Vectors of 8 doubles: the compiler splits them to what the chosen target
// has, so one source serves every clone.
#pragma GCC diagnostic ignored "-Wpsabi"
// No fused multiply-add in the clones that could use one: every lane must
// round exactly as CBiquadCascade::Process does.
#ifdef __clang__
#pragma clang fp contract(off)
#else
#pragma GCC optimize("fp-contract=off")
#endif

namespace {

typedef double V8d __attribute__((vector_size(64)));
typedef std::int64_t V8l __attribute__((vector_size(64)));
typedef float V8f __attribute__((vector_size(32)));

constexpr int kVectors = kCascadeLanes / 8;

inline V8d Load(const double* p)
{
    V8d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline V8l LoadMask(const std::int64_t* p)
{
    V8l v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store(double* p, const V8d& v)
{
    std::memcpy(p, &v, sizeof v);
}


// Inlined into one function per instruction set below.
__attribute__((always_inline)) inline void Run(CascadeLanes& c, const float* in, float* out,
                                               std::int64_t frames, std::ptrdiff_t stride, int lanes)
{
    const int mask = c.mask;
    int p = c.position;
    const V8l absMask = V8l{} + 0x7fffffffffffffffLL;
    for (std::int64_t t = 0; t < frames; ++t) {
        float buffer[kCascadeLanes];
        if (lanes == kCascadeLanes) {
            std::memcpy(buffer, in + t * stride, sizeof buffer);
        } else {
            std::memset(buffer, 0, sizeof buffer);
            std::memcpy(buffer, in + t * stride, sizeof(float) * lanes);
        }
        V8d x[kVectors];
        for (int v = 0; v < kVectors; ++v) {
            V8f f;
            std::memcpy(&f, buffer + 8 * v, sizeof f);
            x[v] = __builtin_convertvector(f, V8d);
        }
        V8d y[kVectors];
        for (int v = 0; v < kVectors; ++v)
            y[v] = x[v];
        for (int i = 0; i < c.sections; ++i) {
            double* r0 = c.ring[(p + 2 * i) & mask];
            double* r1 = c.ring[(p + 2 * i + 1) & mask];
            double* r2 = c.ring[(p + 2 * i + 2) & mask];
            double* r3 = c.ring[(p + 2 * i + 3) & mask];
            const double (*k)[kCascadeLanes] = c.coef[i];
            for (int v = 0; v < kVectors; ++v) {
                const int o = 8 * v;
                const V8d h2 = Load(r2 + o);
                V8d yn = ((Load(k[1] + o) * Load(r0 + o) + Load(k[2] + o) * Load(r1 + o))
                          + (Load(k[3] + o) * h2 + Load(k[4] + o) * Load(r3 + o)))
                         + Load(k[0] + o) * y[v];
                if (c.anyLimit[i]) {
                    const V8d lim = Load(c.limit[i] + o);
                    const V8d absY = (V8d)((V8l)yn & absMask);
                    const V8l over = (lim != 0.0) & (absY > lim);
                    yn = over ? yn * 0.9 : yn;
                    Store(r2 + o, over ? h2 * 0.9 : h2);
                }
                if (c.allActive[i]) {
                    Store(r1 + o, yn);
                    y[v] = yn;
                } else {
                    const V8l on = LoadMask(c.active[i] + o);
                    Store(r1 + o, on ? yn : Load(r1 + o));
                    y[v] = on ? yn : y[v];
                }
            }
        }
        p = (p - 1) & mask;
        for (int v = 0; v < kVectors; ++v)
            Store(c.ring[p] + 8 * v, x[v]);
        for (int v = 0; v < kVectors; ++v) {
            const V8f f = __builtin_convertvector(y[v], V8f);
            std::memcpy(buffer + 8 * v, &f, sizeof f);
        }
        if (lanes == kCascadeLanes)
            std::memcpy(out + t * stride, buffer, sizeof buffer);
        else
            std::memcpy(out + t * stride, buffer, sizeof(float) * lanes);
    }
    c.position = p;
}

__attribute__((target("avx512f"))) void RunAvx512(CascadeLanes& c, const float* in, float* out,
                                                  std::int64_t frames, std::ptrdiff_t stride, int lanes)
{
    Run(c, in, out, frames, stride, lanes);
}

__attribute__((target("avx2"))) void RunAvx2(CascadeLanes& c, const float* in, float* out,
                                             std::int64_t frames, std::ptrdiff_t stride, int lanes)
{
    Run(c, in, out, frames, stride, lanes);
}

void RunBaseline(CascadeLanes& c, const float* in, float* out, std::int64_t frames,
                 std::ptrdiff_t stride, int lanes)
{
    Run(c, in, out, frames, stride, lanes);
}

} // namespace

bool CascadeLanesSupported(CascadeLanesIsa isa)
{
    switch (isa) {
    case CascadeLanesIsa::Avx512: return __builtin_cpu_supports("avx512f");
    case CascadeLanesIsa::Avx2: return __builtin_cpu_supports("avx2");
    case CascadeLanesIsa::Baseline: return true;
    case CascadeLanesIsa::Best: return true;
    }
    return false;
}

void RunCascadeLanes(CascadeLanes& c, const float* in, float* out, std::int64_t frames,
                     std::ptrdiff_t stride, int lanes, CascadeLanesIsa isa)
{
    if (isa == CascadeLanesIsa::Best) {
        static const CascadeLanesIsa best = CascadeLanesSupported(CascadeLanesIsa::Avx512)
            ? CascadeLanesIsa::Avx512
            : CascadeLanesSupported(CascadeLanesIsa::Avx2) ? CascadeLanesIsa::Avx2
                                                            : CascadeLanesIsa::Baseline;
        isa = best;
    }
    switch (isa) {
    case CascadeLanesIsa::Avx512: RunAvx512(c, in, out, frames, stride, lanes); break;
    case CascadeLanesIsa::Avx2: RunAvx2(c, in, out, frames, stride, lanes); break;
    default: RunBaseline(c, in, out, frames, stride, lanes); break;
    }
}
