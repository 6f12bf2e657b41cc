/*
 * Shows the spectral analysis of the view's selection, or of the visible stretch, as bar spectra,
 * band maps or a table of values, on screen and in print. SetRecalc marks the result stale; the
 * timer then runs Compute, which works in place or hands a long job to the worker, whose answer
 * returns through OnResult. Both ways end in m_Result, from which painting and printing read. A
 * generation number turns away answers that were overtaken. The map raster travels with the
 * result: Compute prepares m_pNextMapGrid, and it becomes m_pMapGrid when the result is stored.
 */
#include "display/ui/AnalisWnd.h"

#include "core/messages/CommandIds.h"
#include "core/settings/ProductSection.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "core/ui/Clipboard.h"
#include "display/DisplayStrings.h"
#include "display/HeadPicture.h"
#include "display/ViewServices.h"
#include "display/ui/CVmView.h"
#include "model/CSampleRangeList.h"
#include "storage/CVmDoc.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

COLORREF Colour(ViewColor c, COLORREF fallback)
{
    const ViewServices* services = GetViewServices();
    return services ? services->GetViewColor(c) : fallback;
}

// An opaque fill (the surface's solid fill darkens what is there).
void Fill(CDibDC& dc, int x, int y, int w, int h, COLORREF colour)
{
    dc.FillAlpha(x, y, w, h, colour, 255);
}

QString UnitText(UINT id, const char* fallback)
{
    const QString text = LoadStr(id);
    return text.isEmpty() ? QLatin1String(fallback) : text;
}

// \a text cut to \a width in the surface's font, ending in an ellipsis.
QString Shortened(const CDC& dc, QString text, int width)
{
    const QString ellipsis(QChar(0x2026));
    // Measured with the ellipsis attached, so that the two fit together. When not even one letter
    // fits, the ellipsis alone remains, however narrow the width.
    while (!text.isEmpty() && dc.GetTextExtent(text + ellipsis).cx > width)
        text.chop(1);
    return text.trimmed() + ellipsis;
}

// \a text broken at its blanks into at most \a maxLines lines no wider
// than \a width: a narrow pane, or a long translation, shows it whole where
// it can and shortened where it cannot.
QStringList FitLines(const CDC& dc, const QString& text, int width, int maxLines)
{
    QStringList lines;
    QString line;
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString joined = line.isEmpty() ? words[i] : line + u' ' + words[i];
        // The first word of a line is taken whatever its width, so no empty line is stored and the
        // loop moves on.
        if (line.isEmpty() || dc.GetTextExtent(joined).cx <= width) {
            line = joined;
            continue;
        }
        // The last allowed line also takes the word that did not fit, so Shortened has an overrun
        // to cut and the ellipsis shows that text is missing. The remaining words are dropped.
        if (lines.size() + 1 == maxLines) {
            lines << Shortened(dc, joined, width);
            return lines;
        }
        lines << line;
        line = words[i];
    }
    if (!line.isEmpty())
        lines << line;
    // A line that is still too wide here holds a single word, since joined words were measured
    // before they were accepted.
    for (QString& l : lines)
        if (dc.GetTextExtent(l).cx > width)
            l = Shortened(dc, l, width);
    return lines;
}

} // namespace

AnalisWnd::AnalisWnd(CVmView* view) : QWidget(view), m_pView(view)
{
    setObjectName(QStringLiteral("spectra"));
    // paintEvent covers the widget from its own surface, so clearing the background first would
    // only add flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    hide();
    if (const ViewServices* services = GetViewServices())
        m_Settings = services->GetSpectralSettings();
    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(kTimerMs);
    connect(m_pTimer, &QTimer::timeout, this, &AnalisWnd::OnTimer);
    m_pTimer->start();
}

AnalisWnd::~AnalisWnd()
{
    // Stopped while the members still exist; a job may still be running.
    m_Worker.Stop();
}

