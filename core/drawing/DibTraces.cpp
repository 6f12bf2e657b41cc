// The trace rasteriser and the one-pixel lines of CDibDC.

#include "core/drawing/CDibDC.h"
#include "core/drawing/PixelOps.h"
#include "core/drawing/SmoothLines.h"
#include "core/drawing/TraceValues.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Truncation toward zero that stays defined for any finite value.
int TruncToInt(double v)
{
    constexpr double kLimit = 1 << 28;
    return int(std::clamp(v, -kLimit, kLimit));
}

} // namespace

void CDibDC::BuildTraceInk(COLORREF colour)
{
    if (m_traceInkColour == std::int64_t(colour))
        return;
    for (int k = 0; k < 256; ++k)
        m_traceInk[size_t(k)] = pixel::TraceInk(colour, k);
    std::fill(m_traceInk.begin() + 256, m_traceInk.end(), m_traceInk[255]);
    m_traceInkColour = colour;
}

void CDibDC::DrawSamplesAA(float* values, int n, double x0, double step, COLORREF colour)
{
    if (!values || n <= 0 || !(step > 0.0) || !std::isfinite(step) || !std::isfinite(x0))
        return;
    // A sample that is not a number breaks the line into runs.
    int start = 0;
    while (start < n) {
        while (start < n && !std::isfinite(values[start]))
            ++start;
        int end = start;
        while (end < n && std::isfinite(values[end]))
            ++end;
        if (end - start >= 2) {
            const double x = start == 0 ? x0 : x0 + start * step;
            if (step > 1.0 || g_nSmoothLines.load(std::memory_order_relaxed) < 2 || !HasPixels())
                DrawRunPainter(values + start, end - start, x, step, colour);
            else
                DrawRunAA(values + start, end - start, x, step, colour);
        }
        start = end;
    }
}

void CDibDC::DrawRunPainter(const float* values, int n, double x0, double step, COLORREF colour)
{
    std::vector<CPoint> points(static_cast<size_t>(n));
    double x = x0;
    for (int j = 0; j < n; ++j) {
        points[size_t(j)] = CPoint(TruncToInt(x), TruncToInt(values[j]));
        x += step;
    }
    const CPen old = SelectObject(CPen(PS_SOLID, 1, colour));
    Polyline(points.data(), n);
    SelectObject(old);
}

namespace {

// What the polyline's inner step needs, held in locals so that pixel
// stores do not force the surface's members to be read again.
struct TraceTarget {
    DWORD* bits;
    int width;
    int height;
    const DWORD* ink;
};

// Darkens the pixel at (cx, cr) by weight a and its right neighbour by b
// (weights above 1 are full ink); nothing outside the buffer.
inline void PlotPair(const TraceTarget& t, int cx, int cr, double a, double b)
{
    if (unsigned(cr) >= unsigned(t.height) || unsigned(cx) >= unsigned(t.width - 1))
        return;
    // Weights lie in (-1, sqrt 2]: truncation makes small negatives 0, and
    // the mask only guards the table's end.
    const unsigned ia = unsigned(int(255.0 * a)) & 511u;
    const unsigned ib = unsigned(int(255.0 * b)) & 511u;
    pixel::SubSatPair(t.bits + size_t(cr) * size_t(t.width) + size_t(cx), t.ink[ia], t.ink[ib]);
}

} // namespace

// Every point is split between columns cx and cx + 1 by the weights wL and
// wR of its fractional x. Pixel row r stands for the span (r - 1, r] of y,
// so a steep segment darkens one pixel pair per row it crosses, placed at
// the x where it crosses that row, and a shallow one darkens by its length
// within the row.
void CDibDC::DrawRunAA(float* values, int n, double x0, double step, COLORREF colour)
{
    const CPoint origin = GetViewportOrg();
    double x = x0 + origin.x;
    if (x < 0.0) {
        const double skip = std::ceil(-x / step);
        if (skip >= n)
            return;
        n -= int(skip);
        values += int(skip);
        x += skip * step;
    }
    // Points beyond the last column are dropped.
    const double room = std::floor((m_width - 1 - x) / step);
    if (room < n)
        n = room > 0.0 ? int(room) : 0;
    if (n <= 0)
        return;
    const float low = float(-origin.y);
    const float high = std::max(low, float(m_height - origin.y - 4));
    ClampValues(values, n, low, high);
    if (n < 2)
        return;

    BuildTraceInk(colour);
    const TraceTarget target{m_pixels.data(), m_width, m_height, m_traceInk.data()};
    double length[17];
    for (int i = 0; i <= 16; ++i)
        length[i] = std::hypot(step, i / 16.0);

    // Rows are computed on device y (never negative after the clamp), so
    // truncation is the floor.
    const double dy = origin.y;
    int cx = int(x);
    double wR = x - std::floor(x);
    double wL = 1.0 - wR;
    int cr = int(std::ceil(values[0] + dy));
    bool split = false;
    // A branch rather than a blend: points lie well under a column apart,
    // so a crossing is rare and predicted, and the weights' chain of adds
    // does not wait on the compare.
    const auto advance = [&](double d) {
        wR += d;
        wL -= d;
        if (wL < 0.0) {
            wL += 1.0;
            wR -= 1.0;
            ++cx;
        }
    };

    for (int j = 1; j < n; ++j) {
        const double m = values[j - 1] + dy;
        const double v = values[j] + dy;
        if (m == v) {
            PlotPair(target, cx, cr, wL, wR);
            advance(step);
            continue;
        }
        int p, q, direction;
        double f1, f2;
        if (v > m) {
            p = int(m) + 1;
            q = int(v);
            f1 = p - m;
            f2 = v - q;
            direction = 1;
        } else {
            p = int(v) + 1;
            q = int(m);
            f1 = m - q;
            f2 = p - v;
            direction = -1;
        }
        const int between = q - p;
        const double d = std::abs(v - m);
        if (between < 0) {
            // Within one row d < 1, so the index is at most 15.
            const double intensity = length[int(16.0 * d)];
            if (split) {
                const double mid = (m + v) / 2.0;
                const double phi = mid - int(mid); // mid >= 0: the fraction
                const double near = (phi < 0.5 ? phi + 0.5 : 1.5 - phi) * intensity;
                const double far = (phi < 0.5 ? 0.5 - phi : phi - 0.5) * intensity;
                PlotPair(target, cx, cr, near * wL, near * wR);
                PlotPair(target, cx, phi < 0.5 ? cr - 1 : cr + 1, far * wL, far * wR);
            } else {
                PlotPair(target, cx, cr, intensity * wL, intensity * wR);
            }
            advance(step);
            split = true;
            continue;
        }
        const double stepPerRow = step / d;
        const double dx1 = f1 * stepPerRow;
        const double dx2 = f2 * stepPerRow;
        PlotPair(target, cx, cr, f1 * wL, f1 * wR);
        advance(dx1);
        cr += direction;
        if (between > 0) {
            const double dxr = (step - dx1 - dx2) / between;
            for (int r = 0; r < between; ++r) {
                PlotPair(target, cx, cr, wL, wR);
                advance(dxr);
                cr += direction;
            }
        }
        PlotPair(target, cx, cr, f2 * wL, f2 * wR);
        advance(dx2);
        split = false;
    }
}

