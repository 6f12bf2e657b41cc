#include "core/signal/CFft.h"

#include "core/signal/WindowFunctions.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

// The passes are built three times on x86-64, for AVX-512 (its 32
// registers), for AVX2 and for the baseline, and the loader picks one; none
// contracts into FMA (the file is built without contraction), so all round
// alike.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define VM_FFT_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
#endif
#ifndef VM_FFT_CLONES
#define VM_FFT_CLONES
#endif

namespace {

// From these sizes of the complex transform on, the last pass and the
// split run in one sweep, and an even power of two starts with a radix-16
// pass (which saves a sweep over rows that outgrow the first-level cache,
// and costs more than it saves below).
constexpr int kFusedFrom = 512;
constexpr int kFirst16From = 4096;

// Four doubles; the compiler splits them where the processor has no wider
// registers. Vf reads or writes them at any double's address.
typedef double V4 __attribute__((vector_size(32)));
typedef double Vf __attribute__((vector_size(32), aligned(8), may_alias));
typedef long long V4i __attribute__((vector_size(32)));

#define VM_V4(p) (*reinterpret_cast<Vf*>(p))
#define VM_CV4(p) (*reinterpret_cast<const Vf*>(p))
#if defined(__clang__)
#define VM_SHUFFLE(a, b, i, j, k, l) __builtin_shufflevector(a, b, i, j, k, l)
#else
#define VM_SHUFFLE(a, b, i, j, k, l) __builtin_shuffle(a, b, V4i{i, j, k, l})
#endif

// The four-point transform (exponent +) of y0..y3, in place.
#define VM_DFT4(T, y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i)                                          \
    do {                                                                                            \
        const T s02r = y0r + y2r, s02i = y0i + y2i, d02r = y0r - y2r, d02i = y0i - y2i;             \
        const T s13r = y1r + y3r, s13i = y1i + y3i, d13r = y1r - y3r, d13i = y1i - y3i;             \
        y0r = s02r + s13r;                                                                          \
        y0i = s02i + s13i;                                                                          \
        y1r = d02r - d13i;                                                                          \
        y1i = d02i + d13r;                                                                          \
        y2r = s02r - s13r;                                                                          \
        y2i = s02i - s13i;                                                                          \
        y3r = d02r + d13i;                                                                          \
        y3i = d02i - d13r;                                                                          \
    } while (false)

// The eight-point transform from the four-point ones of the even (e) and
// odd (o) values: o[k] turned by the k-th eighth root of unity, then
// e[k] +- o[k] into y[k] and y[k + 4].
#define VM_JOIN8(T, er, ei, orr, oi, yr, yi)                                                        \
    do {                                                                                            \
        constexpr double c = std::numbers::sqrt2 / 2;                                               \
        const T tr[4] = {orr[0], c * (orr[1] - oi[1]), -oi[2], -c * (orr[3] + oi[3])};              \
        const T ti[4] = {oi[0], c * (orr[1] + oi[1]), orr[2], c * (orr[3] - oi[3])};                \
        for (int k = 0; k < 4; ++k) {                                                               \
            yr[k] = er[k] + tr[k];                                                                  \
            yi[k] = ei[k] + ti[k];                                                                  \
            yr[k + 4] = er[k] - tr[k];                                                              \
            yi[k + 4] = ei[k] - ti[k];                                                              \
        }                                                                                           \
    } while (false)

// The transform of R = 4 or 8 values y (exponent +), into z.
template <int R, class T>
[[gnu::always_inline]] inline void GroupTransform(T* yr, T* yi, T* zr, T* zi)
{
    if constexpr (R == 4) {
        VM_DFT4(T, yr[0], yi[0], yr[1], yi[1], yr[2], yi[2], yr[3], yi[3]);
        for (int k = 0; k < 4; ++k) {
            zr[k] = yr[k];
            zi[k] = yi[k];
        }
    } else if constexpr (R == 16) {
        // 16 = 4 x 4: the four-point transforms of y[n], y[n + 4], y[n + 8],
        // y[n + 12], value k of transform n turned by the (n*k)-th 16th root
        // of unity, then the four-point transforms across n.
        for (int n = 0; n < 4; ++n)
            VM_DFT4(T, yr[n], yi[n], yr[n + 4], yi[n + 4], yr[n + 8], yi[n + 8], yr[n + 12], yi[n + 12]);
        constexpr double c = 0.92387953251128675613, s = 0.38268343236508977173; // of pi/8
        constexpr double h = std::numbers::sqrt2 / 2;
        const auto turn = [](T& r, T& i, double cw, double sw) {
            const T t = cw * r - sw * i;
            i = cw * i + sw * r;
            r = t;
        };
        turn(yr[5], yi[5], c, s);
        turn(yr[9], yi[9], h, h);
        turn(yr[13], yi[13], s, c);
        turn(yr[6], yi[6], h, h);
        {
            const T t = -yi[10];
            yi[10] = yr[10];
            yr[10] = t;
        }
        turn(yr[14], yi[14], -h, h);
        turn(yr[7], yi[7], s, c);
        turn(yr[11], yi[11], -h, h);
        turn(yr[15], yi[15], -c, -s);
        for (int k = 0; k < 4; ++k) {
            VM_DFT4(T, yr[4 * k], yi[4 * k], yr[4 * k + 1], yi[4 * k + 1], yr[4 * k + 2], yi[4 * k + 2], yr[4 * k + 3],
                    yi[4 * k + 3]);
            for (int m = 0; m < 4; ++m) {
                zr[k + 4 * m] = yr[4 * k + m];
                zi[k + 4 * m] = yi[4 * k + m];
            }
        }
    } else {
        VM_DFT4(T, yr[0], yi[0], yr[2], yi[2], yr[4], yi[4], yr[6], yi[6]);
        VM_DFT4(T, yr[1], yi[1], yr[3], yi[3], yr[5], yi[5], yr[7], yi[7]);
        const T er[4] = {yr[0], yr[2], yr[4], yr[6]}, ei[4] = {yi[0], yi[2], yi[4], yi[6]};
        const T orr[4] = {yr[1], yr[3], yr[5], yr[7]}, oi[4] = {yi[1], yi[3], yi[5], yi[7]};
        VM_JOIN8(T, er, ei, orr, oi, zr, zi);
    }
}

// Window, pack and the first radix-R pass (R = 4 or 8, no twiddles): group
// g of R values is the transform of the packed samples h, h + S, ... with
// S = M / R and g = BitReverse(h, S), stored at R*g in natural order.
// w is the window; wg the same weights in the order the groups take them
// four at a time (see CFft::Resize); quarters[t] = BitReverse(t, S/4).
template <int R>
[[gnu::always_inline]] inline void FirstPass(const double* x, const double* w, const double* wg, const int* quarters, int M,
                             double* re, double* im)
{
    const int S = M / R;
    // Four groups at a time, h = 4*quarters[t] + l for lanes l = 0..3: their
    // samples lie side by side in x, and they land at g = t + BitReverse(l,
    // 4)*S/4, four rows that each fill on in order.
    for (int t = 0; S % 4 == 0 && t < S / 4; ++t) {
        const int h = 4 * quarters[t];
        V4 yr[R], yi[R];
        for (int k = 0; k < R; ++k) {
            const int m = h + k * S;
            const V4 a = VM_CV4(x + 2 * m), b = VM_CV4(x + 2 * m + 4);
            yr[k] = VM_SHUFFLE(a, b, 0, 2, 4, 6) * VM_CV4(wg + 2 * R * h + 8 * k);
            yi[k] = VM_SHUFFLE(a, b, 1, 3, 5, 7) * VM_CV4(wg + 2 * R * h + 8 * k + 4);
        }
        V4 zr[R], zi[R];
        GroupTransform<R>(yr, yi, zr, zi);
        // Transpose four values at a time: lane l goes to its group.
        for (int part = 0; part < R; part += 4)
            for (int row = 0; row < 2; ++row) {
                const V4* z = (row ? zi : zr) + part;
                double* out = (row ? im : re) + part + R * t;
                const V4 t0 = VM_SHUFFLE(z[0], z[1], 0, 4, 2, 6), t1 = VM_SHUFFLE(z[0], z[1], 1, 5, 3, 7);
                const V4 t2 = VM_SHUFFLE(z[2], z[3], 0, 4, 2, 6), t3 = VM_SHUFFLE(z[2], z[3], 1, 5, 3, 7);
                VM_V4(out) = VM_SHUFFLE(t0, t2, 0, 1, 4, 5);
                VM_V4(out + R * (S / 2)) = VM_SHUFFLE(t1, t3, 0, 1, 4, 5);
                VM_V4(out + R * (S / 4)) = VM_SHUFFLE(t0, t2, 2, 3, 6, 7);
                VM_V4(out + R * (3 * S / 4)) = VM_SHUFFLE(t1, t3, 2, 3, 6, 7);
            }
    }
    // Fewer than four groups.
    for (int h = 0; S % 4 != 0 && h < S; ++h) {
        double yr[R], yi[R];
        for (int k = 0; k < R; ++k) {
            const int m = h + k * S;
            yr[k] = x[2 * m] * w[2 * m];
            yi[k] = x[2 * m + 1] * w[2 * m + 1];
        }
        GroupTransform<R>(yr, yi, re + R * BitReverse(h, S), im + R * BitReverse(h, S));
    }
}

VM_FFT_CLONES void FirstPass4(const double* x, const double* w, const double* wg, const int* quarters, int M,
                              double* re, double* im)
{
    FirstPass<4>(x, w, wg, quarters, M, re, im);
}

VM_FFT_CLONES void FirstPass16(const double* x, const double* w, const double* wg, const int* quarters, int M,
                               double* re, double* im)
{
    FirstPass<16>(x, w, wg, quarters, M, re, im);
}

VM_FFT_CLONES void FirstPass8(const double* x, const double* w, const double* wg, const int* quarters, int M,
                              double* re, double* im)
{
    FirstPass<8>(x, w, wg, quarters, M, re, im);
}

// The twiddle rows of a radix-4 pass over sub-transforms of L values:
// (cos, sin) of 2*pi*p*j/(4L) for p = 1, 2, 3, one after the other.
struct PassRows {
    const double *c1, *s1, *c2, *s2, *c3, *s3;
    static PassRows Of(const double* tw, int L)
    {
        return {tw, tw + L, tw + 2 * L, tw + 3 * L, tw + 4 * L, tw + 5 * L};
    }
};

// One radix-4 pass, decimation in time, over the blocks of 4L values in
// [from, to): a block holds the sub-transforms of L values of the residues
// 0, 2, 1 and 3 in turn. The pass's twiddles are six rows of L: (cos, sin)
// of 2*pi*p*j/(4L) for p = 1, 2, 3.
[[gnu::always_inline]] inline void RadixPass(double* re, double* im, const double* tw, int L, int from, int to)
{
    const auto [w1r, w1i, w2r, w2i, w3r, w3i] = PassRows::Of(tw, L);
    for (int base = from; base < to; base += 4 * L) {
        double* r0 = re + base;
        double* i0 = im + base;
        double* r1 = r0 + L;
        double* i1 = i0 + L;
        double* r2 = r1 + L;
        double* i2 = i1 + L;
        double* r3 = r2 + L;
        double* i3 = i2 + L;
        // Two columns of four at a time measured 10-20 % faster: the
        // loads of one overlap the arithmetic of the other.
#pragma GCC unroll 2
        for (int j = 0; j < L; j += 4) {
            V4 a0r = VM_V4(r0 + j), a0i = VM_V4(i0 + j);
            const V4 a2r = VM_V4(r1 + j), a2i = VM_V4(i1 + j);
            const V4 a1r = VM_V4(r2 + j), a1i = VM_V4(i2 + j);
            const V4 a3r = VM_V4(r3 + j), a3i = VM_V4(i3 + j);
            const V4 c1 = VM_CV4(w1r + j), s1 = VM_CV4(w1i + j);
            const V4 c2 = VM_CV4(w2r + j), s2 = VM_CV4(w2i + j);
            const V4 c3 = VM_CV4(w3r + j), s3 = VM_CV4(w3i + j);
            V4 b1r = c1 * a1r - s1 * a1i, b1i = c1 * a1i + s1 * a1r;
            V4 b2r = c2 * a2r - s2 * a2i, b2i = c2 * a2i + s2 * a2r;
            V4 b3r = c3 * a3r - s3 * a3i, b3i = c3 * a3i + s3 * a3r;
            VM_DFT4(V4, a0r, a0i, b1r, b1i, b2r, b2i, b3r, b3i);
            VM_V4(r0 + j) = a0r;
            VM_V4(i0 + j) = a0i;
            VM_V4(r1 + j) = b1r;
            VM_V4(i1 + j) = b1i;
            VM_V4(r2 + j) = b2r;
            VM_V4(i2 + j) = b2i;
            VM_V4(r3 + j) = b3r;
            VM_V4(i3 + j) = b3i;
        }
    }
}

// The radix-4 passes from sub-transforms of L = first values on while L
// is below upto, their twiddle rows one after the other in tw. The passes
// that fit a block of kBlock values run block by block, while the block
// stays in the cache. Returns the twiddle rows of the pass after them.
VM_FFT_CLONES const double* RadixPasses(double* re, double* im, const double* tw, int M, int first, int upto)
{
    constexpr int kBlock = 1024;
    const int block = std::min(M, kBlock);
    int L = first;
    const double* rows = tw;
    for (int from = 0; from < M; from += block) {
        rows = tw;
        for (L = first; 4 * L <= block && L < upto; L *= 4) {
            RadixPass(re, im, rows, L, from, from + block);
            rows += 6 * L;
        }
    }
    for (; L < upto; L *= 4) {
        RadixPass(re, im, rows, L, 0, M);
        rows += 6 * L;
    }
    return rows;
}

// The real split of bins k and M - k from the complex transform's values
// q (at k) and r (at M - k) with (c, s) of 2*pi*k/N; into (kr, ki) and
// (mr, mi).
#define VM_SPLIT(T, qr, qi, rr, ri, c, s, kr, ki, mr, mi)                                            \
    const T h = (qr + rr) * 0.5, l = (qi - ri) * 0.5, m = (qi + ri) * 0.5, o = (rr - qr) * 0.5;      \
    const T t = m * c - o * s, u = o * c + m * s;                                                   \
    const T kr = h + t, ki = l + u, mr = h - t, mi = u - l

// The real split and the DC fix from the complex transform's rows into out;
// cosine and sine hold (cos, sin)(2*pi*k/N) for k < M/2.
VM_FFT_CLONES void Split(const double* re, const double* im, const double* cosine, const double* sine, int M,
                         CComplex* out)
{
    double* bins = &out[0].re;
    int k = 1;
    // Bins k .. k+3 and, reversed, M-k-3 .. M-k.
    for (; k + 4 <= M / 2; k += 4) {
        const V4 a = VM_CV4(re + M - k - 3), b = VM_CV4(im + M - k - 3);
        const V4 rr = VM_SHUFFLE(a, a, 3, 2, 1, 0), ri = VM_SHUFFLE(b, b, 3, 2, 1, 0);
        VM_SPLIT(V4, VM_CV4(re + k), VM_CV4(im + k), rr, ri, VM_CV4(cosine + k), VM_CV4(sine + k), kr, ki, mr, mi);
        VM_V4(bins + 2 * k) = VM_SHUFFLE(kr, ki, 0, 4, 1, 5);
        VM_V4(bins + 2 * k + 4) = VM_SHUFFLE(kr, ki, 2, 6, 3, 7);
        VM_V4(bins + 2 * (M - k - 3)) = VM_SHUFFLE(mr, mi, 3, 7, 2, 6);
        VM_V4(bins + 2 * (M - k - 3) + 4) = VM_SHUFFLE(mr, mi, 1, 5, 0, 4);
    }
    for (; k < M / 2; ++k) {
        VM_SPLIT(double, re[k], im[k], re[M - k], im[M - k], cosine[k], sine[k], kr, ki, mr, mi);
        out[k] = {kr, ki};
        out[M - k] = {mr, mi};
    }
    out[M / 2] = {re[M / 2], im[M / 2]};
    out[0] = {re[0] + im[0], 0.0};
}

// The butterfly of the last radix-4 pass on one column: y[0..3] hold the
// values stored at j, j + L, j + 2L, j + 3L (residues 0, 2, 1 and 3) and
// become the outputs at those places; the same operations as RadixPass.
template <class T>
[[gnu::always_inline]] inline void Butterfly(T* yr, T* yi, const T& c1, const T& s1, const T& c2, const T& s2,
                                             const T& c3, const T& s3)
{
    const T a2r = yr[1], a2i = yi[1], a1r = yr[2], a1i = yi[2];
    T b1r = c1 * a1r - s1 * a1i, b1i = c1 * a1i + s1 * a1r;
    T b2r = c2 * a2r - s2 * a2i, b2i = c2 * a2i + s2 * a2r;
    T b3r = c3 * yr[3] - s3 * yi[3], b3i = c3 * yi[3] + s3 * yr[3];
    VM_DFT4(T, yr[0], yi[0], b1r, b1i, b2r, b2i, b3r, b3i);
    yr[1] = b1r;
    yi[1] = b1i;
    yr[2] = b2r;
    yi[2] = b2i;
    yr[3] = b3r;
    yi[3] = b3i;
}

// Four values from p on, the last first.
#define VM_REVERSED(p) VM_SHUFFLE(VM_CV4(p), VM_CV4(p), 3, 2, 1, 0)

// Bins k .. k+3 from (kr, ki); bins k-3 .. k, the last first, from the
// lanes of (mr, mi).
[[gnu::always_inline]] inline void StoreBins(double* bins, int k, const V4& kr, const V4& ki)
{
    VM_V4(bins + 2 * k) = VM_SHUFFLE(kr, ki, 0, 4, 1, 5);
    VM_V4(bins + 2 * k + 4) = VM_SHUFFLE(kr, ki, 2, 6, 3, 7);
}
[[gnu::always_inline]] inline void StoreBinsReversed(double* bins, int k, const V4& mr, const V4& mi)
{
    VM_V4(bins + 2 * (k - 3)) = VM_SHUFFLE(mr, mi, 3, 7, 2, 6);
    VM_V4(bins + 2 * (k - 3) + 4) = VM_SHUFFLE(mr, mi, 1, 5, 0, 4);
}

// The last radix-4 pass (L = M/4, twiddle rows tw) and the real split in
// one sweep, so that the rows are read once: column j's outputs (j, L + j,
// 2L + j, 3L + j) pair in the split with those of column L - j (4L - j,
// 3L - j, 2L - j, L - j), and columns 0 and L/2 pair with themselves.
VM_FFT_CLONES void LastPassSplit(const double* re, const double* im, const double* tw, const double* cosine,
                                 const double* sine, int M, CComplex* out)
{
    const int L = M / 4;
    const PassRows rows = PassRows::Of(tw, L);
    const auto [w1r, w1i, w2r, w2i, w3r, w3i] = rows;
    double* bins = &out[0].re;
    // Columns j .. j+3 and, lane by lane, L-j .. L-j-3; the last four
    // columns before L/2 again where the count is not a multiple of four.
    int j = 1;
    for (int next = 1; L >= 16 && next < L / 2; next += 4) {
        j = std::min(next, L / 2 - 4);
        const int p = L - j - 3;
        V4 ar[4], ai[4], br[4], bi[4];
        for (int q = 0; q < 4; ++q) {
            ar[q] = VM_CV4(re + q * L + j);
            ai[q] = VM_CV4(im + q * L + j);
            br[q] = VM_REVERSED(re + q * L + p);
            bi[q] = VM_REVERSED(im + q * L + p);
        }
        {
            const V4 c1 = VM_CV4(w1r + j), s1 = VM_CV4(w1i + j), c2 = VM_CV4(w2r + j), s2 = VM_CV4(w2i + j);
            const V4 c3 = VM_CV4(w3r + j), s3 = VM_CV4(w3i + j);
            Butterfly<V4>(ar, ai, c1, s1, c2, s2, c3, s3);
        }
        {
            const V4 c1 = VM_REVERSED(w1r + p), s1 = VM_REVERSED(w1i + p), c2 = VM_REVERSED(w2r + p);
            const V4 s2 = VM_REVERSED(w2i + p), c3 = VM_REVERSED(w3r + p), s3 = VM_REVERSED(w3i + p);
            Butterfly<V4>(br, bi, c1, s1, c2, s2, c3, s3);
        }
        {
            VM_SPLIT(V4, ar[0], ai[0], br[3], bi[3], VM_CV4(cosine + j), VM_CV4(sine + j), kr, ki, mr, mi);
            StoreBins(bins, j, kr, ki);
            StoreBinsReversed(bins, M - j, mr, mi);
        }
        {
            VM_SPLIT(V4, ar[1], ai[1], br[2], bi[2], VM_CV4(cosine + L + j), VM_CV4(sine + L + j), kr, ki, mr, mi);
            StoreBins(bins, L + j, kr, ki);
            StoreBinsReversed(bins, 3 * L - j, mr, mi);
        }
        {
            const int k = 2 * L - j - 3;
            VM_SPLIT(V4, br[1], bi[1], ar[2], ai[2], VM_REVERSED(cosine + k), VM_REVERSED(sine + k), kr, ki, mr, mi);
            StoreBinsReversed(bins, 2 * L - j, kr, ki);
            StoreBins(bins, 2 * L + j, mr, mi);
        }
        {
            VM_SPLIT(V4, br[0], bi[0], ar[3], ai[3], VM_REVERSED(cosine + p), VM_REVERSED(sine + p), kr, ki, mr, mi);
            StoreBinsReversed(bins, L - j, kr, ki);
            StoreBins(bins, 3 * L + j, mr, mi);
        }
    }
    // The butterfly of column c into (yr, yi).
    const auto column = [&](int c, double* yr, double* yi) {
        for (int q = 0; q < 4; ++q) {
            yr[q] = re[q * L + c];
            yi[q] = im[q * L + c];
        }
        Butterfly<double>(yr, yi, rows.c1[c], rows.s1[c], rows.c2[c], rows.s2[c], rows.c3[c], rows.s3[c]);
    };
    // The split of q (at k) and r (at M - k).
    const auto split = [&](int k, double qr, double qi, double rr, double ri) {
        VM_SPLIT(double, qr, qi, rr, ri, cosine[k], sine[k], kr, ki, mr, mi);
        out[k] = {kr, ki};
        out[M - k] = {mr, mi};
    };
    double ar[4], ai[4], br[4], bi[4];
    for (j = L >= 16 ? L / 2 : 1; j < L / 2; ++j) {
        column(j, ar, ai);
        column(L - j, br, bi);
        split(j, ar[0], ai[0], br[3], bi[3]);
        split(L + j, ar[1], ai[1], br[2], bi[2]);
        split(2 * L - j, br[1], bi[1], ar[2], ai[2]);
        split(L - j, br[0], bi[0], ar[3], ai[3]);
    }
    column(L / 2, ar, ai);
    split(L / 2, ar[0], ai[0], ar[3], ai[3]);
    split(3 * L / 2, ar[1], ai[1], ar[2], ai[2]);
    column(0, ar, ai);
    split(L, ar[1], ai[1], ar[3], ai[3]);
    out[M / 2] = {ar[2], ai[2]};
    out[0] = {ar[0] + ai[0], 0.0};
}

#undef VM_V4
#undef VM_CV4
#undef VM_SHUFFLE
#undef VM_DFT4
#undef VM_JOIN8
#undef VM_SPLIT
#undef VM_REVERSED

} // namespace