// Type 1 shows spectra, 2 maps and 3 values; 0 hides the pane without touching the stored type,
// and -1 brings the stored one back. Another number, passed or stored, becomes 1: a call with 7
// stores and shows 1.
void AnalisWnd::SetAnalysisType(int type)
{
    const auto valid = [](int t) { return t >= 1 && t <= 3 ? t : 1; };
    if (type == -1)
        type = valid(GetProfileInt(kProductSection, QStringLiteral("AnalysisType"), 1));
    else if (type != 0)
        WriteProfileInt(kProductSection, QStringLiteral("AnalysisType"), type = valid(type));
    m_nType = type;
    SetRecalc();
    setVisible(type != 0);
    update();
}

// Only marks the result; the work waits for Compute, so several changes between two runs cost one
// calculation.
void AnalisWnd::SetRecalc()
{
    m_bRecalc = true;
    // A result on its way belongs to the old data.
    ++m_nGeneration;
}

// Does nothing unless the result is stale and the view has a hookup. With a live recorder the
// newest samples are worked out at once. Otherwise the selection is analysed, in place when it is
// short and by the worker when it is long.
void AnalisWnd::Compute()
{
    if (!m_bRecalc || !m_pView || !m_pView->GetHookup())
        return;
    const ViewServices* services = GetViewServices();
    m_Settings = services ? services->GetSpectralSettings() : SpectralSettings();
    SpectralRequest request;
    request.params = *m_pView->GetViewParams();
    request.settings = m_Settings;
    std::vector<CPoint> places = CSpectralComputer::TracePlaces(request.params, m_pView->GetHookup());
    // Only the maps need the raster; it is kept while nothing it rests on
    // changes.
    if (m_nType == 2)
        BuildMapGrid(m_pView->GetHookup());
    else
        FreeMapGrid();
    // This run's own number. A SetRecalc while the worker is busy raises it again and sets the
    // flag, so the worker's answer no longer matches and another run follows.
    const std::uint64_t generation = ++m_nGeneration;
    m_bRecalc = false;
    m_LastCompute.start();

    if (m_pView->GetLiveRecorder()) {
        m_Worker.Stop();
        m_bComputing = false;
        CSpectralComputer computer(request, std::move(places));
        if (CSampleCache* cache = m_pView->GetSampleCache(0))
            computer.AddNewest(*cache);
        m_Result = computer.Finish();
        // Result and raster change together, so the values drawn and the sites they belong to come
        // from the same run.
        m_pMapGrid = m_pNextMapGrid;
        update();
        return;
    }

    const CSampleRangeList selection(m_pView->GetSelectionRanges());
    long long total = 0;
    for (qsizetype i = 0; i < selection.GetSize(); ++i) {
        const CSampleRange& r = selection.GetAt(i);
        request.ranges.push_back({r.m_nBegin, r.m_nEnd});
        total += r.m_nEnd - r.m_nBegin;
    }
    // Nothing selected, or only empty ranges: the visible pane is taken instead. Scrolled to 5000
    // with a pane 800 wide, the range is 5000..5800.
    if (total == 0) {
        const std::int64_t x = m_pView->GetDisplay().m_nScrollX;
        request.ranges.assign(1, {x, x + m_pView->GetDisplay().GetPaneRect().Width()});
    }
    std::vector<CSampleCache*> caches;
    for (int i = 0; i < m_pView->GetSampleCacheCount(); ++i)
        caches.push_back(m_pView->GetSampleCache(i));
    // Counting the frames beforehand decides who does the work: up to m_nWorkerFrames of them are
    // done right here, which blocks the window for that long.
    const std::int64_t frames =
        CSpectralComputer::CountFrames(request.ranges, caches, request.params.m_PixelsPerSecond);
    CVmDoc* doc = m_pView->GetDocument();
    if (doc && frames > m_nWorkerFrames) {
        QPointer<AnalisWnd> self(this);
        m_Worker.Start(generation, request, std::move(places), doc,
                       !services || services->GetDischargeFilters(),
                       [self](std::uint64_t g, SpectralResult result) {
                           // The answer is posted to the window's event queue, so OnResult runs
                           // between other events on the window's own thread. self becomes null if
                           // the window is destroyed first.
                           QMetaObject::invokeMethod(
                               self.data(), [self, g, result = std::move(result)]() mutable {
                                   if (self)
                                       self->OnResult(g, std::move(result));
                               },
                               Qt::QueuedConnection);
                       });
        // m_Result is left alone until OnResult replaces it, so the previous picture stays on show
        // under the progress text.
        m_bComputing = true;
        update();
        return;
    }
    // A long job from an earlier run may still be going; its answer would be refused by its number
    // in any case.
    m_Worker.Stop();
    m_bComputing = false;
    CSpectralComputer computer(request, std::move(places));
    computer.AddRanges(caches);
    m_Result = computer.Finish();
    m_pMapGrid = m_pNextMapGrid;
    update();
}

