/*
 * Lays a recording out on printer pages and draws them one at a time. Begin must succeed first: it
 * takes the printer's metrics, works out the print scale, and turns the wanted part of the
 * recording into a list of pixel ranges at that scale. PrintPage then treats those ranges as one
 * strip laid end to end, cuts out its page's stretch, and lets the page painter draw it in a style
 * built for paper or preview. The header, footer and optional scale marker are drawn over the
 * result.
 */
#include "print/CEegPrintJob.h"

#include "core/drawing/CDC.h"
#include "core/strings/ResFormat.h"
#include "display/CEegDisplay.h"
#include "display/DisplayStrings.h"
#include "display/ViewServices.h"
#include "print/CPageSetup.h"
#include "print/PageTemplate.h"
#include "print/ThinPolyline.h"

#include <QBitmap>

#include <algorithm>
#include <cmath>

namespace {

// Trace points a pen can leave out: those within half a printer dot of the
// line drawn past them.
constexpr double kThinning = 0.5;
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Plain mean of the three channels, rounded down: pure red (255, 0, 0) becomes 85.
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
    // Format_Mono takes the highest bit as the leftmost pixel. 0x77 inverted is 0x88, which inks
    // columns 0 and 4; each following row shifts by one, giving diagonal stripes.
    brush.setTexture(QBitmap::fromData(QSize(8, 8), inked, QImage::Format_Mono));
    return brush;
}

QFont SizedFont(QFont font, double points, int dpi)
{
    // Points are 1/72 inch, so 7 points at 600 dpi give 58 pixels. The minimum of 1 is needed
    // because QFont does not accept a pixel size of zero.
    font.setPixelSize(std::max(int(points * dpi / 72), 1));
    return font;
}

std::int64_t Trunc64(double v)
{
    // Casting a double outside the 64-bit range is undefined, so the value is clamped first, to
    // limits well inside it.
    return std::int64_t(std::clamp(std::trunc(v), -4e18, 4e18));
}

} // namespace

CEegPrintJob::CEegPrintJob(CEegDisplay& view, const CPageSetup& setup) : m_View(view), m_Setup(setup) {}

bool CEegPrintJob::Begin(const PrintMetrics& metrics, int kind)
{
    m_Metrics = metrics;
    m_Ranges.clear();
    m_Sources.clear();
    // PrintPage returns at once without a painter, so a Begin that fails before making a new one
    // cannot leave an earlier job's pages printable.
    m_pPainter.reset();
    m_nPages = 0;
    m_nNeededPages = 0;
    if (kind == kPrintAnalysis || !GetPrintRect(metrics, m_Setup.m_rcMargins[0], m_rcPage))
        return false;
    m_dPps = metrics.pxPerMmX * m_View.m_nPaperSpeed;
    // Written as a negation so that a NaN scale is refused as well as zero or a negative one.
    if (!(m_dPps > 0))
        return false;
    EegPageStyle scale;
    scale.pixelsPerSecond = m_dPps;
    m_pPainter = std::make_unique<EegPagePainter>(m_View, scale);
    m_Sources = m_pPainter->GetSources();
    // The end of the last source is the length of the whole recording in printer pixels, since the
    // painter was built with the print scale.
    const std::int64_t origin = m_Sources.empty() ? 0 : m_Sources.back().origin + m_Sources.back().width;
    const std::int64_t pageWidth = m_rcPage.Width();
    // Converts view pixels to printer pixels. At 20 pixels per mm and 30 mm per second the print
    // scale is 600 pixels per second; with a view at 100 the factor is 6, so a scroll position of
    // 1000 becomes 6000.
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
            // A selection too narrow to cover a printer pixel after truncation is dropped.
            if (p.end > p.begin) {
                m_Ranges.push_back(p);
                total += p.end - p.begin;
            }
        }
        // Lengthens the last range to fill its page: with pages 1000 wide, a total of 2500 grows
        // by 500.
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
    // Rounds up to whole pages: at a width of 1000, a total of 2000 needs 2 pages and 2001 needs
    // 3. An empty list still gives one page. The uncapped number is kept beside m_nPages, which
    // stops at kMaxPages.
    m_nNeededPages = std::max<std::int64_t>((total - 1) / pageWidth + 1, 1);
    m_nPages = int(std::min<std::int64_t>(m_nNeededPages, kMaxPages));
    return true;
}

int CEegPrintJob::TraceWidth() const
{
    // Preview pens are all one pixel.
    if (m_Metrics.preview)
        return 1;
    // Rounds to the nearest pixel, with an exact half going down: 20 pixels per mm and a line
    // width of 1 give 2. Very thin lines can come out as 0, which is why DrawScaleMarker raises
    // the result to at least 1.
    return int(std::floor(m_Metrics.pxPerMmX * 0.5 * m_Setup.m_nLineWidth / 6 + 0.499));
}