bool CDibDC::DirectLineClip(CRect& clip) const
{
    if (!Direct())
        return false;
    clip = CRect(0, 0, m_width, m_height);
    if (m_lineClip)
        clip.IntersectRect(clip, *m_lineClip);
    return true;
}

void CDibDC::DrawVLine(int x, int y1, int y2, COLORREF colour)
{
    CRect clip;
    if (!DirectLineClip(clip)) {
        CDC::FillSolidRect(x, y1, 1, Extent(y1, y2), colour);
        return;
    }
    const CPoint origin = GetViewportOrg();
    const std::int64_t column = std::int64_t(x) + origin.x;
    if (column < clip.left || column >= clip.right - 1)
        return;
    const auto row = [&](int y) {
        return int(std::clamp<std::int64_t>(std::int64_t(y) + origin.y, clip.top, clip.bottom - 1));
    };
    const int top = row(y1), bottom = row(y2);
    const DWORD ink = pixel::FillInk(colour, 255);
    for (int r = top; r < bottom; ++r) {
        DWORD* p = Row(r) + column;
        *p = pixel::SubSat(*p, ink);
    }
}

void CDibDC::DrawHLine(int x1, int x2, int y, COLORREF colour)
{
    CRect clip;
    if (!DirectLineClip(clip)) {
        CDC::FillSolidRect(x1, y, Extent(x1, x2), 1, colour);
        return;
    }
    const CPoint origin = GetViewportOrg();
    const std::int64_t row = std::int64_t(y) + origin.y;
    if (row < clip.top || row >= clip.bottom || clip.Width() < 2)
        return;
    const auto column = [&](int x) {
        return int(std::clamp<std::int64_t>(std::int64_t(x) + origin.x, clip.left, clip.right - 2));
    };
    const int left = column(x1), right = column(x2);
    const DWORD ink = pixel::FillInk(colour, 255);
    DWORD* p = Row(int(row));
    for (int c = left; c < right; ++c)
        p[c] = pixel::SubSat(p[c], ink);
}

namespace {

// The colour lightened toward white by coverage w (0..1); the vertical and
// horizontal lines round differently, as they always have.
COLORREF Lighten(COLORREF colour, double w, bool truncateProduct)
{
    COLORREF out = colour & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const int c = int((colour >> shift) & 0xFFu);
        const int v = truncateProduct ? 255 - int(w * (255 - c)) : int(255.0 - w * (255 - c));
        out |= COLORREF(v) << shift;
    }
    return out;
}

// Splits a fractional position into its column (row) and the coverage of
// that column; false when it cannot be drawn.
bool SplitPosition(double position, int& first, double& coverage)
{
    if (!std::isfinite(position) || std::abs(position) > double(1 << 28))
        return false;
    const double f = std::floor(position);
    first = int(f);
    coverage = 1.0 - (position - f);
    return true;
}

} // namespace

void CDibDC::DrawVLineAA(double x, int y1, int y2, COLORREF colour)
{
    int column;
    double w;
    if (!SplitPosition(x, column, w))
        return;
    DrawVLine(column, y1, y2, Lighten(colour, w, false));
    DrawVLine(column + 1, y1, y2, Lighten(colour, 1.0 - w, false));
}

void CDibDC::DrawHLineAA(int x1, int x2, double y, COLORREF colour)
{
    int row;
    double w;
    if (!SplitPosition(y, row, w))
        return;
    DrawHLine(x1, x2, row, Lighten(colour, w, true));
    DrawHLine(x1, x2, row + 1, Lighten(colour, 1.0 - w, true));
}

void CDibDC::SetClipRect(const CRect* rect)
{
    CDC::SetClipRect(rect);
    m_lineClip.reset();
    if (rect)
        m_lineClip = ToDevice(*rect);
}
