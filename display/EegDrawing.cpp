// The drawing of the trace pane: background bands, every source's traces
// through the interpolator, chunk ends, the time grid, sync marks, event
// labels, the monitoring caption and the video bands.

#include "core/drawing/CDibDC.h"
#include "core/text/TextFormat.h"
#include "core/drawing/SmoothLines.h"
#include "display/CDrawPool.h"
#include "display/CEegDisplay.h"
#include "display/ColorBands.h"
#include "display/InterpolateSamples.h"
#include "display/TimeLabels.h"
#include "display/ViewServices.h"
#include "model/CVideoSegment.h"
#include "storage/CVmDoc.h"
#include "storage/Recorder.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFollowAlpha = 128;
constexpr COLORREF kMeasuredColour = RGB(255, 0, 255);
constexpr COLORREF kCaptionColour = RGB(128, 0, 0);
constexpr COLORREF kVideoColourOdd = RGB(128, 255, 128);
constexpr COLORREF kVideoColourEven = RGB(128, 128, 255);
constexpr COLORREF kVideoMissingColour = RGB(255, 128, 128);
// Points of a strip from which its traces are drawn by several threads.
constexpr std::int64_t kParallelPoints = 100000;

ViewServices& Services()
{
    // The view and the tools register theirs before they draw.
    ViewServices* services = GetViewServices();
    Q_ASSERT(services);
    return *services;
}

COLORREF Colour(ViewColor color, int trace = 0)
{
    return Services().GetViewColor(color, trace);
}

COLORREF PaletteColour(QPalette::ColorRole role)
{
    return FromQColor(QGuiApplication::palette().color(role));
}

// Limits a record-wide distance to ±2^30 before narrowing it to int, so that a place far outside
// the pane stays on its own side of it instead of wrapping round.
int ToPane(std::int64_t x)
{
    return int(std::clamp<std::int64_t>(x, -(1 << 30), 1 << 30));
}

} // namespace

// One source's share of a paint: pane columns [x1, x2) and what maps them to frames. Pane pixel x
// shows frame (offset + x - origin) * fs / pps: with offset 1200, origin 1000, fs 500 and pps 100,
// x = 50 is frame 1250.
struct CEegDisplay::Strip {
    CSampleCache* source = nullptr;
    std::int64_t origin = 0; // record pixel of the source's frame 0
    std::int64_t offset = 0; // record pixel of the pane's left edge
    int x1 = 0;              // pane pixels
    int x2 = 0;
    double pps = 0;
    double fs = 0;
    CRect area;         // GetTraceArea
    int textHeight = 0; // SmallTextHeight
};