CFft::CFft(int N, int type)
{
    Resize(N, type);
}

CFft::~CFft() = default;

bool CFft::Resize(int N, int type)
{
    if (N == m_nN && type == m_nType)
        return true;
    if (N != 0 && (N < 8 || (N & (N - 1)) != 0))
        return false;
    m_nN = N;
    m_nType = type;
    const int M = N / 2;
    m_window.assign(N, 0.0);
    m_windowGroups.assign(N, 0.0);
    m_cos.assign(M / 2, 0.0);
    m_sin.assign(M / 2, 0.0);
    m_out.assign(M, CComplex{0.0, 0.0});
    // One buffer, the imaginary row not a multiple of 4 KiB after the real
    // one, so that their loads and stores do not alias in the cache.
    m_rows.assign(size_t(2 * M + kRowGap), 0.0);
    m_quarters.clear();
    m_passTwiddles.clear();
    if (N == 0)
        return true;
    MakeWindow(m_window.data(), N, type, true);
    for (int k = 0; k < M / 2; ++k) {
        const double angle = 2.0 * std::numbers::pi * k / N;
        m_cos[k] = std::cos(angle);
        m_sin[k] = std::sin(angle);
    }
    // An odd power of two starts with a radix-8 pass, so that radix-4
    // passes finish the transform; a large even one with radix 16.
    int bits = 0;
    while ((2 << bits) <= M)
        ++bits;
    m_nFirstRadix = bits % 2 ? 8 : M >= kFirst16From ? 16 : 4;
    const int S = M / m_nFirstRadix;
    m_quarters.resize(S / 4);
    for (int t = 0; t < S / 4; ++t)
        m_quarters[t] = BitReverse(t, S / 4);
    // Four groups h at a time take weight k (k < R) of each: the even
    // weights of the four, then the odd ones.
    for (int h = 0; h + 3 < S; h += 4)
        for (int k = 0; k < m_nFirstRadix; ++k)
            for (int l = 0; l < 4; ++l) {
                const int m = h + l + k * S;
                m_windowGroups[2 * m_nFirstRadix * h + 8 * k + l] = m_window[2 * m];
                m_windowGroups[2 * m_nFirstRadix * h + 8 * k + 4 + l] = m_window[2 * m + 1];
            }
    for (int L = m_nFirstRadix; L < M; L *= 4)
        for (int p = 1; p <= 3; ++p) {
            const size_t row = m_passTwiddles.size();
            m_passTwiddles.resize(row + 2 * size_t(L));
            for (int j = 0; j < L; ++j) {
                const double angle = 2.0 * std::numbers::pi * p * j / (4 * L);
                m_passTwiddles[row + j] = std::cos(angle);
                m_passTwiddles[row + L + j] = std::sin(angle);
            }
        }
    return true;
}

