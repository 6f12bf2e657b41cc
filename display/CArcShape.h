#pragma once
// A segment bent into a circular arc of a central angle (radians): 0 is
// the straight segment, and the sign picks the side the arc bulges to. The
// segment from start to end is the chord.

#include "display/CSegmentShape.h"

class CArcShape : public CSegmentShape
{
public:
    CArcShape() = default;
    CArcShape(int x1, int y1, int x2, int y2, double angle);

    double GetAngle() const { return m_angle; }
    /// -1 for a straight arc.
    double GetRadius() const;
    /// The circle's centre; the chord's midpoint for a straight arc.
    CPoint GetCentre() const;
    /// From the end back along the arc's tangent there, as long as the
    /// chord.
    CSegmentShape GetEndTangent() const;
    /// How far (x, y) lies from the arc's circle, in whole pixels;
    /// 32000 outside the bounding rectangle widened by 3 pixels.
    int HitTest(int x, int y) const;

    /// Lengthens along the circle, half at each end; the arc stays on its
    /// circle.
    void Stretch(int length) override;
    CRect GetBoundRect() const override;
    void Draw(CDC* dc) const override;
    bool IsNull() const override;

protected:
    double m_angle = 0;
};