// Paints from back to front: the background, then for each visible source its traces, end mark,
// grid and sync marks, and last the labels and other overlays. Sources lie end to end in record
// pixels, so origin advances by the width of each one passed.
void CEegDisplay::DrawTraces(CDibDC& dc, const CRect& update)
{
    dc.SetBkMode(TRANSPARENT);
    DrawBackgroundBands(dc, update);
    const std::int64_t offset = GetDrawOffset();
    GetViewParams();
    const double pps = GetPixelsPerSecond();
    // Measured once for every strip of the paint.
    const int textHeight = SmallTextHeight();
    const CRect area = TraceArea(textHeight);

    std::int64_t origin = 0;
    const int sources = GetSampleCacheCount();
    for (int i = 0; i < sources; ++i) {
        CSampleCache* source = GetSampleCache(i);
        const bool secondPass = IsLive() && i == 1;
        // The previous sweep lies one pane to the right of the current one.
        if (secondPass)
            origin = m_nPaneWidth;
        const double fs = source->GetSampleRate();
        // A source without samples or rate takes up no width, so origin stays put. The negated
        // comparison also turns away a NaN rate, which would spoil the frame arithmetic.
        if (source->GetSampleCount() <= 0 || !(fs > 0))
            continue;
        const std::int64_t width = SourceWidth(*source, pps);
        if (origin + width < offset + update.left) {
            origin += width;
            continue;
        }
        // The previous sweep starts where the current one ends. With a pane of 1000, a width of
        // 2300 and an offset of 2000, it starts at pane pixel 300, which shows record pixel 2000 +
        // 300 - 1000 = 1300.
        std::int64_t x1 = std::max<std::int64_t>(update.left, origin - offset);
        if (secondPass)
            x1 = std::max(x1, width - offset);
        if (x1 >= update.right)
            break;
        const std::int64_t end = origin + width - offset;
        Strip strip;
        strip.source = source;
        strip.origin = origin;
        strip.offset = offset;
        strip.x1 = int(x1);
        strip.x2 = int(std::min<std::int64_t>(update.right, end));
        strip.pps = pps;
        strip.fs = fs;
        strip.area = area;
        strip.textHeight = textHeight;
        // The strip may be empty while the end mark still touches the update, so the mark has a
        // test of its own and the loop does not skip ahead here.
        if (strip.x1 < strip.x2)
            DrawStripTraces(dc, strip);
        // The end of every chunk.
        if (end > update.left - CEegDisplay::kFragmentEndWidth && end <= update.right + CEegDisplay::kFragmentEndWidth)
            dc.FillAlpha(int(end) - CEegDisplay::kFragmentEndWidth, update.top, CEegDisplay::kFragmentEndWidth, update.Height(),
                         Colour(ViewColor::FragmentEnd), 255);
        if (strip.x1 < strip.x2) {
            DrawTimeGrid(dc, update, strip);
            if (m_bSynchro)
                DrawSyncMarks(dc, strip);
        }
        origin += width;
    }

    if (IsLive())
        DrawLiveEventLabels(dc, offset);
    else
        DrawEventLabels(dc, update);
    DrawMeasure(dc, offset);
    DrawRuler(dc, update);
    if (m_bScaleMarker)
        DrawScaleMarker(dc, update);
    if (IsLive() && !m_bRecording)
        DrawMonitorCaption(dc, offset);
    DrawVideoBands(dc, update, offset, area.top);
    CRect follow;
    if (GetSyncCursorRect(follow) && follow.IntersectRect(follow, update))
        dc.FillAlpha(follow.left, follow.top, follow.Width(), follow.Height(), Colour(ViewColor::FragmentEnd),
                     kFollowAlpha);
}

// Collects the bands in record pixels and takes the scroll offset off only when a piece is filled.
// ForEach cuts the pieces to the update, which keeps the differences small enough for int.
void CEegDisplay::DrawBackgroundBands(CDibDC& dc, const CRect& update)
{
    const COLORREF background = Colour(ViewColor::Background);
    if (IsLive()) {
        dc.FillAlpha(update.left, update.top, update.Width(), update.Height(), background, 255);
        return;
    }
    CColorBands bands(background);
    if (m_pDoc) {
        const COLORREF named = Colour(ViewColor::NamedInterval);
        for (qsizetype i = 0; i < m_pDoc->m_Intervals.GetSize(); ++i) {
            const ARange& interval = *m_pDoc->m_Intervals[i];
            for (qsizetype r = 0; r < interval.GetSize(); ++r) {
                const CTimeRange& range = *interval.GetAt(r);
                bands.AddColorBand(TimeToPixel(range.m_begin), TimeToPixel(range.m_end), named);
            }
        }
    }
    const COLORREF selection = Colour(ViewColor::Selection);
    for (qsizetype i = 0; i < m_Selection.GetSize(); ++i) {
        const CSampleRange& range = m_Selection.GetAt(i);
        // A selected range may run backwards, and AddColorBand ignores a range whose start is not
        // below its end. Ordering the ends turns 300 to 200 into [200, 300).
        bands.AddColorBand(std::min(range.m_nBegin, range.m_nEnd),
                           std::max(range.m_nBegin, range.m_nEnd), selection);
    }
    const std::int64_t offset = m_nScrollX;
    bands.ForEach(offset + update.left, offset + update.right,
                  [&](std::int64_t from, std::int64_t to, COLORREF colour) {
                      dc.FillAlpha(int(from - offset), update.top, int(to - from), update.Height(),
                                   colour, 255);
                  });
}

