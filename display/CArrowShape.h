#pragma once
// An arc with an arrow head at its end. The arc is drawn shortened by the
// head's length, half at each end, and the head's two strokes open back
// from the shortened end along its tangent, so the tip stops half a head
// short of the end point.

#include "display/CArcShape.h"

class CArrowShape : public CArcShape
{
public:
    CArrowShape() = default;
    /// From (x1, y1) to (x2, y2), bent by \a angle, the head \a headLength
    /// pixels long with a half-angle of pi/6.
    CArrowShape(int x1, int y1, int x2, int y2, int headLength, double angle);

    int GetHeadLength() const { return m_nHead; }

    /// Empty when the chord is shorter than the head.
    CRect GetBoundRect() const override;
    /// Nothing when the chord is shorter than the head.
    void Draw(CDC* dc) const override;
    bool IsNull() const override;

private:
    struct Parts {
        CArcShape arc;
        CSegmentShape stroke1;
        CSegmentShape stroke2;
    };
    /// The shortened arc and the head's strokes; false when there is none.
    bool GetParts(Parts& parts) const;

    int m_nHead = 0;
    double m_halfAngle = 0;
};
