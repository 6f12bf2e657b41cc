// Moving along a record without widgets: the scroll bar's scale and parts
// on long records, the wheel's push, the time picker's day and the smooth
// scrolling on a stepped clock.

#include "display/Navigation.h"
#include "display/ScrollAnimation.h"
#include "display/ScrollBarGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Navigation;

namespace {

// 24 hours at 120 mm/s and the default screen scale: 400 px/s.
constexpr std::int64_t kDayAt120 = 86400LL * 400;

} // namespace

TEST(Navigation, BarScaleHoldsOnRecordsWiderThanAnIntCanMultiply)
{
    // x * 32000 passes 2^31 here: the bar must still read the true place.
    EXPECT_EQ(BarPosition(kDayAt120, kDayAt120), kBarRange);
    EXPECT_EQ(BarPosition(kDayAt120 / 2, kDayAt120), kBarRange / 2);
    EXPECT_EQ(BarPage(800, kDayAt120), 0); // a page of less than one unit
    EXPECT_EQ(PixelAtBarPosition(kBarRange, kDayAt120), kDayAt120);
    EXPECT_EQ(PixelAtBarPosition(kBarRange / 4, kDayAt120), kDayAt120 / 4);
    // An empty record neither divides by zero nor shows a thumb of nothing.
    EXPECT_EQ(BarPosition(100, 0), 0);
    EXPECT_EQ(BarPage(800, 0), 1);
    EXPECT_EQ(BarPage(800, 5000), 5120);
}

TEST(Navigation, WheelTargetIsTwoHundredANotchInWholeHundreds)
{
    const struct {
        int delta, target;
    } cases[] = {{120, -200}, {240, -400}, {-120, 200}, {60, -100}, {59, 0}, {30, 0}, {-30, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(WheelTarget(c.delta), c.target) << c.delta;
}

TEST(Navigation, APickedTimeOfDayFallsOnTheNearestDay)
{
    const COleDateTime evening(2026, 3, 1, 23, 50, 0);
    EXPECT_EQ(TimeOfDayNear(evening, 0, 30, 0), COleDateTime(2026, 3, 2, 0, 30, 0));
    EXPECT_EQ(TimeOfDayNear(evening, 22, 0, 0), COleDateTime(2026, 3, 1, 22, 0, 0));
    const COleDateTime night(2026, 3, 2, 0, 10, 0);
    EXPECT_EQ(TimeOfDayNear(night, 23, 55, 0), COleDateTime(2026, 3, 1, 23, 55, 0));
    // Within 20 hours the day stays.
    EXPECT_EQ(TimeOfDayNear(night, 19, 0, 0), COleDateTime(2026, 3, 2, 19, 0, 0));
    COleDateTime invalid;
    invalid.SetStatus(COleDateTime::invalid);
    EXPECT_FALSE(TimeOfDayNear(invalid, 1, 0, 0).IsValid());
}

// --- the scroll bar's parts ---

namespace {

constexpr int kArrow = 16;
const CRect kClient(0, 0, 416, 16); // a track of 384

CRect BarPart(int part, CScrollInfo info)
{
    return ScrollBarGeometry::PartRect(part, kClient, kArrow, info);
}

} // namespace

TEST(ScrollBarGeometry, ThumbSizeAndPlaceAtTheLimits)
{
    using namespace ScrollBarGeometry;
    // A page of a quarter: a quarter of the track, at the far end when the
    // position is at its maximum.
    EXPECT_EQ(BarPart(Thumb, {0, 32000, 8000, 24000}), CRect(304, 0, 400, 16));
    EXPECT_EQ(BarPart(PageLeft, {0, 32000, 8000, 0}), CRect(16, 0, 16, 16));
    EXPECT_EQ(BarPart(PageRight, {0, 32000, 8000, 0}), CRect(112, 0, 400, 16));
    // A tiny page: half an arrow.
    EXPECT_EQ(BarPart(Thumb, {0, 32000, 1, 0}).Width(), kArrow / 2);
    // A page of the whole range or more fills the track, without dividing
    // by zero.
    EXPECT_EQ(BarPart(Thumb, {0, 32000, 32000, 0}), BarPart(Track, {}));
    EXPECT_EQ(BarPart(Thumb, {0, 32000, 40000, 5}), BarPart(Track, {}));
    EXPECT_EQ(BarPart(Thumb, {0, 0, 1, 0}), BarPart(Track, {}));
    // A position past the end keeps the thumb on the track.
    EXPECT_EQ(BarPart(Thumb, {0, 32000, 8000, 32000}).right, 400);
    // A client narrower than both arrows has an empty track.
    EXPECT_TRUE(PartRect(Track, CRect(0, 0, 20, 16), kArrow, {}).IsRectEmpty());
}

TEST(ScrollBarGeometry, MarksAndDragPositions)
{
    const CScrollInfo info{0, 32000, 8000, 0};
    // An event at the end of a 24-hour record at 120 mm/s marks the end of
    // the track, one in the middle its middle.
    EXPECT_EQ(ScrollBarGeometry::MarkX(BarPosition(kDayAt120, kDayAt120), kClient, kArrow, info), 400);
    EXPECT_EQ(ScrollBarGeometry::MarkX(BarPosition(kDayAt120 / 2, kDayAt120), kClient, kArrow, info), 208);
    // The thumb (96 px) moves over 288 px for 24000 units, clamped.
    EXPECT_EQ(ScrollBarGeometry::DragPosition(0, kClient, kArrow, info), 0);
    EXPECT_EQ(ScrollBarGeometry::DragPosition(144, kClient, kArrow, info), 12000);
    EXPECT_EQ(ScrollBarGeometry::DragPosition(1000, kClient, kArrow, info), 24000);
    EXPECT_EQ(ScrollBarGeometry::DragPosition(-50, kClient, kArrow, info), 0);
    EXPECT_EQ(ScrollBarGeometry::DragPosition(100, kClient, kArrow, {0, 32000, 32000, 0}), 0);
}

// --- smooth scrolling ---

namespace {

class ScrollAnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        animation.SetClock([this] { return now; });
    }
    // Runs steps every \a every ms for \a ms, with the arrow held or not;
    // the times of the steps that moved.
    std::vector<double> Run(double ms, double every, bool held, bool smooth = true)
    {
        std::vector<double> moved;
        CScrollAnimation::StepInput input;
        input.arrowHeld = held;
        input.smoothDrive = smooth;
        for (double end = now + ms; now < end - 1e-9;) {
            now += every;
            if (!animation.IsActive())
                break;
            if (const auto x = animation.Step(input, scrollX)) {
                scrollX = *x;
                moved.push_back(now);
            }
        }
        return moved;
    }

    double now = 1000.0;
    std::int64_t scrollX = 0;
    CScrollAnimation animation;
};

} // namespace

