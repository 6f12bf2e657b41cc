// The view's printing: Print, Print direct and Print preview run the page
// loop of the view's record on the application's page setup and printer;
// the spectral analysis prints its own page.

#include "display/ui/CVmView.h"

#include "core/messages/CommandIds.h"
#include "display/ui/AnalisWnd.h"
#include "display/ui/EEGWnd.h"
#include "print/CPageSetup.h"
#include "print/PageTemplate.h"
#include "print/PrintServices.h"
#include "print/PrinterSetup.h"
#include "print/ui/CEegPrinting.h"
#include "print/ui/QtPrinterCatalog.h"

#include <QPrinter>

namespace {

// The page setup and printer when no application lends its own: what the
// settings hold, read for each printout.
struct LocalPrintSettings {
    CPageSetup page;
    PrinterSetup printer;
};

} // namespace

void CVmView::RegisterPrintCommands()
{
    On(ID_FILE_PRINT, [this] { OnFilePrint(true); });
    On(ID_FILE_PRINT_DIRECT, [this] { OnFilePrint(false); });
    On(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
}

namespace {

// Runs \a action with the printing of \a view set up.
template <class Action>
void WithPrinting(CVmView& view, Action action)
{
    const QtPrinterCatalog catalog;
    LocalPrintSettings local;
    PrintServices* services = GetPrintServices();
    if (!services) {
        local.page.LoadPageSetup();
        local.printer.LoadPrinterSettings(catalog);
    }
    CPageSetup& setup = services ? services->GetPageSetup() : local.page;
    CEegPrinting::Context ctx;
    ctx.view = &view.GetDisplay();
    ctx.setup = &setup;
    ctx.printer = services ? &services->GetPrinterSetup() : &local.printer;
    ctx.catalog = &catalog;
    ctx.selection = view.GetSelectionRanges().GetLength() != 0;
    AnalisWnd* analysis = view.GetAnalysisWnd();
    ctx.analysisShown = analysis->isVisibleTo(&view) && analysis->GetAnalysisType() != 0;
    ctx.analysisType = analysis->GetAnalysisType();
    ctx.printAnalysis = [&view, analysis, &setup](CDC& dc, const PrintMetrics& metrics) {
        const int layout = CPageSetup::LayoutOfAnalysis(analysis->GetAnalysisType());
        AnalysisPage page;
        if (!GetPrintRect(metrics, setup.m_rcMargins[size_t(layout)], page.printable))
            return;
        page.lineWidth = setup.m_nLineWidth;
        page.blackAndWhite = metrics.numColors == 1 || setup.m_bBlackAndWhite;
        page.preview = metrics.preview;
        page.pixelsPerMm = metrics.pxPerMmX;
        page.logPixelsY = metrics.logPixelsY;
        page.header = ExpandPageTemplate(setup, false, &view.GetDisplay(), 1, 1, layout, view.GetTimeAt(0));
        page.footer = ExpandPageTemplate(setup, true, &view.GetDisplay(), 1, 1, layout, view.GetTimeAt(0));
        analysis->Print(dc, page);
    };
    ctx.scaleMarker.on = view.GetDisplay().m_bScaleMarker != 0;
    ctx.scaleMarker.at = view.GetDisplay().m_ptScaleMarker;
    ctx.scaleMarker.pane = CSize(view.GetEegWnd()->width(), view.GetEegWnd()->height());
    ctx.parent = &view;
    CEegPrinting printing(std::move(ctx));
    QPrinter printer(QPrinter::HighResolution);
    action(printing, printer);
    if (services)
        return;
    // Without an application the choices go straight back to the settings.
    local.page.SavePageSetup();
}

} // namespace

void CVmView::OnFilePrint(bool withDialog)
{
    WithPrinting(*this, [withDialog](CEegPrinting& printing, QPrinter& printer) {
        printing.OnFilePrint(printer, withDialog);
    });
}

void CVmView::OnFilePrintPreview()
{
    WithPrinting(*this, [](CEegPrinting& printing, QPrinter& printer) { printing.OnFilePrintPreview(printer); });
}
