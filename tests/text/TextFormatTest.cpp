/*
 * Pins the exact text that the number, time and span formatters return, and checks step snapping,
 * number lists, rectangle growth and the lap timer. Nearly all tests pass literal inputs to free
 * functions and compare the whole result, so a change in padding, rounding or sign fails here.
 * Times and spans are given in days, with one second written as 1 / 86400. The tests share no
 * state and can run in any order.
 */
#include "core/CPerfTimer.h"
#include "core/text/TextFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct SignificantCase {
    double x;
    int digits;
    const char* text;
};

TEST(FormatSignificant, RoundsToSignificantDigits)
{
    // The digit count limits decimals but never shortens the whole part. Once no decimals are left
    // the fraction is cut, not rounded: 999.99 gives "999" and 150.7 gives "150". With decimals
    // left the value is rounded and trailing zeros go: 99.999 becomes 100.0, then "100". Below 1,
    // zeros after the point use up digits, so 0.0531 gives "0.053". A value that rounds to zero
    // loses its minus sign.
    const SignificantCase cases[] = {
        {3.14159, 3, "3.14"}, {2.5, 3, "2.5"},     {0.001234, 3, "0.001"}, {100.04, 4, "100"},
        {-0.5, 3, "-0.5"},    {12.0, 3, "12"},     {999.99, 3, "999"},     {99.999, 3, "100"},
        {1234.9, 3, "1234"},  {-1234.9, 3, "-1234"}, {0.0, 3, "0"},        {0.0531, 3, "0.053"},
        {150.7, 3, "150"},    {0.16, 3, "0.16"},   {-0.0001, 3, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSignificant(c.x, c.digits), QString::fromLatin1(c.text)) << c.x;
}

TEST(FormatSignificant, LargeAndNonFiniteValuesAreDefined)
{
    // 3e9 does not fit a 32-bit int and -1e20 does not fit a 64-bit one, so cutting the fraction
    // by a plain integer cast would break these two.
    EXPECT_EQ(FormatSignificant(3e9, 3), QStringLiteral("3000000000"));
    EXPECT_EQ(FormatSignificant(-1e20, 3), QStringLiteral("-100000000000000000000"));
    EXPECT_EQ(FormatSignificant(std::numeric_limits<double>::quiet_NaN(), 3), QStringLiteral("nan"));
    EXPECT_EQ(FormatSignificant(-std::numeric_limits<double>::infinity(), 3), QStringLiteral("-inf"));
    EXPECT_EQ(FormatValueUnit(12.5, QStringLiteral("µV")), QStringLiteral("12.5 µV"));
}

TEST(FormatSimple, IntegersAndDoubles)
{
    EXPECT_EQ(IntToString(-42), QStringLiteral("-42"));
    EXPECT_EQ(IntToString(7, "%03d"), QStringLiteral("007"));
    EXPECT_EQ(DoubleToString(2.0 / 3), QStringLiteral("0.667"));
    EXPECT_EQ(DoubleToString(1.5, "%.1f"), QStringLiteral("1.5"));
    // Narrowed to 32 bits, these two values would print as -1 and -2147483648.
    EXPECT_EQ(Int64ToString(0xFFFFFFFFLL), QStringLiteral("4294967295"));
    EXPECT_EQ(Int64ToString(0x80000000LL), QStringLiteral("2147483648"));
    EXPECT_EQ(Int64ToString(-1), QStringLiteral("-1"));
    EXPECT_EQ(Int64ToString(0x123456789ALL), QStringLiteral("78187493530"));
    EXPECT_EQ(FormatString("%s=%d", "a", 5), QStringLiteral("a=5"));
    EXPECT_EQ(StrFormat("%s", "Пустой"), QStringLiteral("Пустой"));
    // 1000 characters plus the "!" must all arrive, so the result may not be cut to a small fixed
    // buffer.
    const std::string longText(1000, 'x');
    EXPECT_EQ(FormatString("%s!", longText.c_str()).size(), 1001);
}

TEST(FormatTimeHMS, PrecisionsAndRounding)
{
    EXPECT_EQ(FormatTimeHMS(COleDateTime(0.5), 3), QStringLiteral("12:00:00.000"));
    // Whole days are ignored: 10.75 is 18:00 on its day. A precision of 7 prints no decimals, just
    // like 0.
    EXPECT_EQ(FormatTimeHMS(COleDateTime(10.75), 0), QStringLiteral("18:00:00"));
    EXPECT_EQ(FormatTimeHMS(COleDateTime(10.75), 7), QStringLiteral("18:00:00"));
    // 10 o'clock is not exact in binary: it must not print as 9:59:59.
    EXPECT_EQ(FormatTimeHMS(COleDateTime(45000 + 10.0 / 24), 0), QStringLiteral("10:00:00"));
    // This is day 1 at 1:02:03.4567. One and two decimals are cut (3.4, 3.45), while three are
    // rounded (3.457).
    const double t = 1 + (3600 + 2 * 60 + 3.4567) / 86400.0;
    EXPECT_EQ(FormatTimeHMS(COleDateTime(t), 1), QStringLiteral("1:02:03.4"));
    EXPECT_EQ(FormatTimeHMS(COleDateTime(t), 2), QStringLiteral("1:02:03.45"));
    EXPECT_EQ(FormatTimeHMS(COleDateTime(t), 3), QStringLiteral("1:02:03.457"));
}

TEST(FormatSpan, ShortestForm)
{
    const double s = 1.0 / 86400;
    // The form follows the length: three decimals below a second, fewer as the seconds grow, then
    // minutes, hours and days. A single leading digit of minutes or hours gets a blank in front,
    // so " 3:04:05" lines up with "11:04:05". After a day count the hours are padded with a zero
    // instead.
    EXPECT_EQ(FormatSpan(COleDateTimeSpan(90 * s)), QStringLiteral(" 1:30"));
    EXPECT_EQ(FormatSpan(COleDateTimeSpan(0.25 * s)), QStringLiteral("0.250"));
    EXPECT_EQ(FormatSpan(COleDateTimeSpan(5.5 * s)), QStringLiteral("5.50"));
    EXPECT_EQ(FormatSpan(COleDateTimeSpan(12.25 * s)), QStringLiteral("12.2"));
    EXPECT_EQ(FormatSpan(COleDateTimeSpan(1, 2, 0, 0)), QStringLiteral("1d02:00:00"));
    EXPECT_EQ(FormatSpan(COleDateTimeSpan(0, 3, 4, 5)), QStringLiteral(" 3:04:05"));
    EXPECT_EQ(FormatSpan(COleDateTimeSpan(0, 11, 4, 5)), QStringLiteral("11:04:05"));
}

TEST(FormatSpan, NegativeSpanHasOneSign)
{
    const double s = 1.0 / 86400;
    // The minus takes the place of the padding blank and stands once, in front of the largest
    // unit, not on each part.
    EXPECT_EQ(FormatSpan(COleDateTimeSpan(-90 * s)), QStringLiteral("-1:30"));
    EXPECT_EQ(FormatSpan(COleDateTimeSpan(-0.25 * s)), QStringLiteral("-0.250"));
    EXPECT_EQ(FormatSpan(-COleDateTimeSpan(1, 2, 0, 0)), QStringLiteral("-1d02:00:00"));
    EXPECT_EQ(FormatSpan(-COleDateTimeSpan(0, 11, 4, 5)), QStringLiteral("-11:04:05"));
}

TEST(SnapToStep, UpAndDown)
{
    const double table[] = {1, 2, 5, 10};
    // Going up picks the first step not below the value, going down the last one not above it, so
    // 7 gives 10 or 5. A value that is itself a step stays.
    EXPECT_EQ(SnapToStep(7, true, table, 4), 10);
    EXPECT_EQ(SnapToStep(7, false, table, 4), 5);
    EXPECT_EQ(SnapToStep(10, true, table, 4), 10);
    EXPECT_EQ(SnapToStep(1, false, table, 4), 1);
    EXPECT_EQ(SnapToStep(0, true, table, 4), 1);
    // With an empty table the value comes back unchanged.
    EXPECT_EQ(SnapToStep(3, true, table, 0), 3);
}

TEST(NumberList, ParseFormatAndSaturate)
{
    std::vector<UINT> v{99};
    // Everything but digits only separates, so the "-" is no sign and "b-3" yields 3. The 99
    // already in the list is replaced.
    EXPECT_EQ(ParseNumberList(QStringLiteral("a12b-3"), v), 2);
    EXPECT_EQ(v, (std::vector<UINT>{12, 3}));
    EXPECT_EQ(ParseNumberList(QStringLiteral("1, 20;300"), v), 3);
    EXPECT_EQ(v, (std::vector<UINT>{1, 20, 300}));
    // A number too large for UINT is held at the maximum instead of wrapping, and the rest of the
    // text is still read.
    EXPECT_EQ(ParseNumberList(QStringLiteral("99999999999999999999 7"), v), 2);
    EXPECT_EQ(v, (std::vector<UINT>{0xFFFFFFFFu, 7}));

    QString text = QStringLiteral("old");
    EXPECT_EQ(FormatNumberList({100, 0, 4000000000u}, text), 3);
    // Each number is written with a blank before it, hence the leading one, which the parser skips
    // when the text is read back.
    EXPECT_EQ(text, QStringLiteral(" 100 0 4000000000"));
    ParseNumberList(text, v);
    EXPECT_EQ(v, (std::vector<UINT>{100, 0, 4000000000u}));
    EXPECT_EQ(ParseNumberList(QString(), v), 0);
    EXPECT_TRUE(v.empty());
}

TEST(ExtendRect, GrowsToHoldPoint)
{
    CRect r(10, 10, 20, 20);
    // The left edge moves to 5 and the bottom to 25, the point's own coordinates with nothing
    // added. The other two edges stay.
    ExtendRect(r, 5, 25);
    EXPECT_EQ(r, CRect(5, 10, 20, 25));
    ExtendRect(r, 30, 0);
    EXPECT_EQ(r, CRect(5, 0, 30, 25));
    ExtendRect(r, 12, 12);
    EXPECT_EQ(r, CRect(5, 0, 30, 25));
}

TEST(CPerfTimer, LapRemarks)
{
    CPerfTimer timer;
    // The time passed depends on the machine, so only its sign can be checked.
    EXPECT_GE(timer.Lap(), 0.0);
    EXPECT_GE(timer.GetElapsed(), 0);
}

} // namespace