void AnalisWnd::OnResult(std::uint64_t generation, SpectralResult result)
{
    // An answer numbered 4 is dropped once m_nGeneration is 5, that is, after a later SetRecalc or
    // Compute. m_bComputing then stays set until the next run settles it.
    if (generation != m_nGeneration)
        return;
    m_Result = std::move(result);
    m_pMapGrid = m_pNextMapGrid;
    m_bComputing = false;
    update();
}

void AnalisWnd::BuildMapGrid(const CHookup* hookup)
{
    CMapInterpolation::Sites sites = CMapInterpolation::TraceSites(*m_pView->GetViewParams(), hookup);
    const int method = CMapInterpolation::Method(m_Settings.gridType);
    // The pending raster is tried before the one on show, and either is shared instead of rebuilt
    // when both method and sites are equal. m_pMapGrid is not changed here, because it still
    // belongs to the result being drawn.
    for (const std::shared_ptr<CMapInterpolation>& grid : {m_pNextMapGrid, m_pMapGrid})
        if (grid && grid->GetGridType() == method && grid->GetSites() == sites) {
            m_pNextMapGrid = grid;
            return;
        }
    m_pNextMapGrid = std::make_shared<CMapInterpolation>(method, std::move(sites));
}

void AnalisWnd::FreeMapGrid()
{
    m_pMapGrid.reset();
    m_pNextMapGrid.reset();
}

void AnalisWnd::DrawMap(CDibDC& dc, const CRect& rect, int band, double scale, bool grey)
{
    // m_Settings can be ahead of the result: while the worker prepares maps of a new grid type,
    // the raster on show is still of the old one, and the plain head picture takes its place. The
    // same happens before a first raster exists.
    if (!m_pMapGrid || m_pMapGrid->GetGridType() != CMapInterpolation::Method(m_Settings.gridType)) {
        DrawHeadPicture(dc, rect);
        return;
    }
    const ViewServices* services = GetViewServices();
    MapPalette palette;
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = services ? services->GetMapColor(int(i), !grey) : MapColor(int(i), !grey, kDefaultMapColors);
    const int traces = int(m_pMapGrid->GetSites().size());
    m_pMapGrid->Draw(dc, rect, CMapInterpolation::TraceValues(m_Result, size_t(band), traces), scale, palette);
}

// Keeps the event loop turning until the queued answer has been delivered, since OnResult cannot
// run otherwise. It gives up after 120000 ms and leaves m_Result as it is.
void AnalisWnd::WaitForResult()
{
    QElapsedTimer waited;
    waited.start();
    while (m_bComputing && waited.elapsed() < 120000) {
        // A finished worker posted its result before it said so.
        const bool busy = m_Worker.IsBusy();
        // The busy state is read before the events run: if the worker was idle by then, its answer
        // is already in the queue and this pass delivers it, so the loop can end.
        QCoreApplication::processEvents();
        if (!busy)
            break;
        QThread::msleep(1);
    }
}

void AnalisWnd::OnTimer()
{
    if (m_bComputing)
        update(); // the progress text
    // A hidden pane starts no calculation; the stale mark waits until it is visible again.
    if (isVisible() && IsDue())
        Compute();
}

int AnalisWnd::FreqToX(double hz) const
{
    // The leading :: reaches the free function, which the method's own name hides.
    return ::FreqToX(hz, m_Settings.minHz, m_Settings.maxHz, width());
}

