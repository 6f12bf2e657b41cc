/*
 * Paints chosen stretches of a record on a page, through a CDC. The constructor copies the view's
 * parameters and lays the sources end to end on one axis of record pixels, at a pixel rate that
 * then stays fixed. Draw resets the page's state, places the names, cuts each part at the source
 * borders and has DrawPart do the grid, traces, marks, events and intervals. Afterwards it adds a
 * time label if none was drawn, and the scale bar. The private steps rely on values Draw sets
 * first, such as the sync band and text height.
 */
#include "display/EegPagePainter.h"

#include "core/strings/ResFormat.h"
#include "core/text/TextFormat.h"
#include "display/CEegDisplay.h"
#include "display/DisplayStrings.h"
#include "display/InterpolateSamples.h"
#include "display/TimeLabels.h"
#include "display/ViewServices.h"
#include "model/CVmEvent.h"
#include "storage/CVmDoc.h"
#include "storage/Recorder.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The second argument picks one of the trace colours. Without view services every colour is black.
COLORREF ViewColour(ViewColor color, int trace = 0)
{
    const ViewServices* services = GetViewServices();
    return services ? services->GetViewColor(color, trace) : RGB(0, 0, 0);
}

} // namespace

EegPageStyle ClipboardPageStyle(double pixelsPerSecond)
{
    EegPageStyle style;
    style.pixelsPerMm = 3.0;
    style.pixelsPerSecond = pixelsPerSecond;
    style.secondLineWidth = 2;
    style.secondBrush = CBrush(ViewColour(ViewColor::Grid1s));
    // One pen per colour index, in order, as DrawTraces picks them by the trace's colour number.
    for (int n = 0; n < kViewTraceColors; ++n)
        style.tracePens.emplace_back(PS_SOLID, 1, ViewColour(ViewColor::Trace1, n));
    style.chunkEndPen = CPen(PS_SOLID, 3, ViewColour(ViewColor::FragmentEnd));
    style.thinPen = CPen(PS_SOLID, 1, ViewColour(ViewColor::Trace1));
    if (const ViewServices* services = GetViewServices()) {
        style.nameFont = services->GetViewFont(ViewFont::Traces);
        style.timeFont = services->GetViewFont(ViewFont::Small);
    }
    style.nameGap = 2;
    style.eventColour = ViewColour(ViewColor::Event);
    style.eventBackground = ViewColour(ViewColor::EventBackground);
    style.scaleBar = true;
    return style;
}

EegPagePainter::EegPagePainter(CEegDisplay& display, const EegPageStyle& style)
    : m_display(display), m_style(style)
{
    // A copy: later changes to the display's view don't reach this painter.
    if (const CEegViewParams* params = display.GetViewParams())
        m_params = *params;
    // Must match the rate used for Sources below, since m_params also goes to ReadSamples.
    m_params.m_PixelsPerSecond = style.pixelsPerSecond;
    m_sources = Sources(display, style.pixelsPerSecond);
}

// Lays the sources side by side in record pixels: widths of 1000 and 500 give origins 0 and 1000.
// A source without a sample rate stays in the list with width 0, so Draw finds no overlap with it
// and nothing divides by its rate. The caches are not owned and must outlive the list.
std::vector<EegPageSource> EegPagePainter::Sources(const CEegDisplay& display, double pixelsPerSecond)
{
    std::vector<EegPageSource> sources;
    const int count = display.IsLive() ? std::min(display.GetSampleCacheCount(), 1) : display.GetSampleCacheCount();
    std::int64_t origin = 0;
    for (int i = 0; i < count; ++i) {
        CSampleCache* cache = display.GetSampleCache(i);
        const std::int64_t width =
            cache->GetSampleRate() > 0 ? CEegDisplay::SourceWidth(*cache, pixelsPerSecond) : 0;
        sources.push_back({cache, origin, width});
        origin += width;
    }
    return sources;
}

void EegPagePainter::SetStyle(const EegPageStyle& style)
{
    // The old pixel rate is kept because the origins and widths in m_sources were worked out with
    // it; a new rate needs a new painter.
    const double pps = m_style.pixelsPerSecond;
    m_style = style;
    m_style.pixelsPerSecond = pps;
}