// Reads the strip's frames for all traces at once, puts the geometry they share into a TraceRun
// and what differs into one TraceJob per drawn trace, then hands both to DrawTraceJobs. Colours
// and scales are settled here, so the drawing threads need not ask the view services.
void CEegDisplay::DrawStripTraces(CDibDC& dc, const Strip& strip)
{
    const CEegViewParams& params = m_Params;
    const CMontage& montage = params.m_Montage;
    const int traces = montage.GetTraceCount();
    const int rows = montage.GetTraceCount(params.m_HideHidden != 0);
    if (traces <= 0 || rows <= 0)
        return;
    CSampleCache& source = *strip.source;
    const std::int64_t samples = source.GetSampleCount();
    const auto frameAt = [&](int x) { return double(strip.offset + x - strip.origin) * strip.fs / strip.pps; };
    // Rounding outwards makes the frames cover both edge columns. x1 is never left of the source's
    // start, so first is not negative; last is cut to the sample count because rounding up may
    // pass it.
    const std::int64_t first = std::int64_t(std::floor(frameAt(strip.x1)));
    const std::int64_t last = std::min<std::int64_t>(samples, std::int64_t(std::ceil(frameAt(strip.x2))));
    const std::int64_t frames = last - first;
    if (frames <= 0)
        return;
    // The cap keeps the narrowing to int valid. Frames beyond the first 16777216 of a strip are
    // not drawn.
    const int n = int(std::min<std::int64_t>(frames, 1 << 24));
    const double pixelsPerSample = strip.pps / strip.fs;
    // While live the newest frames have no successors yet: the traces lag
    // eight frames behind, so that the interpolator never needs them.
    const int lag = IsLive() ? kInterpolationGuard : 0;
    // The buffer holds whole frames, one value per trace, with guard frames at both ends for the
    // interpolator. With eight guard frames, 1000 frames and 20 traces it takes 1016 * 20 = 20320
    // values.
    m_Samples.resize(size_t(n + 2 * kInterpolationGuard) * size_t(traces));
    // Near a source's start the first frame asked for is below zero, so ReadSamples has to cope
    // with places before frame 0 and still fill the whole buffer.
    source.ReadSamples(params, first - kInterpolationGuard - lag, n + 2 * kInterpolationGuard, m_Samples.data());

    TraceRun run;
    // Points past the leading guard, so index 0 is the first frame drawn and the interpolator can
    // step back into the guard frames. The neighbouring sample of the same trace is stride values
    // away.
    run.samples = m_Samples.data() + size_t(kInterpolationGuard) * size_t(traces);
    run.stride = traces;
    run.frames = n;
    run.factor = InterpolationFactor(Services().GetRestoreCoef(), pixelsPerSample);
    // The distance between interpolated points in pixels: 4 pixels per sample with a factor of 4
    // gives a step of 1.
    run.step = pixelsPerSample / run.factor;
    // Taken from the rounded frame and not from x1, or the traces would shift by part of a sample
    // between paints. With origin and offset 0, fs 500, pps 200 and x1 = 13, frame 32.5 becomes
    // 32, which lies at 12.8. The live lag is not taken off, so live samples appear that many
    // frames further right.
    run.xFirst = double(strip.origin - strip.offset) + double(first) * pixelsPerSample;
    // The measuring points are in record pixels and may have been set in either order; the run
    // needs them in pane pixels, left one first.
    run.measuredFrom = std::min(m_MeasureStart.x, m_MeasureEnd.x) - double(strip.offset);
    run.measuredTo = std::max(m_MeasureStart.x, m_MeasureEnd.x) - double(strip.offset);

    const CRect& area = strip.area;
    const int screenScale = Services().GetScreenScale();
    std::vector<TraceJob> jobs;
    ForEachLaidOutTrace(params, [&](int t, int row, const CVmTrace& trace) {
        if (!source.IsTraceActive(t))
            return;
        const double scale = TraceScale(trace, params, screenScale);
        if (!(scale > 0))
            return;
        TraceJob job;
        job.trace = t;
        job.scale = float(scale);
        job.offset = float(RowCentre(area, row, rows) + 0.5);
        // The colour number comes from the montage, so it is held within the trace colours before
        // it is used as an index.
        job.colour = Colour(ViewColor::Trace1, std::clamp(trace.m_nColor, 0, kViewTraceColors - 1));
        // The measuring mode marks its points instead.
        job.measured = !m_bMeasuring && t == m_nMeasureFixedTrace;
        jobs.push_back(job);
    });
    DrawTraceJobs(dc, run, jobs);
}