double AnalisWnd::XToFreq(int x) const
{
    return ::XToFreq(x, m_Settings.minHz, m_Settings.maxHz, width());
}

void AnalisWnd::CopyText()
{
    const QString text = GetText();
    if (!text.isEmpty())
        CopyTextToClipboard(text, true);
}

// The square root of the summed spectrum between the selection's edges, which may come in either
// order. Bin k stands for k * Fs / N Hz and the end bin is left out: with N = 1000 and Fs = 250, a
// selection of 8..13 Hz sums bins 32 to 51. A selection that lies inside one bin gives 0.
double AnalisWnd::SelectionValue(const CTraceSpectrum& s) const
{
    const double lo = std::min(m_dSelAnchor, m_dSelEnd), hi = std::max(m_dSelAnchor, m_dSelEnd);
    // The rate is a divisor below.
    if (!(m_Result.Fs > 0))
        return 0;
    const int N = m_Result.N;
    const int first = std::max(int(std::trunc(N * lo / m_Result.Fs)), 0);
    const int end = std::min(int(std::trunc(N * hi / m_Result.Fs)), N / 2);
    double sum = 0;
    for (int k = first; k < end; ++k)
        sum += s.m_Spectrum[size_t(k)];
    return std::sqrt(sum);
}

QString AnalisWnd::GetMapLabel(int band) const
{
    // MapLabel reads the first spectrum and indexes by band without looking, so the checks are
    // made here.
    if (m_Result.spectra.empty() || band < 0 || size_t(band) >= m_Result.mapScales.size())
        return {};
    // With mapsAbsVal the bands share one scale, so their colours can be compared; otherwise a
    // band has its own.
    return MapLabel(size_t(band), m_Settings.mapsAbsVal ? m_Result.maxMapScale : m_Result.mapScales[size_t(band)]);
}

QString AnalisWnd::MapLabel(size_t band, double scale) const
{
    const std::vector<CBandValue>& bands = m_Result.spectra.front().m_Bands;
    return bands[band].m_strName + u' ' + FormatSignificant(scale, 3) + u' ' + UnitText(IDS_UNIT_UV, "uV");
}

// --- painting ---

void AnalisWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int W = width(), H = height();
    if (W <= 0 || H <= 0)
        return;
    // One spare column and row: the surface's fills leave its last ones.
    if (!m_Surface.CreateSurface(W + 1, H + 1))
        return;
    Draw(m_Surface, W, H);
    painter.drawImage(0, 0, m_Surface.GetImage(), 0, 0, W, H);
}

void AnalisWnd::Draw(CDibDC& dc, int W, int H)
{
    Fill(dc, 0, 0, W, H, Colour(ViewColor::AnalysisBackground, RGB(255, 255, 196)));
    if (m_Result.spectra.empty() && !m_bComputing)
        return;
    dc.SelectFont(CFont(font()));
    const int h = dc.GetTextExtent(QStringLiteral("0123")).cy;
    // The plots end at B; the strip of one text height below it takes the frequency numbers.
    const int B = H - h;
    dc.SetTextColor(Colour(ViewColor::AnalysisText, RGB(0, 0, 0)));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    if (!m_Result.spectra.empty()) {
        if (m_nType == 1)
            DrawSpectra(dc, W, B, h);
        else if (m_nType == 2)
            DrawMaps(dc, W, H, B, h);
        else if (m_nType == 3)
            DrawValues(dc, B);
    }
    dc.SetTextAlign(TA_RIGHT | TA_TOP);
    dc.TextOut(W, 0, QStringLiteral("N=%1").arg(m_Result.epochs));
    // Progress takes the place of the note while the worker runs, even when an older result is
    // still drawn beneath.
    const QString note = m_bComputing ? LoadStr(IDS_ANALYSIS_PROGRESS).arg(m_Worker.GetProgress()) : GetNote();
    if (!note.isEmpty() && h > 0) {
        int y = h;
        // The note starts one line down, below the epoch count, and gets at least one line. With B
        // = 200 and h = 16 it may take 11.
        for (const QString& line : FitLines(dc, note, W, std::max((B - h) / h, 1))) {
            dc.TextOut(W, y, line);
            y += h;
        }
    }
    dc.SetTextAlign(TA_LEFT | TA_TOP);
}

