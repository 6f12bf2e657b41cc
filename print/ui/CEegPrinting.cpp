/*
 * Takes a printout from the choice of what to print to its last page. OnPreparePrinting settles
 * the kind and the orientation, then PrintPages runs OnBeginPrinting, OnPrint for the pages and
 * OnEndPrinting. They share m_nRangeKind, m_nPages and m_pJob, so the kind must be settled before
 * the pages are counted. The preview prepares once without the dialog and runs PrintPages whenever
 * it asks for a painting.
 */
#include "print/ui/CEegPrinting.h"

#include "core/drawing/CDC.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/ResFormat.h"
#include "print/CPageSetup.h"
#include "print/FastPdfCompression.h"
#include "print/PrintRangeChoice.h"
#include "print/PrintStrings.h"
#include "print/PrinterSetup.h"
#include "print/ui/CEegPrintDlg.h"
#include "print/ui/PrinterSetupQt.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>

namespace {

// Pages from which printing shows its progress.
constexpr int kProgressPages = 2;

// The system's print dialog without page numbers: the range kind says what
// is printed. Qt offers its "Pages from ... to" again each time it shows,
// to hand the numbers to the print server, which a PDF never sees.
class PrintDialogWithoutPages final : public QPrintDialog
{
public:
    using QPrintDialog::QPrintDialog;

    // Hidden after the base call, since showing the dialog brings the box back. It is found by its
    // object name; when there is none, nothing is hidden.
    void setVisible(bool visible) override
    {
        QPrintDialog::setVisible(visible);
        if (visible)
            if (QWidget* pages = findChild<QWidget*>(QStringLiteral("gbPrintRange")))
                pages->hide();
    }
};

} // namespace

// The pointers in the context are borrowed and must outlive this object. The setup is used without
// a test and must not be null; view, printer and catalog may be.
CEegPrinting::CEegPrinting(Context context) : m_ctx(std::move(context)) {}

CEegPrinting::~CEegPrinting() = default;


void CEegPrinting::ApplyOrientation(QPrinter& printer, int kind)
{
    const int layout = LayoutOfRangeKind(kind, m_ctx.analysisType);
    int orientation = m_ctx.setup->m_bLandscape[size_t(layout)] ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    // The QPrinter below gets whatever orientation holds after this call.
    if (m_ctx.printer && m_ctx.catalog)
        m_ctx.printer->CopyDevMode(orientation, true, *m_ctx.catalog);
    printer.setPageOrientation(orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait);
}

bool CEegPrinting::OnPreparePrinting(QPrinter& printer, bool withDialog)
{
    const bool analysis = m_ctx.analysisShown;
    int kind = DefaultRangeKind(m_ctx.selection, analysis);
    // The remembered kind counts only where the user can see and change it; without the dialog the
    // default kind is printed.
    if (withDialog)
        kind = RestoreRangeKind(kind, m_ctx.selection, analysis);
    if (m_ctx.printer && m_ctx.catalog && printer.outputFormat() == QPrinter::NativeFormat)
        ApplyPrinterSetup(printer, *m_ctx.printer, *m_ctx.catalog);
    // Must follow ApplyPrinterSetup, which sets the orientation of the printer choice; here the
    // page layout of the kind overrides it.
    ApplyOrientation(printer, kind);
    if (withDialog) {
        const bool accepted = runDialog ? runDialog(printer, kind) : RunSystemDialog(printer, kind);
        if (!accepted)
            return false;
    }
    // A kind that is not offered (a scripted choice) prints the default.
    if (!IsRangeKindAvailable(kind, m_ctx.selection, analysis))
        kind = DefaultRangeKind(m_ctx.selection, analysis);
    m_nRangeKind = kind;
    // The user may have turned the page in the dialog, so the orientation is read back from the
    // printer and kept in the layout of the final kind.
    const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    m_ctx.setup->m_bLandscape[size_t(LayoutOfRangeKind(kind, m_ctx.analysisType))] = landscape ? 1 : 0;
    if (m_ctx.printer) {
        int orientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        if (m_ctx.catalog)
            m_ctx.printer->CopyDevMode(orientation, true, *m_ctx.catalog);
        // Only a real printer is taken over: output to a PDF leaves the stored printer choice as
        // it was.
        if (withDialog && printer.outputFormat() == QPrinter::NativeFormat)
            TakePrinterSetup(printer, *m_ctx.printer);
    }
    return true;
}

