#pragma once
// A straight segment in window pixels: an origin and a direction, kept as
// doubles so that repeated turns and stretches do not drift; points handed
// out are truncated to whole pixels. The base of the arc and arrow shapes.

#include "platform/WinTypes.h"

class CDC;

class CSegmentShape
{
public:
    CSegmentShape() = default;
    /// From (x1, y1) to (x2, y2).
    CSegmentShape(int x1, int y1, int x2, int y2);
    virtual ~CSegmentShape() = default;
    CSegmentShape(const CSegmentShape&) = default;
    CSegmentShape& operator=(const CSegmentShape&) = default;

    /// Moves the start; the end stays.
    void SetStart(double x, double y);
    /// Moves the end; the start stays.
    void SetEnd(double x, double y);
    CPoint GetStart() const;
    CPoint GetEnd() const;
    CPoint GetMid() const;

    double GetLength() const;
    /// Scales the direction to \a length; a zero direction stays zero.
    void SetLength(double length);
    /// Turns the direction by \a angle radians about the start.
    void Rotate(double angle);
    /// Swaps start and end.
    void Reverse();

    /// Lengthens by \a length pixels (shortens when negative), half at
    /// each end.
    virtual void Stretch(int length);
    /// The rectangle with start and end as corners, at least one pixel
    /// wide and high.
    virtual CRect GetBoundRect() const;
    /// Draws with the context's current pen.
    virtual void Draw(CDC* dc) const;
    virtual bool IsNull() const;

protected:
    double m_x = 0;
    double m_y = 0;
    double m_dx = 0;
    double m_dy = 0;
};

/// The smallest rectangle holding both; an empty one counts for nothing.
CRect UnionOfRects(const CRect& a, const CRect& b);