int EegPagePainter::NameColumnWidth() const
{
    const QFontMetrics metrics(m_style.nameFont);
    int width = 0;
    // Hidden traces count too, so the column keeps its width whether or not they are shown.
    for (int t = 0; t < m_params.m_Montage.GetTraceCount(); ++t)
        width = std::max(width, metrics.horizontalAdvance(m_params.m_Montage.GetTrace(t)->GetDisplayName()));
    return width + 2 + m_style.nameGap;
}

int EegPagePainter::TimeLabelHeight() const
{
    return QFontMetrics(m_style.timeFont).height() + 2;
}

void EegPagePainter::Draw(QPainter& painter, const QRect& rect,
                          const std::vector<std::pair<std::int64_t, std::int64_t>>& parts)
{
    CDC dc(&painter);
    // QRect's right and bottom are the last pixels inside, CRect's lie one past them: 0 to 799
    // becomes 0 to 800.
    Draw(dc, CRect(rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1), parts);
}

// Each part is a range of record pixels, the end not included. All state of the previous page is
// cleared first, so one painter can draw page after page.
void EegPagePainter::Draw(CDC& dc, const CRect& page, const std::vector<std::pair<std::int64_t, std::int64_t>>& parts)
{
    m_FirstTime.reset();
    m_bLabelled = false;
    m_ChunkEnds.clear();
    m_ScaleBar = QRect();
    const double perMmY = m_style.pixelsPerMmY > 0 ? m_style.pixelsPerMmY : m_style.pixelsPerMm;
    // Height kept free under the rows, 21 pixels at 3 pixels a millimetre. DrawNames and
    // DrawTraces both subtract it, which keeps names and traces on the same rows.
    m_nSyncBand = m_display.m_bSynchro ? int(7 * perMmY) : 0;
    dc.SelectObject(CFont(m_style.nameFont));
    // Measured with the name font just selected; DrawNames centres its text with it.
    m_nTextHeight = dc.GetTextExtent(QStringLiteral("10")).cy;

    DrawNames(dc, page);

    // Each part of the record side by side from the page's left edge, source
    // by source.
    int x = page.left;
    for (const auto& [a, b] : parts) {
        for (const EegPageSource& s : m_sources) {
            const std::int64_t sa = std::max(a, s.origin), sb = std::min(b, s.origin + s.width);
            // With sources at 0 to 1000 and 1000 to 1500, a part from 900 to 1200 is drawn as 900
            // to 1000 at x and 1000 to 1200 at x + 100. Where no source lies, the page stays blank
            // but x still advances.
            if (sb > sa)
                DrawPart(dc, page, s, sa, sb, x + int(sa - a));
        }
        x += int(b - a);
    }
    // Every page tells its time, also a last page too short to reach a
    // labelled second.
    if (!m_bLabelled && m_FirstTime)
        DrawFirstTimeLabel(dc, page, *m_FirstTime, m_firstPart.a, m_firstPart.x, m_firstPart.width);
    // The end of one part and the start of the next mark the same x, so doubles are removed after
    // sorting.
    std::sort(m_ChunkEnds.begin(), m_ChunkEnds.end());
    m_ChunkEnds.erase(std::unique(m_ChunkEnds.begin(), m_ChunkEnds.end()), m_ChunkEnds.end());
    if (m_style.scaleBar)
        DrawScaleBar(dc, page);
}