// Draws one trace from its interpolated points, in up to three runs when it carries the measured
// stretch. Pool threads call this at the same time, each with its own surface and points, so it
// must not write to members.
void CEegDisplay::DrawTraceJob(CDibDC& dc, const TraceRun& run, const TraceJob& job, float* points)
{
    const int count = run.frames * run.factor;
    if (!job.measured) {
        dc.DrawSamplesAA(points, count, run.xFirst, run.step, job.colour);
        return;
    }
    // The measured stretch in magenta, joined to the runs either side.
    const int b = int(std::clamp(std::ceil((run.measuredFrom - run.xFirst) / run.step), 0.0, double(count)));
    // b is the first point not left of the stretch and c the last one not right of it. With xFirst
    // 0, step 0.5 and a stretch from 10.2 to 20.2, they are 21 and 40. Clamping before the cast
    // keeps distant ends valid, and a stretch wholly outside the run, or between two points, gives
    // b > c.
    const int c = int(std::clamp(std::floor((run.measuredTo - run.xFirst) / run.step), -1.0, double(count - 1)));
    if (b > c) {
        dc.DrawSamplesAA(points, count, run.xFirst, run.step, job.colour);
        return;
    }
    if (b > 0)
        dc.DrawSamplesAA(points, b, run.xFirst, run.step, job.colour);
    // The runs share their end points, which leaves no gap. With b = 21 and c = 40, the first run
    // ends at point 20, the magenta one covers 20 to 40 and the last starts at 40.
    const int from = std::max(b - 1, 0);
    dc.DrawSamplesAA(points + from, c - from + 1, run.xFirst + from * run.step, run.step, kMeasuredColour);
    if (c < count - 1)
        dc.DrawSamplesAA(points + c, count - c, run.xFirst + c * run.step, run.step, job.colour);
}

