// Measuring on the traces and the overlays of the pane: the hit test and the
// wave measurement over the samples as they are drawn, the measuring marks
// and their text, the frequency ruler and the scale marker.

#include "core/drawing/CDibDC.h"
#include "core/drawing/SmoothLines.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "display/CEegDisplay.h"
#include "display/DisplayStrings.h"
#include "display/InterpolateSamples.h"
#include "display/ViewServices.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace {

// Colour of the crosses and lines that DrawCross and DrawMeasure put over the traces.
constexpr COLORREF kMeasureColour = RGB(255, 0, 255);
constexpr COLORREF kRulerFill = RGB(255, 255, 234);
constexpr int kRulerFillAlpha = 128;
constexpr COLORREF kRulerLines = RGB(128, 128, 192);
constexpr COLORREF kBlack = RGB(0, 0, 0);
// Pixels added round the marks in GetMeasureRect. The arms of a cross reach up to 5 pixels from
// its point (row + 4 is floor(y) + 5), so a smaller margin would leave part of a cross outside the
// rectangle.
constexpr int kMeasureMargin = 5;

// Pixels that stand for 30 mm of screen; the ruler and the marker take a third of it as 10 mm.
// Without view services it is 100, which makes 10 mm 33 pixels.
int ScreenScale()
{
    const ViewServices* services = GetViewServices();
    return services ? services->GetScreenScale() : 100;
}

QFont TraceFont()
{
    const ViewServices* services = GetViewServices();
    return services ? services->GetViewFont(ViewFont::Traces) : QFont();
}

// The bounds may come in either order and both count as inside, so callers need not sort start and
// end first.
bool Between(double v, double a, double b)
{
    return v >= std::min(a, b) && v <= std::max(a, b);
}

bool Meets(const CRect& a, const CRect& b)
{
    CRect common;
    return common.IntersectRect(a, b);
}

// A cross of two antialiased lines centred one row below the point.
void DrawCross(CDibDC& dc, double x, double y)
{
    const int row = int(std::floor(y)) + 1;
    dc.DrawVLineAA(x, row - 3, row + 4, kMeasureColour);
    // Floor rounds negative positions the same way as positive ones: -0.5 gives column -1, where a
    // bare cast would give 0.
    const int column = int(std::floor(x));
    dc.DrawHLineAA(column - 3, column + 4, double(row), kMeasureColour);
}

} // namespace

// What one hit test or measurement needs: the source under the point and its frames around it,
// read once for all traces. OpenMeasureWindow fills it, WindowPoints turns it into points trace by
// trace. It must not outlive the cache that source points to.
struct CEegDisplay::MeasureWindow {
    CSampleCache* source = nullptr;
    std::int64_t origin = 0; // record pixel of the source's frame 0
    double pps = 0;
    double fs = 0;
    std::int64_t first = 0;
    int frames = 0;
    int factor = 1;
    // The whole montage, hidden traces included: this is the stride of samples. rows below counts
    // the rows on screen and is smaller when hidden traces are left out.
    int traces = 0;
    int rows = 0;
    int screenScale = 100;
    CRect area;
    std::vector<float> samples; // frames + 2 x kInterpolationGuard, from first - kInterpolationGuard
    std::vector<float> values;  // one trace's interpolated points
};

// Multiplying before dividing keeps rounding from adding up over the rows: 100 pixels in 3 rows
// start at 0, 33 and 66, each centre 16 lower. rows must not be 0.
int CEegDisplay::RowCentre(const CRect& area, int row, int rows)
{
    return area.top + area.Height() * row / rows + (area.Height() / rows) / 2;
}

// Pixels per µV. A trace's own sensitivity wins over the view's; both are µV per mm. With a screen
// scale of 100 and 10 µV/mm it is 100 / 30 / 10 = 0.33. A result of 0 means the trace can't be
// drawn, and HitTestTrace skips it.
double CEegDisplay::TraceScale(const CVmTrace& trace, const CEegViewParams& params, int screenScale)
{
    const double sensitivity = trace.m_dSensitivity > 0 ? trace.m_dSensitivity : params.m_Sensitivity;
    return sensitivity > 0 ? double(screenScale) / 30.0 / sensitivity : 0.0;
}

