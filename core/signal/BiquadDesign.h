#pragma once
// Second-order section design by the bilinear transform with pre-warping,
// and the analogue prototype table the filters are built from.

// One analogue prototype section 1 / (1 + a*s + b*s^2).
struct BiquadPair
{
    double a;
    double b;
};

// The five stored coefficients of a section. The feedback terms carry their
// sign, so a step is y = b0*x + b1*x1 + b2*x2 + a1*y1 + a2*y2.
struct BiquadCoefficients
{
    double b0;
    double b1;
    double b2;
    double a1;
    double a2;
};

enum BiquadFamily { BiquadBessel = 0, BiquadButterworth = 1, BiquadChebyshev05 = 2 };
constexpr int kBiquadFamilies = 3;
constexpr int kBiquadOrders = 4;  // rows for orders 2, 4, 6 and 8

// Prototype pairs by family and order row (2 -> 0, 4 -> 1, 6 -> 2, 8 -> 3);
// row r holds r + 1 pairs, in the order the sections are added.
extern const BiquadPair g_biquadFamilies[kBiquadFamilies][kBiquadOrders][kBiquadOrders];

// "Bessel", "Butterworth", "Chebyshev_05"; null for another index.
const char* BiquadFamilyName(int family);
// The row of an order (2, 4, 6, 8), or -1.
int BiquadOrderRow(int order);

// b0 = 1, the rest 0.
BiquadCoefficients BiquadIdentity();
// First difference y = x - x1.
BiquadCoefficients BiquadDifference();
// The designs below give the identity section when the frequency is not
// strictly between 0 and fs/2 (or fs is not positive): the formulas would
// produce infinite or unstable coefficients there.
BiquadCoefficients BiquadLowPass(double fs, double fc, double a, double b);
BiquadCoefficients BiquadHighPass(double fs, double fc, double a, double b);
// Zeros on the unit circle at f0, poles at -r +- j in the pre-warped plane.
BiquadCoefficients BiquadNotch(double fs, double f0, double r);
