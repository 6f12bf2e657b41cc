// The EEG strip of an exported video frame: the traces around the frame's
// time as the pane draws them (the shared interpolation, the antialiased
// polyline, the trace colours), at the export's own scale, with one-second
// lines, chunk ends and a cursor at the frame's time, all inside the strip's
// rectangle. It reads only its own sources and its arguments, never the
// view, so that an export thread may draw while the view paints.

#include "core/drawing/TraceValues.h"
#include "display/CEegDisplay.h"
#include "display/EegStripSources.h"
#include "display/InterpolateSamples.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCursorWidth = 2;
constexpr COLORREF kCursorColour = RGB(128, 64, 64);
constexpr COLORREF kLabelInk = RGB(0, 0, 0);
constexpr double kSubPixels = 256.0;

// A far-off double as a surface column, without overflow.
int Column(double x)
{
    return int(std::clamp(x, -1e9, 1e9));
}

// Fills columns from .. to - 1 of the rectangle's rows, cut to it.
void FillColumns(CDibDC& dc, const CRect& rect, int from, int to, COLORREF colour)
{
    from = std::max(from, int(rect.left));
    to = std::min(to, int(rect.right));
    if (from < to)
        dc.FillAlpha(from, rect.top, to - from, rect.Height(), colour, 255);
}

} // namespace

void CEegDisplay::DrawEegVideo(CDibDC& dc, const CRect& rect, COleDateTime time,
                               const CEegViewParams& params, int cursorX, EegStripSources& sources)
{
    std::lock_guard lock(sources.m_Mutex);
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return;
    const double pps = params.m_PixelsPerSecond * params.m_ScreenScale / 100.0;
    if (pps > 0 && std::isfinite(pps) && time.GetStatus() == COleDateTime::valid)
        DrawEegVideoSources(dc, rect, time, params, cursorX, sources, pps);
    const int cursor = rect.left + cursorX - 1;
    FillColumns(dc, rect, cursor, cursor + kCursorWidth, kCursorColour);
}

