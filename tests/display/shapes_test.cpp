// Segment, arc and arrow shapes: their geometry, and what they draw.

#include "core/drawing/CDibDC.h"
#include "display/CArrowShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

bool Painted(const CDibDC& dc, int x, int y)
{
    return (dc.GetImage().pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
}

// Any pixel painted within \a radius of (x, y).
bool PaintedNear(const CDibDC& dc, int x, int y, int radius)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (Painted(dc, x + dx, y + dy))
                return true;
    return false;
}

int PaintedCount(const CDibDC& dc)
{
    int count = 0;
    for (int y = 0; y < dc.GetHeight(); ++y)
        for (int x = 0; x < dc.GetWidth(); ++x)
            count += Painted(dc, x, y);
    return count;
}

void WhiteSurface(CDibDC& dc, int w, int h)
{
    dc.CreateSurface(w, h);
    static_cast<CDC&>(dc).FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
    dc.SelectObject(CPen(PS_SOLID, 1, RGB(0, 0, 0)));
}

} // namespace

TEST(Shapes, AZeroSegmentHasAOnePixelBoxAndIsNullOnlyAtTheOrigin)
{
    EXPECT_EQ(CSegmentShape(10, 10, 10, 10).GetBoundRect(), CRect(10, 10, 11, 11));
    EXPECT_FALSE(CSegmentShape(10, 10, 10, 10).IsNull());
    EXPECT_TRUE(CSegmentShape(0, 0, 0, 0).IsNull());
    EXPECT_TRUE(CArcShape(0, 0, 0, 0, 0).IsNull());
    EXPECT_FALSE(CArcShape(0, 0, 0, 0, 0.1).IsNull());
    // Every arrow made has a head angle, so none is null.
    EXPECT_FALSE(CArrowShape(0, 0, 0, 0, 0, 0).IsNull());
    // Corners in any order give the same box.
    EXPECT_EQ(CSegmentShape(30, 5, 10, 20).GetBoundRect(), CRect(10, 5, 30, 20));
}

TEST(Shapes, SegmentEndsMoveTurnAndSwap)
{
    CSegmentShape s(10, 20, 110, 20);
    s.SetStart(20, 30);
    EXPECT_EQ(s.GetStart(), CPoint(20, 30));
    EXPECT_EQ(s.GetEnd(), CPoint(110, 20));
    s.SetEnd(20, 90);
    EXPECT_EQ(s.GetEnd(), CPoint(20, 90));
    EXPECT_DOUBLE_EQ(s.GetLength(), 60);
    // A quarter turn of a downward direction points it to the left (y down).
    s.Rotate(kPi / 2);
    EXPECT_EQ(s.GetStart(), CPoint(20, 30));
    EXPECT_EQ(s.GetEnd(), CPoint(-40, 30));
    s.Reverse();
    EXPECT_EQ(s.GetStart(), CPoint(-40, 30));
    EXPECT_EQ(s.GetEnd(), CPoint(20, 30));
    s.SetLength(30);
    EXPECT_EQ(s.GetEnd(), CPoint(-10, 30));
    CSegmentShape zero(5, 5, 5, 5);
    zero.SetLength(10);
    zero.Stretch(10);
    EXPECT_EQ(zero.GetEnd(), CPoint(5, 5));
}

TEST(Shapes, AStraightArrowStretchedKeepsItsMidpoint)
{
    CArrowShape arrow(0, 50, 100, 50, 10, 0);
    arrow.Stretch(-20);
    EXPECT_DOUBLE_EQ(arrow.GetLength(), 80);
    EXPECT_EQ(arrow.GetMid(), CPoint(50, 50));
    EXPECT_EQ(arrow.GetStart(), CPoint(10, 50));
    arrow.Stretch(40);
    EXPECT_DOUBLE_EQ(arrow.GetLength(), 120);
    EXPECT_EQ(arrow.GetMid(), CPoint(50, 50));
}

TEST(Shapes, CentreAndRadiusLieOnTheSideOfTheAngle)
{
    // y grows downwards: a positive angle has its centre below a chord that
    // runs to the right, and bulges upwards.
    const CArcShape up(0, 0, 100, 0, kPi / 2);
    EXPECT_NEAR(up.GetRadius(), 50 * std::sqrt(2.0), 1e-9);
    EXPECT_EQ(up.GetCentre(), CPoint(50, 50));
    const CArcShape down(0, 0, 100, 0, -kPi / 2);
    EXPECT_NEAR(down.GetRadius(), 50 * std::sqrt(2.0), 1e-9);
    EXPECT_EQ(down.GetCentre(), CPoint(50, -50));
    const CArcShape straight(0, 0, 100, 0, 0);
    EXPECT_EQ(straight.GetRadius(), -1);
    EXPECT_EQ(straight.GetCentre(), CPoint(50, 0));
    // The end tangent runs back along the arc: up and to the left here.
    const CSegmentShape tangent = up.GetEndTangent();
    EXPECT_EQ(tangent.GetStart(), CPoint(100, 0));
    EXPECT_EQ(tangent.GetEnd(), CPoint(29, -70));
    // The box of an arc over the top reaches the circle's top (radius
    // truncated, plus 1).
    EXPECT_EQ(up.GetBoundRect(), CRect(0, 50 - 71, 100, 1));
    EXPECT_EQ(down.GetBoundRect(), CRect(0, 0, 100, -50 + 71));
}