void EegPagePainter::DrawNames(CDC& dc, const CRect& page)
{
    const CMontage& montage = m_params.m_Montage;
    const bool hide = m_params.m_HideHidden != 0;
    const int rows = montage.GetTraceCount(hide);
    if (rows <= 0)
        return;
    const int area = page.Height() - m_nSyncBand;
    dc.SetBkMode(m_style.nameBackground ? OPAQUE : TRANSPARENT);
    dc.SetBkColor(m_style.nameBackground.value_or(RGB(255, 255, 255)));
    dc.SetTextColor(RGB(0, 0, 0));
    const UINT align = dc.SetTextAlign(TA_RIGHT | TA_TOP);
    int row = 0;
    for (int t = 0; t < montage.GetTraceCount(); ++t) {
        const CVmTrace& trace = *montage.TraceAt(t);
        if (hide && !trace.m_nActive)
            continue;
        // The same integer formula as the offset in DrawTraces; a change in one has to be made in
        // both.
        const int centre = area * row / rows + page.top + (area / rows) / 2;
        // Right-aligned and ending left of the page, so the names stand in the margin that
        // NameColumnWidth measures.
        dc.TextOut(page.left - m_style.nameGap, centre - m_nTextHeight / 2, trace.GetDisplayName());
        ++row;
    }
    dc.SetTextAlign(align);
}

// Draws record pixels a to b, which must lie within the one source, from page position x. The grid
// comes before the traces so that they run over it.
void EegPagePainter::DrawPart(CDC& dc, const CRect& page, const EegPageSource& source, std::int64_t a,
                              std::int64_t b, int x)
{
    CSampleCache& cache = *source.cache;
    const double fs = cache.GetSampleRate();
    const double pps = m_style.pixelsPerSecond;
    const int width = int(b - a);
    const std::int64_t la = a - source.origin; // from the source's frame 0
    // Rounded down here and up for the end, so frames cut by the part's edges are included. At 100
    // pixels and 250 frames a second, la = 101 starts at frame 252, and xFirst lies 0.2 pixel left
    // of x.
    const std::int64_t first = std::int64_t(std::floor(double(la) / pps * fs));
    const std::int64_t last =
        std::min<std::int64_t>(cache.GetSampleCount(), std::int64_t(std::ceil(double(la + width) / pps * fs)));
    const COleDateTime t0 = cache.GetStartTime() + COleDateTimeSpan(double(la) / pps / kSecondsPerDay);
    // Kept for DrawFirstTimeLabel, which Draw calls after the last part if no label was drawn.
    if (!m_FirstTime) {
        m_FirstTime = t0;
        m_firstPart = {a, x, width};
    }

    DrawGrid(dc, page, t0, a, x, width);

    if (last > first) {
        const double xFirst = x + (double(first) * pps / fs - double(la));
        DrawTraces(dc, page, cache, first, int(std::min<std::int64_t>(last - first, 1 << 24)), xFirst, x, width);
    }

    // A chunk's or range's end at the part's right end, unless the page
    // ends there.
    if (x + width != page.right)
        DrawChunkEnd(dc, page, x + width);

    // Sync marks on their line in the band under the traces.
    dc.SelectObject(m_style.thinPen);
    if (m_nSyncBand > 0) {
        const int h = m_nSyncBand;
        const int y = page.bottom - h / 2;
        dc.MoveTo(x, y);
        dc.LineTo(x + width, y);
        // From the last mark backwards. Stopping at the first mark before the part relies on the
        // positions being in rising order.
        for (int i = cache.GetSyncCount() - 1; i >= 0; --i) {
            const double mark = cache.GetSyncPosition(i);
            if (mark > double(last))
                continue;
            if (mark < double(first))
                break;
            const double mx = std::floor(mark * pps / fs - double(la));
            // first and last are rounded outwards, so a mark among those frames can still fall
            // just outside the part.
            if (mx < 0 || mx >= width)
                continue;
            dc.MoveTo(x + int(mx), y - h / 3);
            dc.LineTo(x + int(mx), y);
        }
    }

    const COleDateTime t1 = t0 + COleDateTimeSpan(double(width) / pps / kSecondsPerDay);
    // Pixels from the part's left edge; x is added where something is drawn.
    const auto toX = [&](const COleDateTime& t) { return (t - t0).GetTotalSeconds() * pps; };
    CVmDoc* doc = m_display.GetDocument();

    // Events above the page area.
    const CEventPtrArr* events =
        m_display.IsLive() ? &m_display.m_pRecorder->GetEvents() : doc ? &doc->m_Events : nullptr;
    dc.SelectObject(CFont(m_style.nameFont));
    dc.SetTextColor(m_style.eventColour);
    dc.SetBkMode(m_style.eventBackground ? OPAQUE : TRANSPARENT);
    if (m_style.eventBackground)
        dc.SetBkColor(*m_style.eventBackground);
    // Bottom alignment at page.top puts the text above the page. The interval names below rely on
    // this setting and on the font selected here.
    dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
    if (events)
        for (qsizetype i = events->GetSize() - 1; i >= 0; --i) {
            const CVmEvent* e = (*events)[i];
            if (e->m_time < t0 || e->m_time > t1)
                continue;
            dc.TextOut(x + int(std::trunc(toX(e->m_time))), page.top, e->GetText());
        }
    dc.SetBkMode(TRANSPARENT);

    // Named intervals: a frame half a millimetre high at the top, the name
    // above its left end.
    if (m_style.intervals && doc && !m_display.IsLive()) {
        // The frame is drawn with thinPen, still selected from the sync marks; code added in
        // between must not leave another pen behind.
        dc.SelectObject(CBrush());
        const int frameHeight = std::max(int(0.5 * m_style.pixelsPerMm), 1);
        for (qsizetype i = 0; i < doc->m_Intervals.GetSize(); ++i) {
            const ARange& interval = *doc->m_Intervals[i];
            for (qsizetype r = 0; r < interval.GetSize(); ++r) {
                const CTimeRange& range = *interval.GetAt(r);
                double l = toX(range.m_begin), h = toX(range.m_end);
                // A range stored end first is turned round, then cut to the part. One that lies
                // outside ends up with h not above l and is skipped.
                if (l > h)
                    std::swap(l, h);
                l = std::max(l, 0.0);
                h = std::min(h, double(width));
                if (!(h > l))
                    continue;
                const int left = x + int(std::trunc(l)), right = x + int(std::trunc(h));
                // At least one pixel wide: 10.2 to 10.9 truncates to 10 and 10, and is drawn from
                // 10 to 11.
                dc.Rectangle(left, page.top, std::max(right, left + 1), page.top + frameHeight);
                dc.TextOut(left, page.top, interval.m_strName);
            }
        }
    }

    // The start of every part after the page's first is an end too.
    if (x != page.left)
        DrawChunkEnd(dc, page, x);
}

