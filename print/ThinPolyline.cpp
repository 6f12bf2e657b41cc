#include "print/ThinPolyline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double Bounded(float y)
{
    return std::isfinite(y) ? std::clamp(double(y), -1e8, 1e8) : 0.0;
}

} // namespace

void ThinPolyline(double x0, double dx, const float* y, int count, double tolerance, std::vector<CPoint>& out)
{
    out.clear();
    if (count <= 0)
        return;
    const auto keep = [&](int i) { out.emplace_back(int(std::trunc(x0 + i * dx)), int(Bounded(y[i]))); };
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // From the last kept point a, the slopes of the lines that pass within
    // the tolerance of every point since: [low, high]. A point whose own
    // slope lies in it can end the segment; the last that could is kept
    // when one cannot.
    keep(0);
    int a = 0;
    double ya = Bounded(y[0]);
    double low = -kInfinity, high = kInfinity;
    for (int i = 1; i < count; ++i) {
        const double run = (i - a) * dx;
        const double rise = Bounded(y[i]) - ya;
        const double slope = rise / run;
        if (slope < low || slope > high) {
            a = i - 1;
            ya = Bounded(y[a]);
            keep(a);
            low = -kInfinity;
            high = kInfinity;
            --i; // again from the new start
            continue;
        }
        low = std::max(low, (rise - tolerance) / run);
        high = std::min(high, (rise + tolerance) / run);
    }
    if (a != count - 1)
        keep(count - 1);
}