TEST(Shapes, HitTestIsTheDistanceFromTheCircle)
{
    // A straight arc has radius -1: the distance to the midpoint plus 1.
    const CArcShape straight(0, 0, 100, 0, 0);
    EXPECT_EQ(straight.HitTest(50, 3), 4);
    EXPECT_EQ(straight.HitTest(60, 2), 11); // 10.2 from the midpoint
    // Outside the box widened by 3.
    EXPECT_EQ(straight.HitTest(50, 4), 32000);
    EXPECT_EQ(straight.HitTest(-4, 0), 32000);

    const CArcShape up(0, 0, 100, 0, kPi / 2); // centre (50, 50), radius 70.7
    EXPECT_EQ(up.HitTest(50, -20), 0);
    EXPECT_EQ(up.HitTest(50, -10), 10);
    EXPECT_EQ(up.HitTest(50, 60), 32000);
}

TEST(Shapes, AShortenedArcStaysOnItsCircle)
{
    for (const double angle : {kPi / 4, -kPi / 4, kPi / 2, -kPi / 2}) {
        SCOPED_TRACE(angle);
        CArcShape arc(0, 0, 200, 0, angle);
        const CPoint centre = arc.GetCentre();
        const double radius = arc.GetRadius();
        arc.Stretch(-40);
        EXPECT_LT(arc.GetLength(), 200);
        EXPECT_LT(std::abs(arc.GetAngle()), std::abs(angle));
        EXPECT_GT(arc.GetAngle() * angle, 0);
        EXPECT_NEAR(arc.GetRadius(), radius, 1.5);
        EXPECT_NEAR(arc.GetCentre().x, centre.x, 1.5);
        EXPECT_NEAR(arc.GetCentre().y, centre.y, 1.5);
        // 20 pixels of arc off each end.
        EXPECT_NEAR(std::abs(angle) * radius - std::abs(arc.GetAngle()) * arc.GetRadius(), 40, 1.5);
        // Both ends moved inwards by the same amount.
        EXPECT_NEAR(arc.GetStart().x, 200 - arc.GetEnd().x, 1);
    }
}

TEST(Shapes, ADrawnQuarterArcPassesThroughItsEndsOnItsOwnSide)
{
    // Centre (70, 110), radius 70.7: the top of the circle at y = 39.
    for (const double angle : {kPi / 2, -kPi / 2}) {
        SCOPED_TRACE(angle);
        CDibDC dc;
        WhiteSurface(dc, 200, 220);
        const int chordY = 110 - 50;
        CArcShape(20, chordY, 120, chordY, angle).Draw(&dc);
        EXPECT_TRUE(PaintedNear(dc, 20, chordY, 1));
        EXPECT_TRUE(PaintedNear(dc, 120, chordY, 1));
        const int bulge = angle > 0 ? chordY - 21 : chordY + 21;
        const int mirror = angle > 0 ? chordY + 21 : chordY - 21;
        EXPECT_TRUE(PaintedNear(dc, 70, bulge, 1));
        EXPECT_FALSE(PaintedNear(dc, 70, mirror, 3));
    }
}

TEST(Shapes, AnArrowHeadOpensBackFromItsTip)
{
    const CArrowShape arrow(10, 50, 110, 50, 20, 0);
    // The shaft is shortened by 10 at each end; the strokes run back from
    // (100, 50) at 30 degrees to both sides.
    EXPECT_EQ(arrow.GetBoundRect(), CRect(20, 40, 100, 60));
    CDibDC dc;
    WhiteSurface(dc, 130, 100);
    arrow.Draw(&dc);
    EXPECT_TRUE(Painted(dc, 50, 50));
    EXPECT_TRUE(PaintedNear(dc, 99, 50, 1));
    EXPECT_TRUE(PaintedNear(dc, 83, 41, 1));
    EXPECT_TRUE(PaintedNear(dc, 83, 59, 1));
    EXPECT_FALSE(PaintedNear(dc, 105, 50, 2));
    EXPECT_FALSE(PaintedNear(dc, 12, 50, 2));
}

TEST(Shapes, AnArrowShorterThanItsHeadIsNothing)
{
    const CArrowShape arrow(10, 10, 15, 10, 10, kPi / 4);
    EXPECT_EQ(arrow.GetBoundRect(), CRect());
    CDibDC dc;
    WhiteSurface(dc, 40, 40);
    arrow.Draw(&dc);
    EXPECT_EQ(PaintedCount(dc), 0);
}
