#pragma once
// The printing of an EEG view's record: what is chosen (the whole record,
// the selection or the pane's page) as a list of ranges in printer pixels
// along the record, cut into pages of the printable width, and the drawing
// of each page: trace names, time grid and labels, traces, chunk ends, sync
// marks, events, named intervals, header, footer and the scale marker.
//
// One millimetre of paper is one millimetre of the view's paper speed and
// sensitivity at any resolution: printer pixels per second are the double
// dots per millimetre x paper speed.

#include "display/CEegViewParams.h"
#include "platform/COleDateTime.h"
#include "platform/WinTypes.h"
#include "print/PrintMetrics.h"

#include <QFont>

#include <cstdint>
#include <vector>

class CDC;
class CEegDisplay;
class CPageSetup;
class CSampleCache;

/// What the print dialog offers.
enum PrintRangeKind : int {
    kPrintWhole = 0,
    kPrintSelection = 1,
    kPrintCurrentPage = 2,
    kPrintAnalysis = 3,
};

/// [begin, end) in printer pixels along the record.
struct PrintRange {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

/// The view's scale marker, placed on the page where it is in the pane.
struct PrintScaleMarker {
    bool on = false;
    CPoint at;  // pane pixels
    CSize pane; // the pane's size
};

class CEegPrintJob
{
public:
    /// Pieces of a trace's polyline: at most this many points, each piece
    /// starting on the last point of the one before.
    static constexpr int kPolylinePiece = 1025;

    /// Prints \a view's record with \a setup (both outlive the job).
    CEegPrintJob(CEegDisplay& view, const CPageSetup& setup);

    /// Builds the ranges and the page count for range kind \a kind; false,
    /// with nothing to print, when the margins leave no room on the paper
    /// (or for the analysis, which prints itself).
    bool Begin(const PrintMetrics& metrics, int kind);
    int GetPageCount() const { return m_nPages; }
    const std::vector<PrintRange>& GetRanges() const { return m_Ranges; }
    const CRect& GetPageRect() const { return m_rcPage; }
    double GetPrinterPixelsPerSecond() const { return m_dPps; }
    /// The clock time at the left edge of the last page printed.
    COleDateTime GetPageTime() const { return m_PageTime; }

    /// Draws page \a page (1 .. page count) into \a dc, whose origin is the
    /// printable area's corner.
    void PrintPage(CDC& dc, int page);

    PrintScaleMarker m_ScaleMarker;

private:
    struct Source {
        CSampleCache* cache = nullptr;
        std::int64_t origin = 0; // printer pixel of its frame 0
        std::int64_t width = 0;
    };
    struct Style;
    void PrintPart(CDC& dc, const Style& style, const Source& source, std::int64_t a, std::int64_t b, int x);
    void PrintTraces(CDC& dc, const Style& style, CSampleCache& cache, std::int64_t first, int n, double xFirst,
                     int x, int width);
    void PrintNames(CDC& dc, const Style& style);
    void DrawScaleMarker(CDC& dc, const Style& style);

    CEegDisplay& m_View;
    const CPageSetup& m_Setup;
    PrintMetrics m_Metrics;
    CEegViewParams m_Params;
    std::vector<Source> m_Sources;
    std::vector<PrintRange> m_Ranges;
    CRect m_rcPage;
    double m_dPps = 0;
    int m_nPages = 0;
    int m_nSyncBand = 0;
    COleDateTime m_PageTime;
    bool m_bPageTimeSet = false;
    std::vector<float> m_Samples;
    std::vector<float> m_Points;
    std::vector<CPoint> m_Line;
};
