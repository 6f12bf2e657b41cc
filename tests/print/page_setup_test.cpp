// The page setup's storage and comparison, the printer choice against the
// printers the system offers, and the range kinds the print dialog offers.

#include "core/settings/CRegistryKey.h"
#include "core/settings/Profile.h"
#include "print/CEegPrintJob.h"
#include "print/CPageSetup.h"
#include "print/PrintRangeChoice.h"
#include "print/PrinterSetup.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Checks that page setup and printer settings come back unchanged from the settings store, and
// which range kinds can be offered, restored and kept. The tests save through one object and load
// through a fresh one, so a match can only come from what was stored. ListCatalog stands in for
// the system's printer list; its fields are public so that a test can take a printer away between
// two loads. The store outlives the objects, so the order of saving, deleting and loading within a
// test matters.
class ListCatalog final : public PrinterCatalog
{
public:
    QStringList GetPrinterNames() const override { return names; }
    QString GetDefaultPrinterName() const override { return fallback; }
    QStringList names;
    QString fallback;
};

} // namespace

// The first load has to come before the save further down, because it expects the defaults and the
// save leaves other values in the store.
TEST(PageSetup, DefaultsAndRoundTripThroughTheSettings)
{
    CPageSetup fresh;
    fresh.LoadPageSetup();
    EXPECT_TRUE(CPageSetup::ComparePageSetup(fresh, CPageSetup()));
    EXPECT_EQ(fresh.m_nLineWidth, 3);
    EXPECT_EQ(fresh.m_bExtandToPage, 1);
    EXPECT_EQ(fresh.m_bBlackAndWhite, 1);
    EXPECT_EQ(fresh.m_bBkEnable, 0);
    EXPECT_EQ(fresh.m_rcMargins[4], CRect(20, 20, 20, 20));
    EXPECT_EQ(fresh.m_strFooter[0], QStringLiteral("&S &V &F &P"));
    EXPECT_EQ(fresh.m_strHeader[3], QStringLiteral("&T &D"));
    EXPECT_EQ(fresh.m_bLandscape[2], 1);

    // Each value set here differs from the default, so a field that was not saved or not loaded
    // makes the comparison below fail.
    CPageSetup changed;
    changed.m_bBkEnable = 1;
    changed.m_nLineWidth = 6;
    changed.m_bExtandToPage = 0;
    changed.m_bBlackAndWhite = 0;
    changed.m_rcMargins[3] = CRect(1, 2, 3, 4);
    changed.m_strFooter[1] = QStringLiteral("&P");
    changed.m_strHeader[4] = QStringLiteral("&N&n");
    changed.m_bLandscape[0] = 0;
    changed.SavePageSetup();
    // The names the settings are kept under, "RecBottom" as it always was.
    EXPECT_EQ(GetProfileInt(QStringLiteral("PageSetup3"), QStringLiteral("RecBottom"), 0), 4);
    // The line width is kept once under "PageSetup", while the margins of layout 3 have a section
    // with the layout's number. Reading with a fallback of 0 makes a missing name fail.
    EXPECT_EQ(GetProfileInt(QStringLiteral("PageSetup"), QStringLiteral("LineWidth"), 0), 6);
    CPageSetup read;
    read.LoadPageSetup();
    EXPECT_TRUE(CPageSetup::ComparePageSetup(read, changed));
    CPageSetup copy;
    copy.CopyPageSetup(read);
    EXPECT_TRUE(CPageSetup::ComparePageSetup(copy, changed));
}

TEST(PageSetup, ComparisonSeesEveryField)
{
    // Each change touches one field of a default setup and must really alter it, as 20 to 21 does
    // for a left margin. A field added to the comparison needs its own entry here.
    const std::function<void(CPageSetup&)> changes[] = {
        [](CPageSetup& s) { s.m_bBkEnable = 1; },
        [](CPageSetup& s) { s.m_nLineWidth = 2; },
        [](CPageSetup& s) { s.m_bExtandToPage = 0; },
        [](CPageSetup& s) { s.m_bBlackAndWhite = 0; },
        [](CPageSetup& s) { s.m_rcMargins[0].left = 21; },
        [](CPageSetup& s) { s.m_rcMargins[4].bottom = 0; },
        [](CPageSetup& s) { s.m_strFooter[2] = QStringLiteral("&S"); },
        [](CPageSetup& s) { s.m_strHeader[1].clear(); },
        [](CPageSetup& s) { s.m_bLandscape[3] = 0; },
    };
    int i = 0;
    for (const auto& change : changes) {
        CPageSetup a, b;
        change(b);
        EXPECT_FALSE(CPageSetup::ComparePageSetup(a, b)) << "change " << i;
        // Both orders are tried, so a comparison that looks at one side only would be noticed.
        EXPECT_FALSE(CPageSetup::ComparePageSetup(b, a)) << "change " << i;
        ++i;
    }
}