EegPageStyle CEegPrintJob::PrinterStyle()
{
    // Dereferenced unchecked; PrintPage tests the services before it calls this.
    const ViewServices& services = *GetViewServices();
    const double ppm = m_Metrics.pxPerMmX;
    const bool preview = m_Metrics.preview;
    const bool blackAndWhite = m_Metrics.numColors == 1 || m_Setup.m_bBlackAndWhite;
    const bool bwPaper = blackAndWhite && !preview;
    // A quarter of a millimetre, but at least one pixel; 20 pixels per mm give 5, and second lines
    // are twice that.
    const int thin = preview ? 1 : std::max(1, int(0.25 * ppm));
    const int trace = TraceWidth();
    const auto colour = [&](ViewColor c, int n = 0) { return services.GetViewColor(c, n); };
    const auto shown = [&](COLORREF c) { return blackAndWhite ? ToGrey(c) : c; };

    EegPageStyle style;
    style.pixelsPerMm = ppm;
    style.pixelsPerMmY = m_Metrics.pxPerMmY;
    style.pixelsPerSecond = m_dPps;
    style.secondLineWidth = 2 * thin;
    style.fifthLineWidth = thin;
    if (bwPaper) {
        style.secondBrush = CBrush(PatternBrush());
        style.fifthBrush = style.secondBrush;
        // A grid colour equal to the background hides these lines on screen, but the pattern brush
        // would print them in black, so their width is set to zero instead.
        if (colour(ViewColor::Grid02s) == colour(ViewColor::Background))
            style.fifthLineWidth = 0;
        style.labelColour = style.eventColour = kBlack;
    } else {
        style.secondBrush = CBrush(shown(colour(ViewColor::Grid1s)));
        style.fifthBrush = CBrush(shown(colour(ViewColor::Grid02s)));
        style.labelColour = shown(colour(ViewColor::Grid1s));
        style.eventColour = shown(colour(ViewColor::Event));
    }
    style.datedLabels = true;
    for (int n = 0; n < kViewTraceColors; ++n)
        style.tracePens.emplace_back(PS_SOLID, trace, blackAndWhite ? kBlack : colour(ViewColor::Trace1, n));
    if (preview) {
        style.chunkEndPen = CPen(PS_SOLID, 3, colour(ViewColor::FragmentEnd));
        style.thinPen = CPen(PS_SOLID, 1, colour(ViewColor::Trace1));
    } else {
        style.chunkEndPen = CPen(PS_SOLID, 3 * trace, bwPaper ? kBlack : colour(ViewColor::FragmentEnd));
        style.thinPen = CPen(PS_SOLID, trace, bwPaper ? kBlack : colour(ViewColor::Trace1));
    }
    style.screenInterpolation = false;
    // Paper takes the points a pen needs, in pieces a printer driver takes.
    style.traceLine = [this](CDC& dc, double x0, double step, const float* y, int count) {
        ThinPolyline(x0, step, y, count, kThinning, m_Line);
        const int kept = int(m_Line.size());
        // Neighbouring pieces share one point, or the trace would have gaps. With pieces of 100
        // points, 250 points start at 0, 99 and 198. A single remaining point draws nothing.
        for (int start = 0; start < kept - 1; start += kPolylinePiece - 1)
            dc.Polyline(m_Line.data() + start, std::min(kPolylinePiece, kept - start));
    };
    const QFont traces = services.GetViewFont(ViewFont::Traces);
    // pointSizeF is -1 for a font sized in pixels; 10 points are used then.
    style.nameFont = SizedFont(traces, traces.pointSizeF() > 0 ? traces.pointSizeF() : 10.0, m_Metrics.logPixelsY);
    style.timeFont = SizedFont(QFont(QStringLiteral("Arial")), 7, m_Metrics.logPixelsY);
    style.nameBackground = kWhite;
    style.intervals = true;
    return style;
}