QString AnalisWnd::GetNote() const
{
    // Nothing averaged: the stretch analysed holds less than one epoch.
    if (m_bComputing || m_Result.spectra.empty() || m_Result.epochs > 0 || m_Result.N <= 0)
        return {};
    return LoadStr(IDS_ANALYSIS_TOO_SHORT).arg(m_Result.N);
}

void AnalisWnd::DrawSpectra(CDibDC& dc, int W, int B, int h)
{
    const SpectralSettings& s = m_Settings;
    // An empty axis has no frequencies to place.
    if (s.maxHz <= s.minHz || B <= 0)
        return;
    if (s.gridHz > 0) {
        const COLORREF grid = Colour(ViewColor::Grid1s, RGB(160, 160, 160));
        // Starts at the last multiple of gridHz not above minHz, so the lines keep to round steps:
        // minHz 3 and gridHz 5 give 0, 5, 10 and so on.
        for (int f = s.minHz - s.minHz % s.gridHz; f < s.maxHz; f += s.gridHz) {
            const int x = FreqToX(f);
            Fill(dc, x, 0, 1, B, grid);
            dc.TextOut(x, B, QString::number(f));
        }
    }
    const bool selected = m_dSelAnchor != m_dSelEnd;
    const double lo = std::min(m_dSelAnchor, m_dSelEnd), hi = std::max(m_dSelAnchor, m_dSelEnd);
    if (selected) {
        const int x1 = FreqToX(lo), x2 = FreqToX(hi);
        // The fill is opaque, so it has to come before the bars and the values written over it.
        Fill(dc, x1, 0, x2 - x1, B + h, Colour(ViewColor::Selection, RGB(0, 255, 255)));
    }
    const int records = int(m_Result.spectra.size());
    // More traces than pixel rows: a row each, as many as there are rows.
    const int R = std::max(B / records, 1);
    const int N = m_Result.N;
    const COLORREF bars = Colour(ViewColor::Spectra, RGB(0, 128, 0));
    // The left edge of bin k, not limited to the pane. With W = 800, an axis of 0..40 Hz, N = 1000
    // and Fs = 250, bin 40 is 10 Hz and starts at x = 200.
    const auto binX = [&](int k) {
        return int(std::trunc(W * (k * m_Result.Fs / N - s.minHz) / (s.maxHz - s.minHz)));
    };
    // Stops at the last row that fits: with B = 100 and 150 traces, R is 1 and the first 100
    // traces are drawn.
    for (int i = 0; i < records && (i + 1) * R <= B; ++i) {
        const CTraceSpectrum& rec = m_Result.spectra[size_t(i)];
        const int base = (i + 1) * R;
        const double scale = rec.m_dSensitivity > 0 ? m_Result.screenScale / rec.m_dSensitivity * 0.4 : 0;
        for (int k = 0; k < N / 2; ++k) {
            const int x1 = binX(k);
            // Bins run from left to right, so the first one past the edge ends the row, while
            // those wholly left of the axis are skipped.
            if (x1 >= W)
                break;
            const int x2 = binX(k + 1);
            if (x2 <= 0)
                continue;
            // At least one pixel, so that a flat trace or one without sensitivity still shows a
            // base line; at most R, so that a tall bar stays out of the row above.
            const int height = std::clamp(int(std::trunc(std::sqrt(rec.m_Spectrum[size_t(k)]) * scale)), 1, R);
            Fill(dc, x1, base - height, std::max(x2 - x1, 1), height, bars);
        }
        if (selected)
            dc.TextOut(FreqToX(hi), base - R, FormatSignificant(SelectionValue(rec), 3));
    }
}

