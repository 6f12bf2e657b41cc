/*
 * Carries the printer choice between PrinterSetup and a QPrinter. ApplyPrinterSetup and
 * TakePrinterSetup mirror each other, with the paper stored as Qt's page size key; RunPrintSetup
 * puts the page setup dialog between them.
 */
#include "print/ui/PrinterSetupQt.h"

#include "print/PrinterSetup.h"

#include <QPageSetupDialog>
#include <QPrinter>

namespace {

// Searches Qt's page sizes for the key that TakePrinterSetup stored; a key that matches none gives
// A4.
QPageSize PageSizeOfKey(const QString& key)
{
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id)
        if (QPageSize::key(QPageSize::PageSizeId(id)) == key)
            return QPageSize(QPageSize::PageSizeId(id));
    return QPageSize(QPageSize::A4);
}

} // namespace

void ApplyPrinterSetup(QPrinter& printer, const PrinterSetup& setup, const PrinterCatalog& catalog)
{
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        const QString name = PrinterSetup::GetPrinterNameOf(setup.GetPrinterName(), catalog);
        // An empty name leaves the QPrinter on the printer it already has. The printer is chosen
        // before the paper, orientation and colour are set on it.
        if (!name.isEmpty())
            printer.setPrinterName(name);
    }
    printer.setPageSize(PageSizeOfKey(setup.m_strPaper));
    // Values other than portrait count as landscape, as values other than monochrome count as
    // colour below.
    printer.setPageOrientation(setup.m_nOrientation == DMORIENT_PORTRAIT ? QPageLayout::Portrait
                                                                          : QPageLayout::Landscape);
    printer.setColorMode(setup.m_nColorMode == DMCOLOR_MONOCHROME ? QPrinter::GrayScale : QPrinter::Color);
}

void TakePrinterSetup(const QPrinter& printer, PrinterSetup& setup)
{
    // Without a printer name the earlier name and m_bValid stay, while paper, orientation and
    // colour are still taken.
    if (!printer.printerName().isEmpty()) {
        setup.m_strPrinterName = printer.printerName();
        setup.m_bValid = true;
    }
    setup.m_strPaper = QPageSize::key(printer.pageLayout().pageSize().id());
    setup.m_nOrientation =
        printer.pageLayout().orientation() == QPageLayout::Portrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    setup.m_nColorMode = printer.colorMode() == QPrinter::GrayScale ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
}

bool RunPrintSetup(PrinterSetup& setup, const PrinterCatalog& catalog, QWidget* parent)
{
    // The dialog works on a temporary printer, so cancelling leaves the setup untouched.
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterSetup(printer, setup, catalog);
    QPageSetupDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    TakePrinterSetup(printer, setup);
    setup.SavePrinterSettings();
    return true;
}