// Squared pixels, so limits compared with it must be squared too. The µV values play no part.
double CEegDisplay::PointDistance2(const CMeasurePoint& a, const CMeasurePoint& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// Finds the source under record pixel X and reads its frames up to kHitDistance pixels to either
// side. It fails while live, with no rows, or where no frames lie near X; w may then be partly
// filled and must not be used.
bool CEegDisplay::OpenMeasureWindow(std::int64_t X, MeasureWindow& w)
{
    if (IsLive())
        return false;
    const CEegViewParams& params = *GetViewParams();
    w.traces = params.m_Montage.GetTraceCount();
    w.rows = params.m_Montage.GetTraceCount(params.m_HideHidden != 0);
    if (w.traces <= 0 || w.rows <= 0)
        return false;
    w.pps = GetPixelsPerSecond();
    if (!(w.pps > 0))
        return false;
    std::int64_t origin = 0;
    for (int i = 0; i < GetSampleCacheCount(); ++i) {
        CSampleCache* source = GetSampleCache(i);
        const double fs = source->GetSampleRate();
        if (source->GetSampleCount() <= 0 || !(fs > 0))
            continue;
        const std::int64_t width = SourceWidth(*source, w.pps);
        // Sources lie end to end: widths of 1000 and 500 put X = 1200 in the second, with origin
        // 1000. X = 1000, on the seam, goes to the earlier one.
        if (origin + width >= X) {
            w.source = source;
            w.origin = origin;
            w.fs = fs;
            break;
        }
        origin += width;
    }
    if (!w.source || X < w.origin)
        return false;
    // 50 pixels on each side of the point.
    const std::int64_t s = std::int64_t(double(X - w.origin) / w.pps * w.fs);
    // At 100 pixels and 250 frames a second, 50 pixels are 125 frames. X 400 pixels into the
    // source is frame 1000, so the window runs from 875 up to 1125, cut short at the source's
    // ends.
    const std::int64_t half = std::int64_t(double(kHitDistance) / w.pps * w.fs);
    w.first = std::max<std::int64_t>(s - half, 0);
    const std::int64_t last = std::min(s + half, w.source->GetSampleCount());
    if (last <= w.first)
        return false;
    w.frames = int(std::min<std::int64_t>(last - w.first, 1 << 24));
    // Frame after frame, one value per trace in each. The guard frames on both sides give the
    // interpolation neighbours at the window's edges.
    w.samples.resize(size_t(w.frames + 2 * kInterpolationGuard) * size_t(w.traces));
    w.source->ReadSamples(params, w.first - kInterpolationGuard, w.frames + 2 * kInterpolationGuard, w.samples.data());
    const ViewServices* services = GetViewServices();
    w.factor = InterpolationFactor(services ? services->GetRestoreCoef() : 2, w.pps / w.fs);
    w.screenScale = ScreenScale();
    w.area = GetTraceArea();
    return true;
}

// Gives the trace's points with x in record pixels, y in pane pixels and the value in µV. The row
// is passed in because hidden traces make it differ from the trace index.
void CEegDisplay::WindowPoints(const MeasureWindow& w, int trace, int row, std::vector<CMeasurePoint>& out)
{
    const CEegViewParams& params = m_Params;
    const double k = TraceScale(*params.m_Montage.TraceAt(trace), params, w.screenScale);
    const int count = w.frames * w.factor;
    // A scratch buffer reused from trace to trace. The cast is valid because the windows passed in
    // are non-const locals of the callers.
    auto& values = const_cast<MeasureWindow&>(w).values;
    values.resize(size_t(count));
    // The drawing's own interpolation, in µV.
    InterpolateSamples(w.samples.data() + size_t(kInterpolationGuard) * size_t(w.traces) + size_t(trace), w.traces,
                       values.data(), w.frames, w.factor);
    const double pixelsPerSample = w.pps / w.fs;
    const double x0 = double(w.origin) + double(w.first) * pixelsPerSample;
    // With 0.4 pixels per frame and a factor of 4, points lie 0.1 pixel apart.
    const double step = pixelsPerSample / w.factor;
    const double centre = RowCentre(w.area, row, w.rows);
    out.resize(size_t(count));
    for (int j = 0; j < count; ++j) {
        const double v = values[size_t(j)];
        // y grows downwards, so a positive value lies below the row's centre.
        out[size_t(j)] = {x0 + j * step, centre + v * k, v};
    }
}

// Returns the trace whose interpolated point is nearest to the pane position, or -1 when none is
// closer than kHitDistance. A trace of 0 or more limits the search to that one. out is written on
// a hit and holds record pixels, not pane pixels.
int CEegDisplay::HitTestTrace(int x, int y, CMeasurePoint* out, int trace)
{
    const std::int64_t X = std::int64_t(x) + GetDrawOffset();
    MeasureWindow w;
    if (!OpenMeasureWindow(X, w))
        return -1;
    const CMontage& montage = m_Params.m_Montage;
    const bool hide = m_Params.m_HideHidden != 0;
    const CMeasurePoint reference{double(X), double(y), 0};
    double best = double(kHitDistance) * double(kHitDistance);
    int result = -1;
    std::vector<CMeasurePoint> points;
    int row = 0;
    for (int t = 0; t < w.traces; ++t) {
        const CVmTrace& tr = *montage.TraceAt(t);
        if (hide && !tr.m_nActive)
            continue;
        // A trace without inputs keeps its row, as drawn.
        const int thisRow = row++;
        if ((trace >= 0 && t != trace) || !w.source->IsTraceActive(t)
            || !(TraceScale(tr, m_Params, w.screenScale) > 0))
            continue;
        WindowPoints(w, t, thisRow, points);
        for (const CMeasurePoint& p : points) {
            const double d = PointDistance2(p, reference);
            // Strictly less: a point exactly at the limit misses, and of two equally near traces
            // the upper one wins.
            if (d < best) {
                best = d;
                result = t;
                if (out)
                    *out = p;
            }
        }
    }
    return result;
}

void CEegDisplay::ClearMeasurePoints()
{
    m_nMeasureTrace = -1;
    m_nMeasureFixedTrace = -1;
    m_bMeasuring = false;
}

// Takes the interpolated curve round the hit, finds its turning points, drops the ripples and sets
// the marks on the wave that encloses X. On failure the marks stay cleared. m_bMeasuring is left
// false even on success, and DrawMeasure shows nothing until it is set.
bool CEegDisplay::MeasureWaveAt(int x, int y, int tolerance)
{
    ClearMeasurePoints();
    CMeasurePoint hit;
    const int t = HitTestTrace(x, y, &hit, -1);
    if (t < 0)
        return false;
    const std::int64_t X = std::int64_t(x) + GetDrawOffset();
    MeasureWindow w;
    if (!OpenMeasureWindow(X, w))
        return false;
    int row = 0;
    // Counts rows just as HitTestTrace does, so the points come out at the same height as the hit.
    for (int i = 0; i < t; ++i)
        if (!m_Params.m_HideHidden || m_Params.m_Montage.TraceAt(i)->m_nActive)
            ++row;
    std::vector<CMeasurePoint> points;
    WindowPoints(w, t, row, points);

    // The turning points, in order.
    std::vector<CMeasurePoint> extrema;
    for (size_t j = 1; j + 1 < points.size(); ++j) {
        const double v = points[j].value, before = points[j - 1].value, after = points[j + 1].value;
        // Both comparisons are strict, so a run of equal values gives no turning point; nor do the
        // window's first and last points.
        if ((v > before && v > after) || (v < before && v < after))
            extrema.push_back(points[j]);
    }
    const auto swing = [&](size_t k) { return std::abs(extrema[k].value - extrema[k - 1].value); };
    double largest = 0;
    for (size_t k = 1; k < extrema.size(); ++k)
        largest = std::max(largest, swing(k));
    // Ripples on the wave: the smallest swing goes, with both its ends,
    // while it stays below the tolerance's share of the largest.
    const double limit = std::min(double(tolerance) * largest / 20.0, largest);
    while (extrema.size() >= 2) {
        size_t smallest = 1;
        for (size_t k = 2; k < extrema.size(); ++k)
            if (swing(k) < swing(smallest))
                smallest = k;
        if (!(swing(smallest) < limit))
            break;
        // Dropping both ends joins the swings on either side. Values 0, 50, 45, 100 have swings of
        // 50, 5 and 55; at tolerance 4 the limit is 11, the 5 goes, and one swing of 100 remains.
        extrema.erase(extrema.begin() + std::ptrdiff_t(smallest - 1), extrema.begin() + std::ptrdiff_t(smallest + 1));
    }

    const double at = double(X);
    for (size_t p = 0; p + 1 < extrema.size(); ++p) {
        if (!(extrema[p].x <= at && at <= extrema[p + 1].x))
            continue;
        // A sixteenth of the squared length is a quarter of the length: on a swing 80 pixels long,
        // a hit within 20 pixels of an end measures the whole wave round that peak.
        const double quarter = PointDistance2(extrema[p], extrema[p + 1]) / 16.0;
        if (PointDistance2(hit, extrema[p]) < quarter && p > 0) {
            m_MeasureStart = extrema[p - 1];
            m_MeasureCursor = extrema[p];
            m_MeasureEnd = extrema[p + 1];
        } else if (PointDistance2(hit, extrema[p + 1]) < quarter && p + 2 < extrema.size()) {
            m_MeasureStart = extrema[p];
            m_MeasureCursor = extrema[p + 1];
            m_MeasureEnd = extrema[p + 2];
        } else {
            // Between peaks, or where no further turning point exists, just one swing is measured.
            // The cursor is put on the end, which GetMeasureText recognises by the equal x.
            m_MeasureStart = extrema[p];
            m_MeasureEnd = extrema[p + 1];
            m_MeasureCursor = m_MeasureEnd;
        }
        m_nMeasureTrace = m_nMeasureFixedTrace = t;
        return true;
    }
    return false;
}

// Empty unless the cursor is on the trace that holds the start and end. A cursor on the end gives
// the amplitude between the two; one inside gives height over the chord and frequency.
QString CEegDisplay::GetMeasureText() const
{
    if (m_nMeasureTrace < 0 || m_nMeasureTrace != m_nMeasureFixedTrace)
        return {};
    const CMeasurePoint& S = m_MeasureStart;
    const CMeasurePoint& E = m_MeasureEnd;
    const CMeasurePoint& P = m_MeasureCursor;
    const QString uV = LoadStr(IDS_UNIT_UV);
    if (S.x != E.x && P.x == E.x)
        return FormatValueUnit(std::abs(S.value - E.value), uV);
    if (!Between(P.x, S.x, E.x))
        return {};
    // Start and end at one x have no period: the amplitude alone.
    if (S.x == E.x)
        return FormatValueUnit(std::abs(S.value - E.value), uV);
    // Height of the cursor over the line from start to end. Start 10 µV at x 0, end 30 µV at x 100
    // and cursor -40 µV at x 50 give 10 + 10 + 40 = 60 µV. If the ends were 25 pixels apart at 100
    // pixels a second, the frequency would be 4 Hz.
    const double h = (E.value - S.value) * (P.x - S.x) / (E.x - S.x) + S.value - P.value;
    const double hz = std::abs(1.0 / ((S.x - E.x) / GetPixelsPerSecond()));
    return FormatValueUnit(std::abs(h), uV) + QStringLiteral(", ") + FormatValueUnit(hz, LoadStr(IDS_FILTER_HZ));
}

// Pane rectangle round the marks, with start and end included under the same condition as in
// DrawMeasure. The two must change together, or marks would be drawn outside it.
CRect CEegDisplay::GetMeasureRect() const
{
    if (m_nMeasureTrace < 0)
        return {};
    const double scroll = double(m_nScrollX);
    double left = m_MeasureCursor.x - scroll, right = left;
    double top = m_MeasureCursor.y, bottom = top;
    if (m_nMeasureTrace == m_nMeasureFixedTrace && Between(m_MeasureCursor.x, m_MeasureStart.x, m_MeasureEnd.x)) {
        for (const CMeasurePoint* p : {&m_MeasureStart, &m_MeasureEnd}) {
            left = std::min(left, p->x - scroll);
            right = std::max(right, p->x - scroll);
            top = std::min(top, p->y);
            bottom = std::max(bottom, p->y);
        }
    }
    // Converting a double beyond the range of int is undefined, and marks far off the pane can get
    // there, so the value is clamped first.
    const auto pane = [](double v) { return int(std::clamp(v, -1e9, 1e9)); };
    CRect rect(pane(std::floor(left)), pane(std::floor(top)), pane(std::ceil(right)), pane(std::ceil(bottom)));
    rect.InflateRect(kMeasureMargin, kMeasureMargin);
    return rect;
}

void CEegDisplay::DrawMeasure(CDibDC& dc, std::int64_t scrollX)
{
    if (!m_bMeasuring || m_nMeasureTrace < 0)
        return;
    const double scroll = double(scrollX);
    const CMeasurePoint& S = m_MeasureStart;
    const CMeasurePoint& E = m_MeasureEnd;
    const CMeasurePoint& P = m_MeasureCursor;
    DrawCross(dc, P.x - scroll, P.y);
    if (m_nMeasureTrace != m_nMeasureFixedTrace || !Between(P.x, S.x, E.x))
        return;
    DrawCross(dc, S.x - scroll, S.y);
    DrawCross(dc, E.x - scroll, E.y);
    // The chord below divides by E.x - S.x, so this return has to come first.
    if (S.x == E.x)
        return;
    const CPen previous = dc.SelectObject(CPen(PS_SOLID, 1, kMeasureColour));
    const auto pane = [](double v) { return int(std::clamp(std::floor(v), -1e9, 1e9)); };
    dc.MoveTo(pane(S.x - scroll), pane(S.y));
    dc.LineTo(pane(E.x - scroll), pane(E.y));
    // From the cursor to the line from start to end.
    const double chordY = S.y + (E.y - S.y) * (P.x - S.x) / (E.x - S.x);
    dc.MoveTo(pane(P.x - scroll), pane(P.y));
    dc.LineTo(pane(P.x - scroll), pane(chordY));
    dc.SelectObject(previous);
}

// --- the ruler ---

void CEegDisplay::SetRuler(bool on)
{
    if (on == m_bRuler)
        return;
    if (on) {
        // The size is set on switching on, from the scale at that moment: at 100 it is 267 x 134
        // pixels, 80 by 40 mm plus one pixel for the closing line.
        const int mashtab = ScreenScale();
        m_rcRuler.right = m_rcRuler.left + mashtab * 8 / 3 + 1;
        m_rcRuler.bottom = m_rcRuler.top + mashtab * 4 / 3 + 1;
    }
    m_bRuler = on;
}

void CEegDisplay::MoveRuler(CPoint at)
{
    const int w = m_rcRuler.Width(), h = m_rcRuler.Height();
    // Adding the full width back keeps an odd size: 267 halves to 133, and 133 on both sides would
    // lose a pixel at every move.
    m_rcRuler = CRect(at.x - w / 2, at.y - h / 2, at.x - w / 2 + w, at.y - h / 2 + h);
}

void CEegDisplay::RulerStep(bool towardUser)
{
    // Steps multiply rather than add, so a step each way returns to the same frequency, short of
    // the limits.
    const double f = towardUser ? m_dRulerFreq * kRulerStep : m_dRulerFreq / kRulerStep;
    m_dRulerFreq = std::clamp(f, kRulerMin, kRulerMax);
}

// Uses the pane's common sensitivity, not a trace's own: 7 µV/mm gives 70 µV.
QString CEegDisplay::TenMillimetreText() const
{
    return FormatValueUnit(m_dSensitivity * 10.0, LoadStr(IDS_UNIT_UV));
}

void CEegDisplay::DrawRuler(CDibDC& dc, const CRect& clip)
{
    const CRect& R = m_rcRuler;
    if (!m_bRuler || !Meets(R, clip))
        return;
    if (g_nSmoothLines.load(std::memory_order_relaxed) >= 2)
        dc.FillRectAlpha(R, kRulerFill, kRulerFillAlpha);
    const CFont font = dc.SelectFont(CFont(TraceFont()));
    dc.SetTextColor(kBlack);
    // At least 1, because s is the step of the loop over the horizontal lines and 0 would never
    // end it.
    const int s = std::max(ScreenScale() / 3, 1);
    const double period = GetPixelsPerSecond() / m_dRulerFreq;
    const int half = R.Width() / 2;
    if (period > 0) {
        // One line per cycle, outwards from the centre: 100 pixels a second at 10 Hz is a line
        // every 10 pixels. The centre line, k = 0, is drawn once, and a period of 0 is kept out as
        // the loop would not advance.
        for (double k = 0; k <= half - 1; k += period) {
            dc.DrawVLineAA(R.left + half + k, R.top, R.bottom - 1, kRulerLines);
            if (k > 0)
                dc.DrawVLineAA(R.left + half - k, R.top, R.bottom - 1, kRulerLines);
        }
    }
    UINT align = dc.SetTextAlign(TA_RIGHT | TA_TOP);
    dc.TextOut(R.left + half, R.top, FormatValueUnit(m_dRulerFreq, LoadStr(IDS_FILTER_HZ)));
    for (int y = R.top; y < R.bottom; y += s)
        dc.DrawHLine(R.left + 1, R.right, y, kRulerLines);
    const QString amplitude = TenMillimetreText();
    const int textHeight = dc.GetTextExtent(amplitude).cy;
    dc.TextOut(R.right, R.top + (s - textHeight) / 2, amplitude);
    dc.SetTextAlign(align);
    dc.SelectFont(font);
}

// --- the scale marker ---

CRect CEegDisplay::GetScaleMarkerRect()
{
    // Besides giving the rectangle, this moves the stored position back into the pane, with a
    // margin of 10 mm.
    const int s = ScreenScale() / 3;
    const QFontMetrics metrics(TraceFont());
    const int textWidth = metrics.horizontalAdvance(TenMillimetreText());
    const int zero = metrics.horizontalAdvance(QStringLiteral("0"));
    const int width = textWidth + zero + 2;
    const int height = s + 1;
    CPoint& at = m_ptScaleMarker;
    at.x = std::max(at.x, s);
    at.y = std::max(at.y, s);
    // Applied after the lower limits, so in a pane too small for the marker the right and bottom
    // limits win.
    at.x = std::min(at.x, m_nPaneWidth - s - width);
    at.y = std::min(at.y, m_nPaneHeight - s - height);
    return CRect(at.x, at.y, at.x + width, at.y + height);
}

void CEegDisplay::DrawScaleMarker(CDibDC& dc, const CRect& clip)
{
    const CRect M = GetScaleMarkerRect();
    if (!Meets(M, clip))
        return;
    const int s = ScreenScale() / 3;
    const CFont font = dc.SelectFont(CFont(TraceFont()));
    dc.SetTextColor(kBlack);
    const int zero = dc.GetTextExtent(QStringLiteral("0")).cx;
    // For a marker from 100 to 134 and s = 33 the ticks fall on 100 and 133.
    const int y1 = int((M.top + M.bottom - s) / 2.0);
    const int y2 = int((M.top + M.bottom + s) / 2.0);
    // Ticks s pixels apart: a bar of 10 mm of screen.
    dc.DrawHLine(M.left, M.left + zero, y1, kBlack);
    dc.DrawHLine(M.left, M.left + zero, y2, kBlack);
    dc.DrawVLine(M.left + zero / 2, y1, y2, kBlack);
    const QString text = TenMillimetreText();
    const UINT align = dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(M.left + zero, (M.top + M.bottom - dc.GetTextExtent(text).cy) / 2, text);
    dc.SetTextAlign(align);
    dc.SelectFont(font);
}
