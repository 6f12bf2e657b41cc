#pragma once
// A stretch of a record drawn as a page at a scale of its own: trace names
// at the left, the traces in rows, the time grid and its labels, chunk-end
// lines, sync marks, event texts, and, as the style asks, named intervals
// and a scale bar. The printed page and the clipboard picture of a
// selection both draw with it; what differs between them (scale, grid,
// pens, fonts, label format, which marks) is the style's.

#include "core/drawing/CDC.h"
#include "display/CEegViewParams.h"
#include "platform/COleDateTime.h"
#include "platform/WinTypes.h"

#include <QFont>
#include <QRect>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class CEegDisplay;
class CSampleCache;
class QPainter;

struct EegPageStyle {
    double pixelsPerMm = 3.0;  // across: a trace's sensitivity in µV is one mm
    double pixelsPerMmY = 0;   // down, for the sync band (0: pixelsPerMm)
    double pixelsPerSecond = 100.0;

    // Time grid: whole seconds always, fifths of a second when their width
    // is above 0. Bars are filled, centred on their time, the page high.
    int secondLineWidth = 2;
    CBrush secondBrush;
    int fifthLineWidth = 0;
    CBrush fifthBrush;
    // Labels below the page: "%H:%M:%S" with the date under a part's first
    // second when dated, else the hours, minutes and seconds alone.
    bool datedLabels = false;
    COLORREF labelColour = RGB(0, 0, 0);

    // Trace pens by colour index, the chunk-end pen, and the thin pen of the
    // sync marks and interval frames.
    std::vector<CPen> tracePens;
    CPen chunkEndPen;
    CPen thinPen;
    // The factor as the screen makes it (doubled while points lie a pixel
    // apart), else exactly "RestoreCoef".
    bool screenInterpolation = true;
    // Draws one row's points (x0 + j * step, y[j]); none draws every point.
    std::function<void(CDC& dc, double x0, double step, const float* y, int count)> traceLine;

    QFont nameFont; // trace names, events, interval names, the scale bar
    QFont timeFont; // time labels
    std::optional<COLORREF> nameBackground; // names opaque on it, else transparent
    int nameGap = 0;                        // names end this far left of the page
    COLORREF eventColour = RGB(0, 0, 0);
    std::optional<COLORREF> eventBackground;
    bool intervals = false;
    bool scaleBar = false; // 10 mm at the right
};

/// The clipboard picture's style at \a pixelsPerSecond: 3 px/mm, whole
/// seconds only, one-pixel pens in colour, the screen's fonts and factor,
/// events on their background and the scale bar.
EegPageStyle ClipboardPageStyle(double pixelsPerSecond);

/// One source of the record laid out at a page's pixels per second.
struct EegPageSource {
    CSampleCache* cache = nullptr;
    std::int64_t origin = 0; // page pixel of its frame 0 along the record
    std::int64_t width = 0;
};

class EegPagePainter
{
public:
    /// \a display gives the record, its caches, montage and settings (a
    /// copy of its parameters taken now, at the style's pixels per second).
    EegPagePainter(CEegDisplay& display, const EegPageStyle& style);

    /// The sources side by side at the page's pixels per second; while live,
    /// the live cache alone (its second pass on screen is the previous sweep).
    const std::vector<EegPageSource>& GetSources() const { return m_sources; }

    /// Replaces the style; the pixels per second stay those of construction.
    void SetStyle(const EegPageStyle& style);

    /// Draws the record pixels \a parts (at the style's pixels per second,
    /// each [begin, end)) side by side from page.left; the rows fill
    /// \a page above the sync band. Names end the style's gap left of
    /// page.left, events and interval names stand above page.top, time
    /// labels below page.bottom.
    void Draw(CDC& dc, const CRect& page, const std::vector<std::pair<std::int64_t, std::int64_t>>& parts);
    void Draw(QPainter& painter, const QRect& rect, const std::vector<std::pair<std::int64_t, std::int64_t>>& parts);

    /// The room the names take left of the page and the labels below it.
    int NameColumnWidth() const;
    int TimeLabelHeight() const;

    /// The clock time at the left edge of the first part the last Draw
    /// drew, if any.
    std::optional<COleDateTime> m_FirstTime;
    /// Where the last Draw put a chunk-end line and the scale bar (page x,
    /// and the bar), for those who check a picture.
    std::vector<int> m_ChunkEnds;
    QRect m_ScaleBar;

private:
    static std::vector<EegPageSource> Sources(const CEegDisplay& display, double pixelsPerSecond);
    void DrawNames(CDC& dc, const CRect& page);
    void DrawPart(CDC& dc, const CRect& page, const EegPageSource& source, std::int64_t a, std::int64_t b, int x);
    // The day the labels count from and the seconds at record pixel a, whose
    // clock time is t0.
    std::pair<double, double> LabelOrigin(const COleDateTime& t0, std::int64_t a) const;
    void DrawGrid(CDC& dc, const CRect& page, const COleDateTime& t0, std::int64_t a, int x, int width);
    void DrawTimeLabel(CDC& dc, const CRect& page, int x, double dayStart, double t, const COleDateTime& clock,
                       bool dated);
    void DrawFirstTimeLabel(CDC& dc, const CRect& page, const COleDateTime& t0, std::int64_t a, int x, int width);
    void DrawTraces(CDC& dc, const CRect& page, CSampleCache& cache, std::int64_t first, int n, double xFirst, int x,
                    int width);
    void DrawChunkEnd(CDC& dc, const CRect& page, int x);
    void DrawScaleBar(CDC& dc, const CRect& page);

    CEegDisplay& m_display;
    EegPageStyle m_style;
    CEegViewParams m_params;
    std::vector<EegPageSource> m_sources;
    // Whether the last Draw put a time label, and where its first part lay.
    bool m_bLabelled = false;
    struct {
        std::int64_t a = 0;
        int x = 0;
        int width = 0;
    } m_firstPart;
    int m_nSyncBand = 0;
    int m_nTextHeight = 0;
    std::vector<float> m_samples;
    std::vector<float> m_points;
    std::vector<CPoint> m_line;
};
