/*
 * Solves for the plane through three valued points by Cramer's rule, so values between them vary
 * linearly.
 */
#include "display/CPlane.h"

#include "display/CTriPoint.h"

void CPlane::FromTriangle(const CTriPoint& p1, const CTriPoint& p2, const CTriPoint& p3)
{
    const double x1 = p1.x, y1 = p1.y, z1 = p1.value;
    const double x2 = p2.x, y2 = p2.y, z2 = p2.value;
    const double x3 = p3.x, y3 = p3.y, z3 = p3.value;
    // D is twice the signed area, 1 for (0, 0), (1, 0), (0, 1), and 0 when the points are
    // collinear.
    const double D = x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2);
    if (D == 0) {
        a = b = 0;
        c = z1;
        return;
    }
    a = (z1 * (y2 - y3) + z2 * (y3 - y1) + z3 * (y1 - y2)) / D;
    b = (z1 * (x3 - x2) + z2 * (x1 - x3) + z3 * (x2 - x1)) / D;
    c = (z1 * (x2 * y3 - x3 * y2) + z2 * (x3 * y1 - x1 * y3) + z3 * (x1 * y2 - x2 * y1)) / D;
}