bool CEegPrinting::RunSystemDialog(QPrinter& printer, int& kind)
{
    PrintDialogWithoutPages dialog(&printer, m_ctx.parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    // Made without a parent because setOptionTabs hands the tab to the dialog, which deletes it.
    // The kind must therefore be read before the dialog goes out of scope.
    auto* choices = new CEegPrintDlg(kind, m_ctx.selection, m_ctx.analysisShown);
    choices->onKindChanged = [this, &printer](int k) { ApplyOrientation(printer, k); };
    dialog.setOptionTabs({choices});
    if (dialog.exec() != QDialog::Accepted)
        return false;
    kind = choices->GetRangeKind();
    return true;
}

bool CEegPrinting::OnBeginPrinting(const PrintMetrics& metrics)
{
    // A job left from an earlier run goes first, so each way out with false leaves no job and no
    // pages.
    m_pJob.reset();
    m_nPages = 0;
    // The analysis needs neither a view nor a job: it is one page, drawn by the callback in
    // OnPrint.
    if (m_nRangeKind == kPrintAnalysis) {
        m_nPages = 1;
        return true;
    }
    if (!m_ctx.view)
        return false;
    m_pJob = std::make_unique<CEegPrintJob>(*m_ctx.view, *m_ctx.setup);
    m_pJob->m_ScaleMarker = m_ctx.scaleMarker;
    if (!m_pJob->Begin(metrics, m_nRangeKind)) {
        m_pJob.reset();
        AfxMessageBox(IDS_PRINT_MARGINS_TOO_WIDE, MB_OK | MB_ICONWARNING);
        return false;
    }
    m_nPages = m_pJob->GetPageCount();
    // The pages beyond the last one a printout has are not dropped unsaid.
    if (m_pJob->GetNeededPages() > m_nPages && !m_bFewerPagesAccepted) {
        // If the ranges need 120 pages and the job offers 100, the question names both numbers. An
        // acceptance holds for the life of this object; a refusal is not remembered.
        if (AfxMessageBox(FormatResString(IDS_PRINT_TOO_MANY_PAGES, m_pJob->GetNeededPages(), m_nPages),
                          MB_OKCANCEL | MB_ICONWARNING)
            != IDOK) {
            m_pJob.reset();
            m_nPages = 0;
            return false;
        }
        // The preview lays its pages out more than once: asked once.
        m_bFewerPagesAccepted = true;
    }
    return true;
}

void CEegPrinting::OnPrint(CDC& dc, const PrintMetrics& metrics, int page)
{
    if (m_nRangeKind == kPrintAnalysis) {
        // Calling an empty std::function would throw; without a callback the page stays blank.
        if (m_ctx.printAnalysis)
            m_ctx.printAnalysis(dc, metrics);
        return;
    }
    if (m_pJob)
        m_pJob->PrintPage(dc, page);
}

void CEegPrinting::OnEndPrinting()
{
    // m_nPages is kept, so GetPageCount still answers after the end.
    m_pJob.reset();
}

bool CEegPrinting::PrintPages(QPrinter& printer, bool preview)
{
    const PrintMetrics metrics = PrintMetrics::FromPageLayout(
        printer.pageLayout(), printer.resolution(), printer.colorMode() == QPrinter::Color, preview);
    // Runs before the painter opens the printer, so a refused printout does not start a print job.
    if (!OnBeginPrinting(metrics))
        return false;
    const int pages = GetPageCount();
    QPainter painter;
    // The job already exists here, so a failure has to end it. The message names the output file,
    // or the printer when there is no file.
    if (!painter.begin(&printer)) {
        OnEndPrinting();
        AfxMessageBox(FormatResString(IDS_PRINT_FAILED, printer.outputFileName().isEmpty()
                                                            ? printer.printerName()
                                                            : printer.outputFileName()),
                      MB_OK | MB_ICONERROR);
        return false;
    }
    const FastPdfCompression fast;
    std::unique_ptr<QProgressDialog> progress;
    if (pages >= kProgressPages) {
        progress = std::make_unique<QProgressDialog>(m_ctx.parent);
        progress->setRange(0, pages);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(500);
    }
    bool stopped = false;
    {
        // The block ends the CDC before painter.end(), as it works on that painter.
        CDC dc(&painter);
        for (int page = 1; page <= pages; ++page) {
            if (progress) {
                progress->setLabelText(FormatResString(IDS_PRINT_PROGRESS, page, pages));
                // The value counts finished pages: 0 to 4 for five pages. On a modal progress
                // dialog setValue also handles events, which is how a click on Cancel reaches
                // wasCanceled.
                progress->setValue(page - 1);
                if (progress->wasCanceled()) {
                    stopped = true;
                    break;
                }
            }
            // The printer starts with its first page open; a call for page 1 would put out an
            // empty sheet.
            if (page > 1)
                printer.newPage();
            OnPrint(dc, metrics, page);
        }
    }
    // Aborted while the painter is still active, since ending it would complete the printout. A
    // stopped preview is only left short.
    if (stopped && !preview)
        printer.abort();
    painter.end();
    OnEndPrinting();
    return !stopped;
}

void CEegPrinting::OnFilePrintPreview(QPrinter& printer)
{
    if (!OnPreparePrinting(printer, false))
        return;
    QPrintPreviewDialog preview(&printer, m_ctx.parent);
    // Connected before exec, because the preview asks for its first painting as it opens. The
    // result of PrintPages is not used here.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [this](QPrinter* p) { PrintPages(*p, true); });
    preview.exec();
}

bool CEegPrinting::OnFilePrint(QPrinter& printer, bool withDialog)
{
    return OnPreparePrinting(printer, withDialog) && PrintPages(printer, false);
}