void CEegDisplay::DrawEegVideoSources(CDibDC& dc, const CRect& rect, const COleDateTime& time,
                                      const CEegViewParams& params, int cursorX,
                                      EegStripSources& sources, double pps)
{
    // A record pixel r lies at surface x = r - start. Times are days in a
    // double, a few tenths of a microsecond apart near today: start is kept
    // to 1/256 pixel, so that a time made from a pixel draws on that pixel.
    const double start =
        std::round(sources.TimeToPosition(time, pps) * kSubPixels) / kSubPixels - double(rect.left + cursorX);
    const CMontage& montage = params.m_Montage;
    const int traces = montage.GetTraceCount();
    const int rows = montage.GetTraceCount(params.m_HideHidden != 0);
    std::int64_t acc = 0;
    for (int i = 0; i < sources.GetCount(); ++i) {
        CFileSampleCache& source = sources.GetSource(i);
        const double fs = source.GetSampleRate();
        const std::int64_t samples = source.GetSampleCount();
        const std::int64_t width = SourceWidth(source, pps);
        const double left = double(acc) - start; // the surface x of frame 0
        const double right = left + double(width);
        acc += width;
        if (samples <= 0 || !(fs > 0) || width <= 0 || right < rect.left)
            continue;
        const int x1 = Column(std::max<double>(rect.left, std::floor(left)));
        if (x1 >= rect.right)
            break;
        const int x2 = Column(std::min<double>(rect.right, std::ceil(right)));
        const double pixelsPerSample = pps / fs;
        const std::int64_t first = std::int64_t(std::floor((x1 - left) / pixelsPerSample));
        const std::int64_t last =
            std::min<std::int64_t>(samples, std::int64_t(std::ceil((x2 - left) / pixelsPerSample)));
        const std::int64_t frames = std::min<std::int64_t>(last - first, 1 << 24);
        if (frames <= 0)
            continue;
        const int n = int(frames);
        const double x0 = left + double(first) * pixelsPerSample;

        if (traces > 0 && rows > 0) {
            sources.m_Samples.resize(size_t(n + 2 * kInterpolationGuard) * size_t(traces));
            source.ReadSamples(params, first - kInterpolationGuard, n + 2 * kInterpolationGuard, sources.m_Samples.data());
            const int factor = InterpolationFactor(sources.m_nRestoreCoef, pixelsPerSample);
            const double step = pixelsPerSample / factor;
            const int count = n * factor;
            // Only the points inside the rectangle are drawn, and their
            // values are kept within its rows.
            const int jFrom = int(std::clamp(std::ceil((rect.left - x0) / step), 0.0, double(count)));
            const int jTo =
                int(std::clamp(std::floor((rect.right - 1 - x0) / step) + 1, 0.0, double(count)));
            const float low = float(rect.top);
            const float high = float(rect.bottom - 1);
            sources.m_Points.resize(size_t(count));
            float* points = sources.m_Points.data();
            ForEachLaidOutTrace(params, [&](int t, int row, const CVmTrace& trace) {
                const double scale = TraceScale(trace, params, params.m_ScreenScale);
                if (!(scale > 0) || jTo - jFrom < 1)
                    return;
                // No half-pixel offset here: the frame's rows are its own.
                InterpolateSamples(sources.m_Samples.data() + size_t(kInterpolationGuard) * size_t(traces) + size_t(t),
                                   traces, points, n, factor, float(scale), float(RowCentre(rect, row, rows)));
                ClampValues(points + jFrom, jTo - jFrom, low, high);
                const COLORREF colour = sources.m_TraceColours[size_t(
                    std::clamp(trace.m_nColor, 0, EegStripSources::kTraceColours - 1))];
                dc.DrawSamplesAA(points + jFrom, jTo - jFrom, x0 + jFrom * step, step, colour);
            });
        }

        // The chunk's end, only where the strip goes on beyond it; rounded,
        // so that an end a rounding error off an edge stays on it.
        const int end = Column(std::round(right));
        if (end > rect.left && end < rect.right)
            FillColumns(dc, rect, end - CEegDisplay::kFragmentEndWidth, end, sources.m_FragmentEndColour);

        // A line at every whole second of the clock, kept inside the strip.
        const COleDateTime sourceStart = source.GetStartTime();
        const double dayStart = std::floor(sourceStart.m_dt);
        const double firstSecond = (sourceStart.m_dt - dayStart) * kSecondsPerDay + double(first) / fs;
        const double lastX = std::min(x2, int(rect.right)) - 1;
        for (double s = std::floor(firstSecond);; s += 1.0) {
            const double x = x0 + (s - firstSecond) * pps;
            if (x > lastX)
                break;
            if (x < x1)
                continue;
            dc.DrawVLineAA(x, rect.top, rect.bottom, sources.m_GridColour);
        }
    }
}

void CEegDisplay::DrawEegVideoLabels(CDibDC& dc, const CRect& rect, const CEegViewParams& params,
                                     const CFont& font)
{
    const CFont previous = dc.SelectFont(font);
    const int bkMode = dc.SetBkMode(TRANSPARENT);
    const COLORREF ink = dc.SetTextColor(kLabelInk);
    const UINT align = dc.SetTextAlign(TA_LEFT | TA_TOP);

    const int rows = params.m_Montage.GetTraceCount(params.m_HideHidden != 0);
    if (rows > 0) {
        ForEachLaidOutTrace(params, [&](int, int row, const CVmTrace& trace) {
            dc.TextOut(rect.left, rect.top + int(qint64(rect.Height()) * row / rows), trace.GetDisplayName());
        });
    }

    const QString text = QStringLiteral("%1uV").arg(int(params.m_Sensitivity * 10));
    const CSize size = dc.GetTextExtent(text);
    const int x = rect.right - size.cx - 4;
    const int y1 = rect.bottom - params.m_ScreenScale / 3;
    const int y0 = y1 - params.m_ScreenScale / 3;
    const CPen pen = dc.SelectObject(CPen());
    for (int column : {x, x - 1}) {
        dc.MoveTo(column, y0);
        dc.LineTo(column, y1);
    }
    dc.TextOut(x + 2, (y0 + y1 - size.cy) / 2, text);

    dc.SelectObject(pen);
    dc.SetTextAlign(align);
    dc.SetTextColor(ink);
    dc.SetBkMode(bkMode);
    dc.SelectFont(previous);
}
