// The overscale detector: which channel a frame's flags point at, the
// strict limits, and the flags starting afresh after every read.

#include "acquisition/CChannelDetector.h"
#include "core/signal/CBiquad.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr double kRate = 199.50125;

std::vector<int> Mask(CChannelDetector& detector, int* any = nullptr)
{
    std::vector<int> mask(size_t(detector.GetChannelCount()), -1);
    const int result = detector.GetMask(mask.data());
    if (any)
        *any = result;
    return mask;
}

} // namespace

TEST(ChannelDetector, ReportsOnlyTheChannelOverTheAmplitudeLimit)
{
    CChannelDetector detector;
    detector.Init(4, kRate, 1e9, 1000.0);
    const float frame[4] = {10.0f, -1000.5f, 1000.0f, 0.0f}; // -1000.5 is over, 1000 is not
    detector.Process(frame);
    int any = 0;
    EXPECT_EQ(Mask(detector, &any), (std::vector<int>{0, 1, 0, 0}));
    EXPECT_EQ(any, 1);
    // Read once, the flags are gone.
    EXPECT_EQ(Mask(detector, &any), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(any, 0);
}

TEST(ChannelDetector, FlagsADifferenceOverTheLimitButNotOneExactlyAtIt)
{
    // The limit is what a step of 100 gives after one high-pass step, so
    // that a first frame 0 against 100 differs by exactly the limit.
    CBiquad section;
    section.DesignHighPass(kRate, CChannelDetector::kHighPassHz, 0);
    const double limit = section.Process(100.0);
    struct Case {
        float b;
        int flagged;
    };
    for (const Case c : {Case{100.0f, 0}, Case{101.0f, 1}, Case{-101.0f, 1}, Case{0.0f, 0}}) {
        CChannelDetector detector;
        detector.Init(3, kRate, limit, 1e7);
        const float frame[3] = {0.0f, 0.0f, c.b};
        detector.Process(frame);
        int any = -1;
        const std::vector<int> mask = Mask(detector, &any);
        EXPECT_EQ(any, c.flagged) << c.b;
        // The two agreeing channels outvote the third.
        EXPECT_EQ(mask, (std::vector<int>{0, 0, c.flagged})) << c.b;
    }
}

TEST(ChannelDetector, DriftIsNotADisagreement)
{
    CChannelDetector detector;
    detector.Init(2, kRate, 100.0, 1e7);
    // A constant offset of 500 between the channels: flagged while the
    // high-pass settles, gone once it has.
    const float frame[2] = {0.0f, 500.0f};
    for (int i = 0; i < int(kRate) * 20; ++i)
        detector.Process(frame);
    Mask(detector);
    for (int i = 0; i < 100; ++i)
        detector.Process(frame);
    int any = -1;
    Mask(detector, &any);
    EXPECT_EQ(any, 0);
}