// Draws the jobs one after another on the pane, or in groups on pool threads when there are enough
// points. The serial path reuses one buffer for all traces; the parallel path keeps the points of
// a whole group, because it must know their extent before it can size the surface.
void CEegDisplay::DrawTraceJobs(CDibDC& dc, const TraceRun& run, const std::vector<TraceJob>& jobs)
{
    const int count = run.frames * run.factor;
    const auto interpolate = [&](const TraceJob& job, float* points) {
        InterpolateSamples(run.samples + job.trace, run.stride, points, run.frames, run.factor, job.scale,
                           job.offset);
    };
    // The threshold counts interpolated points over all traces: 20 traces of 5000 points just
    // reach it. A missing pool, or one without workers, leads to the serial path.
    CDrawPool* pool = Services().GetDrawPool();
    // Threads pay off for many points drawn by the direct rasteriser, whose
    // marks only darken pixels.
    const bool parallel = pool && pool->GetWorkerCount() > 0 && jobs.size() > 1
                          && std::int64_t(count) * std::int64_t(jobs.size()) >= kParallelPoints
                          && run.step <= 1.0 && g_nSmoothLines.load(std::memory_order_relaxed) >= 2
                          && dc.HasPixels();
    if (!parallel) {
        m_Points.resize(size_t(count));
        for (const TraceJob& job : jobs) {
            interpolate(job, m_Points.data());
            DrawTraceJob(dc, run, job, m_Points.data());
        }
        return;
    }

    // Each group of neighbouring traces is drawn on a white surface of its
    // own, as tall as its points reach; then every group's darkening is
    // taken off the pane's pixels, which is what drawing them there does.
    const int groups = std::min<int>(int(jobs.size()), 2 * (pool->GetWorkerCount() + 1));
    // The list grows before the threads start, since adding to it while they index it could move
    // its storage. Surfaces are kept for later paints.
    while (int(m_Groups.size()) < groups)
        m_Groups.push_back(std::make_unique<GroupSurface>());
    const CPoint origin = dc.GetViewportOrg();
    // The limits are in drawing coordinates. A height of 600 with an origin of 20 gives -20 to
    // 576, which are surface rows 0 to 596.
    const float low = float(-origin.y);
    const float high = std::max(low, float(dc.GetHeight() - origin.y - 4));
    const int columnFrom = std::max(int(std::floor(run.xFirst)) + origin.x - 1, 0);
    // Fills leave a surface's last column, which is never shown.
    const int columnTo =
        std::min(int(std::ceil(run.xFirst + count * run.step)) + origin.x + 2, dc.GetWidth() - 1);
    // Each index writes to its own group alone, so no lock is needed. The merge reads all groups,
    // so this Run must not return before the last of them is drawn.
    pool->Run(groups, [&](int g) {
        GroupSurface& group = *m_Groups[size_t(g)];
        // Both ends come from the same formula, so groups meet without gap or overlap: 20 jobs in
        // 8 groups start at 0, 2, 5, 7 and so on.
        const size_t firstJob = jobs.size() * size_t(g) / size_t(groups);
        const size_t lastJob = jobs.size() * size_t(g + 1) / size_t(groups);
        group.points.resize(size_t(count) * (lastJob - firstJob));
        // Starts inside out, so the first finite point sets both limits. If there is none, bottom
        // stays above top and the clamps below reduce the group to no rows.
        float top = high, bottom = low;
        for (size_t j = firstJob; j < lastJob; ++j) {
            float* points = group.points.data() + size_t(count) * (j - firstJob);
            interpolate(jobs[j], points);
            for (int i = 0; i < count; ++i) {
                // The pane's own clamp, so that the group's surface never
                // clamps anything.
                if (!std::isfinite(points[i]))
                    continue;
                points[i] = std::min(std::max(points[i], low), high);
                top = std::min(top, points[i]);
                bottom = std::max(bottom, points[i]);
            }
        }
        // Leaves a margin around the outermost points for the thickness of the lines. top is
        // settled first because it is the lower limit for bottom, and std::clamp needs its limits
        // in order.
        group.top = std::clamp(int(std::floor(top)) + origin.y - 2, 0, dc.GetHeight());
        group.bottom = std::clamp(int(std::ceil(bottom)) + origin.y + 3, group.top, dc.GetHeight());
        if (columnTo <= columnFrom)
            group.bottom = group.top;
        // Equal top and bottom also make the merge pass over this group. Both are set anew on
        // every paint, as the surface may still hold the traces of an earlier one.
        if (group.bottom <= group.top)
            return;
        // The four extra rows make up for the four that the clamp keeps free at the bottom of a
        // surface.
        const int height = group.bottom - group.top + 4;
        if (group.surface.GetWidth() != dc.GetWidth() || group.surface.GetHeight() < height)
            group.surface.CreateSurface(dc.GetWidth(), std::max(height, group.surface.GetHeight()));
        // Shifts the origin so that the same drawing coordinates serve pane and group. With an
        // origin of 20 and a top of 150, y = 130 falls on row 150 of the pane and row 0 of the
        // group.
        group.surface.SetViewportOrg(origin.x, origin.y - group.top);
        // White is neutral when the surface is merged by darkening. The whole height is cleared,
        // since a reused surface may be taller than this group needs.
        group.surface.FillAlpha(columnFrom - origin.x, group.top - origin.y, columnTo - columnFrom,
                                group.surface.GetHeight(), RGB(255, 255, 255), 255);
        for (size_t j = firstJob; j < lastJob; ++j)
            DrawTraceJob(group.surface, run, jobs[j], group.points.data() + size_t(count) * (j - firstJob));
    });
    // The merge, a band of the pane's rows per index.
    const int bands = pool->GetWorkerCount() + 1;
    const int rowsFrom = std::max(0, origin.y), rowsTo = dc.GetHeight();
    // Threads share out rows and not groups here: groups may overlap on the pane, but no two
    // threads then write to the same row.
    pool->Run(bands, [&](int b) {
        const int from = rowsFrom + (rowsTo - rowsFrom) * b / bands;
        const int to = rowsFrom + (rowsTo - rowsFrom) * (b + 1) / bands;
        for (int g = 0; g < groups; ++g) {
            const GroupSurface& group = *m_Groups[size_t(g)];
            const int r0 = std::max(from, group.top), r1 = std::min(to, group.bottom);
            for (int r = r0; r < r1; ++r)
                dc.DarkenRowFrom(r, columnFrom, columnTo, group.surface, r - group.top);
        }
    });
}