// Returns the day to add to a label and the seconds at record pixel a. In clock time a day
// fraction of 0.25 gives 21600 s, 06:00:00. Otherwise the seconds count along the drawn record
// from its start, so time between two sources is not counted.
std::pair<double, double> EegPagePainter::LabelOrigin(const COleDateTime& t0, std::int64_t a) const
{
    const ViewServices* services = GetViewServices();
    if (services && services->IsAstronomicTime()) {
        const double dayStart = std::floor(t0.m_dt);
        return {dayStart, (t0.m_dt - dayStart) * kSecondsPerDay};
    }
    return {0.0, double(a) / m_style.pixelsPerSecond};
}

// Font, colour and alignment are the caller's. Setting m_bLabelled keeps Draw from adding its
// fallback label.
void EegPagePainter::DrawTimeLabel(CDC& dc, const CRect& page, int x, double dayStart, double t,
                                   const COleDateTime& clock, bool dated)
{
    const COleDateTime at(dayStart + t / kSecondsPerDay);
    dc.TextOut(x, page.bottom, m_style.datedLabels ? at.Format(QStringLiteral("%H:%M:%S")) : FormatTimeHMS(at, 0));
    if (dated) {
        const int below = page.bottom + dc.GetTextExtent(QStringLiteral("10")).cy;
        // The date comes from clock, as at holds no real day when the labels count from the
        // record's start.
        dc.TextOut(x, below, clock.Format(QStringLiteral("%d-%m-%Y")));
    }
    m_bLabelled = true;
}

