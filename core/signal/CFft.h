#pragma once
// Real-input FFT of a fixed size: windows N real samples, transforms them
// through an N/2-point complex FFT and a split step, and leaves bins
// 0..N/2-1 in Out(). The exponent is positive: out[k] = sum of
// w[n]*x[n]*exp(+2*pi*i*n*k/N), unscaled (the conjugate of the usual
// transform); the Nyquist bin is not kept.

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
    std::vector<CComplex> m_twiddles;
    std::vector<CComplex> m_out;
};

// The low log2(n) bits of i in reverse order.
int BitReverse(int i, int n);
// The complex passes, the real split and the DC fix of the transform, in
// place on N/2 packed values (even samples real, odd imaginary); reorder
// first permutes them into bit-reversed order. twiddles holds N/2 entries
// (cos, sin)(2*pi*j/N).
void ComplexFft(CComplex* data, const CComplex* twiddles, int N, bool reorder);