// Draws a line for every fifth of a second and labels some of the whole seconds. It counts k in
// fifths from the whole second at or before x1 and works out each place afresh, so rounding errors
// do not add up along the strip.
void CEegDisplay::DrawTimeGrid(CDibDC& dc, const CRect& update, const Strip& strip)
{
    ViewServices& services = Services();
    const CFont previous = dc.SelectFont(CFont(services.GetViewFont(ViewFont::Small)));
    const COLORREF second = Colour(ViewColor::Grid1s);
    const COLORREF fifth = Colour(ViewColor::Grid02s);
    const int labelWidth = dc.GetTextExtent(kTimeLabelWidthSample).cx;
    const int textHeight = strip.textHeight;
    const int labelTop = m_nPaneHeight - textHeight;

    // Seconds of the day (or since the record's start) at x1. The live
    // cache's second pass lies a pane to the right of its samples' record
    // pixels, so the time since the start counts from the source.
    double dayStart = 0;
    const std::int64_t sourceStart = IsLive() ? 0 : strip.origin;
    double at = double(sourceStart + strip.offset + strip.x1 - strip.origin) / strip.pps;
    if (services.IsAstronomicTime()) {
        const double start = strip.source->GetStartTime().m_dt;
        dayStart = std::floor(start);
        // A COleDateTime counts days, so its fraction is the time of day: a start of 45000.25
        // gives dayStart 45000 and 21600 seconds, which is 06:00.
        at = (start - dayStart) * 86400.0 + double(strip.offset + strip.x1 - strip.origin) / strip.pps;
    }
    const double whole = std::floor(at);
    // The record's first label moves right by up to half a label to start
    // at the record's edge: labels stand a label and a half apart, so that
    // it never meets the next one either.
    const int step = TimeLabelStep(strip.pps, 1.5 * labelWidth);
    dc.SetTextColor(second);
    const UINT align = dc.SetTextAlign(TA_CENTER | TA_TOP);
    const CRect clip(strip.x1, labelTop, strip.x2, labelTop + textHeight);
    // From the first second whose label may reach into the strip.
    const long long before = strip.pps > 0 ? std::llround(std::ceil(labelWidth / 2.0 / strip.pps)) : 0;
    // Starting at a multiple of five keeps k % 5 == 0 true for whole seconds, below zero too. With
    // a label width of 60 and 25 pixels per second, before is 2 and k starts at -10.
    for (long long k = -5 * before;; ++k) {
        const double t = whole + double(k) / 5.0;
        // Stays a double until the loop's end test has passed, since a far place would not fit in
        // an int.
        const double dx = std::floor((t - at) * strip.pps + 0.5);
        if (dx > double(strip.x2 - strip.x1) + labelWidth / 2.0 || dx > 1e9)
            break;
        const int x = strip.x1 + int(dx);
        // A label centred on the first moments of its record would lose its
        // left part: it starts at the record's start instead. A second
        // before the start gets none.
        const std::int64_t recordLeft = strip.origin - strip.offset;
        // With the record's edge at 0 and a label width of 60, a second at x = 10 gets its label
        // centred on 30, so that it starts at 0.
        const int labelX = int(std::max<std::int64_t>(x, recordLeft + labelWidth / 2));
        if (labelX < strip.x1 - labelWidth / 2)
            continue;
        const bool isSecond = k % 5 == 0;
        // Labels may come from seconds outside the strip, but lines are drawn only within it, so
        // neighbouring strips do not draw the same line twice.
        if (x >= strip.x1 && x < strip.x2) {
            const int bottom = isSecond && m_bTimeLabels ? std::min(labelTop, int(update.bottom))
                                                         : int(update.bottom);
            dc.DrawVLine(x, update.top, bottom, isSecond ? second : fifth);
        }
        if (isSecond && m_bTimeLabels && x >= recordLeft && IsLabelledSecond(t, step)) {
            // The added half second keeps a time that is slightly low in floating point from
            // showing as the second before.
            const COleDateTime time(dayStart + (t + 0.5) / 86400.0);
            dc.TextOutBlend(labelX, labelTop, FormatTimeHMS(time, 0), &clip);
        }
    }
    dc.SetTextAlign(align);
    dc.SelectFont(previous);
}