void AnalisWnd::DrawMaps(CDibDC& dc, int W, int H, int B, int h)
{
    const std::vector<CBandValue>& bands = m_Result.spectra.front().m_Bands;
    const int n = int(bands.size());
    if (n > 0) {
        const int cw = GetMapCellWidth(W, B, n);
        // A cell's width is 0.8 of its height: 120 wide gives 150 high.
        const int ch = int(std::floor(cw / 0.8));
        if (cw > 0) {
            CRect cell(0, 0, cw, ch);
            dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
            for (int b = 0; b < n; ++b) {
                // Half a text height stays free at either side, and a whole one below for the
                // label.
                const CRect map(cell.left + h / 2, cell.top, cell.right - h / 2, cell.bottom - h);
                DrawMap(dc, map, b, m_Settings.mapsAbsVal ? m_Result.maxMapScale : m_Result.mapScales[size_t(b)],
                        false);
                dc.TextOut((cell.left + map.right) / 2, cell.bottom, GetMapLabel(b));
                cell.OffsetRect(0, ch);
                // Cells fill a column downwards, and one that would pass B opens the next column.
                // With B = 500 and cells 200 high, a column holds two.
                if (cell.bottom > B)
                    cell = CRect(cell.left + cw, 0, cell.right + cw, ch);
            }
            dc.SetTextAlign(TA_LEFT | TA_TOP);
        }
    }
    const ViewServices* services = GetViewServices();
    for (int x = 0; x < W; ++x) {
        // Spreads colours 0..255 over the width, rounding up before the 1 is taken off. In a pane
        // 512 wide, x = 0 and 1 give colour 0, x = 2 gives 1 and x = 511 gives 255. The long long
        // factor keeps the product from overflowing.
        const int m = std::min(int((256LL * (x + 1) + W - 1) / W) - 1, 255);
        Fill(dc, x, H - 5, 1, 5, services ? services->GetMapColor(m, true) : MapColor(m, true, kDefaultMapColors));
    }
}

void AnalisWnd::DrawValues(CDibDC& dc, int B)
{
    const std::vector<CBandValue>& header = m_Result.spectra.front().m_Bands;
    if (header.empty())
        return;
    // Columns are 80 pixels apart, the first being left to the trace names. The band names are
    // taken from the first trace.
    for (size_t b = 0; b < header.size(); ++b)
        dc.TextOut(80 * int(b + 1), 0, header[b].m_strName);
    const int records = int(m_Result.spectra.size());
    const int R = B / records;
    for (int i = 0; i < records; ++i) {
        const CTraceSpectrum& rec = m_Result.spectra[size_t(i)];
        // Text starts half a row down: B = 400 with 8 traces makes rows of 50, the first name at y
        // = 25.
        const int y = R / 2 + i * R;
        dc.TextOut(0, y, rec.m_strName);
        for (size_t b = 0; b < rec.m_Bands.size(); ++b)
            dc.TextOut(80 * int(b + 1), y, FormatSignificant(rec.m_Bands[b].m_dValue, 3));
    }
}

// --- printing ---

void AnalisWnd::Print(CDC& dc, const AnalysisPage& page)
{
    // Prints m_Result as it stands and computes nothing, so a caller that needs the finished
    // analysis has to wait for it beforehand. Without a result not even the header is printed.
    if (m_Result.spectra.empty())
        return;
    QFont printFont = font();
    if (const ViewServices* services = GetViewServices())
        printFont = services->GetViewFont(ViewFont::Traces);
    // Qt reports -1 points for a font whose size was set in pixels; 10 points are used then.
    const double points = printFont.pointSizeF() > 0 ? printFont.pointSizeF() : 10.0;
    // Points are converted for the printer's resolution: 10 points at 600 dots per inch give 83
    // pixels.
    printFont.setPixelSize(std::max(int(points * page.logPixelsY / 72), 1));
    const CFont previous = dc.SelectObject(CFont(printFont));
    const CSize ten = dc.GetTextExtent(QStringLiteral("10"));
    const int h = ten.cy, cw10 = ten.cx;
    const CRect P = page.printable;
    const int usable = P.Height() - h;
    // A lineWidth of 6 means half a millimetre: at 20 pixels per mm that is 10 pixels. The preview
    // uses width 0, the thinnest line.
    const int pen = page.preview ? 0 : int(std::floor(page.pixelsPerMm * 0.5 * page.lineWidth / 6 + 0.499));
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    if (m_nType == 1)
        PrintSpectra(dc, page, P, usable, h, cw10, pen);
    else if (m_nType == 2)
        PrintMaps(dc, page, P, usable, h);
    else if (m_nType == 3)
        PrintValues(dc, P, h);
    const int middle = (P.left + P.right) / 2;
    dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
    // Header and footer lie outside P, so the page's printable rectangle has to leave margins for
    // them.
    dc.TextOut(middle, P.top - h, page.header);
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    dc.TextOut(middle, P.bottom + 2 * h, page.footer);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.SelectObject(previous);
}

