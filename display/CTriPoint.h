#pragma once
// A vertex of the electrode triangulation: integer grid coordinates and the
// value interpolated from it.

#include <cstdint>

class CTriPoint
{
public:
    CTriPoint() = default;
    CTriPoint(int px, int py) : x(px), y(py) {}

    /// (y - a.y)(b.x - a.x) - (x - a.x)(b.y - a.y): positive on the inner
    /// side of each edge of a triangle of the grid, 0 on the line a-b.
    std::int64_t Orient(const CTriPoint& a, const CTriPoint& b) const;
    /// 1 when this point lies strictly inside the circle through a, b and c,
    /// -1 outside it, 0 on it; decided exactly for any int coordinates of
    /// magnitude below 2^30. For collinear a, b, c: 1 off the line a-b,
    /// 0 on it.
    int InCircle(const CTriPoint& a, const CTriPoint& b, const CTriPoint& c) const;
    bool SamePlace(const CTriPoint& p) const { return x == p.x && y == p.y; }

    int x = 0;
    int y = 0;
    double value = 0.0;
};
