#pragma once
// The plane z = a x + b y + c through a triangle's corners.

class CTriPoint;

class CPlane
{
public:
    /// The plane through the three points and their values; a degenerate
    /// triangle gives the first point's value everywhere.
    void FromTriangle(const CTriPoint& p1, const CTriPoint& p2, const CTriPoint& p3);
    double At(double x, double y) const { return a * x + b * y + c; }

    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
};
