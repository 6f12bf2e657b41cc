/*
 * Draws a curved arrow and works out its bounds. Each of the two asks GetParts for a shortened arc
 * and two head strokes, built afresh every time, and does nothing more when GetParts refuses.
 */
#include "display/CArrowShape.h"

#include <numbers>

CArrowShape::CArrowShape(int x1, int y1, int x2, int y2, int headLength, double angle)
    : CArcShape(x1, y1, x2, y2, angle), m_nHead(headLength), m_halfAngle(std::numbers::pi / 6)
{
}

bool CArrowShape::GetParts(Parts& parts) const
{
    // A chord exactly as long as the head still passes.
    if (GetLength() < m_nHead)
        return false;
    // The assignment copies only the arc part, so the shortening below leaves this arrow
    // unchanged.
    parts.arc = *this;
    parts.arc.CArcShape::Stretch(-m_nHead);
    CSegmentShape tangent = parts.arc.GetEndTangent();
    tangent.SetLength(m_nHead);
    parts.stroke1 = tangent;
    parts.stroke1.Rotate(m_halfAngle);
    parts.stroke2 = tangent;
    parts.stroke2.Rotate(-m_halfAngle);
    return true;
}

CRect CArrowShape::GetBoundRect() const
{
    Parts parts;
    if (!GetParts(parts))
        return CRect();
    return UnionOfRects(UnionOfRects(parts.arc.GetBoundRect(), parts.stroke1.GetBoundRect()),
                        parts.stroke2.GetBoundRect());
}

void CArrowShape::Draw(CDC* dc) const
{
    Parts parts;
    if (!GetParts(parts))
        return;
    parts.arc.Draw(dc);
    parts.stroke1.Draw(dc);
    parts.stroke2.Draw(dc);
}

bool CArrowShape::IsNull() const
{
    return CArcShape::IsNull() && m_halfAngle == 0 && m_nHead == 0;
}
