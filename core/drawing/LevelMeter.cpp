/*
 * Draws one square per bit and then a frame whose width is fixed, so it does not grow with the bit
 * count.
 */
#include "core/drawing/LevelMeter.h"

#include "core/drawing/CDC.h"

COLORREF LevelMeterColour(int bits)
{
    if (bits >= 14)
        return RGB(255, 0, 0);
    if (bits >= 12)
        return RGB(196, 196, 0);
    return RGB(0, 255, 0);
}

void DrawLevelMeter(CDC& dc, int x, int y, int bits)
{
    const COLORREF colour = LevelMeterColour(bits);
    for (int j = 0; j < bits; ++j)
        dc.FillSolidRect(x + 7 * j, y, 5, 5, colour);
    const CPen old = dc.SelectObject(CPen(PS_SOLID, 1, colour));
    const CBrush oldBrush = dc.SelectObject(CBrush());
    // Room for 15 squares: the fifteenth ends at x + 102, and a sixteenth would start on the
    // frame's right edge, x + 105.
    dc.Rectangle(x - 2, y - 2, x + 106, y + 7);
    dc.SelectObject(oldBrush);
    dc.SelectObject(old);
}
