#include "core/signal/CFft.h"

#include "core/signal/WindowFunctions.h"

#include <cmath>
#include <numbers>
#include <utility>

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
    m_window.assign(N, 0.0);
    m_twiddles.assign(N / 2, CComplex{0.0, 0.0});
    m_out.assign(N / 2, CComplex{0.0, 0.0});
    if (N == 0)
        return true;
    MakeWindow(m_window.data(), N, type, true);
    for (int j = 0; j < N / 2; ++j) {
        const double angle = 2.0 * std::numbers::pi * j / N;
        m_twiddles[j] = {std::cos(angle), std::sin(angle)};
    }
    return true;
}

bool CFft::Transform(const double* x)
{
    if (m_nN == 0)
        return false;
    const int M = m_nN / 2;
    const double* w = m_window.data();
    for (int m = 0; m < M; ++m)
        m_out[BitReverse(m, M)] = {x[2 * m] * w[2 * m], x[2 * m + 1] * w[2 * m + 1]};
    ComplexFft(m_out.data(), m_twiddles.data(), m_nN, false);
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
