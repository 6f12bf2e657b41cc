// The thinning of a trace's points for paper: what is left out lies within
// the tolerance of what is drawn, and lines, ends and bad values are kept
// as the page drew them before.

#include "print/ThinPolyline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The height of the polyline \a line at x (x within it).
double HeightAt(const std::vector<CPoint>& line, double x)
{
    for (size_t k = 1; k < line.size(); ++k)
        if (x <= line[k].x) {
            const CPoint a = line[k - 1], b = line[k];
            return a.y + (b.y - a.y) * (x - a.x) / double(b.x - a.x);
        }
    return line.back().y;
}

} // namespace

TEST(ThinPolyline, LeftOutPointsLieWithinTheTolerance)
{
    // Whole-dot points (as truncation leaves them) of a slow wave with a
    // faster one on it.
    std::vector<float> y(2000);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = std::round(float(300 * std::sin(i / 80.0) + 20 * std::sin(i / 15.0)));
    for (const double tolerance : {0.5, 1.0}) {
        SCOPED_TRACE(tolerance);
        std::vector<CPoint> line;
        ThinPolyline(100, 1, y.data(), int(y.size()), tolerance, line);
        ASSERT_GE(line.size(), 2u);
        EXPECT_LT(line.size(), y.size() / 2);
        EXPECT_EQ(line.front(), CPoint(100, int(y.front())));
        EXPECT_EQ(line.back(), CPoint(100 + int(y.size()) - 1, int(y.back())));
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_LE(std::abs(HeightAt(line, 100.0 + double(i)) - y[i]), tolerance + 1e-9) << i;
    }
}

TEST(ThinPolyline, LinesEndsAndBadValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> y;
        double x0, dx;
        std::vector<CPoint> kept;
    };
    const Case cases[] = {
        {{}, 0, 1, {}},
        {{5}, 2.7, 1, {{2, 5}}},
        // A sloping line keeps its ends; x truncated as the page draws it.
        {{0, 1.5, 3, 4.5, 6, 7.5}, 10.5, 0.75, {{10, 0}, {14, 7}}},
        // Not finite: 0; beyond 1e8: bounded, and kept as a peak.
        {{0, nan, inf, -inf, 0}, 0, 1, {{0, 0}, {4, 0}}},
        {{0, 1e30f, 0}, 0, 1, {{0, 0}, {1, 100000000}, {2, 0}}},
        // A one-dot step may lean by half a dot.
        {{0, 0, 0, 1, 1, 1}, 0, 1, {{0, 0}, {2, 0}, {4, 1}, {5, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<CPoint> line{{9, 9}};
        ThinPolyline(c.x0, c.dx, c.y.data(), int(c.y.size()), 0.5, line);
        EXPECT_EQ(line, c.kept) << c.y.size() << " points from " << c.x0;
    }
}
