#pragma once
// The printers the print system offers.

#include "print/PrinterSetup.h"

class QtPrinterCatalog final : public PrinterCatalog
{
public:
    QStringList GetPrinterNames() const override;
    QString GetDefaultPrinterName() const override;
};
