/*
 * Checks the transform against a directly summed reference, against bins worked out by hand and
 * against a second route through the packed complex transform. The reference multiplies by the
 * weights of the object under test, so a wrong window cannot show in that comparison; the window
 * tests check sums, symmetry and zero points separately.
 */
#include "core/signal/CFft.h"
#include "core/signal/WindowFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

namespace {

// The positive-exponent transform, summed directly.
std::vector<CComplex> NaiveDft(const std::vector<double>& x, const double* w)
{
    const int N = int(x.size());
    std::vector<long double> cosine(N), sine(N);
    for (int j = 0; j < N; ++j) {
        const long double angle = 2.0L * std::numbers::pi_v<long double> * j / N;
        cosine[j] = std::cos(angle);
        sine[j] = std::sin(angle);
    }
    // Real input makes the upper bins mirror the lower ones, so N/2 bins are enough; the bin at
    // N/2 itself is left out.
    std::vector<CComplex> out(N / 2);
    for (int k = 0; k < N / 2; ++k) {
        long double re = 0.0, im = 0.0;
        for (int n = 0; n < N; ++n) {
            // The angle repeats after N steps, so the product is taken modulo N to index the
            // tables: N 8, n 3, k 3 gives 9, which is entry 1.
            const int j = int((std::int64_t(n) * k) % N);
            re += w[n] * x[n] * cosine[j];
            im += w[n] * x[n] * sine[j];
        }
        out[k] = {double(re), double(im)};
    }
    return out;
}

// Divides by the largest expected magnitude rather than bin by bin, so bins that are nearly zero
// do not inflate the result. At least one expected bin must be nonzero, and got must hold as many
// bins as want.
double MaxRelativeError(const CComplex* got, const std::vector<CComplex>& want)
{
    double scale = 0.0, error = 0.0;
    for (std::size_t k = 0; k < want.size(); ++k) {
        scale = std::max(scale, std::hypot(want[k].re, want[k].im));
        error = std::max(error, std::hypot(got[k].re - want[k].re, got[k].im - want[k].im));
    }
    return error / scale;
}

} // namespace

TEST(Fft, MatchesNaiveDftForEverySize)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int type : {WindowRectangular, WindowHann, WindowBlackmanHarris})
        for (int N = 8; N <= 8192; N *= 2) {
            SCOPED_TRACE(testing::Message() << "N " << N << " window " << type);
            std::vector<double> x(N);
            for (double& v : x)
                v = value(random);
            CFft fft(N, type);
            ASSERT_EQ(fft.GetSize(), N);
            const std::vector<double> input = x;
            ASSERT_TRUE(fft.Transform(x.data()));
            EXPECT_EQ(x, input);
            EXPECT_LT(MaxRelativeError(fft.Out(), NaiveDft(x, fft.GetWindow())), 1e-9);
        }
}

TEST(Fft, KnownBins)
{
    const int N = 16;
    CFft fft(N, WindowRectangular);
    std::vector<double> x(N, 2.5);
    fft.Transform(x.data());
    EXPECT_DOUBLE_EQ(fft.Out()[0].re, 40.0);
    EXPECT_EQ(fft.Out()[0].im, 0.0);
    for (int k = 1; k < N / 2; ++k) {
        EXPECT_NEAR(fft.Out()[k].re, 0.0, 1e-12) << k;
        EXPECT_NEAR(fft.Out()[k].im, 0.0, 1e-12) << k;
    }

    // The positive exponent shows in the sign of the sine's bin.
    for (int n = 0; n < N; ++n)
        x[n] = std::cos(2.0 * std::numbers::pi * 3 * n / N);
    fft.Transform(x.data());
    // A cosine splits evenly between bins 3 and 13, hence 16 / 2 = 8 here.
    EXPECT_NEAR(fft.Out()[3].re, 8.0, 1e-12);
    EXPECT_NEAR(fft.Out()[3].im, 0.0, 1e-12);
    for (int n = 0; n < N; ++n)
        x[n] = std::sin(2.0 * std::numbers::pi * 3 * n / N);
    fft.Transform(x.data());
    EXPECT_NEAR(fft.Out()[3].re, 0.0, 1e-12);
    EXPECT_NEAR(fft.Out()[3].im, 8.0, 1e-12);
}

