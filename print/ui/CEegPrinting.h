#pragma once
// The printing of an EEG view, from the print dialog to the last page, on a
// QPrinter: the dialog with the range kinds, the orientation of the kind's
// page layout into the printer and back into the layout, the ranges and
// pages, and the page loop, which the print preview runs too. Many pages
// show a progress window that can stop them. The spectral analysis prints
// its own page.

#include "print/CEegPrintJob.h"
#include "print/PrintMetrics.h"

#include <QString>

#include <functional>
#include <memory>

class CDC;
class CEegDisplay;
class CPageSetup;
class PrinterCatalog;
class PrinterSetup;
class QPrinter;
class QWidget;

class CEegPrinting
{
public:
    /// Draws the analysis window's page (range kind 3).
    using AnalysisPrinter = std::function<void(CDC& dc, const PrintMetrics& metrics)>;
    /// Shows the print dialog on \a printer starting on \a kind; false when
    /// cancelled, else \a kind is the kind chosen.
    using DialogRunner = std::function<bool(QPrinter& printer, int& kind)>;

    struct Context {
        CEegDisplay* view = nullptr;
        CPageSetup* setup = nullptr;
        PrinterSetup* printer = nullptr;         // null: the system's default
        const PrinterCatalog* catalog = nullptr;
        bool selection = false;                  // the view has a selection
        bool analysisShown = false;              // its analysis window is shown
        int analysisType = 0;
        AnalysisPrinter printAnalysis;
        PrintScaleMarker scaleMarker;
        QWidget* parent = nullptr;
    };

    explicit CEegPrinting(Context context);
    ~CEegPrinting();

    /// The dialog; the default one is the system's print dialog with the
    /// range kinds on a tab of their own. Tests give their own.
    DialogRunner runDialog;

    /// Chooses the range kind (with the dialog, or the default kind) and
    /// the orientation; false when the dialog was cancelled.
    bool OnPreparePrinting(QPrinter& printer, bool withDialog);
    /// Builds the ranges and pages; false, after a message, when the
    /// margins leave no room on the paper, or when the ranges need more
    /// pages than a printout has and the user does not want the first ones.
    bool OnBeginPrinting(const PrintMetrics& metrics);
    /// Page \a page (1 .. count) of the chosen kind.
    void OnPrint(CDC& dc, const PrintMetrics& metrics, int page);
    void OnEndPrinting();
    /// Begin, every page, end on \a printer; false when nothing could be
    /// printed or the user stopped it.
    bool PrintPages(QPrinter& printer, bool preview);

    /// Print preview: the preview window runs the page loop.
    void OnFilePrintPreview(QPrinter& printer);
    /// Print: prepare (with or without the dialog), then the page loop.
    bool OnFilePrint(QPrinter& printer, bool withDialog);

    int GetRangeKind() const { return m_nRangeKind; }
    /// The pages of the last printout begun.
    int GetPageCount() const { return m_nPages; }
    const CEegPrintJob* GetJob() const { return m_pJob.get(); }

private:
    bool RunSystemDialog(QPrinter& printer, int& kind);
    void ApplyOrientation(QPrinter& printer, int kind);

    Context m_ctx;
    int m_nRangeKind = kPrintWhole;
    int m_nPages = 0;
    bool m_bFewerPagesAccepted = false;
    std::unique_ptr<CEegPrintJob> m_pJob;
};