TEST_F(ScrollAnimationTest, HeldArrowReachesItsSpeedReleasedItHalvesEvery69MsAndStops)
{
    animation.Start(100, 0);
    Run(1000, 10, true);
    EXPECT_NEAR(animation.m_dAnimVelocity, 0.2, 1e-3) << "0.2 px/ms at the default scale";
    EXPECT_TRUE(animation.IsActive()) << "held, the target stays";
    const std::int64_t travelled = scrollX;
    EXPECT_NEAR(double(travelled), 180.0, 2.0); // 0.2 x (1000 - 100) ms of lag

    // Released: the hold ends at once, the speed decays with 100 ms.
    animation.ReleaseHold();
    Run(20, 10, false);
    const double v0 = animation.m_dAnimVelocity;
    Run(70, 10, false);
    EXPECT_NEAR(animation.m_dAnimVelocity / v0, 0.5, 0.02);
    Run(500, 10, false);
    EXPECT_FALSE(animation.IsActive());
    EXPECT_EQ(animation.m_dAnimVelocity, 0.0);
    // It coasts about 0.2 x 100 ms past where it was let go, then stands.
    EXPECT_NEAR(double(scrollX - travelled), 15.0, 6.0);
}

TEST_F(ScrollAnimationTest, TheDistanceDoesNotDependOnHowOftenItSteps)
{
    animation.Start(-200, 5000);
    Run(300, 10, true);
    const double fine = animation.m_dAnimPos;
    CScrollAnimation coarse;
    double t = 0;
    coarse.SetClock([&t] { return t; });
    coarse.Start(-200, 5000);
    CScrollAnimation::StepInput held;
    held.arrowHeld = true;
    t = 150;
    coarse.Step(held, 5000);
    t = 300;
    coarse.Step(held, 5000);
    EXPECT_NEAR(coarse.m_dAnimPos, fine, 1e-6);
    EXPECT_LT(fine, 5000 - 60); // backwards, at up to 0.4 px/ms
}

TEST_F(ScrollAnimationTest, StepsTooCloseTogetherWaitAndWithoutSmoothDriveComeEvery200Ms)
{
    animation.Start(100, 0);
    CScrollAnimation::StepInput input;
    now += 5;
    EXPECT_FALSE(animation.Step(input, 0)) << "under 6 ms";
    const std::vector<double> moved = Run(1000, 10, true, false);
    ASSERT_GE(moved.size(), 3u);
    for (size_t i = 1; i < moved.size(); ++i)
        EXPECT_GE(moved[i] - moved[i - 1], 200.0);
}

TEST_F(ScrollAnimationTest, TargetZeroStopsAtOnce)
{
    animation.Start(-400, 300);
    Run(100, 10, false);
    EXPECT_TRUE(animation.IsActive());
    animation.Start(0, scrollX);
    EXPECT_FALSE(animation.IsActive());
    EXPECT_FALSE(Run(100, 10, false).size());
}
