#include "display/CArcShape.h"

#include "core/drawing/CDC.h"

#include <QPainter>

#include <cmath>
#include <utility>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// The quadrant of a point around a centre, as bits: 2 upper left, 1 upper
// right, 4 lower left, 8 lower right (screen y grows downwards).
int Quadrant(CPoint p, CPoint centre)
{
    if (p.y <= centre.y)
        return p.x <= centre.x ? 2 : 1;
    return p.x <= centre.x ? 4 : 8;
}

// The angle of a point seen from a centre, in degrees counter-clockwise
// on the screen from 3 o'clock, as Qt counts arcs.
double ScreenDegrees(CPoint p, CPoint centre)
{
    return std::atan2(-double(p.y - centre.y), double(p.x - centre.x)) * 180 / kPi;
}

} // namespace

CArcShape::CArcShape(int x1, int y1, int x2, int y2, double angle)
    : CSegmentShape(x1, y1, x2, y2), m_angle(angle)
{
}

double CArcShape::GetRadius() const
{
    if (m_angle == 0)
        return -1;
    return std::abs((GetLength() / 2) / std::sin(m_angle / 2));
}

CPoint CArcShape::GetCentre() const
{
    if (m_angle == 0)
        return GetMid();
    CSegmentShape toCentre(*this);
    toCentre.Rotate(m_angle > 0 ? kPi / 2 - m_angle / 2 : -kPi / 2 - m_angle / 2);
    toCentre.SetLength(GetRadius());
    return toCentre.GetEnd();
}

CSegmentShape CArcShape::GetEndTangent() const
{
    CSegmentShape tangent(*this);
    tangent.Reverse();
    tangent.Rotate(m_angle / 2);
    return tangent;
}

int CArcShape::HitTest(int x, int y) const
{
    CRect bounds = GetBoundRect();
    bounds.InflateRect(3, 3);
    if (!bounds.PtInRect(CPoint(x, y)))
        return 32000;
    const CPoint centre = GetCentre();
    const double distance = std::hypot(double(x) - centre.x, double(y) - centre.y);
    return std::abs(int(std::trunc(GetRadius())) - int(std::trunc(distance)));
}

void CArcShape::Stretch(int length)
{
    const double radius = GetRadius();
    if (m_angle == 0 || radius == 0) {
        CSegmentShape::Stretch(length);
        return;
    }
    const CPoint centre = GetCentre();
    const double turn = (length / 2.0) / radius;
    // Each end turns about the centre, away from the other when
    // lengthening; the angle grows or shrinks with the arc, whatever its
    // sign, so that the arc stays on its circle.
    const double sign = m_angle > 0 ? 1 : -1;
    const auto turned = [&](double x, double y, double by) {
        const double dx = x - centre.x, dy = y - centre.y;
        const double c = std::cos(by), s = std::sin(by);
        return std::pair(centre.x + dx * c - dy * s, centre.y + dx * s + dy * c);
    };
    const auto [sx, sy] = turned(m_x, m_y, -sign * turn);
    const auto [ex, ey] = turned(m_x + m_dx, m_y + m_dy, sign * turn);
    m_x = sx;
    m_y = sy;
    m_dx = ex - sx;
    m_dy = ey - sy;
    m_angle += sign * 2 * turn;
}

CRect CArcShape::GetBoundRect() const
{
    CRect rect = CSegmentShape::GetBoundRect();
    if (m_angle == 0)
        return rect;
    const CPoint centre = GetCentre();
    const int r = int(std::trunc(GetRadius())) + 1;
    switch (Quadrant(GetStart(), centre) | Quadrant(GetEnd(), centre)) {
    case 3:
        rect.top = centre.y - r;
        break;
    case 6:
        rect.left = centre.x - r;
        break;
    case 9:
        rect.right = centre.x + r;
        break;
    case 12:
        rect.bottom = centre.y + r;
        break;
    default:
        break;
    }
    return rect;
}

void CArcShape::Draw(CDC* dc) const
{
    if (m_angle == 0) {
        CSegmentShape::Draw(dc);
        return;
    }
    QPainter* painter = dc->GetPainter();
    if (!painter)
        return;
    const CPoint centre = GetCentre();
    const int r = int(std::trunc(GetRadius())) + 1;
    // Counter-clockwise on the screen from the end to the start for a
    // positive angle, from the start to the end for a negative one.
    const CPoint from = m_angle > 0 ? GetEnd() : GetStart();
    const CPoint to = m_angle > 0 ? GetStart() : GetEnd();
    double span = ScreenDegrees(to, centre) - ScreenDegrees(from, centre);
    while (span <= 0)
        span += 360;
    while (span > 360)
        span -= 360;
    painter->drawArc(QRectF(centre.x - r, centre.y - r, 2.0 * r, 2.0 * r),
                     int(std::lround(ScreenDegrees(from, centre) * 16)), int(std::lround(span * 16)));
}

bool CArcShape::IsNull() const
{
    return CSegmentShape::IsNull() && m_angle == 0;
}