void CEegPrintJob::PrintPage(CDC& dc, int page)
{
    if (!GetViewServices() || m_rcPage.IsRectEmpty() || !m_pPainter)
        return;
    const EegPageStyle style = PrinterStyle();
    const CFont oldFont = dc.SelectObject(CFont(style.timeFont));
    const CPen oldPen = dc.GetCurrentPen();
    const CBrush oldBrush = dc.GetCurrentBrush();
    dc.SelectObject(CFont(style.nameFont));
    const int textHeight = dc.GetTextExtent(QStringLiteral("10")).cy;

    // The page's stretch of the range list, part by part.
    const std::int64_t width = m_rcPage.Width();
    // Pages count from 1. Both limits are positions on the strip of joined ranges, not in the
    // recording.
    const std::int64_t from = width * (page - 1), to = from + width;
    std::vector<std::pair<std::int64_t, std::int64_t>> parts;
    std::int64_t walked = 0;
    for (const PrintRange& r : m_Ranges) {
        if (walked >= to)
            break;
        const std::int64_t length = r.end - r.begin;
        const std::int64_t lo = std::max(from, walked), hi = std::min(to, walked + length);
        // From here walked - length is where this range starts on the strip, and the lines below
        // use that to get back to recording positions. With ranges 0..600 and 2000..3000 and a
        // width of 1000, page 1 gets 0..600 and 2000..2400, and page 2 gets 2400..3000.
        walked += length;
        if (hi > lo)
            parts.emplace_back(r.begin + (lo - walked + length), r.begin + (hi - walked + length));
    }
    m_pPainter->SetStyle(style);
    m_pPainter->Draw(dc, m_rcPage, parts);
    // Taken after drawing and before the header and footer, which both print this time. Without a
    // first time, the start of the first source stands in.
    if (m_pPainter->m_FirstTime)
        m_PageTime = *m_pPainter->m_FirstTime;
    else
        m_PageTime = m_Sources.empty() ? COleDateTime() : m_Sources.front().cache->GetStartTime();

    // Header and footer, two text lines off the page area.
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kBlack);
    dc.SelectObject(CFont(style.nameFont));
    const int middle = (m_rcPage.left + m_rcPage.right) / 2;
    const UINT align = dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
    dc.TextOut(middle, m_rcPage.top - textHeight,
               ExpandPageTemplate(m_Setup, false, &m_View, page, m_nPages, 0, m_PageTime));
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    dc.TextOut(middle, m_rcPage.bottom + 2 * textHeight,
               ExpandPageTemplate(m_Setup, true, &m_View, page, m_nPages, 0, m_PageTime));
    if (m_ScaleMarker.on)
        DrawScaleMarker(dc, style.nameFont, textHeight);
    // Restored only now because the scale marker sets its own alignment, and it also leaves its
    // pen and font selected for the lines below to undo.
    dc.SetTextAlign(align);
    dc.SelectObject(oldFont);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

void CEegPrintJob::DrawScaleMarker(CDC& dc, const QFont& font, int textHeight)
{
    const CSize pane = m_ScaleMarker.pane;
    // The pane's size is a divisor below, so an empty pane draws no marker.
    if (pane.cx <= 0 || pane.cy <= 0)
        return;
    const int bar = int(10 * m_Metrics.pxPerMmX);
    dc.SelectObject(CFont(font));
    const int zero = dc.GetTextExtent(QStringLiteral("0")).cx;
    const QString label = FormatValueUnitRes(10 * m_View.m_dSensitivity, IDS_UNIT_UV);
    // Full width of the marker: the end strokes, half a digit of space and the label. It is used
    // to keep the label on the page.
    const int wide = zero + zero / 2 + dc.GetTextExtent(label).cx;
    // The pane keeps the marker inside it, wherever it was stored: so does
    // the page.
    const std::int64_t px = std::clamp<std::int64_t>(m_ScaleMarker.at.x, 0, pane.cx);
    const std::int64_t py = std::clamp<std::int64_t>(m_ScaleMarker.at.y, 0, pane.cy);
    // The position keeps its proportion: 200 in a pane 800 wide lands 1000 pixels into a page 4000
    // wide. The inner limit keeps the whole marker on the page; the outer one wins when the page
    // is too small, so the marker starts at the left edge.
    const int x = std::max(std::min(m_rcPage.left + int(px * m_rcPage.Width() / pane.cx), m_rcPage.right - wide),
                           int(m_rcPage.left));
    const int y = std::max(std::min(m_rcPage.top + int(py * m_rcPage.Height() / pane.cy), m_rcPage.bottom - bar),
                           int(m_rcPage.top));
    dc.SelectObject(CPen(PS_SOLID, 2 * std::max(TraceWidth(), 1), kBlack));
    dc.MoveTo(x, y);
    dc.LineTo(x + zero, y);
    dc.MoveTo(x, y + bar);
    dc.LineTo(x + zero, y + bar);
    dc.MoveTo(x + zero / 2, y);
    dc.LineTo(x + zero / 2, y + bar);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kBlack);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(x + zero + zero / 2, y + bar / 2 - textHeight / 2, label);
}