void CEegDisplay::DrawSyncMarks(CDibDC& dc, const Strip& strip)
{
    const COLORREF colour = Colour(ViewColor::Trace1);
    const int h = m_nSyncBandHeight;
    const int y = strip.area.bottom + h / 2;
    dc.DrawHLine(strip.x1, strip.x2, y, colour);
    CSampleCache& source = *strip.source;
    for (int i = source.GetSyncCount() - 1; i >= 0; --i) {
        const double x = double(strip.origin - strip.offset)
                         + source.GetSyncPosition(i) * strip.pps / strip.fs;
        if (x >= strip.x2)
            continue;
        if (x <= strip.x1)
            break;
        dc.DrawVLineAA(x, y - h / 3, y, colour);
    }
}

void CEegDisplay::DrawEventLabel(CDibDC& dc, CVmEvent* e, const CRect& rect)
{
    const bool selected = IsEventSelected(e);
    dc.FillSolidRect(rect, selected ? PaletteColour(QPalette::Highlight)
                                    : Colour(ViewColor::EventBackground));
    dc.SetTextColor(selected ? PaletteColour(QPalette::HighlightedText) : Colour(ViewColor::Event));
    const UINT align = dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(rect.left, rect.top, e->GetText());
    dc.SetTextAlign(align);
}

void CEegDisplay::DrawEventLabels(CDibDC& dc, const CRect& update)
{
    if (!m_pDoc)
        return;
    const CFont previous = dc.SelectFont(CFont(Services().GetViewFont(ViewFont::Traces)));
    // A label extends to the right of its event, so events up to 500 pixels left of the pane are
    // still considered. Older ones are dropped by time, before their rectangle is worked out.
    const COleDateTime from = GetTimeAt(-500);
    const CEventPtrArr& events = m_pDoc->m_Events;
    for (qsizetype i = 0; i < events.GetSize(); ++i) {
        CVmEvent* e = events[i];
        if (e->m_time < from)
            continue;
        const CRect rect = GetEventRect(e);
        if (rect.IsRectEmpty() || rect.right < update.left)
            continue;
        // Relies on the events being in time order: once one starts right of the update, the later
        // ones do too.
        if (rect.left > update.right)
            break;
        DrawEventLabel(dc, e, rect);
    }
    dc.SelectFont(previous);
}

