// The polyphase interpolator of the trace drawing: its table, the factor
// it is used with, and that every sample lands at its own time.

#include "display/InterpolateSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

TEST(Interpolation, TheTableIsASymmetricWindowedSinc)
{
    const auto& h = InterpolationTable();
    EXPECT_EQ(h[0], 0.0);
    EXPECT_EQ(h[254], 0.0);
    EXPECT_EQ(h[255], 0.0);
    for (int d = 1; d <= 126; ++d)
        EXPECT_DOUBLE_EQ(h[size_t(127 - d)], h[size_t(127 + d)]) << d;
    for (int p = 0; p < 16; ++p) {
        double sum = 0;
        for (int k = 0; k < 16; ++k)
            sum += h[size_t(p + 16 * k)];
        EXPECT_NEAR(sum, 1.0 / 16, 1e-12) << "phase " << p;
    }
    // Values of the table the drawing was made with; ours is generated,
    // not copied, and comes within a few millionths of them.
    const std::pair<int, double> telltales[] = {
        {127, 0.05937484}, {126, 0.05902262}, {120, 0.04357539}, {119, 0.03930131},
        {112, 0.00691998}, {143, 0.00299898}, {159, -0.00264391}, {175, 0.00212468},
        {191, -0.0015317}, {223, -0.00048811}, {239, 0.00016301}, {1, -0.00000727},
        {2, -0.00001474}};
    for (const auto& [i, value] : telltales)
        EXPECT_NEAR(h[size_t(i)], value, 5e-5) << i;
}

TEST(Interpolation, FactorFollowsTheSampleWidth)
{
    struct Case {
        int restoreCoef;
        double pixelsPerSample;
        int factor;
    };
    // 30 mm/s at "Mashtab" 100 is 100 px/s.
    const Case cases[] = {
        {2, 100.0 / 500, 2},  // 500 Hz: 0.2 px per sample, 0.1 px per point
        {2, 100.0 / 50, 4},   // 50 Hz: 2 px per sample
        {2, 400.0 / 50, 16},  // 50 Hz at 120 mm/s: 8 px per sample
        {2, 64.0, 16},        // never above 16
        {1, 0.5, 1},
        {16, 0.01, 16},       // "RestoreCoef" 16 stays 16
        {3, 0.2, 4},          // a stored 3 is no factor the phases can step
        {0, 0.2, 1},
        {-5, 0.2, 1},
        {100, 0.2, 16},
        {6, 0.2, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InterpolationFactor(c.restoreCoef, c.pixelsPerSample), c.factor)
            << c.restoreCoef << " " << c.pixelsPerSample;
}

TEST(Interpolation, EverySampleIsDrawnAtItsOwnTime)
{
    // A slow sine: point q of sample i must show the sine at i + q / L.
    const int count = 200;
    std::vector<float> src(count + 16);
    const auto sine = [](double position) { return 100.0 * std::sin(2 * M_PI * position / 37.0); };
    for (int j = 0; j < count + 16; ++j)
        src[size_t(j)] = float(sine(j - 8));
    for (int factor : {1, 2, 4, 8, 16}) {
        std::vector<float> dst(size_t(count * factor));
        InterpolateSamples(src.data() + 8, 1, dst.data(), count, factor);
        double worst = 0;
        for (int j = 0; j < count * factor; ++j)
            worst = std::max(worst, std::abs(dst[size_t(j)] - sine(double(j) / factor)));
        // Within 1 % of the amplitude; one sample late would be 17 % off.
        EXPECT_LT(worst, 1.0) << "factor " << factor;
    }
}

TEST(Interpolation, ConstantsPassAtGainOneAndColumnsAreStrided)
{
    // Three interleaved traces; the middle one is constant.
    const int count = 50, stride = 3;
    std::vector<float> src(size_t((count + 16) * stride));
    for (int j = 0; j < count + 16; ++j) {
        src[size_t(j * stride)] = float(j);
        src[size_t(j * stride + 1)] = 42.0f;
        src[size_t(j * stride + 2)] = -float(j);
    }
    for (int factor : {2, 16}) {
        std::vector<float> dst(size_t(count * factor));
        InterpolateSamples(src.data() + 8 * stride + 1, stride, dst.data(), count, factor, 2.0f, 5.0f);
        for (float v : dst)
            ASSERT_NEAR(v, 42.0f * 2 + 5, 1e-3);
    }
}
