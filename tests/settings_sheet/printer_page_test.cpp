// The print page: switching the layout it edits, the header and footer
// fields, a margin it refuses, and the orientation the printer setup gives.

#include "core/messages/CScriptedPrompts.h"
#include "print/CPageSetup.h"
#include "print/PrinterSetup.h"
#include "shell/ui/CCustPrinter.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// Drives a print page whose application services are stood in for by the fixture's own members.
// Each test builds the page on them and calls EnsureInitialized before it touches a field. Edits
// then gather in the page's working copy, which GetPageSetupCopy shows, and reach the fixture's
// setup through OnApply. Comparing the two tells a pending edit from an applied one.
class PrinterPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // All eight margins differ, so the text of one edit names both layout and side: 10 is the
        // left of layout 0, 23 the bottom of layout 1.
        setup.m_rcMargins[0] = CRect(10, 11, 12, 13);
        setup.m_rcMargins[1] = CRect(20, 21, 22, 23);
        // Layout 1 must start as portrait: the tests look for its portrait button and for the one
        // element that turns.
        setup.m_bLandscape = {1, 0, 1, 0, 0};
        // The footer test expects exactly "&P ", so no other text may stand there first.
        setup.m_strFooter[1].clear();
    }

    CCustPrinter::Services Services()
    {
        CCustPrinter::Services s;
        s.pageSetup = &setup;
        s.printerName = [] { return QStringLiteral("Ward printer"); };
        // The orientation goes in and comes back through the same reference: what the page passed
        // is recorded, then landscape is answered.
        s.printerSetup = [this](int& orientation, QWidget*) {
            seen.append(orientation);
            orientation = DMORIENT_LANDSCAPE;
        };
        return s;
    }

    CPageSetup setup;
    QList<int> seen;
};

// Controls carry their decimal id as object name. An id the page lacks gives null, which the
// callers don't check.
QLineEdit* edit(QWidget* page, int id)
{
    return page->findChild<QLineEdit*>(QString::number(id));
}

} // namespace

TEST_F(PrinterPage, SwitchingApplyToKeepsTheEditsAndShowsTheOtherLayout)
{
    CCustPrinter page(Services());
    page.EnsureInitialized();
    auto* fill = page.findChild<QCheckBox*>(QString::number(CCustPrinter::IDC_FILL_BACKGROUND));
    // The page is never shown, so isVisible would be false for every child; isVisibleTo asks about
    // the control's own state.
    EXPECT_FALSE(fill->isVisibleTo(&page));
    EXPECT_EQ(edit(&page, CCustPrinter::IDC_LEFT)->text(), QStringLiteral("10"));
    EXPECT_EQ(page.findChild<QLabel*>(QString::number(CCustPrinter::IDC_PRINTER_NAME))->text(),
              QStringLiteral("Ward printer"));
    edit(&page, CCustPrinter::IDC_LEFT)->setText(QStringLiteral("15"));
    // Leaving layout 0 reads its edits into the copy (left becomes 15) before layout 1 fills the
    // same edits.
    page.OnApplyToChanged(1);
    EXPECT_TRUE(page.IsModified());
    EXPECT_EQ(page.GetPageSetupCopy().m_rcMargins[0].left, 15);
    EXPECT_EQ(edit(&page, CCustPrinter::IDC_LEFT)->text(), QStringLiteral("20"));
    EXPECT_EQ(edit(&page, CCustPrinter::IDC_BOTTOM)->text(), QStringLiteral("23"));
    EXPECT_TRUE(page.findChild<QRadioButton*>(QString::number(CCustPrinter::IDC_PORTRAIT))->isChecked());
    EXPECT_TRUE(fill->isVisibleTo(&page));
    page.OnApplyToChanged(2);
    EXPECT_FALSE(fill->isVisibleTo(&page));
    // The application's setup changes only on Apply.
    EXPECT_EQ(setup.m_rcMargins[0].left, 10);
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(setup.m_rcMargins[0].left, 15);
    EXPECT_FALSE(page.IsModified());
}

TEST_F(PrinterPage, PageNumberIntoAnEmptyFooter)
{
    CCustPrinter page(Services());
    page.EnsureInitialized();
    page.OnApplyToChanged(1);
    page.OnFieldCommand(CCustPrinter::IDC_FOOTER, 32872);
    EXPECT_EQ(edit(&page, CCustPrinter::IDC_FOOTER)->text(), QStringLiteral("&P "));
    page.OnFieldCommand(CCustPrinter::IDC_HEADER, 32975);
    // The fixture leaves the header as CPageSetup made it, so only the end of the text is checked.
    EXPECT_TRUE(edit(&page, CCustPrinter::IDC_HEADER)->text().endsWith(QStringLiteral("&s ")));
    EXPECT_TRUE(page.IsModified());
    EXPECT_EQ(page.GetPageSetupCopy().m_strFooter[1], QStringLiteral("&P "));
}

TEST_F(PrinterPage, MarginThatIsNoWholeNumberKeepsThePreviousLayout)
{
    for (const char* text : {"1.5", "ten", ""}) {
        CCustPrinter page(Services());
        page.EnsureInitialized();
        edit(&page, CCustPrinter::IDC_RIGHT)->setText(QString::fromLatin1(text));
        // A good value beside the bad one shows that a reading is taken whole or dropped whole.
        edit(&page, CCustPrinter::IDC_LEFT)->setText(QStringLiteral("30"));
        CScriptedPrompts prompts;
        prompts.ExpectMessageBox({}, IDOK);
        page.OnApplyToChanged(1);
        EXPECT_TRUE(prompts.AllAnswered()) << text;
        EXPECT_EQ(page.GetCurrentLayout(), 0);
        EXPECT_EQ(page.findChild<QComboBox*>(QString::number(CCustPrinter::IDC_APPLY_TO))->currentIndex(), 0);
        // Nothing of the refused reading is kept.
        EXPECT_EQ(page.GetPageSetupCopy().m_rcMargins[0].left, 10);
        // The bad text still stands in the edit, so Apply meets it again and needs a second answer
        // queued.
        prompts.ExpectMessageBox({}, IDOK);
        EXPECT_FALSE(page.OnApply());
        EXPECT_EQ(setup.m_rcMargins[0].right, 12);
    }
}

TEST_F(PrinterPage, LandscapeFromThePrinterSetupSetsTheCurrentLayoutOnly)
{
    CCustPrinter page(Services());
    page.EnsureInitialized();
    page.OnApplyToChanged(1);
    page.OnSetup();
    EXPECT_EQ(seen, QList<int>{DMORIENT_PORTRAIT});
    EXPECT_TRUE(page.findChild<QRadioButton*>(QString::number(CCustPrinter::IDC_LANDSCAPE))->isChecked());
    const CPageSetup& copy = page.GetPageSetupCopy();
    // Only element 1 turns: {1, 0, 1, 0, 0} becomes {1, 1, 1, 0, 0}.
    EXPECT_EQ(copy.m_bLandscape, (std::array<int, 5>{1, 1, 1, 0, 0}));
    EXPECT_TRUE(page.IsModified());
}
