#pragma once
// Real-input FFT of a fixed size: windows N real samples, transforms them
// through an N/2-point complex FFT and a split step, and leaves bins
// 0..N/2-1 in Out(). The exponent is positive: out[k] = sum of
// w[n]*x[n]*exp(+2*pi*i*n*k/N), unscaled (the conjugate of the usual
// transform); the Nyquist bin is not kept.
//
// Transform runs radix-4 passes over split real and imaginary rows, four
// values at a time, with the twiddles of every pass computed once per size,
// and allocates nothing. On processors with AVX2 or AVX-512 the passes take
// the wider or more registers (chosen at run time; the same operations in
// the same order). The last pass and the real split run as one sweep for
// large sizes.

#include <vector>

struct CComplex
{
    double re;
    double im;
};

class CFft
{
public:
    CFft(int N, int type);
    ~CFft();
    CFft(const CFft&) = delete;
    CFft& operator=(const CFft&) = delete;

    // Nothing happens when N and type are the current ones. N = 0 frees the
    // buffers; any other N must be a power of two of at least 8, else false
    // and the transform is left as it was.
    bool Resize(int N, int type);
    // x points to N samples, left unchanged. False when empty.
    bool Transform(const double* x);

    int GetSize() const { return m_nN; }
    int GetType() const { return m_nType; }
    const double* GetWindow() const { return m_window.data(); }
    // N/2 bins of the last transform.
    const CComplex* Out() const { return m_out.data(); }

private:
    int m_nType = 0;
    int m_nN = 0;
    std::vector<double> m_window;
    std::vector<CComplex> m_out;
    // The window in the order the first pass takes it; (cos, sin)(2*pi*k/N)
    // for k < N/4.
    std::vector<double> m_windowGroups;
    std::vector<double> m_cos;
    std::vector<double> m_sin;
    // The plan of the complex transform of M = N/2 points: a first pass
    // of radix m_nFirstRadix (its groups in the order m_quarters gives),
    // then radix-4 passes with the twiddle rows of m_passTwiddles.
    int m_nFirstRadix = 4;
    std::vector<int> m_quarters;
    std::vector<double> m_passTwiddles;
    static constexpr int kRowGap = 24;
    double* Re() { return m_rows.data(); }
    double* Im() { return m_rows.data() + m_nN / 2 + kRowGap; }
    std::vector<double> m_rows; // the work rows, M values each
};

// The low log2(n) bits of i in reverse order.
int BitReverse(int i, int n);
// The plain form of the transform's passes, split and DC fix, in place on
// N/2 packed values (even samples real, odd imaginary); reorder first
// permutes them into bit-reversed order. twiddles holds N/2 entries
// (cos, sin)(2*pi*j/N). Slower than CFft::Transform, which gives the same
// bins to rounding.
void ComplexFft(CComplex* data, const CComplex* twiddles, int N, bool reorder);
