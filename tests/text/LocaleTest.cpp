// Stored and parsed numbers must not follow the user's locale: under a
// Russian locale (decimal comma) every text stays as in the "C" locale.

#include "core/text/TextFormat.h"
#include "core/text/TextParse.h"
#include "tests/support/TestEnv.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(LocaleIndependence, RussianLocaleChangesNothing)
{
    // The guard has to live to the end of the test. Its destructor also runs on the skip path, so
    // later tests never see the decimal comma.
    const vmtest::ScopedLocale russian("ru_RU.UTF-8", QLocale(QLocale::Russian, QLocale::Russia));
    if (!russian.IsSet())
        GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed (scripts/setup generates it)";
    char probe[16];
    // snprintf follows the C library's locale, so "0,5" proves that the switch took effect.
    // Without this check the lines below could pass under a decimal point and prove nothing.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the locale should use a decimal comma";

    EXPECT_EQ(FormatSignificant(3.14159, 3), QStringLiteral("3.14"));
    EXPECT_EQ(FormatValueUnit(0.0531, QStringLiteral("Hz")), QStringLiteral("0.053 Hz"));
    EXPECT_EQ(DoubleToString(2.5), QStringLiteral("2.500"));
    EXPECT_EQ(FormatString("%.2f|%g", 1.25, 0.5), QStringLiteral("1.25|0.5"));
    // A span counts days, so 0.25 / 86400 is a quarter of a second.
    EXPECT_EQ(FormatSpan(COleDateTimeSpan(0.25 / 86400)), QStringLiteral("0.250"));
    EXPECT_EQ(FormatTimeHMS(COleDateTime(0.5), 3), QStringLiteral("12:00:00.000"));

    double v = 0;
    EXPECT_TRUE(ParseNumber(QStringLiteral("0.5"), &v));
    EXPECT_EQ(v, 0.5);
    EXPECT_FALSE(ParseNumber(QStringLiteral("0,5"), &v));
    EXPECT_TRUE(ParseNumber(QStringLiteral("1.5E2"), &v));
    EXPECT_EQ(v, 150);

    // A formatter that switched to the "C" locale and did not switch back would make this print
    // "0.5".
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5") << "formatting must not change the thread's locale";
}

} // namespace
