// The live pane's step on new frames: whole pixels with the fraction
// carried, the sweep's wrap, the scroll, and the strips they repaint.

#include "display/LiveStep.h"

#include <gtest/gtest.h>

namespace {

LiveStep::Geometry Pane(bool scrolling, int smoothLines, int width = 800)
{
    return {100.0, 250.0, width, scrolling, smoothLines};
}

} // namespace

TEST(LiveStep, WholePixelsCarryTheFraction)
{
    // 100 px/s at 250 Hz: 0.4 px a frame.
    double drawn = 1000;
    int x = 0;
    LiveStepResult r = LiveStep::Advance(Pane(false, 0), 1003, drawn, x);
    EXPECT_EQ(r.pixels, 1);
    EXPECT_DOUBLE_EQ(drawn, 1002.5);
    EXPECT_EQ(x, 1);
    // The half frame left over counts with the next two: 2.5 frames give
    // one more pixel, not zero.
    r = LiveStep::Advance(Pane(false, 0), 1005, drawn, x);
    EXPECT_EQ(r.pixels, 1);
    EXPECT_DOUBLE_EQ(drawn, 1005);
    // Two frames are not a pixel yet: nothing moves.
    r = LiveStep::Advance(Pane(false, 0), 1007, drawn, x);
    EXPECT_EQ(r.pixels, 0);
    EXPECT_DOUBLE_EQ(drawn, 1005);
    EXPECT_EQ(x, 2);
    // Messages that come late add up: 250 frames are 100 px whatever the
    // number of steps.
    double drawnOnce = 0, drawnOften = 0;
    int xOnce = 0, xOften = 0;
    LiveStep::Advance(Pane(false, 0), 250, drawnOnce, xOnce);
    for (int n = 3; n <= 250; n += 3)
        LiveStep::Advance(Pane(false, 0), n, drawnOften, xOften);
    LiveStep::Advance(Pane(false, 0), 250, drawnOften, xOften);
    EXPECT_EQ(xOnce, 100);
    EXPECT_EQ(xOften, 100);
    EXPECT_DOUBLE_EQ(drawnOften, 250);
    // A recorder that started again behind the drawn position moves nothing.
    r = LiveStep::Advance(Pane(false, 0), 10, drawnOnce, xOnce);
    EXPECT_EQ(r.pixels, 0);
    EXPECT_EQ(xOnce, 100);
}

TEST(LiveStep, StripsOfTheSweepAndTheScroll)
{
    struct Case {
        const char* name;
        bool scrolling;
        int smoothLines;
        int x;
        int frames; // 25 frames: 10 px
        int newX;
        bool wrapped;
        int wrapLeft;
        int scrollBy;
        int left, right;
    };
    const Case cases[] = {
        {"sweep inside the pane", false, 0, 100, 25, 110, false, 0, 0, 99, 120},
        {"sweep inside, smooth", false, 2, 100, 25, 110, false, 0, 0, 89, 120},
        {"sweep wraps", false, 0, 795, 25, 5, true, 794, 0, 0, 15},
        {"sweep wraps, smooth", false, 2, 795, 25, 5, true, 784, 0, 0, 15},
        {"sweep ends on the edge", false, 0, 790, 25, 800, false, 0, 0, 789, 810},
        {"scroll", true, 0, 795, 25, 800, false, 0, -5, 794, 810},
        {"scroll, smooth", true, 2, 795, 25, 800, false, 0, -5, 794, 810},
        {"scroll at the edge", true, 0, 800, 25, 800, false, 0, -10, 789, 810},
        {"sweep of more than the pane", false, 0, 700, 2500, 100, true, 0, 0, 0, 110},
        {"scroll of more than the pane", true, 0, 800, 2500, 800, false, 0, -800, -1, 810},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double drawn = 0;
        int x = c.x;
        const LiveStepResult r = LiveStep::Advance(Pane(c.scrolling, c.smoothLines), c.frames, drawn, x);
        EXPECT_EQ(r.pixels, c.frames * 2 / 5);
        EXPECT_EQ(x, c.newX);
        EXPECT_EQ(r.wrapped, c.wrapped);
        if (c.wrapped) {
            EXPECT_EQ(r.wrapLeft, c.wrapLeft);
        }
        EXPECT_EQ(r.scrollBy, c.scrollBy);
        if (c.scrollBy) {
            EXPECT_EQ(r.edgeLeft, 790);
        }
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.right, c.right);
    }
}

TEST(LiveStep, NoPaneOrRateYet)
{
    double drawn = 0;
    int x = 0;
    // Without a rate nothing is known.
    EXPECT_EQ(LiveStep::Advance({100, 0, 800, false, 0}, 250, drawn, x).pixels, 0);
    EXPECT_EQ(drawn, 0);
    // A pane not laid out yet: the frames are taken, the write position
    // stays at its left edge.
    const LiveStepResult r = LiveStep::Advance({100, 250, 0, false, 0}, 250, drawn, x);
    EXPECT_EQ(r.pixels, 100);
    EXPECT_EQ(drawn, 250);
    EXPECT_EQ(x, 0);
}
