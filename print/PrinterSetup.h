#pragma once
// The printer chosen for printing, kept as typed values of our own under
// "PrinterSettings" (printer name, paper, orientation, colour mode), and
// the catalogue of printers the system offers. A stored printer that is no
// longer offered is dropped, so that printing falls back to the default.

#include <QString>
#include <QStringList>

/// The printers the system offers. The application asks the print system;
/// tests give a list.
class PrinterCatalog
{
public:
    virtual ~PrinterCatalog() = default;
    virtual QStringList GetPrinterNames() const = 0;
    /// Empty when there is no default printer.
    virtual QString GetDefaultPrinterName() const = 0;
};

/// Orientations as the print system numbers them.
inline constexpr int DMORIENT_PORTRAIT = 1;
inline constexpr int DMORIENT_LANDSCAPE = 2;
/// Colour modes.
inline constexpr int DMCOLOR_MONOCHROME = 1;
inline constexpr int DMCOLOR_COLOR = 2;

class PrinterSetup
{
public:
    /// A printer is chosen (stored or taken from the default).
    bool m_bValid = false;
    QString m_strPrinterName;
    QString m_strPaper = QStringLiteral("A4"); // a page size key
    int m_nOrientation = DMORIENT_LANDSCAPE;
    int m_nColorMode = DMCOLOR_COLOR;

    /// Reads "PrinterSettings"; a printer the catalogue no longer offers is
    /// dropped (the choice becomes invalid). False, with the message shown,
    /// when the key cannot be opened.
    bool LoadPrinterSettings(const PrinterCatalog& catalog);
    /// Writes the choice when there is one.
    bool SavePrinterSettings() const;

    /// The chosen printer's name, empty when none.
    QString GetPrinterName() const { return m_bValid ? m_strPrinterName : QString(); }
    /// \a name when the catalogue offers it, else empty.
    static QString GetPrinterNameOf(const QString& name, const PrinterCatalog& catalog);

    /// The orientation the choice carries, out of it (\a toSetup false) or
    /// into it. Without a choice the default printer is taken first; false
    /// when there is none.
    bool CopyDevMode(int& orientation, bool toSetup, const PrinterCatalog& catalog);
};