// Lays the labels over two sweeps, newest event first. With a pane of 1000, an offset of 2000 and
// the write position at 300, an event at record pixel 2100 lands on 100 in the first pass, and one
// at 1600 on 1600 - 1000 = 600 in the second.
void CEegDisplay::DrawLiveEventLabels(CDibDC& dc, std::int64_t offset)
{
    const CEventPtrArr& events = m_pRecorder->GetEvents();
    const CFont previous = dc.SelectFont(CFont(Services().GetViewFont(ViewFont::Traces)));
    const COLORREF background = Colour(ViewColor::EventBackground);
    dc.SetTextColor(Colour(ViewColor::Event));
    const UINT align = dc.SetTextAlign(TA_LEFT | TA_TOP);
    // The current sweep left of the write position, the previous one right
    // of it.
    for (int pass = 0; pass < 2; ++pass) {
        const int left = pass == 0 ? 0 : m_nWriteX;
        const int right = pass == 0 ? m_nWriteX : m_nPaneWidth;
        const std::int64_t shift = pass == 0 ? offset : offset - m_nPaneWidth;
        for (qsizetype i = events.GetSize() - 1; i >= 0; --i) {
            CVmEvent* e = events[i];
            CRect rect = GetEventRect(e);
            const std::int64_t x = std::int64_t(rect.left) - shift;
            rect = CRect(ToPane(x), rect.top, ToPane(x + rect.Width()), rect.bottom);
            if (rect.left >= right)
                continue;
            // Older events lie further left, so the pass can end here. A label of the previous
            // sweep that starts left of the write position is left out whole, or it would cover
            // the current sweep.
            if (rect.right <= left || (pass == 1 && rect.left < left))
                break;
            if (background != RGB(255, 255, 255))
                dc.FillSolidRect(rect, background);
            dc.TextOutBlend(rect.left, rect.top, e->GetText(), nullptr);
        }
    }
    dc.SetTextAlign(align);
    dc.SelectFont(previous);
}

void CEegDisplay::DrawMonitorCaption(CDibDC& dc, std::int64_t offset)
{
    ViewServices& services = Services();
    const QString text = services.GetMonitorBanner();
    if (text.isEmpty())
        return;
    const CFont previous = dc.SelectFont(CFont(services.GetViewFont(ViewFont::Banner)));
    dc.SetTextColor(kCaptionColour);
    const CSize size = dc.GetTextExtent(text);
    const int y = (m_nPaneHeight - size.cy) / 2;
    UINT align;
    if (services.IsScrolling() && size.cx > 0) {
        // It travels with the data.
        const std::int64_t period = 2 * std::int64_t(size.cx);
        // The second modulo keeps the shift at 0 or above for a negative offset. A text 200 wide
        // has a period of 400: in a pane of 1000, offset 450 puts it at 950, and after 400 pixels
        // of travel it starts again from the right edge. The width test above rules out division
        // by zero.
        const std::int64_t shift = ((offset % period) + period) % period;
        align = dc.SetTextAlign(TA_LEFT | TA_TOP);
        dc.TextOutBlend(ToPane(m_nPaneWidth - shift), y, text, nullptr);
    } else {
        align = dc.SetTextAlign(TA_CENTER | TA_TOP);
        dc.TextOutBlend(m_nPaneWidth / 2, y, text, nullptr);
    }
    dc.SetTextAlign(align);
    dc.SelectFont(previous);
}

// Fills the rows above the trace area with one band per video segment. Segments must be in time
// order, since the loop ends at the first one beyond the update.
void CEegDisplay::DrawVideoBands(CDibDC& dc, const CRect& update, std::int64_t offset, int bottom)
{
    if (!m_pDoc)
        return;
    for (qsizetype i = 0; i < m_pDoc->m_Videos.GetSize(); ++i) {
        const CVideoSegment& segment = *m_pDoc->m_Videos[i];
        const std::int64_t left = TimeToPixel(segment.m_begin) - offset;
        const std::int64_t right = TimeToPixel(segment.m_end) - offset;
        if (right < update.left)
            continue;
        if (left > update.right)
            break;
        // Alternating by index tells adjoining segments apart; a segment whose file was not found
        // gets its own colour whatever its index.
        const COLORREF colour = !segment.m_file_found ? kVideoMissingColour
                                : i % 2 ? kVideoColourOdd
                                        : kVideoColourEven;
        // Cutting the band one pixel outside the update keeps the width small for a long segment,
        // while its cut ends stay out of sight.
        const int x = ToPane(std::max<std::int64_t>(left, update.left - 1));
        const int x2 = ToPane(std::min<std::int64_t>(right, update.right + 1));
        dc.FillAlpha(x, 0, x2 - x, bottom, colour, 128);
    }
}
