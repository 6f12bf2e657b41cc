// The trace pane's update rectangles merged into full-height strips.

#include "display/PaneRects.h"

#include <gtest/gtest.h>

TEST(PaneRects, OverlappingOrTouchingColumnsBecomeOneStrip)
{
    // Columns 10..19 and 15..39 at different heights: one rectangle over
    // both.
    auto merged = MergePaneRects({QRect(10, 0, 10, 50), QRect(15, 30, 25, 70)});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0], QRect(10, 0, 30, 100));
    // Columns 10..19 and 30..39 stay apart.
    merged = MergePaneRects({QRect(10, 0, 10, 50), QRect(30, 0, 10, 50)});
    EXPECT_EQ(merged.size(), 2u);
    // Touching counts; empty ones drop out.
    merged = MergePaneRects({QRect(10, 0, 10, 5), QRect(), QRect(20, 10, 10, 5), QRect(50, 0, 1, 1)});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0], QRect(10, 0, 20, 15));
    EXPECT_EQ(merged[1], QRect(50, 0, 1, 1));
    // From a region as a paint event gives it.
    QRegion region(QRect(0, 0, 5, 5));
    region += QRect(3, 100, 10, 5);
    merged = MergePaneRects(region);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0], QRect(0, 0, 13, 105));
}