void AnalisWnd::PrintSpectra(CDC& dc, const AnalysisPage& page, const CRect& P, int usable, int h, int cw10,
                             int pen)
{
    const SpectralSettings& s = m_Settings;
    if (s.maxHz <= s.minHz)
        return;
    // This first call returns the caller's pen, which is put back at the end; the later
    // SelectObject returns only the grid pen.
    const CPen oldPen = dc.SelectObject(
        CPen(PS_SOLID, pen / 2, page.preview ? RGB(192, 192, 192) : RGB(0, 0, 0)));
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    // Here the line at maxHz is included, because the right edge of P is still on the paper.
    if (s.gridHz > 0)
        for (int f = s.minHz - s.minHz % s.gridHz; f <= s.maxHz; f += s.gridHz) {
            const int x = P.left + (f - s.minHz) * P.Width() / (s.maxHz - s.minHz);
            dc.MoveTo(x, P.top);
            dc.LineTo(x, P.bottom - h);
            dc.TextOut(x, P.top + usable, QString::number(f));
        }
    dc.SelectObject(CPen(PS_SOLID, pen, RGB(0, 0, 0)));
    const int records = int(m_Result.spectra.size());
    const int row = usable / records;
    const int N = m_Result.N;
    const int windowHeight = std::max(height(), 1);
    // Limited to P, so bins outside the axis fall onto its edges and the outline does not run
    // across the page.
    const auto binX = [&](int k) {
        const double x = P.Width() * (k * m_Result.Fs / N - s.minHz) / (s.maxHz - s.minHz);
        return P.left + int(std::clamp(std::trunc(x), 0.0, double(P.Width())));
    };
    std::vector<CPoint> line;
    int y = P.top;
    for (int i = 0; i < records; ++i) {
        const CTraceSpectrum& rec = m_Result.spectra[size_t(i)];
        dc.SetTextAlign(TA_RIGHT | TA_TOP);
        dc.TextOut(P.right - cw10 / 4, y + h / 4, rec.m_strName);
        y += row;
        // Carries the screen's height over to paper: with a window 500 high and P 5000 high, the
        // curve is ten times as tall in pixels.
        const double scale = rec.m_dSensitivity > 0
                                 ? m_Result.screenScale / rec.m_dSensitivity * 0.4 * P.Height() / windowHeight
                                 : 0;
        // The outline is a staircase: it leaves the base line at the left, takes two points per
        // bin for a flat top, and returns to the base line at the right.
        line.assign(1, CPoint(P.left, y));
        for (int k = 0; k < N / 2; ++k) {
            const int top = y - int(std::trunc(std::sqrt(rec.m_Spectrum[size_t(k)]) * scale));
            line.push_back(CPoint(binX(k), top));
            line.push_back(CPoint(binX(k + 1), top));
        }
        line.push_back(CPoint(P.right, y));
        dc.Polyline(line.data(), int(line.size()));
        dc.MoveTo(P.left, y);
        dc.LineTo(P.right, y);
    }
    dc.SelectObject(oldPen);
}

