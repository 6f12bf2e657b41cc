#include "print/CEegPrintJob.h"

#include "core/drawing/CDC.h"
#include "core/strings/ResFormat.h"
#include "display/CEegDisplay.h"
#include "display/DisplayStrings.h"
#include "display/InterpolateSamples.h"
#include "display/ViewServices.h"
#include "print/CPageSetup.h"
#include "print/PageTemplate.h"
#include "print/ThinPolyline.h"
#include "storage/CVmDoc.h"
#include "storage/Recorder.h"

#include <QBitmap>

#include <algorithm>
#include <cmath>

namespace {

// Frames read on each side of a part for the interpolator.
constexpr int kGuard = 8;
// Trace points a pen can leave out: those within half a printer dot of the
// line drawn past them.
constexpr double kThinning = 0.5;
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

COLORREF ToGrey(COLORREF c)
{
    const int g = (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
    return RGB(g, g, g);
}

// The 8 x 8 pattern of grid lines on black-and-white paper: the set bits of
// the rows 0x77, 0xBB, 0xDD, 0xEE stay paper, the others print black.
QBrush PatternBrush()
{
    static const uchar rows[8] = {0x77, 0xBB, 0xDD, 0xEE, 0x77, 0xBB, 0xDD, 0xEE};
    uchar inked[8];
    for (int i = 0; i < 8; ++i)
        inked[i] = uchar(~rows[i]);
    QBrush brush(Qt::black);
    brush.setTexture(QBitmap::fromData(QSize(8, 8), inked, QImage::Format_Mono));
    return brush;
}

QFont SizedFont(QFont font, double points, int dpi)
{
    font.setPixelSize(std::max(int(points * dpi / 72), 1));
    return font;
}

std::int64_t Trunc64(double v)
{
    return std::int64_t(std::clamp(std::trunc(v), -4e18, 4e18));
}

} // namespace

struct CEegPrintJob::Style {
    int thin = 1, thick = 2, trace = 1;
    bool blackAndWhite = false;
    bool preview = false;
    CBrush fifth, second;      // 0.2 s and 1 s lines
    bool fifthShown = true;
    COLORREF labelColour = kBlack, eventColour = kBlack;
    CPen chunkEnd, thinPen;
    std::vector<CPen> tracePens; // per trace colour
    QFont traceFont, timeFont;
    int textHeight = 0;          // of "10" in the trace font
    double pxPerMm = 1;
};

CEegPrintJob::CEegPrintJob(CEegDisplay& view, const CPageSetup& setup) : m_View(view), m_Setup(setup) {}

bool CEegPrintJob::Begin(const PrintMetrics& metrics, int kind)
{
    m_Metrics = metrics;
    m_Ranges.clear();
    m_Sources.clear();
    m_nPages = 0;
    if (kind == kPrintAnalysis || !GetPrintRect(metrics, m_Setup.m_rcMargins[0], m_rcPage))
        return false;
    m_dPps = metrics.pxPerMmX * m_View.m_nPaperSpeed;
    if (!(m_dPps > 0))
        return false;
    if (const CEegViewParams* params = m_View.GetViewParams())
        m_Params = *params;
    m_Params.m_PixelsPerSecond = m_dPps;
    m_nSyncBand = m_View.m_bSynchro ? int(7 * metrics.pxPerMmY) : 0;

    // While live the live cache is one source; its second pass on screen is
    // the previous sweep, not more record.
    const int count = m_View.IsLive() ? std::min(m_View.GetSampleCacheCount(), 1) : m_View.GetSampleCacheCount();
    std::int64_t origin = 0;
    for (int i = 0; i < count; ++i) {
        CSampleCache* cache = m_View.GetSampleCache(i);
        const std::int64_t width = cache->GetSampleRate() > 0 ? CEegDisplay::SourceWidth(*cache, m_dPps) : 0;
        m_Sources.push_back({cache, origin, width});
        origin += width;
    }
    const std::int64_t pageWidth = m_rcPage.Width();
    const double factor = m_dPps / m_View.GetPixelsPerSecond();
    switch (kind) {
    case kPrintWhole:
        if (origin > 0)
            m_Ranges.push_back({0, origin});
        break;
    case kPrintSelection: {
        CSampleRangeList merged(m_View.m_Selection);
        std::int64_t total = 0;
        for (qsizetype i = 0; i < merged.GetSize(); ++i) {
            const CSampleRange& r = merged.GetAt(i);
            PrintRange p{Trunc64(r.m_nBegin * factor), Trunc64(r.m_nEnd * factor)};
            if (p.end > p.begin) {
                m_Ranges.push_back(p);
                total += p.end - p.begin;
            }
        }
        if (m_Setup.m_bExtandToPage && !m_Ranges.empty() && total % pageWidth != 0)
            m_Ranges.back().end += pageWidth - total % pageWidth;
        break;
    }
    case kPrintCurrentPage: {
        const std::int64_t left = Trunc64(double(m_View.m_nScrollX) * factor);
        m_Ranges.push_back({left, left + pageWidth});
        break;
    }
    default:
        return false;
    }
    std::int64_t total = 0;
    for (const PrintRange& r : m_Ranges)
        total += r.end - r.begin;
    m_nPages = int(std::clamp<std::int64_t>((total - 1) / pageWidth + 1, 1, 0x7FFF));
    return true;
}

void CEegPrintJob::PrintPage(CDC& dc, int page)
{
    const ViewServices* services = GetViewServices();
    if (!services || m_rcPage.IsRectEmpty())
        return;
    const double ppm = m_Metrics.pxPerMmX;
    Style style;
    style.preview = m_Metrics.preview;
    style.pxPerMm = ppm;
    style.blackAndWhite = m_Metrics.numColors == 1 || m_Setup.m_bBlackAndWhite;
    if (!style.preview) {
        style.thin = std::max(1, int(0.25 * ppm));
        style.thick = 2 * style.thin;
        style.trace = int(std::floor(ppm * 0.5 * m_Setup.m_nLineWidth / 6 + 0.499));
    }
    const auto colour = [&](ViewColor c, int n = 0) { return services->GetViewColor(c, n); };
    const bool bwPaper = style.blackAndWhite && !style.preview;
    const auto shown = [&](COLORREF c) { return style.blackAndWhite ? ToGrey(c) : c; };
    if (bwPaper) {
        style.second = CBrush(PatternBrush());
        style.fifth = style.second;
        style.fifthShown = colour(ViewColor::Grid02s) != colour(ViewColor::Background);
        style.labelColour = style.eventColour = kBlack;
    } else {
        style.second = CBrush(shown(colour(ViewColor::Grid1s)));
        style.fifth = CBrush(shown(colour(ViewColor::Grid02s)));
        style.labelColour = shown(colour(ViewColor::Grid1s));
        style.eventColour = shown(colour(ViewColor::Event));
    }
    for (int n = 0; n < kViewTraceColors; ++n)
        style.tracePens.emplace_back(PS_SOLID, style.preview ? 1 : style.trace,
                                     style.blackAndWhite ? kBlack : colour(ViewColor::Trace1, n));
    if (style.preview) {
        style.chunkEnd = CPen(PS_SOLID, 3, colour(ViewColor::FragmentEnd));
        style.thinPen = CPen(PS_SOLID, 1, colour(ViewColor::Trace1));
    } else {
        style.chunkEnd = CPen(PS_SOLID, 3 * style.trace, bwPaper ? kBlack : colour(ViewColor::FragmentEnd));
        style.thinPen = CPen(PS_SOLID, style.trace, bwPaper ? kBlack : colour(ViewColor::Trace1));
    }
    const QFont traces = services->GetViewFont(ViewFont::Traces);
    style.traceFont = SizedFont(traces, traces.pointSizeF() > 0 ? traces.pointSizeF() : 10.0, m_Metrics.logPixelsY);
    style.timeFont = SizedFont(QFont(QStringLiteral("Arial")), 7, m_Metrics.logPixelsY);

    const CFont oldFont = dc.SelectObject(CFont(style.timeFont));
    const CPen oldPen = dc.GetCurrentPen();
    const CBrush oldBrush = dc.GetCurrentBrush();
    dc.SelectObject(CFont(style.traceFont));
    style.textHeight = dc.GetTextExtent(QStringLiteral("10")).cy;

    PrintNames(dc, style);

    // The page's stretch of the range list, part by part and source by
    // source, printed side by side from the page's left edge.
    const std::int64_t width = m_rcPage.Width();
    const std::int64_t from = width * (page - 1), to = from + width;
    m_bPageTimeSet = false;
    std::int64_t walked = 0;
    int x = m_rcPage.left;
    for (const PrintRange& r : m_Ranges) {
        if (walked >= to)
            break;
        const std::int64_t length = r.end - r.begin;
        const std::int64_t lo = std::max(from, walked), hi = std::min(to, walked + length);
        walked += length;
        if (hi <= lo)
            continue;
        const std::int64_t a = r.begin + (lo - walked + length), b = r.begin + (hi - walked + length);
        for (const Source& s : m_Sources) {
            const std::int64_t sa = std::max(a, s.origin), sb = std::min(b, s.origin + s.width);
            if (sb <= sa)
                continue;
            PrintPart(dc, style, s, sa, sb, x + int(sa - a));
        }
        x += int(b - a);
    }

    // Header and footer, two text lines off the page area.
    if (!m_bPageTimeSet)
        m_PageTime = m_Sources.empty() ? COleDateTime() : m_Sources.front().cache->GetStartTime();
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kBlack);
    dc.SelectObject(CFont(style.traceFont));
    const int middle = (m_rcPage.left + m_rcPage.right) / 2;
    const UINT align = dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
    dc.TextOut(middle, m_rcPage.top - style.textHeight,
               ExpandPageTemplate(m_Setup, false, &m_View, page, m_nPages, 0, m_PageTime));
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    dc.TextOut(middle, m_rcPage.bottom + 2 * style.textHeight,
               ExpandPageTemplate(m_Setup, true, &m_View, page, m_nPages, 0, m_PageTime));
    if (m_ScaleMarker.on)
        DrawScaleMarker(dc, style);
    dc.SetTextAlign(align);
    dc.SelectObject(oldFont);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

void CEegPrintJob::PrintNames(CDC& dc, const Style& style)
{
    const CMontage& montage = m_Params.m_Montage;
    const bool hide = m_Params.m_HideHidden != 0;
    const int rows = montage.GetTraceCount(hide);
    if (rows <= 0)
        return;
    const int area = m_rcPage.Height() - m_nSyncBand;
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(kWhite);
    dc.SetTextColor(kBlack);
    const UINT align = dc.SetTextAlign(TA_RIGHT | TA_TOP);
    int row = 0;
    for (int t = 0; t < montage.GetTraceCount(); ++t) {
        const CVmTrace& trace = *montage.TraceAt(t);
        if (hide && !trace.m_nActive)
            continue;
        const int centre = area * row / rows + m_rcPage.top + (area / rows) / 2;
        dc.TextOut(m_rcPage.left, centre - style.textHeight / 2, trace.GetDisplayName());
        ++row;
    }
    dc.SetTextAlign(align);
}

void CEegPrintJob::PrintPart(CDC& dc, const Style& style, const Source& source, std::int64_t a, std::int64_t b,
                             int x)
{
    CSampleCache& cache = *source.cache;
    const double fs = cache.GetSampleRate();
    const double pps = m_dPps;
    const int width = int(b - a);
    const std::int64_t la = a - source.origin; // from the source's frame 0
    const std::int64_t first = std::int64_t(std::floor(double(la) / pps * fs));
    const std::int64_t last =
        std::min<std::int64_t>(cache.GetSampleCount(), std::int64_t(std::ceil(double(la + width) / pps * fs)));
    const COleDateTime t0 = cache.GetStartTime() + COleDateTimeSpan(double(la) / pps / 86400.0);
    if (!m_bPageTimeSet) {
        m_PageTime = t0;
        m_bPageTimeSet = true;
    }
    const ViewServices* services = GetViewServices();
    const bool astronomic = services && services->IsAstronomicTime();
    // Seconds of the day (or since the record's start) at x.
    double dayStart = 0, origin = double(a) / pps;
    if (astronomic) {
        dayStart = std::floor(t0.m_dt);
        origin = (t0.m_dt - dayStart) * 86400.0;
    }

    // The time grid: 0.2 s lines thin, whole seconds thick, each second
    // labelled below the page, the first one of the part with its date.
    dc.SelectObject(CFont(style.timeFont));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(style.labelColour);
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    const int labelHeight = dc.GetTextExtent(QStringLiteral("10")).cy;
    const double whole = std::floor(origin);
    bool dated = false;
    for (long long k = 0;; ++k) {
        const double t = whole + double(k) / 5.0;
        const double dx = (t - origin) * pps;
        if (dx >= width)
            break;
        if (dx < 0)
            continue;
        const int X = int(std::trunc(x + dx));
        const bool isSecond = k % 5 == 0;
        if (isSecond) {
            dc.FillRect(CRect(X - style.thick / 2, m_rcPage.top, X - style.thick / 2 + style.thick, m_rcPage.bottom),
                        style.second);
            const COleDateTime at(dayStart + t / 86400.0);
            dc.TextOut(X, m_rcPage.bottom, at.Format(QStringLiteral("%H:%M:%S")));
            if (!dated) {
                const COleDateTime clock = t0 + COleDateTimeSpan((t - origin) / 86400.0);
                dc.TextOut(X, m_rcPage.bottom + labelHeight, clock.Format(QStringLiteral("%d-%m-%Y")));
                dated = true;
            }
        } else if (style.fifthShown) {
            dc.FillRect(CRect(X - style.thin / 2, m_rcPage.top, X - style.thin / 2 + style.thin, m_rcPage.bottom),
                        style.fifth);
        }
    }

    if (last > first) {
        const double xFirst = x + (double(first) * pps / fs - double(la));
        PrintTraces(dc, style, cache, first, int(std::min<std::int64_t>(last - first, 1 << 24)), xFirst, x, width);
    }

    // A chunk's or range's end at the part's right end, unless the page
    // ends there.
    dc.SelectObject(style.chunkEnd);
    if (x + width != m_rcPage.right) {
        dc.MoveTo(x + width, m_rcPage.top);
        dc.LineTo(x + width, m_rcPage.bottom);
    }

    // Sync marks on their line in the band under the traces.
    dc.SelectObject(style.thinPen);
    if (m_nSyncBand > 0) {
        const int h = m_nSyncBand;
        const int y = m_rcPage.bottom - h / 2;
        dc.MoveTo(x, y);
        dc.LineTo(x + width, y);
        for (int i = cache.GetSyncCount() - 1; i >= 0; --i) {
            const double mark = cache.GetSyncPosition(i);
            if (mark > double(last))
                continue;
            if (mark < double(first))
                break;
            const double mx = std::floor(mark * pps / fs - double(la));
            if (mx < 0 || mx >= width)
                continue;
            dc.MoveTo(x + int(mx), y - h / 3);
            dc.LineTo(x + int(mx), y);
        }
    }

    const COleDateTime t1 = t0 + COleDateTimeSpan(double(width) / pps / 86400.0);
    const auto toX = [&](const COleDateTime& t) { return (t - t0).GetTotalSeconds() * pps; };
    CVmDoc* doc = m_View.GetDocument();

    // Events above the page area.
    const CEventPtrArr* events = m_View.IsLive() ? &m_View.m_pRecorder->GetEvents() : doc ? &doc->m_Events : nullptr;
    dc.SelectObject(CFont(style.traceFont));
    dc.SetTextColor(style.eventColour);
    dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
    if (events)
        for (qsizetype i = events->GetSize() - 1; i >= 0; --i) {
            const CVmEvent* e = (*events)[i];
            if (e->m_time < t0 || e->m_time > t1)
                continue;
            dc.TextOut(x + int(std::trunc(toX(e->m_time))), m_rcPage.top, e->GetText());
        }

    // Named intervals: a frame half a millimetre high at the top, the name
    // above its left end.
    if (doc && !m_View.IsLive()) {
        dc.SelectObject(CBrush());
        dc.SetTextColor(style.blackAndWhite && !style.preview ? kBlack : style.eventColour);
        const int frameHeight = std::max(int(0.5 * style.pxPerMm), 1);
        for (qsizetype i = 0; i < doc->m_Intervals.GetSize(); ++i) {
            const ARange& interval = *doc->m_Intervals[i];
            for (qsizetype r = 0; r < interval.GetSize(); ++r) {
                const CTimeRange& range = *interval.GetAt(r);
                double l = toX(range.m_begin), h = toX(range.m_end);
                if (l > h)
                    std::swap(l, h);
                l = std::max(l, 0.0);
                h = std::min(h, double(width));
                if (!(h > l))
                    continue;
                const int left = x + int(std::trunc(l)), right = x + int(std::trunc(h));
                dc.Rectangle(left, m_rcPage.top, std::max(right, left + 1), m_rcPage.top + frameHeight);
                dc.TextOut(left, m_rcPage.top, interval.m_strName);
            }
        }
    }

    // The start of every part after the page's first is an end too.
    if (x != m_rcPage.left) {
        dc.SelectObject(style.chunkEnd);
        dc.MoveTo(x, m_rcPage.top);
        dc.LineTo(x, m_rcPage.bottom);
    }
}

void CEegPrintJob::PrintTraces(CDC& dc, const Style& style, CSampleCache& cache, std::int64_t first, int n,
                               double xFirst, int x, int width)
{
    const CMontage& montage = m_Params.m_Montage;
    const int traces = montage.GetTraceCount();
    const bool hide = m_Params.m_HideHidden != 0;
    const int rows = montage.GetTraceCount(hide);
    if (traces <= 0 || rows <= 0)
        return;
    const int lag = m_View.IsLive() ? kGuard : 0;
    m_Samples.resize(size_t(n + 2 * kGuard) * size_t(traces));
    cache.ReadSamples(m_Params, first - kGuard - lag, n + 2 * kGuard, m_Samples.data());
    const ViewServices* services = GetViewServices();
    const int factor = SnapInterpolationFactor(services ? services->GetRestoreCoef() : 1);
    const double step = m_dPps / cache.GetSampleRate() / factor;
    const int count = n * factor;
    m_Points.resize(size_t(count));
    const int area = m_rcPage.Height() - m_nSyncBand;
    // Points a part draws are its own: the next part starts where it ends.
    const CRect clip(x, m_rcPage.top, x + width, m_rcPage.bottom);
    dc.SetClipRect(&clip);
    int row = 0;
    for (int t = 0; t < traces; ++t) {
        const CVmTrace& trace = *montage.TraceAt(t);
        if (hide && !trace.m_nActive)
            continue;
        const int thisRow = row++;
        const double sensitivity = trace.m_dSensitivity > 0 ? trace.m_dSensitivity : m_Params.m_Sensitivity;
        if (!(sensitivity > 0))
            continue;
        const float scale = float(style.pxPerMm / sensitivity);
        const float offset = float(area * thisRow / rows + m_rcPage.top + (area / rows) / 2);
        InterpolateSamples(m_Samples.data() + size_t(kGuard) * size_t(traces) + size_t(t), traces,
                           m_Points.data(), n, factor, scale, offset);
        dc.SelectObject(style.tracePens[size_t(std::clamp(trace.m_nColor, 0, kViewTraceColors - 1))]);
        ThinPolyline(xFirst, step, m_Points.data(), count, kThinning, m_Line);
        const int kept = int(m_Line.size());
        for (int start = 0; start < kept - 1; start += kPolylinePiece - 1)
            dc.Polyline(m_Line.data() + start, std::min(kPolylinePiece, kept - start));
    }
    dc.SetClipRect(nullptr);
}

void CEegPrintJob::DrawScaleMarker(CDC& dc, const Style& style)
{
    const CSize pane = m_ScaleMarker.pane;
    if (pane.cx <= 0 || pane.cy <= 0)
        return;
    const int bar = int(10 * style.pxPerMm);
    dc.SelectObject(CFont(style.traceFont));
    const int zero = dc.GetTextExtent(QStringLiteral("0")).cx;
    const QString label = FormatValueUnitRes(10 * m_View.m_dSensitivity, IDS_UNIT_UV);
    const int wide = zero + zero / 2 + dc.GetTextExtent(label).cx;
    // The pane keeps the marker inside it, wherever it was stored: so does
    // the page.
    const std::int64_t px = std::clamp<std::int64_t>(m_ScaleMarker.at.x, 0, pane.cx);
    const std::int64_t py = std::clamp<std::int64_t>(m_ScaleMarker.at.y, 0, pane.cy);
    const int x = std::max(std::min(m_rcPage.left + int(px * m_rcPage.Width() / pane.cx), m_rcPage.right - wide),
                           int(m_rcPage.left));
    const int y = std::max(std::min(m_rcPage.top + int(py * m_rcPage.Height() / pane.cy), m_rcPage.bottom - bar),
                           int(m_rcPage.top));
    dc.SelectObject(CPen(PS_SOLID, 2 * std::max(style.trace, 1), kBlack));
    dc.MoveTo(x, y);
    dc.LineTo(x + zero, y);
    dc.MoveTo(x, y + bar);
    dc.LineTo(x + zero, y + bar);
    dc.MoveTo(x + zero / 2, y);
    dc.LineTo(x + zero / 2, y + bar);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kBlack);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(x + zero + zero / 2, y + bar / 2 - style.textHeight / 2, label);
}
