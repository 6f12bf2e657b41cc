/*
 * Keeps a segment as a start point and a direction vector, so turning or scaling changes only the
 * vector, while the end is derived when asked for. Whole pixels appear only in the points handed
 * out, on which the bounds and the drawing are based.
 */
#include "display/CSegmentShape.h"

#include "core/drawing/CDC.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds toward zero, so -2.7 gives -2. NaN and huge values are dealt with before the cast, which
// would be undefined for them.
int Trunc(double v)
{
    if (std::isnan(v))
        return 0;
    return int(std::clamp(std::trunc(v), -1e9, 1e9));
}

} // namespace

CRect UnionOfRects(const CRect& a, const CRect& b)
{
    if (a.IsRectEmpty())
        return b.IsRectEmpty() ? CRect() : b;
    if (b.IsRectEmpty())
        return a;
    return CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

CSegmentShape::CSegmentShape(int x1, int y1, int x2, int y2)
    : m_x(x1), m_y(y1), m_dx(double(x2) - x1), m_dy(double(y2) - y1)
{
}

void CSegmentShape::SetStart(double x, double y)
{
    // The direction absorbs the shift before the start is overwritten: moving the start from 10 to
    // 15 turns a dx of 20 into 15, and the end stays at 30.
    m_dx += m_x - x;
    m_dy += m_y - y;
    m_x = x;
    m_y = y;
}

void CSegmentShape::SetEnd(double x, double y)
{
    m_dx = x - m_x;
    m_dy = y - m_y;
}

CPoint CSegmentShape::GetStart() const
{
    return CPoint(Trunc(m_x), Trunc(m_y));
}

CPoint CSegmentShape::GetEnd() const
{
    return CPoint(Trunc(m_x + m_dx), Trunc(m_y + m_dy));
}

CPoint CSegmentShape::GetMid() const
{
    return CPoint(Trunc(m_x + m_dx / 2), Trunc(m_y + m_dy / 2));
}

double CSegmentShape::GetLength() const
{
    return std::sqrt(m_dx * m_dx + m_dy * m_dy);
}

void CSegmentShape::SetLength(double length)
{
    const double old = GetLength();
    if (old == 0)
        return;
    m_dx *= length / old;
    m_dy *= length / old;
}

void CSegmentShape::Rotate(double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double dx = m_dx * c - m_dy * s;
    m_dy = m_dx * s + m_dy * c;
    // m_dx is replaced last, because the new m_dy still needs the old one.
    m_dx = dx;
}

void CSegmentShape::Reverse()
{
    // The start moves to the old end before the direction is negated.
    m_x += m_dx;
    m_y += m_dy;
    m_dx = -m_dx;
    m_dy = -m_dy;
}

void CSegmentShape::Stretch(int length)
{
    if (m_dx * m_dx + m_dy * m_dy == 0)
        return;
    // For length 10 stretched by 4, f is 0.4: the start moves back by 2 and the vector grows to
    // 14. A null vector has returned above, as it would divide by zero.
    const double f = length / GetLength();
    m_x -= f * m_dx / 2;
    m_y -= f * m_dy / 2;
    m_dx += f * m_dx;
    m_dy += f * m_dy;
}

CRect CSegmentShape::GetBoundRect() const
{
    const CPoint a = GetStart(), b = GetEnd();
    CRect rect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    // Widening a vertical or horizontal segment keeps UnionOfRects from ignoring its rectangle as
    // empty.
    if (rect.right == rect.left)
        ++rect.right;
    if (rect.bottom == rect.top)
        ++rect.bottom;
    return rect;
}

void CSegmentShape::Draw(CDC* dc) const
{
    dc->MoveTo(GetStart());
    dc->LineTo(GetEnd());
}

bool CSegmentShape::IsNull() const
{
    return m_x == 0 && m_y == 0 && m_dx == 0 && m_dy == 0;
}