void AnalisWnd::PrintMaps(CDC& dc, const AnalysisPage& page, const CRect& P, int usable, int h)
{
    const std::vector<CBandValue>& bands = m_Result.spectra.front().m_Bands;
    const int n = int(bands.size());
    const int cw = GetMapCellWidth(P.Width(), usable, n);
    const int ch = int(std::floor(cw / 0.8));
    if (n == 0 || cw <= 0)
        return;
    CDibDC cell;
    CRect at(P.left, P.top, P.left + cw, P.top + ch);
    dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
    for (int b = 0; b < n; ++b) {
        // DrawMap paints on a surface, not on the printer, so a map is made on a white cell and
        // then copied. The copy leaves out h at the right and below; the caption goes into the
        // lower strip.
        cell.CreateSurface(cw, ch);
        cell.FillSolidRect(0, 0, cw, ch, RGB(255, 255, 255));
        // Printing always scales each map by its own band.
        DrawMap(cell, CRect(0, 0, cw - h, ch - h), b, m_Result.mapScales[size_t(b)], page.blackAndWhite);
        dc.DrawImage(at.left, at.top, cell.GetImage(), 0, 0, cw - h, ch - h);
        dc.TextOut((at.left + at.right) / 2, at.bottom, MapLabel(size_t(b), m_Result.mapScales[size_t(b)]));
        at.OffsetRect(0, ch);
        if (at.bottom > P.bottom)
            at = CRect(at.left + cw, P.top, at.right + cw, P.top + ch);
    }
    dc.SetTextAlign(TA_LEFT | TA_TOP);
}

void AnalisWnd::PrintValues(CDC& dc, const CRect& P, int h)
{
    const std::vector<CBandValue>& header = m_Result.spectra.front().m_Bands;
    if (header.empty())
        return;
    // One column more than there are bands, for the trace names. On a width of 1000 with 4 bands,
    // c is 200: names are centred at 100, band values at 300, 500, 700 and 900.
    const int c = P.Width() / int(header.size() + 1);
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    for (size_t b = 0; b < header.size(); ++b)
        dc.TextOut(P.left + c + c / 2 + int(b) * c, P.top, header[b].m_strName);
    int y = P.top;
    for (const CTraceSpectrum& rec : m_Result.spectra) {
        // Rows take two text heights, so the first one leaves a blank line under the header.
        y += 2 * h;
        dc.TextOut(P.left + c / 2, y, rec.m_strName);
        for (size_t b = 0; b < rec.m_Bands.size(); ++b)
            dc.TextOut(P.left + 3 * c / 2 + int(b) * c, y, FormatSignificant(rec.m_Bands[b].m_dValue, 3));
    }
    dc.SetTextAlign(TA_LEFT | TA_TOP);
}

// --- the mouse ---

void AnalisWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int width10 = fontMetrics().horizontalAdvance(QStringLiteral("9.99"));
    const int x1 = FreqToX(m_dSelAnchor), x2 = FreqToX(m_dSelEnd);
    // Must come before the ends change, as it marks the old selection for repainting, with room at
    // the right for the value written at its edge.
    update(std::min(x1, x2), 0, std::abs(x2 - x1) + width10, height());
    // Equal ends mean no selection, so a plain click clears it.
    m_dSelAnchor = m_dSelEnd = XToFreq(event->position().toPoint().x());
    // The grab also serves as the sign of a drag: the move and release handlers test for it.
    grabMouse();
}

void AnalisWnd::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (at == m_lastMove)
        return;
    m_lastMove = at;
    // Dragging changes the selection in the spectra picture alone, where x is a frequency.
    if (QWidget::mouseGrabber() != this || m_nType != 1)
        return;
    m_dSelEnd = XToFreq(at.x());
    update();
    if (m_dSelAnchor == m_dSelEnd)
        return;
    const double lo = std::min(m_dSelAnchor, m_dSelEnd), hi = std::max(m_dSelAnchor, m_dSelEnd);
    const QString text = FormatSignificant(lo, 3) + u'-' + FormatSignificant(hi, 3)
                         + UnitText(IDS_FILTER_HZ, "Hz");
    // The point given is the middle of the hint's bottom edge, so the hint stands two pixels above
    // the pointer.
    if (ViewServices* services = GetViewServices())
        services->ShowCursorHint(text, mapToGlobal(at - QPoint(0, 2)));
}

void AnalisWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && QWidget::mouseGrabber() == this)
        releaseMouse();
}

void AnalisWnd::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_pView)
        m_pView->OnAnalysisContextMenu(event->globalPos());
}
