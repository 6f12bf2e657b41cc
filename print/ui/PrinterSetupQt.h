#pragma once
// The printer choice on a QPrinter and back, and the Print Setup command's
// dialog.

class PrinterCatalog;
class PrinterSetup;
class QPrinter;
class QWidget;

/// Points \a printer at the chosen printer (when the system still offers
/// it) with its paper, orientation and colour mode.
void ApplyPrinterSetup(QPrinter& printer, const PrinterSetup& setup, const PrinterCatalog& catalog);
/// The choice \a printer now carries.
void TakePrinterSetup(const QPrinter& printer, PrinterSetup& setup);
/// The page setup dialog on the chosen printer; on OK the choice is taken
/// and stored. False when cancelled.
bool RunPrintSetup(PrinterSetup& setup, const PrinterCatalog& catalog, QWidget* parent);
