// vmtool print FILE.tarvik_eeg --pdf OUT.pdf [--range whole|page] [--speed MM_S]
// [--sens UV_MM] [--dpi N]:
// prints a record as the workstation prints it, to a PDF file instead of a
// printer: the page setup and look of the settings, the record's montage,
// the whole record (or the page at its start), headless.

#include "tools/vmtool/Commands.h"
#include "tools/vmtool/RenderServices.h"

#include "print/CEegPrintJob.h"
#include "print/ui/CEegPrinting.h"

#include <QPrinter>

#include <cstdio>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: vmtool print FILE.tarvik_eeg --pdf OUT.pdf [--range whole|page] [--speed MM_S] "
                         "[--sens UV_MM] [--dpi N]\n");
    return 2;
}

} // namespace

int PrintCommand(const QStringList& args)
{
    QString input, output;
    int kind = kPrintWhole;
    double speed = -1, sensitivity = -1, dpi = 600;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!arg.startsWith(QLatin1String("--"))) {
            if (!input.isEmpty())
                return Usage();
            input = arg;
            continue;
        }
        if (i + 1 >= args.size())
            return Usage();
        const QString value = args[++i];
        bool ok = true;
        if (arg == QLatin1String("--pdf"))
            output = value;
        else if (arg == QLatin1String("--range")) {
            ok = value == QLatin1String("whole") || value == QLatin1String("page");
            kind = value == QLatin1String("page") ? kPrintCurrentPage : kPrintWhole;
        } else if (arg == QLatin1String("--speed"))
            ok = ParseNumber(value, speed, 1) && speed <= 100000;
        else if (arg == QLatin1String("--sens"))
            ok = ParseNumber(value, sensitivity, 1e-6);
        else if (arg == QLatin1String("--dpi"))
            ok = ParseNumber(value, dpi, 72) && dpi <= 2400;
        else
            return Usage();
        if (!ok) {
            std::fprintf(stderr, "vmtool print: bad value \"%s\" for %s\n", qPrintable(value), qPrintable(arg));
            return 2;
        }
    }
    if (input.isEmpty() || output.isEmpty())
        return Usage();

    OpenedRecord record;
    if (!record.Open("print", input))
        return 1;
    CVmView& view = record.MakeView(1600, 900);
    view.RecalcLayout();
    CEegDisplay& display = view.GetDisplay();
    if (speed > 0)
        display.m_nPaperSpeed = int(speed);
    if (sensitivity > 0)
        display.m_dSensitivity = sensitivity;

    CEegPrinting::Context ctx;
    ctx.view = &display;
    ctx.setup = &record.Settings().m_PageSetup;
    ctx.scaleMarker.on = view.GetDisplay().m_bScaleMarker != 0;
    ctx.scaleMarker.at = view.GetDisplay().m_ptScaleMarker;
    ctx.scaleMarker.pane = CSize(display.GetPaneRect().Width(), display.GetPaneRect().Height());
    CEegPrinting printing(std::move(ctx));
    printing.runDialog = [kind](QPrinter&, int& chosen) {
        chosen = kind;
        return true;
    };
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(output);
    printer.setResolution(int(dpi));
    printer.setPageSize(QPageSize(QPageSize::A4));
    // The page setup's margins count from the paper's edges.
    printer.setFullPage(false);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (!printing.OnPreparePrinting(printer, true) || !printing.PrintPages(printer, false)) {
        std::fprintf(stderr, "vmtool print: nothing printed to %s\n", qPrintable(output));
        return 1;
    }
    const QSizeF paper = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    std::printf("%s: %d pages, %s, %.0fx%.0f mm at %d dpi, %d mm/s, %g uV/mm\n", qPrintable(output),
                printing.GetPageCount(), kind == kPrintWhole ? "whole record" : "current page", paper.width(),
                paper.height(), printer.resolution(), display.m_nPaperSpeed, display.m_dSensitivity);
    return 0;
}
