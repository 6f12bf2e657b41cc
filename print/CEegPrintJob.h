#pragma once
// The printing of an EEG view's record: what is chosen (the whole record,
// the selection or the pane's page) as a list of ranges in printer pixels
// along the record, cut into pages of the printable width, and each page:
// the record's stretch drawn by the page painter in the printer's style
// (names, grid, traces, chunk ends, sync marks, events, named intervals),
// then the header, the footer and the scale marker.
//
// One millimetre of paper is one millimetre of the view's paper speed and
// sensitivity at any resolution: printer pixels per second are the double
// dots per millimetre x paper speed.

#include "display/EegPagePainter.h"
#include "platform/COleDateTime.h"
#include "platform/WinTypes.h"
#include "print/PrintMetrics.h"

#include <QFont>

#include <cstdint>
#include <memory>
#include <vector>

class CDC;
class CEegDisplay;
class CPageSetup;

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
    /// The most pages one printout has.
    static constexpr int kMaxPages = 0x7FFF;

    /// Prints \a view's record with \a setup (both outlive the job).
    CEegPrintJob(CEegDisplay& view, const CPageSetup& setup);

    /// Builds the ranges and the page count for range kind \a kind; false,
    /// with nothing to print, when the margins leave no room on the paper
    /// (or for the analysis, which prints itself).
    bool Begin(const PrintMetrics& metrics, int kind);
    /// The pages printed: at most kMaxPages.
    int GetPageCount() const { return m_nPages; }
    /// The pages the ranges fill, which may be more.
    std::int64_t GetNeededPages() const { return m_nNeededPages; }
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
    /// The page painter's style for this printer, page setup and colours.
    EegPageStyle PrinterStyle();
    /// The trace pen's width w in printer pixels.
    int TraceWidth() const;
    void DrawScaleMarker(CDC& dc, const QFont& font, int textHeight);

    CEegDisplay& m_View;
    const CPageSetup& m_Setup;
    PrintMetrics m_Metrics;
    std::unique_ptr<EegPagePainter> m_pPainter;
    std::vector<EegPageSource> m_Sources;
    std::vector<PrintRange> m_Ranges;
    CRect m_rcPage;
    double m_dPps = 0;
    int m_nPages = 0;
    std::int64_t m_nNeededPages = 0;
    COleDateTime m_PageTime;
    std::vector<CPoint> m_Line;
};