bool CFft::Transform(const double* x)
{
    if (m_nN == 0)
        return false;
    const int M = m_nN / 2;
    if (m_nFirstRadix == 16)
        FirstPass16(x, m_window.data(), m_windowGroups.data(), m_quarters.data(), M, Re(), Im());
    else if (m_nFirstRadix == 8)
        FirstPass8(x, m_window.data(), m_windowGroups.data(), m_quarters.data(), M, Re(), Im());
    else
        FirstPass4(x, m_window.data(), m_windowGroups.data(), m_quarters.data(), M, Re(), Im());
    const bool fused = M >= kFusedFrom;
    const double* last = RadixPasses(Re(), Im(), m_passTwiddles.data(), M, m_nFirstRadix, fused ? M / 4 : M);
    if (!fused) {
        Split(Re(), Im(), m_cos.data(), m_sin.data(), M, m_out.data());
        return true;
    }
    LastPassSplit(Re(), Im(), last, m_cos.data(), m_sin.data(), M, m_out.data());
    return true;
}

int BitReverse(int i, int n)
{
    int r = 0;
    for (int c = 1; c < n; c *= 2) {
        r = 2 * r + (i & 1);
        i >>= 1;
    }
    return r;
}

void ComplexFft(CComplex* data, const CComplex* twiddles, int N, bool reorder)
{
    const int M = N / 2;
    if (reorder)
        for (int i = 0; i < M; ++i) {
            const int j = BitReverse(i, M);
            if (i < j)
                std::swap(data[i], data[j]);
        }

    // Radix 4 without twiddles.
    for (int g = 0; g + 3 < M; g += 4) {
        CComplex* a = data + g;
        const CComplex s01{a[0].re + a[1].re, a[0].im + a[1].im};
        const CComplex s23{a[2].re + a[3].re, a[2].im + a[3].im};
        const CComplex d01{a[0].re - a[1].re, a[0].im - a[1].im};
        const CComplex d23{a[2].re - a[3].re, a[2].im - a[3].im};
        a[0] = {s01.re + s23.re, s01.im + s23.im};
        a[2] = {s01.re - s23.re, s01.im - s23.im};
        a[1] = {d01.re - d23.im, d01.im + d23.re};
        a[3] = {d01.re + d23.im, d01.im - d23.re};
    }

    // Radix 2, decimation in time, positive angles.
    for (int d = 4; d < M; d *= 2) {
        const int step = M / d;
        for (int e0 = 0; e0 < M; e0 += 2 * d)
            for (int i = 0; i < d; ++i) {
                const CComplex W = twiddles[i * step];
                CComplex& p = data[e0 + i];
                CComplex& q = data[e0 + i + d];
                const CComplex u{W.re * q.re - W.im * q.im, W.re * q.im + W.im * q.re};
                q = {p.re - u.re, p.im - u.im};
                p = {p.re + u.re, p.im + u.im};
            }
    }

    // Split the packed transform into the bins of the real input.
    for (int k = 1; k < N / 4; ++k) {
        const CComplex q = data[k];
        const CComplex r = data[M - k];
        const double c = twiddles[k].re;
        const double s = twiddles[k].im;
        const double h = (q.re + r.re) / 2.0;
        const double l = (q.im - r.im) / 2.0;
        const double m = (q.im + r.im) / 2.0;
        const double o = (r.re - q.re) / 2.0;
        const double t = m * c - o * s;
        const double u = o * c + m * s;
        data[k] = {h + t, l + u};
        data[M - k] = {h - t, u - l};
    }
    data[0] = {data[0].re + data[0].im, 0.0};
}