void EegPagePainter::DrawGrid(CDC& dc, const CRect& page, const COleDateTime& t0, std::int64_t a, int x, int width)
{
    const double pps = m_style.pixelsPerSecond;
    // Seconds of the day (or since the record's start) at x.
    const auto [dayStart, origin] = LabelOrigin(t0, a);
    dc.SelectObject(CFont(m_style.timeFont));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_style.labelColour);
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    // Depends on the time font selected above, as the step follows from the width of a sample
    // label.
    const int step = TimeLabelStep(pps, dc.GetTextExtent(kTimeLabelWidthSample).cx);
    const double whole = std::floor(origin);
    const int thick = m_style.secondLineWidth, thin = m_style.fifthLineWidth;
    bool dated = false;
    for (long long k = 0;; ++k) {
        // Worked out from k each time, so no rounding error builds up and every fifth k is a whole
        // second. From 12.3 s at 100 pixels a second, k = 0 and 1 fall left of the part, k = 2
        // (12.4 s) is at 10 and k = 5 (13 s) at 70.
        const double t = whole + double(k) / 5.0;
        const double dx = (t - origin) * pps;
        if (dx >= width)
            break;
        if (dx < 0)
            continue;
        const int X = int(std::trunc(x + dx));
        if (k % 5 == 0) {
            dc.FillRect(CRect(X - thick / 2, page.top, X - thick / 2 + thick, page.bottom), m_style.secondBrush);
            // The second's line is already drawn; just the label is left out where labels would
            // crowd.
            if (!IsLabelledSecond(t, step))
                continue;
            DrawTimeLabel(dc, page, X, dayStart, t, t0 + COleDateTimeSpan((t - origin) / kSecondsPerDay),
                          m_style.datedLabels && !dated);
            dated = true;
        } else if (thin > 0) {
            dc.FillRect(CRect(X - thin / 2, page.top, X - thin / 2 + thin, page.bottom), m_style.fifthBrush);
        }
    }
}

void EegPagePainter::DrawFirstTimeLabel(CDC& dc, const CRect& page, const COleDateTime& t0, std::int64_t a, int x,
                                        int width)
{
    const auto [dayStart, origin] = LabelOrigin(t0, a);
    dc.SelectObject(CFont(m_style.timeFont));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_style.labelColour);
    // The page's first whole second under its line; on a page that holds
    // none, the second it starts in, from the page's left edge.
    double t = std::ceil(origin);
    double dx = (t - origin) * m_style.pixelsPerSecond;
    // From 12.3 s at 100 pixels a second the next whole second is 70 pixels away; in a part 50
    // wide, 12 is shown at the left edge instead.
    if (dx >= width) {
        t = std::floor(origin);
        dx = 0;
        dc.SetTextAlign(TA_LEFT | TA_TOP);
    } else {
        dc.SetTextAlign(TA_CENTER | TA_TOP);
    }
    DrawTimeLabel(dc, page, int(std::trunc(x + dx)), dayStart, t, t0 + COleDateTimeSpan((t - origin) / kSecondsPerDay),
                  m_style.datedLabels);
}

