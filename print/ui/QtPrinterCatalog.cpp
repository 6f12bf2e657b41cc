/*
 * Asks QPrinterInfo anew at each call and keeps no list of its own.
 */
#include "print/ui/QtPrinterCatalog.h"

#include <QPrinterInfo>

QStringList QtPrinterCatalog::GetPrinterNames() const
{
    return QPrinterInfo::availablePrinterNames();
}

QString QtPrinterCatalog::GetDefaultPrinterName() const
{
    return QPrinterInfo::defaultPrinterName();
}
