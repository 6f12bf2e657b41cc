// The limits of the display settings over a 500 Hz record, how the scroll
// position and the selection follow a new paper speed or screen scale, and
// the macros of page headers.

#include "tests/display/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace displaytest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class DisplaySettingsTest : public ::testing::Test, public PaneFixture
{
protected:
    void SetUp() override
    {
        chunk = AddChunk(3000, 2, 500, [](int, std::int64_t) { return 0.0; });
        Open();
    }
    CChunk* chunk = nullptr;
};

} // namespace

TEST_F(DisplaySettingsTest, PaperSpeedLimits)
{
    struct Case {
        int v;
        bool master;
        int expected;
    };
    for (const Case& c : {Case{5, false, 10}, {5, true, 5}, {0, true, 1}, {-40, false, 10},
                          {200000, false, 100000}, {200000, true, 100000}, {45, false, 45}}) {
        display.m_nPaperSpeed = 30;
        display.ApplyPaperSpeed(c.v, 0, c.master);
        EXPECT_EQ(display.m_nPaperSpeed, c.expected) << c.v << (c.master ? " master" : "");
    }
}

TEST_F(DisplaySettingsTest, PaperSpeedKeepsThePixelUnderTheAnchor)
{
    display.m_nScrollX = 1000;
    display.m_Selection.Add(300, 650);
    ASSERT_TRUE(display.ApplyPaperSpeed(60, 100, false));
    EXPECT_EQ(display.m_nScrollX, (100 + 1000) * 2 - 100);
    EXPECT_EQ(display.m_Selection.GetAt(0).m_nBegin, 600);
    EXPECT_EQ(display.m_Selection.GetAt(0).m_nEnd, 1300);
    // The same speed (also after its limits) changes nothing.
    EXPECT_FALSE(display.ApplyPaperSpeed(60, 100, false));
    EXPECT_EQ(display.m_nScrollX, 2100);
    display.m_nPaperSpeed = 10;
    EXPECT_FALSE(display.ApplyPaperSpeed(3, 0, false));
    // Slower, with the anchor right of the record's start: never before it.
    display.m_nPaperSpeed = 60;
    display.m_nScrollX = 20;
    ASSERT_TRUE(display.ApplyPaperSpeed(15, 400, false));
    EXPECT_EQ(display.m_nScrollX, 0);
    // A speed that does not divide: the product is truncated.
    display.m_nPaperSpeed = 30;
    display.m_nScrollX = 7;
    ASSERT_TRUE(display.ApplyPaperSpeed(45, 0, false));
    EXPECT_EQ(display.m_nScrollX, 10);
}

TEST_F(DisplaySettingsTest, FilterAndSensitivityLimits)
{
    // Low-pass: 0 is the highest the chunk allows, 175 Hz at 500 Hz.
    struct Case {
        double v;
        double stored;
    };
    for (const Case& c : {Case{0.5, 1}, {-3, 1}, {600, 500}, {40, 40}, {0, 0}}) {
        display.m_dLowPass = 99;
        EXPECT_TRUE(display.ApplyLowPass(c.v)) << c.v;
        EXPECT_EQ(display.m_dLowPass, c.stored) << c.v;
    }
    EXPECT_EQ(display.GetLowPass(), 175.0);
    EXPECT_FALSE(display.ApplyLowPass(0));
    EXPECT_FALSE(display.ApplyLowPass(kNaN));
    EXPECT_EQ(display.m_dLowPass, 0.0);

    // High-pass: [0, 35], not below the chunk's hardware high-pass outside
    // master mode.
    chunk->m_dHighPass = 0.5;
    for (const Case& c : {Case{40, 35}, {0, 0.5}, {-1, 0.5}, {0.3, 0.5}, {1.6, 1.6}}) {
        display.m_dHighPass = 99;
        EXPECT_TRUE(display.ApplyHighPass(c.v, false)) << c.v;
        EXPECT_EQ(display.m_dHighPass, c.stored) << c.v;
    }
    EXPECT_TRUE(display.ApplyHighPass(0, true));
    EXPECT_EQ(display.m_dHighPass, 0.0);
    EXPECT_FALSE(display.ApplyHighPass(-2, true));
    EXPECT_FALSE(display.ApplyHighPass(kInf, true));

    // Sensitivity: 0, negative and non-finite values are refused.
    display.m_dSensitivity = 7;
    for (double v : {0.0, -5.0, kNaN, kInf, 7.0})
        EXPECT_FALSE(display.ApplySensitivity(v)) << v;
    EXPECT_EQ(display.m_dSensitivity, 7.0);
    EXPECT_TRUE(display.ApplySensitivity(0.5));
    EXPECT_EQ(display.m_dSensitivity, 0.5);
}