TEST(PrinterSetup, AStoredPrinterThatIsGoneIsDroppedForTheDefault)
{
    ListCatalog catalog;
    catalog.names = {QStringLiteral("Ward printer"), QStringLiteral("Office")};
    catalog.fallback = QStringLiteral("Office");

    // The chosen printer is not the catalog's default, so reading "Ward printer" back cannot be
    // the fallback at work.
    PrinterSetup chosen;
    chosen.m_bValid = true;
    chosen.m_strPrinterName = QStringLiteral("Ward printer");
    chosen.m_strPaper = QStringLiteral("Letter");
    chosen.m_nOrientation = DMORIENT_PORTRAIT;
    chosen.m_nColorMode = DMCOLOR_MONOCHROME;
    ASSERT_TRUE(chosen.SavePrinterSettings());

    PrinterSetup read;
    ASSERT_TRUE(read.LoadPrinterSettings(catalog));
    EXPECT_EQ(read.GetPrinterName(), QStringLiteral("Ward printer"));
    EXPECT_EQ(read.m_strPaper, QStringLiteral("Letter"));
    EXPECT_EQ(read.m_nOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(read.m_nColorMode, DMCOLOR_MONOCHROME);
    EXPECT_EQ(PrinterSetup::GetPrinterNameOf(QStringLiteral("Office"), catalog), QStringLiteral("Office"));
    // A name the catalog does not list gives an empty string, not the default printer's name.
    EXPECT_EQ(PrinterSetup::GetPrinterNameOf(QStringLiteral("Basement"), catalog), QString());

    // The ward printer is taken away: the choice goes, and the orientation
    // lands on the default printer.
    catalog.names.removeFirst();
    // The store still names the ward printer. Loading succeeds all the same, but leaves the setup
    // invalid and without a name.
    PrinterSetup gone;
    ASSERT_TRUE(gone.LoadPrinterSettings(catalog));
    EXPECT_FALSE(gone.m_bValid);
    EXPECT_EQ(gone.GetPrinterName(), QString());
    int orientation = DMORIENT_PORTRAIT;
    // With true the orientation goes into the setup, which takes the default printer, "Office", as
    // it has none. With false it is read back into the argument.
    EXPECT_TRUE(gone.CopyDevMode(orientation, true, catalog));
    EXPECT_EQ(gone.GetPrinterName(), QStringLiteral("Office"));
    // Zero is neither orientation, so the portrait found afterwards must have been written by the
    // call.
    orientation = 0;
    EXPECT_TRUE(gone.CopyDevMode(orientation, false, catalog));
    EXPECT_EQ(orientation, DMORIENT_PORTRAIT);

    // No printer at all: nothing to carry the orientation.
    PrinterSetup none;
    EXPECT_FALSE(none.CopyDevMode(orientation, true, ListCatalog()));
}

TEST(PrintRangeChoice, OffersAndRestoresTheKinds)
{
    struct Case {
        bool selection, analysis;
        int stored; // -1: none stored
        int initial, expected;
    };
    const Case cases[] = {
        {false, false, -1, kPrintCurrentPage, kPrintWhole},     // nothing kept: "Range" 0
        {false, false, kPrintCurrentPage, kPrintCurrentPage, kPrintCurrentPage},
        {true, false, kPrintWhole, kPrintSelection, kPrintSelection}, // a selection stays
        {false, true, kPrintWhole, kPrintAnalysis, kPrintWhole},
        // A kept kind that is not offered now gives way to the default.
        {false, false, kPrintAnalysis, kPrintCurrentPage, kPrintCurrentPage},
        {true, false, kPrintAnalysis, kPrintSelection, kPrintSelection},
        {false, false, kPrintSelection, kPrintCurrentPage, kPrintCurrentPage},
        {false, true, 9, kPrintAnalysis, kPrintAnalysis},
    };
    for (const Case& c : cases) {
        // The key is deleted for each case, or the value stored by the case before would still be
        // there when nothing is to be stored.
        CRegistryKey(QString()).DeleteTree(QStringLiteral("PrintDlg_Window"));
        if (c.stored >= 0)
            WriteProfileInt(QStringLiteral("PrintDlg_Window"), QStringLiteral("Range"), c.stored);
        EXPECT_EQ(DefaultRangeKind(c.selection, c.analysis), c.initial);
        // The default kind goes in as the fallback. A stored 9, which is no kind at all, therefore
        // gives kPrintAnalysis when an analysis is offered.
        EXPECT_EQ(RestoreRangeKind(c.initial, c.selection, c.analysis), c.expected)
            << c.selection << c.analysis << c.stored;
    }
    // The selection is never kept.
    StoreRangeKind(kPrintAnalysis);
    StoreRangeKind(kPrintSelection);
    EXPECT_EQ(GetProfileInt(QStringLiteral("PrintDlg_Window"), QStringLiteral("Range"), -1), kPrintAnalysis);
    // Analysis types 1 and 2 swap places: type 1 uses layout 2 and type 2 uses layout 1, while
    // type 3 keeps its number. The whole record uses layout 0 whatever the type.
    EXPECT_EQ(LayoutOfRangeKind(kPrintAnalysis, 1), 2);
    EXPECT_EQ(LayoutOfRangeKind(kPrintAnalysis, 2), 1);
    EXPECT_EQ(LayoutOfRangeKind(kPrintAnalysis, 3), 3);
    EXPECT_EQ(LayoutOfRangeKind(kPrintWhole, 1), 0);
}
