#pragma once
// The points a pen needs to draw a trace on paper: of the points
// (x0 + i*dx, y[i]), those that every point left out lies within a
// tolerance of, measured up or down from the segment drawn past it. A
// printer dot column holds one to several interpolated points of a trace;
// at half a dot the page drawn from fewer points is the same to the dot,
// and the page description (and the time to write it) shrinks with them.

#include "platform/WinTypes.h"

#include <vector>

/// Replaces \a out with the kept points, x and y truncated to whole dots
/// as the page draws them; the first and the last point are always kept.
/// dx > 0. A y that is not finite counts as 0; others are bounded to
/// +-1e8.
void ThinPolyline(double x0, double dx, const float* y, int count, double tolerance, std::vector<CPoint>& out);