TEST(Fft, ResizeRules)
{
    CFft fft(256, WindowHann);
    const CComplex* out = fft.Out();
    EXPECT_TRUE(fft.Resize(256, WindowHann));
    EXPECT_EQ(fft.Out(), out);

    // A new type rebuilds the window at the same size.
    EXPECT_TRUE(fft.Resize(256, WindowRectangular));
    // Hann starts at 0, so a first weight of 1 proves the rebuild.
    EXPECT_EQ(fft.GetWindow()[0], 1.0);

    // Sizes the transform cannot take leave it as it was.
    for (int N : {4, 12, 1000, -8, 1})
        EXPECT_FALSE(fft.Resize(N, WindowHann)) << N;
    EXPECT_EQ(fft.GetSize(), 256);
    EXPECT_EQ(fft.GetType(), WindowRectangular);

    EXPECT_TRUE(fft.Resize(0, 1));
    EXPECT_EQ(fft.GetSize(), 0);
    double x[8] = {};
    EXPECT_FALSE(fft.Transform(x));
    // A refused size in the constructor leaves an empty transform; 8 passes where 4 was refused
    // above.
    EXPECT_EQ(CFft(6, WindowHann).GetSize(), 0);
    EXPECT_EQ(CFft(8, WindowHann).GetSize(), 8);
}

TEST(Fft, BitReverseAndReorder)
{
    // The second argument is the table size, not a bit count: size 8 means three bits, so 001
    // becomes 100 and 110 becomes 011.
    EXPECT_EQ(BitReverse(1, 8), 4);
    EXPECT_EQ(BitReverse(6, 8), 3);
    EXPECT_EQ(BitReverse(5, 16), 10);
    EXPECT_EQ(BitReverse(0, 1), 0);

    // ComplexFft on packed samples in natural order, asked to reorder,
    // gives what Transform gives, to rounding.
    const int N = 64;
    CFft fft(N, WindowRectangular);
    std::vector<double> x(N);
    for (int n = 0; n < N; ++n)
        x[n] = std::sin(0.3 * n) + 0.1 * n;
    fft.Transform(x.data());
    std::vector<CComplex> packed(N / 2), twiddles(N / 2);
    for (int m = 0; m < N / 2; ++m) {
        // Even samples go to the real part and odd ones to the imaginary part, so 64 real samples
        // fill 32 complex slots.
        packed[m] = {x[2 * m], x[2 * m + 1]};
        twiddles[m] = {std::cos(2.0 * std::numbers::pi * m / N), std::sin(2.0 * std::numbers::pi * m / N)};
    }
    // Works in place and takes the real length N, not the packed length.
    ComplexFft(packed.data(), twiddles.data(), N, true);
    EXPECT_LT(MaxRelativeError(fft.Out(), packed), 1e-14);
}

TEST(Window, Normalisation)
{
    for (int type = 0; type <= 7; ++type)
        for (int N : {2, 3, 8, 266, 399, 1024}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " N " << N);
            std::vector<double> w(N);
            MakeWindow(w.data(), N, type, false);
            EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0), N, 1e-9 * N);
            MakeWindow(w.data(), N, type, true);
            // With the flag set, the squares of the weights sum to N instead of the weights
            // themselves.
            EXPECT_NEAR(std::inner_product(w.begin(), w.end(), w.begin(), 0.0), N, 1e-9 * N);
            for (double v : w)
                EXPECT_TRUE(std::isfinite(v));
        }
}

TEST(Window, Shapes)
{
    const int N = 8;
    std::vector<double> w(N);
    auto raw = [&](int type) { MakeWindow(w.data(), N, type, false); };
    // Cosine windows are symmetric; Bartlett and Welch sit on the integer
    // centre N/2, so for even N the first weight is 0 and the last is not.
    for (int type : {WindowHann, WindowHamming, WindowBlackman, WindowBlackmanHarris}) {
        raw(type);
        for (int i = 0; i < N; ++i)
            EXPECT_NEAR(w[i], w[N - 1 - i], 1e-12) << type;
    }
    for (int type : {WindowBartlett, WindowWelch}) {
        raw(type);
        EXPECT_EQ(w[0], 0.0);
        EXPECT_GT(w[N - 1], 0.0);
        EXPECT_EQ(*std::max_element(w.begin(), w.end()), w[4]);
    }
    // Hann: 0.5 (1 - cos(2 pi i / 7)), before scaling to sum N.
    raw(WindowHann);
    double sum = 0.0;
    for (int i = 0; i < N; ++i)
        sum += 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * i / 7.0));
    // The unscaled weights sum to 3.5, so the factor is 8 / 3.5 and w[2] is about 0.611 * 2.286 =
    // 1.397.
    EXPECT_NEAR(w[2], 0.5 * (1.0 - std::cos(4.0 * std::numbers::pi / 7.0)) * N / sum, 1e-12);
    EXPECT_EQ(w[0], 0.0);

    // One point, or none, and a window that vanishes everywhere.
    double one = 5.0;
    MakeWindow(&one, 1, WindowHann, true);
    EXPECT_EQ(one, 1.0);
    MakeWindow(nullptr, 0, WindowHann, true);
    double two[2];
    // Both points of a two-point Hann window are 0, which leaves no sum to scale by; the weights
    // come out as 1 instead.
    MakeWindow(two, 2, WindowHann, false);
    EXPECT_EQ(two[0], 1.0);
    EXPECT_EQ(two[1], 1.0);
}
