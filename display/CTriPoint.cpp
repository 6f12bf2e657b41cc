#include "display/CTriPoint.h"

namespace {

// The products of the in-circle determinant need more than 64 bits once
// the coordinates pass a few thousand.
__extension__ typedef __int128 Wide;

int Sign(Wide v)
{
    return (v > 0) - (v < 0);
}

} // namespace

std::int64_t CTriPoint::Orient(const CTriPoint& a, const CTriPoint& b) const
{
    return (std::int64_t(y) - a.y) * (std::int64_t(b.x) - a.x) - (std::int64_t(x) - a.x) * (std::int64_t(b.y) - a.y);
}

int CTriPoint::InCircle(const CTriPoint& a, const CTriPoint& b, const CTriPoint& c) const
{
    const std::int64_t o = c.Orient(a, b);
    if (o == 0)
        return Orient(a, b) != 0 ? 1 : 0;
    const Wide adx = Wide(a.x) - x, ady = Wide(a.y) - y;
    const Wide bdx = Wide(b.x) - x, bdy = Wide(b.y) - y;
    const Wide cdx = Wide(c.x) - x, cdy = Wide(c.y) - y;
    const Wide det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy)
                     + (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy)
                     + (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
    // The determinant is positive inside for a ring on whose inner side
    // Orient is positive, and negative inside for the other turn.
    return o > 0 ? Sign(det) : -Sign(det);
}