TEST(DisplaySettingsWithoutRecord, FiltersAnswerTo100HzWithoutChunkAndDriver)
{
    TestViewServices services;
    CEegDisplay display;
    EXPECT_EQ(display.GetFilterSampleRate(0), 100.0);
    EXPECT_EQ(display.GetHardwareHighPass(), 0.0);
    EXPECT_TRUE(display.ApplyLowPass(600));
    EXPECT_EQ(display.m_dLowPass, 100.0);
    EXPECT_EQ(display.GetLowPass(), 35.0);
}

TEST_F(DisplaySettingsTest, RescaleTimeLeavesAMultipleOf8)
{
    // Mashtab 100 -> 91: 1000 x 0.91 = 910, rounded to 912.
    display.m_nScrollX = 1000;
    display.m_Selection.Add(100, 300);
    services.screenScale = 91;
    display.RescaleTime(100);
    EXPECT_EQ(display.m_nScrollX, 912);
    EXPECT_EQ(display.m_Selection.GetAt(0).m_nBegin, 91);
    EXPECT_EQ(display.m_Selection.GetAt(0).m_nEnd, 273);
    for (int oldScale : {37, 91, 100, 150, 333}) {
        for (std::int64_t scroll : {0LL, 3LL, 4LL, 1001LL, 123457LL, 5000000001LL}) {
            display.m_nScrollX = scroll;
            display.RescaleTime(oldScale);
            EXPECT_EQ(display.m_nScrollX % 8, 0) << oldScale << " " << scroll;
            EXPECT_LE(std::abs(double(display.m_nScrollX) - double(scroll) * 91 / oldScale), 5.0);
        }
    }
    // No old scale to divide by: nothing moves.
    display.m_nScrollX = 1001;
    display.RescaleTime(0);
    EXPECT_EQ(display.m_nScrollX, 1001);
}

TEST_F(DisplaySettingsTest, HeaderMacros)
{
    CFileSummary& patient = doc.m_FileSummary;
    patient.m_strFamily = QStringLiteral("Petrov&T");
    patient.m_strFirst = QStringLiteral("Ivan");
    patient.m_strID = QStringLiteral("ID-&N");
    patient.m_nYear = 1980;
    patient.m_nMonth = 5;
    patient.m_nDay = 12;
    doc.m_StartTime = kStart;
    doc.SetTitle(QStringLiteral("night"));
    display.m_nPaperSpeed = 15;
    display.m_dSensitivity = 7.5;
    display.m_dHighPass = 0.5;
    display.m_dLowPass = 0;
    struct Case {
        const char* text;
        QString expected;
    };
    const Case cases[] = {
        // A macro's text is never expanded again.
        {"&N", QStringLiteral("Petrov&T Ivan ")},
        {"&n|&T", QStringLiteral("ID-&N|night")},
        {"&B&b", QStringLiteral("1980 12/5/1980")},
        {"&D", doc.GetStartDateText()},
        {"&A", doc.GetPatientAgeText()},
        {"&V &S &F", QStringLiteral("15mm/s 7.5 uV 0.5 Hz-175 Hz")},
        // Unknown codes, "&&" and a trailing "&" stay.
        {"a&xb", QStringLiteral("a&xb")},
        {"&&V", QStringLiteral("&15mm/s")},
        {"50%&", QStringLiteral("50%&")},
        {"", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(display.ExpandHeaderText(QString::fromUtf8(c.text)), c.expected) << c.text;
    EXPECT_FALSE(doc.GetPatientAgeText().isEmpty());

    // A birthday not known in full prints nothing.
    patient.m_nDay = -1;
    EXPECT_EQ(display.ExpandHeaderText(QStringLiteral("[&b]&B")), QStringLiteral("[]1980 "));
    patient.m_nYear = -1;
    EXPECT_EQ(display.ExpandHeaderText(QStringLiteral("[&b&B&A]")), QStringLiteral("[]"));

    // A long name read from a file, repeated: macros stop inserting at the
    // bound, what was typed is still copied.
    patient.m_strFamily = QString(3000, u'F');
    patient.m_strFirst.clear();
    const QString many = display.ExpandHeaderText(QStringLiteral("&N|&N|&N|&T|end"));
    EXPECT_EQ(many.size(), CEegDisplay::kMaxHeaderInsert + 7);
    EXPECT_TRUE(many.startsWith(QString(3000, u'F') + QStringLiteral(" |F"))) << many.left(3010).toStdString();
    EXPECT_TRUE(many.endsWith(QStringLiteral("F|||end"))) << many.right(10).toStdString();
}
