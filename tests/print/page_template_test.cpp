// Header and footer templates expanded for a printed page.

#include "core/strings/StringTable.h"
#include "print/CPageSetup.h"
#include "print/PageTemplate.h"
#include "tests/display/DisplayTestSupport.h"

#include <gtest/gtest.h>

using namespace displaytest;

namespace {

// Expands header and footer codes against a small opened record whose patient, title and display
// values are fixed, so that the expected texts can be written out literally. Expand goes through
// ExpandPageText at the record's start time; tests that need another time, no view or a whole page
// setup call the expanding functions directly. A test may change the document after SetUp, since
// the values are read at each expansion.
class PageTemplateTest : public ::testing::Test, public PaneFixture
{
protected:
    void SetUp() override
    {
        AddChunk(500, 1, 250, [](int, std::int64_t) { return 0.0; });
        Open();
        CFileSummary& patient = doc.m_FileSummary;
        patient.m_strFamily = QStringLiteral("Petrov");
        patient.m_strFirst = QStringLiteral("Ivan");
        // A name that looks like a code: it has to come out as "&T" and not as the title "night".
        patient.m_strSecond = QStringLiteral("&T");
        patient.m_strID = QStringLiteral("A-17");
        patient.m_nYear = 1980;
        patient.m_nMonth = 5;
        patient.m_nDay = 12;
        doc.m_StartTime = kStart;
        doc.SetTitle(QStringLiteral("night"));
        display.m_nPaperSpeed = 30;
        display.m_dSensitivity = 7;
        display.m_dHighPass = 0.5;
        display.m_dLowPass = 70;
    }
    QString Expand(const char* text, int page = 1, int count = 1) const
    {
        return ExpandPageText(QString::fromUtf8(text), &display, page, count, kStart);
    }
};

} // namespace

TEST_F(PageTemplateTest, EveryCode)
{
    struct Case {
        const char* text;
        QString expected;
    };
    // The closing bar makes trailing spaces visible: most values bring one of their own, but "&n"
    // and "&T" do not.
    const Case cases[] = {
        // What a code puts in is never read again.
        {"&N|", QStringLiteral("Petrov Ivan &T |")},
        {"&n|&T|", QStringLiteral("A-17|night|")},
        {"&B|&b|", QStringLiteral("1980  |12/5/1980 |")},
        {"&A|", doc.GetPatientAgeText() + QStringLiteral(" |")},
        {"&D|", doc.GetStartDateText() + QStringLiteral(" |")},
        {"&V&S&F|", QStringLiteral("30mm/s 7 uV 0.5 Hz - 70 Hz |")},
        // "&&" copies the first "&" and reads the second with what follows.
        {"&&", QStringLiteral("&&")},
        {"&&T", QStringLiteral("&night")},
        {"50%&", QStringLiteral("50%&")},
        {"&x&", QStringLiteral("&x&")},
        {"", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.text), c.expected) << c.text;
    // Pages are counted only when there are several.
    EXPECT_EQ(Expand("[&P]", 1, 1), QStringLiteral("[]"));
    EXPECT_EQ(Expand("[&P]", 2, 3), QStringLiteral("[p. 2 of 3 ]"));
}

TEST_F(PageTemplateTest, UnknownBirthYearAndTheDefaultFooter)
{
    doc.m_FileSummary.m_nYear = -1;
    EXPECT_EQ(Expand("[&B&A]"), QStringLiteral("[]"));
    // The stored numbers are printed as they are.
    EXPECT_EQ(Expand("[&b]"), QStringLiteral("[12/5/-1 ]"));

    // The default footer "&S &V &F &P" shows where the double spaces come from: each value ends in
    // a space and the template adds another. "&P" is empty for a single page, so two spaces remain
    // at the end.
    const CPageSetup setup;
    EXPECT_EQ(ExpandPageTemplate(setup, true, &display, 1, 1, 0, kStart),
              QStringLiteral("7 uV  30mm/s  0.5 Hz - 70 Hz  "));
    EXPECT_EQ(ExpandPageTemplate(setup, false, &display, 1, 1, 0, kStart),
              QStringLiteral("night ") + doc.GetStartDateText() + u' ');
}

TEST_F(PageTemplateTest, StatesAtThePageTime)
{
    auto* drowsy = new CVmEvent;
    // Times count in days, so 1.0 / 86400 is one second. At the start the state has not begun and
    // the code leaves a single space; two seconds in, its text appears.
    drowsy->m_time = kStart + COleDateTimeSpan(1.0 / 86400);
    drowsy->m_nStateGroup = CVmEvent::kVigilance;
    drowsy->m_nStateValue = 1;
    doc.m_Events.InsertSorted(drowsy);
    EXPECT_EQ(Expand("[&s]"), QStringLiteral("[ ]"));
    EXPECT_EQ(ExpandPageText(QStringLiteral("[&s]"), &display, 1, 1, kStart + COleDateTimeSpan(2.0 / 86400)),
              QStringLiteral("[") + drowsy->GetText() + QStringLiteral("  ]"));
    // No view: nothing but the page numbers.
    EXPECT_EQ(ExpandPageText(QStringLiteral("&N&T&V&P"), nullptr, 1, 2, kStart), QStringLiteral("p. 1 of 2 "));
}
