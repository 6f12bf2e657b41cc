// The delivery rate that vmtool acq prints: frames that a busy machine held
// back and then let through at once do not pass for a faster stream.

#include "tools/vmtool/DeliveryRate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kStreamRate = 99.75;

// A reader that takes what has come every 10 ms for 4.5 s, and finds
// nothing new while the machine is held up between \a stallFrom and
// \a stallTo (seconds); its first delivery holds one frame, the rest of
// the \a heldBack that were due come 1 ms later.
double MeasuredRate(int heldBack, double stallFrom = 0.0, double stallTo = 0.0)
{
    DeliveryRate rate;
    const double start = heldBack / kStreamRate;
    rate.Add(0.0, 1);
    for (double t = 0.001; t < 4.5; t += 0.01) {
        if (t > stallFrom && t < stallTo)
            continue;
        rate.Add(t, std::int64_t(std::floor((start + t) * kStreamRate)));
    }
    return rate.PerSecond();
}

TEST(DeliveryRate, IsTheStreamsRateHoweverLateSomeDeliveriesCame)
{
    EXPECT_NEAR(MeasuredRate(1), kStreamRate, 0.5) << "steady";
    EXPECT_NEAR(MeasuredRate(30), kStreamRate, 0.5) << "the first delivery held back";
    EXPECT_NEAR(MeasuredRate(1, 2.0, 2.8), kStreamRate, 0.5) << "held up midway";
    EXPECT_NEAR(MeasuredRate(30, 0.0, 0.5), kStreamRate, 0.5) << "held back, then held up";
    EXPECT_EQ(DeliveryRate().PerSecond(), 0.0);
}

} // namespace
