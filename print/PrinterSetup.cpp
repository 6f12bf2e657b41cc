/*
 * Loads, saves and completes the choice of printer. m_bValid tells whether there is a choice:
 * loading sets it only for a printer the catalogue offers, saving writes values only when it is
 * set, and CopyDevMode sets it by taking the default printer.
 */
#include "print/PrinterSetup.h"

#include "core/messages/UserPrompts.h"
#include "core/settings/CRegistryKey.h"

namespace {

const QString kKey = QStringLiteral("PrinterSettings");
const QString kOpenError = QStringLiteral("Error while opening RegKey PrinterSettings");

} // namespace

bool PrinterSetup::LoadPrinterSettings(const PrinterCatalog& catalog)
{
    CRegistryKey key(kKey);
    // Checked before the reset below, so a key that cannot be opened leaves the present choice as
    // it was.
    if (!key.IsValid()) {
        AfxMessageBox(kOpenError);
        return false;
    }
    *this = PrinterSetup();
    const QString name = key.GetString(QStringLiteral("PrinterName"));
    // The object already holds the defaults here, so returning leaves no choice made, which still
    // counts as a successful load.
    if (name.isEmpty() || GetPrinterNameOf(name, catalog).isEmpty())
        return true;
    m_strPrinterName = name;
    m_strPaper = key.GetString(QStringLiteral("PaperSize"), m_strPaper);
    const int orientation = key.GetInt(QStringLiteral("Orientation"), m_nOrientation);
    // Any other stored number is ignored and the default orientation stays; the colour mode is
    // treated the same way.
    if (orientation == DMORIENT_PORTRAIT || orientation == DMORIENT_LANDSCAPE)
        m_nOrientation = orientation;
    const int colour = key.GetInt(QStringLiteral("ColorMode"), m_nColorMode);
    if (colour == DMCOLOR_MONOCHROME || colour == DMCOLOR_COLOR)
        m_nColorMode = colour;
    m_bValid = true;
    return true;
}

bool PrinterSetup::SavePrinterSettings() const
{
    CRegistryKey key(kKey);
    if (!key.IsValid()) {
        AfxMessageBox(kOpenError);
        return false;
    }
    // Without a choice the values stored earlier stay untouched.
    if (!m_bValid)
        return true;
    key.SetString(QStringLiteral("PrinterName"), m_strPrinterName);
    key.SetString(QStringLiteral("PaperSize"), m_strPaper);
    key.SetInt(QStringLiteral("Orientation"), m_nOrientation);
    key.SetInt(QStringLiteral("ColorMode"), m_nColorMode);
    return true;
}

QString PrinterSetup::GetPrinterNameOf(const QString& name, const PrinterCatalog& catalog)
{
    return !name.isEmpty() && catalog.GetPrinterNames().contains(name) ? name : QString();
}

bool PrinterSetup::CopyDevMode(int& orientation, bool toSetup, const PrinterCatalog& catalog)
{
    if (!m_bValid) {
        const QString fallback = catalog.GetDefaultPrinterName();
        if (fallback.isEmpty())
            return false;
        m_strPrinterName = fallback;
        m_bValid = true;
    }
    // Into the setup, any value other than landscape becomes portrait.
    if (toSetup)
        m_nOrientation = orientation == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    else
        orientation = m_nOrientation;
    return true;
}