void EegPagePainter::DrawTraces(CDC& dc, const CRect& page, CSampleCache& cache, std::int64_t first, int n,
                                double xFirst, int x, int width)
{
    const CMontage& montage = m_params.m_Montage;
    const int traces = montage.GetTraceCount();
    const bool hide = m_params.m_HideHidden != 0;
    const int rows = montage.GetTraceCount(hide);
    if (traces <= 0 || rows <= 0)
        return;
    // While live the newest frames are read late, as on screen.
    const int lag = m_display.IsLive() ? kInterpolationGuard : 0;
    m_samples.resize(size_t(n + 2 * kInterpolationGuard) * size_t(traces));
    cache.ReadSamples(m_params, first - kInterpolationGuard - lag, n + 2 * kInterpolationGuard, m_samples.data());
    const ViewServices* services = GetViewServices();
    const int coef = services ? services->GetRestoreCoef() : 1;
    const double pixelsPerSample = m_style.pixelsPerSecond / cache.GetSampleRate();
    const int factor = m_style.screenInterpolation ? InterpolationFactor(coef, pixelsPerSample)
                                                   : SnapInterpolationFactor(coef);
    const double step = pixelsPerSample / factor;
    const int count = n * factor;
    m_points.resize(size_t(count));
    const int area = page.Height() - m_nSyncBand;
    // Points a part draws are its own: the next part starts where it ends.
    const CRect clip(x, page.top, x + width, page.bottom);
    // Frames rounded outwards and interpolated points may reach over the part's edges, and this
    // cuts them off.
    dc.SetClipRect(&clip);
    int row = 0;
    for (int t = 0; t < traces; ++t) {
        const CVmTrace& trace = *montage.TraceAt(t);
        if (hide && !trace.m_nActive)
            continue;
        // The row is taken before the sensitivity check, so a trace that can't be scaled still
        // keeps its place and the rows below stay level with their names.
        const int thisRow = row++;
        const double sensitivity = trace.m_dSensitivity > 0 ? trace.m_dSensitivity : m_params.m_Sensitivity;
        if (!(sensitivity > 0))
            continue;
        // Pixels per µV: 3 pixels a millimetre at 10 µV/mm is 0.3. InterpolateSamples applies
        // scale and offset itself, so m_points holds page positions, not µV.
        const float scale = float(m_style.pixelsPerMm / sensitivity);
        const float offset = float(area * thisRow / rows + page.top + (area / rows) / 2);
        InterpolateSamples(m_samples.data() + size_t(kInterpolationGuard) * size_t(traces) + size_t(t), traces,
                           m_points.data(), n, factor, scale, offset);
        // Colour numbers out of range go to the nearest valid pen. If the style has fewer pens,
        // the pen selected before stays in use.
        const int pen = std::clamp(trace.m_nColor, 0, kViewTraceColors - 1);
        if (size_t(pen) < m_style.tracePens.size())
            dc.SelectObject(m_style.tracePens[size_t(pen)]);
        if (m_style.traceLine) {
            // The style's own line drawing gets the unrounded positions; the polyline below
            // truncates to whole pixels.
            m_style.traceLine(dc, xFirst, step, m_points.data(), count);
            continue;
        }
        m_line.resize(size_t(count));
        for (int j = 0; j < count; ++j)
            m_line[size_t(j)] = CPoint(int(std::trunc(xFirst + double(j) * step)), int(std::trunc(m_points[size_t(j)])));
        dc.Polyline(m_line.data(), count);
    }
    // Lifted again because event texts, interval names and time labels lie outside the part's
    // rectangle.
    dc.SetClipRect(nullptr);
}

// Leaves chunkEndPen selected, so whatever is drawn next has to select its own pen. The position
// is also noted in m_ChunkEnds.
void EegPagePainter::DrawChunkEnd(CDC& dc, const CRect& page, int x)
{
    dc.SelectObject(m_style.chunkEndPen);
    dc.MoveTo(x, page.top);
    dc.LineTo(x, page.bottom);
    m_ChunkEnds.push_back(x);
}

void EegPagePainter::DrawScaleBar(CDC& dc, const CRect& page)
{
    // 10 mm at the page's own scale: the rows use the same millimetres.
    const int h = int(10 * m_style.pixelsPerMm);
    // The display's common sensitivity; a trace with its own sensitivity is not drawn to this bar.
    const QString label = FormatValueUnitRes(10 * m_display.m_dSensitivity, IDS_UNIT_UV);
    dc.SelectObject(CFont(m_style.nameFont));
    const CSize text = dc.GetTextExtent(label);
    const int labelWidth = text.cx + 2;
    const int cx = page.right - labelWidth - 2;
    const int top = page.top + page.Height() / 2 - h / 2;
    // Holds the upright bar alone, without its ticks and label.
    m_ScaleBar = QRect(cx - 1, top, 2, h);
    dc.FillSolidRect(cx - 1, top, 2, h, RGB(0, 0, 0));
    dc.FillSolidRect(cx - 1 - 2, top, 6, 1, RGB(0, 0, 0));
    dc.FillSolidRect(cx - 1 - 2, top + h - 2, 6, 1, RGB(0, 0, 0));
    // A filled background keeps the label readable, since the bar is drawn last and lies over the
    // traces.
    dc.FillSolidRect(cx + 2, top + h / 2 - text.cy / 2, labelWidth, text.cy, ViewColour(ViewColor::EventBackground));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(ViewColour(ViewColor::Event));
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(cx + 2, top + h / 2 - text.cy / 2, label);
}
